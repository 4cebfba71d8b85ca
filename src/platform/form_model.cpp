#include "platform/form_model.h"

#include "foundation/handled_error.h"

namespace plexudo {

Control MakeControl(std::wstring name, ControlKind kind, std::wstring text, int left, int top, int width, int height) {
  Control c;
  c.name = std::move(name);
  c.kind = kind;
  c.text = std::move(text);
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  return c;
}

std::wstring NoTypingStyle(const Control& control) {
  if (control.kind == ControlKind::ComboBox && control.drop_down_list) return L"drop-down list (no typing)";
  return L"";
}

FormModel::FormModel(std::wstring form_name) : form_name_(std::move(form_name)) {}

Control& FormModel::control(const std::wstring& name) {
  // The first match wins if names repeat. The returned reference can dangle once AddControl grows
  // the vector.
  for (auto& c : controls_)
    if (c.name == name) return c;
  throw HandledError(error_number::kObjectMissing, L"Form " + form_name_ + L" has no control " + name);
}

const Control& FormModel::control(const std::wstring& name) const {
  return const_cast<FormModel*>(this)->control(name);
}

bool FormModel::has_control(const std::wstring& name) const {
  for (const auto& c : controls_)
    if (c.name == name) return true;
  return false;
}

Control& FormModel::AddControl(Control c) {
  controls_.push_back(std::move(c));
  return controls_.back();
}

bool FormModel::TypeText(const std::wstring& control_name, const std::wstring& text) {
  Control& c = control(control_name);
  if (!NoTypingStyle(c).empty()) return false;
  if (!c.enabled || !c.visible) return true;
  focus = control_name;
  c.text = text;
  OnTextChanged(control_name);
  return true;
}

void FormModel::SelectEntry(const std::wstring& control_name, int index) {
  Control& c = control(control_name);
  if (!c.enabled || !c.visible) return;
  // -1 is accepted and clears the selection: with three entries, -1 to 2 pass and 3 is ignored.
  if (index < -1 || index >= static_cast<int>(c.entries.size())) return;
  focus = control_name;
  c.selected_index = index;
  c.text = index >= 0 ? c.entries[static_cast<size_t>(index)] : L"";
  OnListClick(control_name);
}

void FormModel::Click(const std::wstring& control_name) {
  Control& c = control(control_name);
  if (!c.enabled || !c.visible) return;
  if (c.kind == ControlKind::Button) focus = control_name;
  OnClick(control_name);
}

void FormModel::PressEnter() {
  // has_control comes first because control() throws when focus names no control. A focused button
  // takes Enter even when disabled; the default button is then not tried.
  if (has_control(focus) && control(focus).kind == ControlKind::Button) {
    Click(focus);
  } else if (!default_button.empty()) {
    Click(default_button);
  }
}

void FormModel::PressEscape() {
  if (!cancel_button.empty()) Click(cancel_button);
}

void FormModel::CloseBox() { OnCloseBox(); }

}  // namespace plexudo
