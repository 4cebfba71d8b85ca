/*
 * Builds the user name and password dialog and turns its two buttons into a DialogResult; a click
 * hides the form rather than destroying it, and the destructor overwrites the typed password.
 */
#include "dialogs/login_form.h"

#include "foundation/secret_text.h"

namespace plexudo {

Login_Form::Login_Form() : FormModel(L"Login_Form") {
  caption = L"Login";
  width = 3750;
  height = 1545;
  border = BorderStyle::FixedDialog;
  min_button = false;
  max_button = false;
  show_in_taskbar = false;
  start_position = StartPosition::CenterScreen;
  AddControl(MakeControl(L"lblLabels(0)", ControlKind::Label, L"&User Name:", 105, 150, 1080, 270));
  AddControl(MakeControl(L"txtUserName", ControlKind::TextBox, L"", 1290, 135, 2325, 345));
  AddControl(MakeControl(L"lblLabels(1)", ControlKind::Label, L"&Password:", 105, 540, 1080, 270));
  Control password = MakeControl(L"txtPassword", ControlKind::TextBox, L"", 1290, 525, 2325, 345);
  password.password_char = L'*';
  AddControl(std::move(password));
  AddControl(MakeControl(L"cmdOK", ControlKind::Button, L"OK", 495, 1020, 1140, 390));
  AddControl(MakeControl(L"cmdCancel", ControlKind::Button, L"Cancel", 2100, 1020, 1140, 390));
  default_button = L"cmdOK";
  cancel_button = L"cmdCancel";
  focus = L"txtUserName";
}

// The base class and its controls still exist while this body runs, so the text can be overwritten
// before it is freed. The loop takes references because overwriting a copy would leave the
// control's own text untouched.
Login_Form::~Login_Form() {
  for (Control& c : controls())
    if (c.name == L"txtPassword") OverwriteText(c.text);
}

void Login_Form::OnClick(const std::wstring& control_name) {
  if (control_name == L"cmdOK") {
    DialogResult = -1;
    Hide();
  } else if (control_name == L"cmdCancel") {
    DialogResult = 0;
    Hide();
  }
}

}  // namespace plexudo
