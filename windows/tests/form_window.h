#pragma once
// The operator's side of a dialog the Win32 screen shows: its window found on the display, its
// controls found by the model's names, and window messages sent to them from another thread, as a
// person at the screen would produce them.
#include "win32.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/form_model.h"

namespace plexudo::windows::test {

// The visible form window of the screen, waited for in short steps; null after about five seconds.
HWND WaitForForm();
// Whether the form window has gone or been hidden, waited for in short steps.
bool WaitUntilClosed(HWND form);
// The window of the model's control `name` (a model of the same class as the one shown).
HWND ControlWindow(HWND form, const FormModel& model, const std::wstring& name);

// Runs `show` on this thread while `drive` acts on the form window from another; whatever the
// driver did, the form is closed at its end.
void ShowDriven(const std::function<void()>& show, const std::function<void(HWND)>& drive);
// The same for a model shown on a Win32 screen of the test program.
void ShowDriven(FormModel& form, const std::function<void(HWND)>& drive);

// Operator events. Sent ones return when the form has handled them; keys are posted, as the
// keyboard does, for the form's loop to take through IsDialogMessage.
void SetText(HWND control, const wchar_t* text);
void Click(HWND form, HWND button);
void Select(HWND form, HWND list, int position);
void PressKey(HWND control, WPARAM key);
// Alt and a letter, as the form's loop gets them once the keyboard's keys are translated.
void PressAccessKey(HWND control, wchar_t letter);
// A click of the mouse on a list box's entry, posted as the mouse does.
void ClickEntry(HWND list, int position);

// What the windows show.
std::wstring TextOf(HWND window);
std::vector<std::wstring> ListEntries(HWND list);  // in the order shown
int ListSelection(HWND list);
// Each tool's window and text on the tool-tip window the screen made for the form.
std::vector<std::pair<HWND, std::wstring>> ToolTips(HWND form);
// Whether the screen's mouse pointer is the normal arrow (not the hourglass).
bool ShowsTheArrow();
// The window that has the keyboard focus on the form's thread.
HWND GetFocusedWindow(HWND form);
// Window rectangle in the form's client coordinates.
RECT RectInForm(HWND form, HWND control);

}  // namespace plexudo::windows::test
