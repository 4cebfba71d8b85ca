#include "reference/operator/scripted_operator.h"

namespace plexudo::reference {

OperatorAction OperatorAction::Type(std::wstring control, std::wstring text) {
  // An index of -1 marks an action that does not use one; Drive reads the index only for Select.
  return {Kind::Type, std::move(control), std::move(text), -1};
}
OperatorAction OperatorAction::Select(std::wstring control, int index) {
  return {Kind::Select, std::move(control), L"", index};
}
OperatorAction OperatorAction::SelectText(std::wstring control, std::wstring entry) {
  return {Kind::SelectText, std::move(control), std::move(entry), -1};
}
OperatorAction OperatorAction::Click(std::wstring control) { return {Kind::Click, std::move(control), L"", -1}; }
OperatorAction OperatorAction::Focus(std::wstring control) { return {Kind::Focus, std::move(control), L"", -1}; }
OperatorAction OperatorAction::Enter() { return {Kind::Enter, L"", L"", -1}; }
OperatorAction OperatorAction::Escape() { return {Kind::Escape, L"", L"", -1}; }
OperatorAction OperatorAction::CloseBox() { return {Kind::CloseBox, L"", L"", -1}; }

// Entries are used up in the order of the Expect calls, one for each form shown; returning the
// operator lets calls be chained.
ScriptedOperator& ScriptedOperator::Expect(std::wstring form_name, std::vector<OperatorAction> actions) {
  script_.push_back({std::move(form_name), std::move(actions)});
  return *this;
}

void ScriptedOperator::Fail(FormModel& form, const std::wstring& why) {
  failures_.push_back(form.form_name() + L": " + why);
  if (form.visible()) form.CloseBox();
  // A form that refuses its close box is ended by force so that the modal show returns.
  if (form.visible()) form.Unload();
}

void ScriptedOperator::Drive(FormModel& form) {
  if (script_.empty()) {
    Fail(form, L"shown, but no answer is scripted");
    return;
  }
  ExpectedForm expected = std::move(script_.front());
  script_.pop_front();
  if (expected.form_name != form.form_name()) {
    Fail(form, L"shown, but the script expected " + expected.form_name);
    return;
  }
  for (const auto& action : expected.actions) {
    if (!form.visible()) {
      Fail(form, L"closed before all its scripted actions ran");
      return;
    }
    if (!action.control.empty() && !form.has_control(action.control)) {
      Fail(form, L"has no control " + action.control);
      return;
    }
    switch (action.kind) {
      case OperatorAction::Kind::Type:
        if (!form.TypeText(action.control, action.text)) {
          Fail(form, L"cannot type into " + action.control + L": it is a " +
                         NoTypingStyle(form.control(action.control)) + L" and takes only the choice of an entry");
          return;
        }
        break;
      case OperatorAction::Kind::Select: form.SelectEntry(action.control, action.index); break;
      case OperatorAction::Kind::SelectText: {
        const auto& entries = form.control(action.control).entries;
        int found = -1;
        for (size_t i = 0; i < entries.size(); ++i)
          if (entries[i] == action.text) { found = static_cast<int>(i); break; }
        if (found < 0) {
          Fail(form, L"list " + action.control + L" has no entry " + action.text);
          return;
        }
        form.SelectEntry(action.control, found);
        break;
      }
      case OperatorAction::Kind::Click: form.Click(action.control); break;
      case OperatorAction::Kind::Focus: form.focus = action.control; break;
      case OperatorAction::Kind::Enter: form.PressEnter(); break;
      case OperatorAction::Kind::Escape: form.PressEscape(); break;
      case OperatorAction::Kind::CloseBox: form.CloseBox(); break;
    }
  }
  if (form.visible()) Fail(form, L"still open after its scripted actions");
}

}  // namespace plexudo::reference
