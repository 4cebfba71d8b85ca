#pragma once
// Login_Form: the modal dialog that asks for a DM user name and password when none were
// configured. A fixed dialog window, without minimize or maximize button, kept out of the task
// bar and centred on the screen.
#include <cstdint>

#include "platform/form_model.h"

namespace plexudo {

class Login_Form : public FormModel {
 public:
  Login_Form();
  // The typed password does not outlive the form in freed memory.
  ~Login_Form() override;
  Login_Form(const Login_Form&) = delete;
  Login_Form& operator=(const Login_Form&) = delete;

  // -1 after OK, 0 after Cancel; the close box leaves it at 0.
  int16_t DialogResult = 0;

 protected:
  void OnClick(const std::wstring& control_name) override;
};

}  // namespace plexudo
