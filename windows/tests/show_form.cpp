// `plexudo_windows_tests.exe --show-form NAME MILLISECONDS`: shows one of the plug-in's dialogs on
// the Win32 screen for a while and then cancels it, so that run.sh can take its screenshot.
#include "show_form.h"

#include "win32.h"

#include <memory>
#include <string>
#include <vector>

#include "dialogs/choose_from_list_form.h"
#include "dialogs/login_form.h"
#include "dialogs/select_location_form.h"
#include "platform/platform.h"
#include "platform/windows_platform.h"

namespace plexudo::windows::test {
namespace {

// Puts one named dialog on the screen and has a timer dismiss it. The timer is armed before the
// dialog opens, and its callback runs from the message loop while the dialog is up, posting the
// messages that end it. The location dialog gets its library and form names from a fixed in-memory
// source, so it has lists to show.
class SampleLocations final : public LocationSource {
 public:
  std::vector<std::wstring> GetLibraryNames() override { return {L"MAIN", L"ARCHIVE"}; }
  std::vector<std::wstring> GetProfileFormNames(const std::wstring&) override {
    return {L"DEF_PROF", L"INVOICE_PROF"};
  }
  int16_t ShowFolderLookup(bool, std::wstring&, std::wstring&) override { return 0; }
};

// The timer repeats, so a tick that finds no PlexudoForm window posts nothing and the next one
// looks again.
void CALLBACK EndShow(HWND, UINT, UINT_PTR, DWORD) {
  if (HWND form = FindWindowW(L"PlexudoForm", nullptr)) {
    PostMessageW(form, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(form, WM_CLOSE, 0, 0);
  }
}

}  // namespace

int ShowForm(const std::wstring& name, unsigned milliseconds) {
  InstallWindowsPlatform();
  // With no window given, the callback arrives through this thread's message dispatch, so an
  // unknown name returns 2 before it can run.
  SetTimer(nullptr, 0, milliseconds, EndShow);
  Screen& screen = *CurrentPlatform().screen;
  if (name == L"Login_Form") {
    Login_Form form;
    form.caption = L"Enter eDocs DM login & password";
    screen.ShowModal(form);
  } else if (name == L"ChooseFromList_Form") {
    ChooseFromList_Form form;
    form.caption = L"Choose Profile Form";
    for (const wchar_t* entry : {L"DEF_PROF", L"INVOICE_PROF", L"LETTER_PROF"}) form.AddItem(entry);
    screen.ShowModal(form);
  } else if (name == L"SelectLocation_Form") {
    SelectLocation_Form form;
    SampleLocations source;
    form.ShowDialog(source, L"Invoices 2026", L"1042", L"MAIN", L"DEF_PROF");
  } else {
    return 2;
  }
  return 0;
}

}  // namespace plexudo::windows::test
