// The list pickers behind the administrator's look-up buttons: a profile form of the current
// library, or a writable column of a profile form, chosen in the plug-in's list dialog. Both ask
// the shared DM wrapper, whichever instance they are called on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/choose_from_list_form.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

// The list dialog with its entries, shown with the normal pointer, then unloaded: the entry
// the operator chose with OK, or none when the dialog was cancelled.
std::optional<std::wstring> ChooseFromList(const std::shared_ptr<Screen>& screen, const std::wstring& caption,
                                           const std::vector<std::wstring>& entries) {
  ChooseFromList_Form form;
  form.caption = caption;
  for (const std::wstring& entry : entries) form.AddItem(entry);
  SetMousePointer(MousePointer::Default);
  Require(screen, L"Screen")->ShowModal(form);
  std::optional<std::wstring> chosen;
  if (form.DialogResult == -1) chosen = form.SelectedText();
  form.Unload();
  return chosen;
}

}  // namespace

int16_t EDocs_Class::ShowProfileFormLookup(std::wstring& selected_text) {
  try {
    // Held while the dialog is up: the host may release the shared wrapper or reinstall the
    // platform meanwhile.
    const std::shared_ptr<EDocs_Class> edocs = SharedEDocs;
    const std::shared_ptr<Screen> screen = CurrentPlatform().screen;

    SetMousePointer(MousePointer::Hourglass);
    // Sets the normal pointer back itself.
    const std::vector<std::wstring> names = Require(edocs, L"SharedEDocs")->GetProfileFormNames(L"");
    if (ArrayCount(names) == 0) return 0;

    const std::optional<std::wstring> chosen = ChooseFromList(screen, L"Choose Profile Form", names);
    if (!chosen) return 0;
    selected_text = *chosen;
    return 1;
  } catch (...) {
    const ErrorTrap trap;
    // The shorter procedure name is the one this trap has always written.
    IgnoreErrors([] { LogError(kSource, L"ShowProfileLookup", CurrentError().description); });
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
    return -1;
  }
}

int16_t EDocs_Class::ShowProfileFormColumnsLookup(const std::wstring& profile_form, const std::wstring& application_id,
                                                  std::wstring& selected_text) {
  try {
    const std::shared_ptr<EDocs_Class> edocs = SharedEDocs;
    const std::shared_ptr<Screen> screen = CurrentPlatform().screen;

    SetMousePointer(MousePointer::Hourglass);
    // A failure there is written there.
    std::vector<std::wstring> names;
    std::vector<Field_Types_Enum> types;
    std::vector<int16_t> max_lengths;
    std::vector<bool> read_only;
    if (!Require(edocs, L"SharedEDocs")->GetProfileFormColumns(profile_form, application_id, names, types, max_lengths, read_only)) {
      SetMousePointer(MousePointer::Default);
      return -1;
    }
    if (ArrayCount(names) == 0) {
      SetMousePointer(MousePointer::Default);
      return 0;
    }

    // Read-only columns cannot take a value; they are not offered.
    std::vector<std::wstring> writable;
    for (size_t i = 0; i < names.size(); ++i)
      if (!(i < read_only.size() && read_only[i])) writable.push_back(names[i]);
    const std::optional<std::wstring> chosen = ChooseFromList(screen, L"Choose Profile Form Column", writable);
    selected_text = chosen.value_or(L"");
    return chosen ? 1 : 0;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"ShowProfileFormColumnsLookup", CurrentError().description); });
    IgnoreErrors([] { SetMousePointer(MousePointer::Default); });
    return -1;
  }
}

}  // namespace plexudo
