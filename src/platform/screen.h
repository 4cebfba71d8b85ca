#pragma once
// The screen boundary: modal forms, the mouse pointer, the beep and pending messages.
#include "platform/form_model.h"

namespace plexudo {

enum class MousePointer { Default, Hourglass };

class Screen {
 public:
  virtual ~Screen() = default;
  // Shows the form modally: returns when the form is hidden or unloaded.
  virtual void ShowModal(FormModel& form) = 0;
  virtual void SetMousePointer(MousePointer pointer) = 0;
  virtual MousePointer GetMousePointer() = 0;
  virtual void Beep() = 0;
  virtual void DoEvents() = 0;
};

}  // namespace plexudo
