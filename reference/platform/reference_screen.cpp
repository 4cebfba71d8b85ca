#include "reference/platform/reference_screen.h"

namespace plexudo::reference {

const Control* ShownForm::find(const std::wstring& name) const {
  for (const auto& c : controls)
    if (c.name == name) return &c;
  return nullptr;
}

void ReferenceScreen::ShowModal(FormModel& form) {
  form.BeginModal();
  shown_.push_back({form.form_name(), form.caption, form.width, form.height, form.default_button,
                    form.cancel_button, form.controls()});
  if (operator_) operator_->Drive(form);
  // The modal show ends only when the form is hidden; without an operator it is closed.
  if (form.visible()) form.CloseBox();
  if (form.visible()) form.Unload();
}

void ReferenceScreen::SetMousePointer(MousePointer pointer) {
  pointer_ = pointer;
  pointer_changes_.push_back(pointer);
}

void ReferenceScreen::ClearRecords() {
  shown_.clear();
  pointer_changes_.clear();
  beeps_ = 0;
  do_events_ = 0;
}

}  // namespace plexudo::reference
