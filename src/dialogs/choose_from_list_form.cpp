/*
 * Models a dialog for picking one entry from a list. It is filled through AddItem, the click
 * handlers keep the OK button and the result in step with the selection, and SelectedText gives
 * the chosen entry after DialogResult has become -1.
 */
#include "dialogs/choose_from_list_form.h"

namespace plexudo {

ChooseFromList_Form::ChooseFromList_Form() : FormModel(L"ChooseFromList_Form") {
  caption = L"Choose From List";
  width = 3960;
  height = 3960;
  border = BorderStyle::FixedDialog;
  min_button = false;
  max_button = false;
  show_in_taskbar = false;
  // In the tab order: OKButton, Frame1 with List1, CancelButton.
  AddControl(MakeControl(L"OKButton", ControlKind::Button, L"OK", 1560, 3480, 1095, 375));
  AddControl(MakeControl(L"Frame1", ControlKind::Frame, L"Choose Item", 120, 120, 3735, 3255));
  Control list = MakeControl(L"List1", ControlKind::ListBox, L"", 120, 240, 3495, 2790);
  list.container = L"Frame1";
  AddControl(std::move(list));
  AddControl(MakeControl(L"CancelButton", ControlKind::Button, L"Cancel", 2760, 3480, 1095, 375));
  focus = L"OKButton";
}

void ChooseFromList_Form::AddItem(const std::wstring& entry) { control(L"List1").entries.push_back(entry); }

// Guards both ends of the range: with three entries, indexes 0 to 2 count as selected, while -1 or
// 3 does not. SelectedText relies on this before indexing.
bool ChooseFromList_Form::OneSelected() const {
  const Control& list = control(L"List1");
  return list.selected_index >= 0 && list.selected_index < static_cast<int>(list.entries.size());
}

std::wstring ChooseFromList_Form::SelectedText() const {
  const Control& list = control(L"List1");
  return OneSelected() ? list.entries[static_cast<size_t>(list.selected_index)] : std::wstring();
}

// Runs only on a list click, so OnClick tests the selection again itself.
void ChooseFromList_Form::OnListClick(const std::wstring& control_name) {
  if (control_name == L"List1") control(L"OKButton").enabled = OneSelected();
}

void ChooseFromList_Form::OnClick(const std::wstring& control_name) {
  if (control_name == L"OKButton") {
    // Accepted only with exactly one entry selected; otherwise the dialog stays open.
    if (!OneSelected()) return;
    // Set before hiding, so the result is already in place once the dialog is gone.
    DialogResult = -1;
    Hide();
  } else if (control_name == L"CancelButton") {
    DialogResult = 0;
    Hide();
  }
}

}  // namespace plexudo
