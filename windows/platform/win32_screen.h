#pragma once
// The Win32 screen: the mouse pointer, the beep, pending window messages, and modal dialogs
// rendered from form models.
#include "win32.h"

#include "platform/screen.h"

namespace plexudo::windows {

class Win32Screen final : public Screen {
 public:
  void ShowModal(FormModel& form) override;
  void SetMousePointer(MousePointer pointer) override;
  MousePointer GetMousePointer() override { return pointer_; }
  void Beep() override;
  void DoEvents() override;

 private:
  MousePointer pointer_ = MousePointer::Default;
};

// Unregisters the form window class, when no form is shown; the next form registers it again.
void ReleaseFormWindowClass() noexcept;

}  // namespace plexudo::windows
