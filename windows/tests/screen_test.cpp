// The Win32 screen: a form model shown as a real modal window, driven through window messages
// from another thread as a person would drive it, and laid out as the model's twips say.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "com_client.h"
#include "dialogs/login_form.h"
#include "foundation/handled_error.h"
#include "platform/win32_screen.h"

namespace plexudo::windows::test {
namespace {

constexpr int kFirstControlId = 100;

HWND WaitForForm() {
  for (int tries = 0; tries < 500; ++tries) {
    if (HWND form = FindWindowW(L"PlexudoForm", nullptr); form && IsWindowVisible(form)) return form;
    Sleep(10);
  }
  return nullptr;
}

HWND ControlWindow(HWND form, const FormModel& model, const std::wstring& name) {
  for (size_t i = 0; i < model.controls().size(); ++i)
    if (model.controls()[i].name == name) return GetDlgItem(form, kFirstControlId + static_cast<int>(i));
  return nullptr;
}

// Shows the form on this thread while `drive` acts on its window from another.
void ShowDriven(FormModel& form, const std::function<void(HWND)>& drive) {
  Win32Screen screen;
  std::thread driver([&] {
    HWND window = WaitForForm();
    if (window) drive(window);
    // Whatever the driver did, the form ends.
    for (int tries = 0; tries < 100 && IsWindow(window) && IsWindowVisible(window); ++tries) Sleep(10);
    if (IsWindow(window) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  });
  try {
    screen.ShowModal(form);
  } catch (const HandledError& error) {
    ADD_FAILURE() << "ShowModal raised " << error.number() << " " << error.what();
  } catch (...) {
    ADD_FAILURE() << "ShowModal raised";
  }
  driver.join();
}

void SetText(HWND control, const wchar_t* text) {
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void PressKey(HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 0);
  PostMessageW(control, WM_KEYUP, key, 0xC0000000);
}

TEST(Win32Screen, TheLoginFormAnswersTheOperatorsWindowEvents) {
  struct Case {
    const char* title;
    std::function<void(HWND, const FormModel&)> act;
    int16_t dialog_result;
    bool loaded;
  };
  const Case cases[] = {
      {"OK clicked",
       [](HWND form, const FormModel& model) {
         SetText(ControlWindow(form, model, L"txtUserName"), L"Jörg");
         SetText(ControlWindow(form, model, L"txtPassword"), L"geheim");
         HWND ok = ControlWindow(form, model, L"cmdOK");
         PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ok), BN_CLICKED), reinterpret_cast<LPARAM>(ok));
       },
       -1, true},
      {"Enter in the password box",
       [](HWND form, const FormModel& model) {
         SetText(ControlWindow(form, model, L"txtUserName"), L"Jörg");
         SetText(ControlWindow(form, model, L"txtPassword"), L"geheim");
         PressKey(ControlWindow(form, model, L"txtPassword"), VK_RETURN);
       },
       -1, true},
      {"Escape", [](HWND form, const FormModel& model) {
         SetText(ControlWindow(form, model, L"txtUserName"), L"Jörg");
         PressKey(ControlWindow(form, model, L"txtUserName"), VK_ESCAPE);
       },
       0, true},
      {"the close box", [](HWND form, const FormModel&) { PostMessageW(form, WM_CLOSE, 0, 0); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Login_Form form;
    ShowDriven(form, [&](HWND window) { c.act(window, form); });
    EXPECT_EQ(c.dialog_result, form.DialogResult);
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(c.loaded, form.loaded());
    if (c.dialog_result == -1) {
      EXPECT_EQ(L"Jörg", form.control(L"txtUserName").text);
      EXPECT_EQ(L"geheim", form.control(L"txtPassword").text);
    }
  }
}

TEST(Win32Screen, TheLoginFormIsLaidOutAsTheModelSaysWithinOnePixel) {
  Login_Form form;
  form.caption = L"Enter eDocs DM login & password";
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(96, dpi);
  ShowDriven(form, [&](HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_NEAR(form.width * 96 / 1440, client.right, 1);
    EXPECT_NEAR(form.height * 96 / 1440, client.bottom, 1);
    wchar_t caption[128] = {};
    GetWindowTextW(window, caption, 128);
    EXPECT_EQ(form.caption, caption);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    for (const Control& control : form.controls()) {
      SCOPED_TRACE(ToUtf8(control.name));
      HWND child = ControlWindow(window, form, control.name);
      ASSERT_TRUE(child);
      RECT rect{};
      GetWindowRect(child, &rect);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_NEAR(control.left * 96 / 1440, rect.left, 1);
      EXPECT_NEAR(control.top * 96 / 1440, rect.top, 1);
      EXPECT_NEAR(control.width * 96 / 1440, rect.right - rect.left, 1);
      EXPECT_NEAR(control.height * 96 / 1440, rect.bottom - rect.top, 1);
      EXPECT_TRUE(IsWindowVisible(child));
    }
    HWND password = ControlWindow(window, form, L"txtPassword");
    EXPECT_TRUE(GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(L'*', static_cast<wchar_t>(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0)));
    HWND ok = ControlWindow(window, form, L"cmdOK");
    EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongW(ok, GWL_STYLE) & 0x0F);
    wchar_t text[64] = {};
    GetWindowTextW(ControlWindow(window, form, L"lblLabels(1)"), text, 64);
    EXPECT_STREQ(L"&Password:", text);
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
}

}  // namespace
}  // namespace plexudo::windows::test
