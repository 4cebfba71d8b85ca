/*
 * Plays the operator against a dialog that another thread is showing. The two ShowDriven overloads
 * tie it together: the calling thread blocks in the modal show, while a driver thread waits for
 * the form, acts on it and closes it if it is still open. Controls are reached through their
 * position in the model, which gives the dialog item id, so the model passed in must list its
 * controls in the same order as the form shown. The remaining functions send or post window
 * messages, or read back what the windows display.
 */
#include "form_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "foundation/handled_error.h"
#include "platform/win32_screen.h"

namespace plexudo::windows::test {
namespace {

// The id of a control is this plus its index in the model: index 0 is 100, index 2 is 102.
constexpr int kFirstControlId = 100;

// Window class names ignore case, hence _wcsicmp. Callers treat whatever is not a list box as a
// combo box and send it CB_ messages.
bool IsList(HWND window) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return _wcsicmp(name, WC_LISTBOXW) == 0;
}

}  // namespace

HWND WaitForForm() {
  for (int tries = 0; tries < 500; ++tries) {
    // The search is by class alone, so two forms open at once cannot be told apart here.
    if (HWND form = FindWindowW(L"PlexudoForm", nullptr); form && IsWindowVisible(form)) return form;
    Sleep(10);
  }
  return nullptr;
}

bool WaitUntilClosed(HWND form) {
  for (int tries = 0; tries < 500; ++tries) {
    if (!IsWindow(form) || !IsWindowVisible(form)) return true;
    Sleep(10);
  }
  return false;
}

HWND ControlWindow(HWND form, const FormModel& model, const std::wstring& name) {
  for (size_t i = 0; i < model.controls().size(); ++i)
    if (model.controls()[i].name == name) return GetDlgItem(form, kFirstControlId + static_cast<int>(i));
  return nullptr;
}

// `show` must not throw: destroying a thread that has not been joined ends the process. The driver
// captures by reference, which holds because the join comes before the return.
void ShowDriven(const std::function<void()>& show, const std::function<void(HWND)>& drive) {
  std::thread driver([&] {
    HWND window = WaitForForm();
    if (window) drive(window);
    // Gives a form that `drive` has already dismissed up to a second (100 times 10 ms) to go,
    // before WM_CLOSE is posted. With no form found, IsWindow(nullptr) is false and both steps are
    // skipped.
    for (int tries = 0; tries < 100 && IsWindow(window) && IsWindowVisible(window); ++tries) Sleep(10);
    if (IsWindow(window) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  });
  show();
  driver.join();
}

void ShowDriven(FormModel& form, const std::function<void(HWND)>& drive) {
  Win32Screen screen;
  ShowDriven(
      [&] {
        // Errors become test failures here, so that the join in the other overload is still
        // reached.
        try {
          screen.ShowModal(form);
        } catch (const HandledError& error) {
          ADD_FAILURE() << "ShowModal raised " << error.number() << " " << error.what();
        } catch (...) {
          ADD_FAILURE() << "ShowModal raised";
        }
      },
      drive);
}

void SetText(HWND control, const wchar_t* text) {
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void Click(HWND form, HWND button) {
  // The form gets the notification directly, and the call returns only once its handler has
  // finished.
  SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void Select(HWND form, HWND list, int position) {
  const bool list_box = IsList(list);
  SendMessageW(list, list_box ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  // Set by a program, the control does not notify; the operator's selection does.
  SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), list_box ? LBN_SELCHANGE : CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

void PressKey(HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 0);
  // Bits 30 and 31 mark a key that was down and is now released.
  PostMessageW(control, WM_KEYUP, key, 0xC0000000);
}

void PressAccessKey(HWND control, wchar_t letter) {
  PostMessageW(control, WM_SYSCHAR, letter, 0x20000000);  // bit 29: Alt is down
}

void ClickEntry(HWND list, int position) {
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&item));
  // The middle of the entry, in the list's client coordinates: a rectangle from (0, 16) to (100,
  // 32) gives (50, 24).
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(list, WM_LBUTTONUP, 0, at);
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::vector<std::wstring> ListEntries(HWND list) {
  const bool list_box = IsList(list);
  std::vector<std::wstring> entries;
  const LRESULT count = SendMessageW(list, list_box ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  for (LRESULT at = 0; at < count; ++at) {
    wchar_t text[256] = {};
    SendMessageW(list, list_box ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    entries.emplace_back(text);
  }
  return entries;
}

// Gives -1 when nothing is selected, for both kinds of list.
int ListSelection(HWND list) {
  return static_cast<int>(SendMessageW(list, IsList(list) ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
}

std::vector<std::pair<HWND, std::wstring>> ToolTips(HWND form) {
  // A named CALLBACK, not a lambda: 32-bit Windows callbacks are __stdcall.
  struct Search {
    HWND form;
    HWND found = nullptr;
    static BOOL CALLBACK Visit(HWND window, LPARAM data) {
      auto* s = reinterpret_cast<Search*>(data);
      wchar_t name[64] = {};
      GetClassNameW(window, name, 64);
      // The owner check keeps out tool-tip windows that belong to other windows of the same
      // thread. TRUE continues the enumeration, FALSE ends it.
      if (_wcsicmp(name, TOOLTIPS_CLASSW) != 0 || GetWindow(window, GW_OWNER) != s->form) return TRUE;
      s->found = window;
      return FALSE;
    }
  } search{form};
  EnumThreadWindows(GetWindowThreadProcessId(form, nullptr), &Search::Visit, reinterpret_cast<LPARAM>(&search));
  std::vector<std::pair<HWND, std::wstring>> tools;
  if (!search.found) return tools;
  const LRESULT count = SendMessageW(search.found, TTM_GETTOOLCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.lpszText = text;
    // TTM_ messages carry raw pointers that Windows does not convert between processes, so the
    // form has to live in this one.
    if (!SendMessageW(search.found, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool))) continue;
    // Only with TTF_IDISHWND does uId hold a window; other tools are listed with a null window.
    const HWND window = (tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.uId) : nullptr;
    wchar_t asked[256] = {};
    tool.lpszText = asked;
    SendMessageW(search.found, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    tools.emplace_back(window, asked);
  }
  return tools;
}

bool ShowsTheArrow() {
  CURSORINFO cursor{};
  cursor.cbSize = sizeof(cursor);
  // Predefined cursors are shared, so loading the arrow again yields the same handle and comparing
  // handles is enough.
  return GetCursorInfo(&cursor) && cursor.hCursor == LoadCursorW(nullptr, IDC_ARROW);
}

HWND GetFocusedWindow(HWND form) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // GetFocus would only answer for the calling thread, and the form usually runs on another.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

RECT RectInForm(HWND form, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // A RECT is passed as its two corner points, hence the count of 2; nullptr stands for screen
  // coordinates.
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace plexudo::windows::test
