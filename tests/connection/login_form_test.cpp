// Login_Form as a model: its controls and the events that end its modal show.
#include "dialogs/login_form.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/handled_error.h"

namespace plexudo::testing {
namespace {

// Places and sizes are compared as exact numbers, so moving a control or resizing the form means
// changing this test too. The order of the rows does not matter, because each control is looked up
// by name.
TEST(LoginFormTest, ControlsCaptionsPlacesAndSizes) {
  struct Expected {
    const wchar_t* name;
    ControlKind kind;
    const wchar_t* text;
    int left, top, width, height;
  };
  const std::vector<Expected> expected = {
      {L"lblLabels(0)", ControlKind::Label, L"&User Name:", 105, 150, 1080, 270},
      {L"txtUserName", ControlKind::TextBox, L"", 1290, 135, 2325, 345},
      {L"lblLabels(1)", ControlKind::Label, L"&Password:", 105, 540, 1080, 270},
      {L"txtPassword", ControlKind::TextBox, L"", 1290, 525, 2325, 345},
      {L"cmdOK", ControlKind::Button, L"OK", 495, 1020, 1140, 390},
      {L"cmdCancel", ControlKind::Button, L"Cancel", 2100, 1020, 1140, 390},
  };
  Login_Form form;
  EXPECT_EQ(form.form_name(), L"Login_Form");
  EXPECT_EQ(form.caption, L"Login");
  EXPECT_EQ(form.width, 3750);
  EXPECT_EQ(form.height, 1545);
  EXPECT_EQ(form.default_button, L"cmdOK");
  EXPECT_EQ(form.cancel_button, L"cmdCancel");
  EXPECT_EQ(form.border, BorderStyle::FixedDialog);
  EXPECT_FALSE(form.min_button);
  EXPECT_FALSE(form.max_button);
  EXPECT_FALSE(form.show_in_taskbar);
  EXPECT_EQ(form.start_position, StartPosition::CenterScreen);
  EXPECT_EQ(form.DialogResult, 0);
  // The table holds six different names, so a control added to the form without a row here ends
  // the test before the lookups.
  ASSERT_EQ(form.controls().size(), expected.size());
  for (const Expected& e : expected) {
    SCOPED_TRACE(ToUtf8(e.name));
    const Control& c = form.control(e.name);
    EXPECT_EQ(c.kind, e.kind);
    EXPECT_EQ(c.text, e.text);
    EXPECT_EQ(c.left, e.left);
    EXPECT_EQ(c.top, e.top);
    EXPECT_EQ(c.width, e.width);
    EXPECT_EQ(c.height, e.height);
    // The name goes into a std::wstring because comparing two wchar_t pointers would compare
    // addresses, not text. Of the six controls only txtPassword has a mask character.
    EXPECT_EQ(c.password_char, std::wstring(e.name) == L"txtPassword" ? L'*' : L'\0');
  }
}

// 0 is also the result before any event, so the result alone cannot tell a cancelled form from one
// that is still up. Each case therefore checks visible() as well.
TEST(LoginFormTest, EventsThatEndTheModalShow) {
  struct Case {
    const wchar_t* name;
    std::function<void(Login_Form&)> event;
    int16_t dialog_result;
  };
  const std::vector<Case> cases = {
      {L"OK clicked", [](Login_Form& f) { f.Click(L"cmdOK"); }, -1},
      {L"Enter in a text box",
       [](Login_Form& f) {
         f.TypeText(L"txtPassword", L"x");
         f.PressEnter();
       },
       -1},
      {L"Cancel clicked", [](Login_Form& f) { f.Click(L"cmdCancel"); }, 0},
      {L"Escape", [](Login_Form& f) { f.PressEscape(); }, 0},
      {L"close box", [](Login_Form& f) { f.CloseBox(); }, 0},
      {L"OK then Cancel",
       [](Login_Form& f) {
         // The first click has already hidden the form with -1 when the second one arrives. The
         // last event decides, so the result goes back to 0.
         f.Click(L"cmdOK");
         f.Click(L"cmdCancel");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    Login_Form form;
    form.BeginModal();
    c.event(form);
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(form.DialogResult, c.dialog_result);
  }
}

TEST(LoginFormTest, TypingAloneKeepsTheDialogOpen) {
  Login_Form form;
  form.BeginModal();
  form.TypeText(L"txtUserName", L"alice");
  form.TypeText(L"txtPassword", L"secret");
  // Typing changes the control's text at once, but the form stays up and the result keeps its
  // first value.
  EXPECT_TRUE(form.visible());
  EXPECT_EQ(form.DialogResult, 0);
  EXPECT_EQ(form.control(L"txtUserName").text, L"alice");
}

}  // namespace
}  // namespace plexudo::testing
