/*
 * Each screen call first asks the fault plan whether it must fail, then does its work and records
 * it, raising the fault either before that work or after it. ShowModal also snapshots the form and
 * lets the operator drive it. The plan counts calls per operation name, so the names passed to
 * RaiseAt must match exactly.
 */
#include "reference/platform/reference_screen.h"

#include "foundation/handled_error.h"

namespace plexudo::reference {

// The pointer refers into this snapshot's own controls, so it must not outlive the snapshot; null
// when no name matches.
const Control* ShownForm::find(const std::wstring& name) const {
  for (const auto& c : controls)
    if (c.name == name) return &c;
  return nullptr;
}

void ReferenceScreen::RaiseAt(const std::wstring& operation, int nth, int32_t number,
                              const std::wstring& description, bool after) {
  // An nth below 1 becomes 1, because a count starting at 0 would go to -1 and never hit the zero
  // that fires.
  faults_.push_back({operation, nth < 1 ? 1 : nth, number, description, after});
}

bool ReferenceScreen::TakePlanned(const std::wstring& operation, int32_t& number, std::wstring& description,
                                  bool& after) {
  // The hold is lifted for this one count, since TakeFault counts nothing while held, and then
  // restored.
  const bool held = plan_held_;
  plan_held_ = false;
  Fault fault;
  const bool fires = TakeFault(operation, fault);
  plan_held_ = held;
  if (fires) {
    number = fault.number;
    description = fault.description;
    after = fault.after;
  }
  return fires;
}

bool ReferenceScreen::TakeFault(const std::wstring& operation, Fault& fired) {
  if (plan_held_) return false;
  bool fires = false;
  for (auto it = faults_.begin(); it != faults_.end();) {
    if (it->operation == operation && --it->calls_left == 0) {
      if (!fires) {
        fired = *it;
        fires = true;
        it = faults_.erase(it);
        continue;
      }
      // Two faults on the same call: the later one waits for the next call.
      it->calls_left = 1;
    }
    ++it;
  }
  return fires;
}

void ReferenceScreen::RaiseBefore(bool fires, const Fault& fault) {
  if (fires && !fault.after) throw HandledError(fault.number, fault.description);
}

void ReferenceScreen::RaiseAfter(bool fires, const Fault& fault) {
  if (fires && fault.after) throw HandledError(fault.number, fault.description);
}

void ReferenceScreen::ShowModal(FormModel& form) {
  Fault fault;
  const bool fires = TakeFault(L"ShowModal", fault);
  RaiseBefore(fires, fault);
  form.BeginModal();
  // Recorded before Drive, so the operator's changes don't show in the snapshot.
  shown_.push_back({form.form_name(), form.caption, form.width, form.height, form.default_button,
                    form.cancel_button, form.controls(), pointer_});
  if (operator_) operator_->Drive(form);
  // The modal show ends only when the form is hidden; without an operator it is closed.
  if (form.visible()) form.CloseBox();
  if (form.visible()) form.Unload();
  RaiseAfter(fires, fault);
}

void ReferenceScreen::SetMousePointer(MousePointer pointer) {
  Fault fault;
  const bool fires = TakeFault(L"SetMousePointer", fault);
  RaiseBefore(fires, fault);
  pointer_ = pointer;
  pointer_changes_.push_back(pointer);
  RaiseAfter(fires, fault);
}

MousePointer ReferenceScreen::GetMousePointer() {
  Fault fault;
  const bool fires = TakeFault(L"GetMousePointer", fault);
  RaiseBefore(fires, fault);
  RaiseAfter(fires, fault);
  return pointer_;
}

void ReferenceScreen::Beep() {
  Fault fault;
  const bool fires = TakeFault(L"Beep", fault);
  RaiseBefore(fires, fault);
  ++beeps_;
  RaiseAfter(fires, fault);
}

void ReferenceScreen::DoEvents() {
  Fault fault;
  const bool fires = TakeFault(L"DoEvents", fault);
  RaiseBefore(fires, fault);
  ++do_events_;
  RaiseAfter(fires, fault);
}

void ReferenceScreen::ClearRecords() {
  // The current pointer and the unfired faults stay.
  shown_.clear();
  pointer_changes_.clear();
  beeps_ = 0;
  do_events_ = 0;
}

}  // namespace plexudo::reference
