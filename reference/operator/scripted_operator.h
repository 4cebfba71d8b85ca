#pragma once
// The scripted operator: a queue of expected forms, each with the events to produce on it.
// It fails loudly: a form that is not the one expected next, a form with no answer left, an
// action on a control the form lacks, or a form still open after its actions, are recorded as
// failures (tests assert there are none) and the form is closed with its close box.
#include <deque>
#include <string>
#include <vector>

#include "reference/operator/operator.h"

namespace plexudo::reference {

struct OperatorAction {
  enum class Kind { Type, Select, SelectText, Click, Enter, Escape, CloseBox, Focus };
  Kind kind = Kind::Click;
  std::wstring control;
  std::wstring text;  // Type: the text; SelectText: the entry to select
  int index = -1;     // Select: the entry's index

  static OperatorAction Type(std::wstring control, std::wstring text);
  static OperatorAction Select(std::wstring control, int index);
  static OperatorAction SelectText(std::wstring control, std::wstring entry);
  static OperatorAction Click(std::wstring control);
  static OperatorAction Focus(std::wstring control);
  static OperatorAction Enter();
  static OperatorAction Escape();
  static OperatorAction CloseBox();
};

struct ExpectedForm {
  std::wstring form_name;
  std::vector<OperatorAction> actions;
};

class ScriptedOperator : public Operator {
 public:
  // Queues the answer for the next form; returns *this for chaining.
  ScriptedOperator& Expect(std::wstring form_name, std::vector<OperatorAction> actions);
  void Drive(FormModel& form) override;

  const std::vector<std::wstring>& failures() const { return failures_; }
  size_t remaining() const { return script_.size(); }
  // Everything is answered and nothing went wrong.
  bool satisfied() const { return failures_.empty() && script_.empty(); }
  void Clear() { script_.clear(); failures_.clear(); }

 private:
  void Fail(FormModel& form, const std::wstring& why);
  std::deque<ExpectedForm> script_;
  std::vector<std::wstring> failures_;
};

}  // namespace plexudo::reference
