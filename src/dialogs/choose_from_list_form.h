#pragma once
// ChooseFromList_Form: the modal list dialog behind the profile form and profile form column
// pickers. A fixed dialog window without minimize or maximize button, kept out of the task bar;
// each caller sets its caption and adds the entries, which keep the order they were added in.
// Neither button answers Enter or Escape of its own; Enter clicks only a button that has the
// focus, and the focus starts on OKButton, the first in the tab order.
#include <cstdint>
#include <string>

#include "platform/form_model.h"

namespace plexudo {

class ChooseFromList_Form : public FormModel {
 public:
  ChooseFromList_Form();

  // -1 once OK was accepted, 0 after Cancel; the close box leaves it at 0.
  int16_t DialogResult = 0;

  // Appends an entry to List1.
  void AddItem(const std::wstring& entry);
  // The text of the selected entry of List1; "" when none is selected.
  std::wstring SelectedText() const;

 protected:
  void OnClick(const std::wstring& control_name) override;
  void OnListClick(const std::wstring& control_name) override;

 private:
  bool OneSelected() const;
};

}  // namespace plexudo
