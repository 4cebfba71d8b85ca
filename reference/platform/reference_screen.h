#pragma once
// The reference screen: shows every form modally to an operator and records what happened:
// each modal show (a snapshot of the form as it came up), every change of the mouse pointer,
// the beeps and the pending-message calls.
#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "reference/operator/operator.h"

namespace plexudo::reference {

struct ShownForm {
  std::wstring form_name;
  std::wstring caption;
  int width = 0, height = 0;
  std::wstring default_button, cancel_button;
  std::vector<Control> controls;
  const Control* find(const std::wstring& name) const;
};

class ReferenceScreen : public Screen {
 public:
  explicit ReferenceScreen(std::shared_ptr<Operator> op) : operator_(std::move(op)) {}
  void ShowModal(FormModel& form) override;
  void SetMousePointer(MousePointer pointer) override;
  MousePointer GetMousePointer() override { return pointer_; }
  void Beep() override { ++beeps_; }
  void DoEvents() override { ++do_events_; }

  void set_operator(std::shared_ptr<Operator> op) { operator_ = std::move(op); }
  const std::vector<ShownForm>& shown() const { return shown_; }
  const std::vector<MousePointer>& pointer_changes() const { return pointer_changes_; }
  int beeps() const { return beeps_; }
  int do_events() const { return do_events_; }
  void ClearRecords();

 private:
  std::shared_ptr<Operator> operator_;
  MousePointer pointer_ = MousePointer::Default;
  std::vector<ShownForm> shown_;
  std::vector<MousePointer> pointer_changes_;
  int beeps_ = 0;
  int do_events_ = 0;
};

}  // namespace plexudo::reference
