#pragma once
// The reference screen: shows every form modally to an operator and records what happened:
// each modal show (a snapshot of the form as it came up), every setting of the mouse pointer,
// the beeps and the pending-message calls. A test can make a chosen call raise.
#include <cstdint>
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
  MousePointer pointer = MousePointer::Default;  // the pointer when the form came up
  const Control* find(const std::wstring& name) const;
};

class ReferenceScreen : public Screen {
 public:
  explicit ReferenceScreen(std::shared_ptr<Operator> op) : operator_(std::move(op)) {}
  void ShowModal(FormModel& form) override;
  void SetMousePointer(MousePointer pointer) override;
  MousePointer GetMousePointer() override;
  void Beep() override;
  void DoEvents() override;

  // The nth call of `operation` ("ShowModal", "SetMousePointer", "GetMousePointer", "Beep",
  // "DoEvents"), counted from now, raises HandledError(number, description); nth 1 is the next
  // call. It raises before doing anything, or with `after` once the call has done its work (a
  // form after the operator answered it). Each planned fault fires once.
  void RaiseAt(const std::wstring& operation, int nth, int32_t number, const std::wstring& description,
               bool after = false);
  // Forgets the faults not fired yet.
  void StopRaising() { faults_.clear(); }
  // For a screen that runs elsewhere (the DLL's own under Wine): counts a call of `operation`
  // there and answers the fault it fires, if any, for that screen to raise.
  bool TakePlanned(const std::wstring& operation, int32_t& number, std::wstring& description, bool& after);
  // While held, the calls made here fire no planned fault: they mirror a call of the other
  // screen, which has counted it already.
  void set_plan_held(bool held) { plan_held_ = held; }
  bool plan_held() const { return plan_held_; }
  // The pointer as last set, read without counting as a call.
  MousePointer pointer() const { return pointer_; }

  void set_operator(std::shared_ptr<Operator> op) { operator_ = std::move(op); }
  const std::vector<ShownForm>& shown() const { return shown_; }
  const std::vector<MousePointer>& pointer_changes() const { return pointer_changes_; }
  int beeps() const { return beeps_; }
  int do_events() const { return do_events_; }
  void ClearRecords();

 private:
  struct Fault {
    std::wstring operation;
    int calls_left = 1;
    int32_t number = 0;
    std::wstring description;
    bool after = false;
  };
  // Counts a call of `operation`; the fault that fires on it, if any, leaves the plan.
  bool TakeFault(const std::wstring& operation, Fault& fired);
  static void RaiseBefore(bool fires, const Fault& fault);
  static void RaiseAfter(bool fires, const Fault& fault);

  std::shared_ptr<Operator> operator_;
  MousePointer pointer_ = MousePointer::Default;
  std::vector<ShownForm> shown_;
  std::vector<MousePointer> pointer_changes_;
  int beeps_ = 0;
  int do_events_ = 0;
  bool plan_held_ = false;
  std::vector<Fault> faults_;
};

}  // namespace plexudo::reference
