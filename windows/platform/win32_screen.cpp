#include "platform/win32_screen.h"

#include "foundation/handled_error.h"

namespace plexudo::windows {

void Win32Screen::ShowModal(FormModel& form) {
  throw HandledError(error_number::kNotImplemented, L"The form " + form.form_name() + L" cannot be shown yet");
}

void Win32Screen::SetMousePointer(MousePointer pointer) {
  pointer_ = pointer;
  SetCursor(LoadCursorW(nullptr, pointer == MousePointer::Hourglass ? IDC_WAIT : IDC_ARROW));
}

void Win32Screen::Beep() { MessageBeep(MB_OK); }

void Win32Screen::DoEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The quit belongs to the host's own loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace plexudo::windows
