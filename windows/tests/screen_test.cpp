// The Win32 screen: a form model shown as a real modal window, driven through window messages
// from another thread as a person would drive it, and laid out as the model's twips say.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "com_client.h"
#include <commctrl.h>

#include "com/host_objects.h"

#include "dialogs/choose_from_list_form.h"
#include "dialogs/login_form.h"
#include "dialogs/select_location_form.h"
#include "form_window.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"
#include "platform/win32_screen.h"

namespace plexudo::windows::test {
namespace {

// Each case drives a fresh form to its end by one route, then checks the result, whether the form
// is still loaded and, where it was accepted, the texts copied back into the model.
TEST(Win32Screen, TheLoginFormAnswersTheOperatorsWindowEvents) {
  struct Case {
    const char* title;
    // Runs on the driver thread with the form's window; the model serves to find controls by name.
    std::function<void(HWND, const FormModel&)> act;
    // -1 when the form was accepted, 0 when it was cancelled or closed.
    int16_t dialog_result;
    // The form is hidden in every case, but OK, Enter and Escape leave it loaded while the close
    // box unloads it.
    bool loaded;
  };
  const Case cases[] = {
      {"OK clicked",
       [](HWND form, const FormModel& model) {
         SetText(ControlWindow(form, model, L"txtUserName"), L"Jörg");
         SetText(ControlWindow(form, model, L"txtPassword"), L"geheim");
         HWND ok = ControlWindow(form, model, L"cmdOK");
         // Posted, not sent, so the driver does not wait inside the handler that ends the form.
         PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ok), BN_CLICKED), reinterpret_cast<LPARAM>(ok));
       },
       -1, true},
      {"Enter in the password box",
       [](HWND form, const FormModel& model) {
         SetText(ControlWindow(form, model, L"txtUserName"), L"Jörg");
         SetText(ControlWindow(form, model, L"txtPassword"), L"geheim");
         // The box itself does not accept the form: the loop turns Enter into a click of the
         // default button.
         PressKey(ControlWindow(form, model, L"txtPassword"), VK_RETURN);
       },
       -1, true},
      {"Escape", [](HWND form, const FormModel& model) {
         SetText(ControlWindow(form, model, L"txtUserName"), L"Jörg");
         PressKey(ControlWindow(form, model, L"txtUserName"), VK_ESCAPE);
       },
       0, true},
      {"the close box", [](HWND form, const FormModel&) { PostMessageW(form, WM_CLOSE, 0, 0); }, 0, false},
      {"Tab round the form: the focused button looks the default, else cmdOK; Enter in the user box",
       [](HWND form, const FormModel& model) {
         HWND user = ControlWindow(form, model, L"txtUserName");
         HWND ok = ControlWindow(form, model, L"cmdOK");
         HWND cancel = ControlWindow(form, model, L"cmdCancel");
         // The button type is a number in the low style bits, not a flag, so it is masked out and
         // compared whole.
         const auto looks_default = [](HWND button) {
           return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
         };
         // The form can be visible before it has the focus. A Tab pressed too early would go to
         // the wrong window, so this waits up to a second (200 times 5 ms).
         for (int tries = 0; tries < 200 && GetFocusedWindow(form) != user; ++tries) Sleep(5);
         SetText(user, L"Jörg");
         SetText(ControlWindow(form, model, L"txtPassword"), L"geheim");
         // One stop of the Tab key: the control that gets the focus and the button that then looks
         // the default. On a text box that is cmdOK; on a button it is that button itself.
         struct Stop {
           const wchar_t* focus;
           HWND looks_default;
         };
         for (const Stop& stop : {Stop{L"txtPassword", ok}, Stop{L"cmdOK", ok}, Stop{L"cmdCancel", cancel},
                                  Stop{L"txtUserName", ok}}) {
           SCOPED_TRACE(ToUtf8(stop.focus));
           HWND next = ControlWindow(form, model, stop.focus);
           // Sent to whichever window has the focus now, so each Tab starts from where the last
           // one ended.
           PressKey(GetFocusedWindow(form), VK_TAB);
           // The focus moves first, the buttons' look follows.
           const auto settled = [&] {
             return GetFocusedWindow(form) == next && looks_default(ok) == (stop.looks_default == ok) &&
                    looks_default(cancel) == (stop.looks_default == cancel);
           };
           // Polls for focus and look together; reading the look as soon as the focus arrives
           // could catch the buttons before they are redrawn.
           for (int tries = 0; tries < 200 && !settled(); ++tries) Sleep(5);
           // A failed ASSERT leaves only this function; ShowDriven still closes the form
           // afterwards.
           ASSERT_EQ(next, GetFocusedWindow(form));
           EXPECT_EQ(stop.looks_default == ok, looks_default(ok));
           EXPECT_EQ(stop.looks_default == cancel, looks_default(cancel));
         }
         // The fourth Tab has brought the focus back to the user box, so Enter is pressed where
         // the focus is and must click cmdOK.
         PressKey(user, VK_RETURN);
       },
       -1, true},
      {"the labels' access keys move to their boxes, then the close box",
       [](HWND form, const FormModel& model) {
         HWND user = ControlWindow(form, model, L"txtUserName");
         HWND password = ControlWindow(form, model, L"txtPassword");
         // Returns the window that really has the focus after at most a second, so a failed
         // comparison reports where it went.
         const auto wait_for_focus = [form](HWND box) {
           for (int tries = 0; tries < 200 && GetFocusedWindow(form) != box; ++tries) Sleep(5);
           return GetFocusedWindow(form);
         };
         ASSERT_EQ(user, wait_for_focus(user));
         // A small letter here and a capital below: access keys work in either case.
         PressAccessKey(user, L'p');
         EXPECT_EQ(password, wait_for_focus(password));
         PressAccessKey(password, L'U');
         EXPECT_EQ(user, wait_for_focus(user));
         PostMessageW(form, WM_CLOSE, 0, 0);
       },
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new form for each case, as the result, the texts and the loaded state stay in the model.
    Login_Form form;
    ShowDriven(form, [&](HWND window) { c.act(window, form); });
    // The model is read only after ShowDriven has joined the driver, so no other thread is using
    // it.
    EXPECT_EQ(c.dialog_result, form.DialogResult);
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(c.loaded, form.loaded());
    if (c.dialog_result == -1) {
      EXPECT_EQ(L"Jörg", form.control(L"txtUserName").text);
      EXPECT_EQ(L"geheim", form.control(L"txtPassword").text);
    }
  }
}

// Measures the real windows against the model. There are 1440 twips to an inch, so at 96 DPI a
// pixel is 15 twips and a width of 3000 becomes 200 pixels. One pixel of tolerance allows for
// rounding where the division here cuts off.
TEST(Win32Screen, TheLoginFormIsLaidOutAsTheModelSaysWithinOnePixel) {
  Login_Form form;
  form.caption = L"Enter eDocs DM login & password";
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // The expected figures are worked out for 96 DPI, so on a display with another scale the test
  // stops here.
  ASSERT_EQ(96, dpi);
  ShowDriven(form, [&](HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height
    // without the frame.
    EXPECT_NEAR(form.width * 96 / 1440, client.right, 1);
    EXPECT_NEAR(form.height * 96 / 1440, client.bottom, 1);
    wchar_t caption[128] = {};
    GetWindowTextW(window, caption, 128);
    EXPECT_EQ(form.caption, caption);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // Kept out of the task bar, though no host window owns it here.
    const LONG ex_style = GetWindowLongW(window, GWL_EXSTYLE);
    // A window gets a task bar button if it asks for one, or if it has no owner and is not a tool
    // window; neither may hold.
    EXPECT_FALSE((ex_style & WS_EX_APPWINDOW) || (!GetWindow(window, GW_OWNER) && !(ex_style & WS_EX_TOOLWINDOW)));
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
    // The low four bits hold the button type.
    EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongW(ok, GWL_STYLE) & 0x0F);
    wchar_t text[64] = {};
    GetWindowTextW(ControlWindow(window, form, L"lblLabels(1)"), text, 64);
    // The ampersand is part of the window's text; it marks the access key and is not drawn.
    EXPECT_STREQ(L"&Password:", text);
    // Closing here spares the second that ShowDriven would wait before closing the form itself.
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
}

// The mouse pointer the screen was told to show is the one the operator sees over its form, also
// when the mouse moves there: busy while the hourglass is set (the pointer stays busy over a dialog
// while the DM's Quick Retrieve form is up), each window's own pointer otherwise.
TEST(Win32Screen, TheHourglassStaysOverTheFormWhenTheMouseMoves) {
  // The pointer set on the screen, and the cursors then expected over the form's background and
  // over a text box.
  struct Case {
    const char* title;
    MousePointer pointer;
    const wchar_t* over_form;
    const wchar_t* over_box;
  };
  // The hourglass must also replace the text box's own I-beam; with the default pointer each
  // window shows its own.
  const Case cases[] = {{"hourglass", MousePointer::Hourglass, IDC_WAIT, IDC_WAIT},
                        {"default", MousePointer::Default, IDC_ARROW, IDC_IBEAM}};
  for (const Case& c : cases) {
    Login_Form form;
    Win32Screen screen;
    // Uses the general ShowDriven, because the pointer has to be set on the same screen object
    // before the form is shown on it.
    ShowDriven(
        [&] {
          screen.SetMousePointer(c.pointer);
          screen.ShowModal(form);
        },
        [&](HWND window) {
          // The form has come to the front and taken the focus.
          HWND box = ControlWindow(window, form, L"txtUserName");
          for (int tries = 0; tries < 200 && GetFocusedWindow(window) != box; ++tries) Sleep(5);
          // The pointer shown after the mouse has moved over `target`, once it has settled on the
          // one expected: the system's own pointer follows the form's input a little later when
          // the machine is busy.
          const auto shown_over = [](HWND target, HCURSOR expected) {
            CURSORINFO cursor{};
            for (int tries = 0; tries < 200; ++tries) {
              // What the system sends when the mouse moves over a window.
              SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
              cursor = CURSORINFO{};
              cursor.cbSize = sizeof(cursor);
              GetCursorInfo(&cursor);
              if (cursor.hCursor == expected) break;
              Sleep(5);
            }
            // If the expected cursor never appears, this is the last one seen, and the comparison
            // fails with it.
            return cursor.hCursor;
          };
          // Shared system cursors, so the handles can be compared with the one on display.
          const HCURSOR over_form = LoadCursorW(nullptr, c.over_form), over_box = LoadCursorW(nullptr, c.over_box);
          EXPECT_EQ(over_form, shown_over(window, over_form)) << c.title;
          EXPECT_EQ(over_box, shown_over(box, over_box)) << c.title;
          PostMessageW(window, WM_CLOSE, 0, 0);
        });
  }
}

// A control's place on the form in pixels at 96 DPI (15 twips a pixel), through its containers.
RECT ModelRect(const FormModel& form, const Control& control) {
  int left = control.left, top = control.top;
  // Goes outward from holder to holder until one has no container, adding each offset.
  for (std::wstring holder = control.container; !holder.empty(); holder = form.control(holder).container) {
    left += form.control(holder).left;
    top += form.control(holder).top;
  }
  // Twips are summed before dividing, so that cut-off fractions do not add up: offsets 307 and 158
  // make 465, or 31 pixels, where dividing each first would give 20 + 10 = 30.
  return RECT{left / 15, top / 15, (left + control.width) / 15, (top + control.height) / 15};
}

// Shared edges count as inside.
bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Checks two dialogs property by property against their own models: size, frame, task bar, then
// each control's place, style, state, font and tool tip. The expectations are read from the model,
// so a change there needs no change here.
TEST(Win32Screen, TheLocationAndListDialogsAreLaidOutAsTheirModelsSayWithinOnePixel) {
  struct Case {
    const char* title;
    // Builds the form when its case runs; the two types are handled through their common base.
    std::function<std::unique_ptr<FormModel>()> make;
  };
  const Case cases[] = {
      {"SelectLocation_Form", [] { return std::make_unique<SelectLocation_Form>(); }},
      {"ChooseFromList_Form",
       [] {
         auto form = std::make_unique<ChooseFromList_Form>();
         form->caption = L"Choose Profile Form Column";
         // The entries go in before the form is shown, as they would from a caller.
         for (const wchar_t* entry : {L"AUTHOR_ID", L"DOCNAME"}) form->AddItem(entry);
         return form;
       }},
  };
  HDC screen = GetDC(nullptr);
  // Widths and heights are both divided by 15 below, so both axes must be at 96 DPI.
  ASSERT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
  ASSERT_EQ(96, GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::unique_ptr<FormModel> form = c.make();
    ShowDriven(*form, [&](HWND window) {
      RECT client{};
      GetClientRect(window, &client);
      EXPECT_NEAR(form->width / 15, client.right, 1);
      EXPECT_NEAR(form->height / 15, client.bottom, 1);
      EXPECT_EQ(form->caption, TextOf(window));

      const LONG style = GetWindowLongW(window, GWL_STYLE);
      const LONG ex_style = GetWindowLongW(window, GWL_EXSTYLE);
      // The style bit is turned into a bool before it is compared with the model's.
      EXPECT_EQ(form->min_button, (style & WS_MINIMIZEBOX) != 0);
      EXPECT_EQ(form->max_button, (style & WS_MAXIMIZEBOX) != 0);
      EXPECT_TRUE(style & WS_SYSMENU);  // the close box
      EXPECT_FALSE(style & WS_THICKFRAME);  // both fixed: no sizing border
      EXPECT_TRUE(style & WS_BORDER);
      // Of the fixed borders, only FixedDialog has the dialog frame.
      EXPECT_EQ(form->border == BorderStyle::FixedDialog, (ex_style & WS_EX_DLGMODALFRAME) != 0);
      // The task bar shows a window that asks for it, and any unowned one that is not a tool window.
      const bool on_taskbar = (ex_style & WS_EX_APPWINDOW) ||
                              (!GetWindow(window, GW_OWNER) && !(ex_style & WS_EX_TOOLWINDOW));
      EXPECT_EQ(form->show_in_taskbar, on_taskbar);

      const std::vector<std::pair<HWND, std::wstring>> tips = ToolTips(window);
      // Counts the controls that have a tip, to be compared at the end with the number of tools.
      size_t tipped = 0;
      for (const Control& control : form->controls()) {
        SCOPED_TRACE(ToUtf8(control.name));
        HWND child = ControlWindow(window, *form, control.name);
        ASSERT_TRUE(child);
        const RECT rect = RectInForm(window, child);
        const RECT model = ModelRect(*form, control);
        EXPECT_NEAR(model.left, rect.left, 1);
        EXPECT_NEAR(model.top, rect.top, 1);
        EXPECT_NEAR(model.right - model.left, rect.right - rect.left, 1);
        // A drop-down list's window is its closed field; the list opens in a window of its own.
        EXPECT_NEAR(model.bottom - model.top, rect.bottom - rect.top, 1);
        if (control.kind == ControlKind::ComboBox) {
          COMBOBOXINFO info{};
          info.cbSize = sizeof(info);
          ASSERT_TRUE(GetComboBoxInfo(child, &info));
          EXPECT_NE(child, info.hwndList);
          // The drop-down list type is 3, the simple (1) and drop-down (2) bits together, so
          // masking with it tells all three types apart. The sort bit must follow the model.
          EXPECT_EQ((CBS_DROPDOWNLIST | (control.sorted ? CBS_SORT : 0)),
                    GetWindowLongW(child, GWL_STYLE) & (CBS_DROPDOWNLIST | CBS_SORT));
        }
        if (!control.container.empty()) {
          // Both rectangles are in the form's coordinates, so they compare directly whichever
          // window is the control's parent.
          EXPECT_TRUE(Contains(RectInForm(window, ControlWindow(window, *form, control.container)), rect));
        }
        // For these kinds the window text is the caption; the text of other kinds is not compared
        // here.
        if (control.kind == ControlKind::Label || control.kind == ControlKind::Button ||
            control.kind == ControlKind::Frame) {
          EXPECT_EQ(control.text, TextOf(child));
        }
        // IsWindowVisible also asks the parent windows, so a visible control inside a hidden
        // parent would count as hidden.
        EXPECT_EQ(control.visible, IsWindowVisible(child) != 0);
        EXPECT_EQ(control.enabled, IsWindowEnabled(child) != 0);
        if (control.kind == ControlKind::Label) {
          EXPECT_EQ(control.right_aligned ? SS_RIGHT : SS_LEFT, GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK);
        }
        if (control.kind == ControlKind::Button) {
          // The button the focus starts on looks the default, else the model's default button.
          const bool on_button = form->has_control(form->focus) && form->control(form->focus).kind == ControlKind::Button;
          // The chosen name is the starting focus if that is a button, otherwise the default
          // button; the control with that name must have the default look and each other button
          // the plain one.
          EXPECT_EQ(control.name == (on_button ? form->focus : form->default_button) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                    GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK);
        }

        // A control whose model names no font is left out of the font checks.
        if (!control.font.name.empty()) {
          LOGFONTW font{};
          ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof(font), &font));
          EXPECT_EQ(control.font.name, font.lfFaceName);
          // Points are 72 to the inch and a negative height means the character height in pixels:
          // 10 points give 13.33, plus 0.5 and cut off that is 13, so -13.
          EXPECT_EQ(-static_cast<LONG>(control.font.size * 96 / 72 + 0.5), font.lfHeight);
          EXPECT_EQ(control.font.bold, font.lfWeight >= FW_BOLD);
        }

        int found = 0;
        for (const auto& [tool, text] : tips) {
          if (tool != child) continue;
          ++found;
          EXPECT_EQ(control.tool_tip, text);
        }
        // Exactly one tool for a control with a tip, and none for a control without; a tip
        // registered twice would fail.
        EXPECT_EQ(control.tool_tip.empty() ? 0 : 1, found);
        if (!control.tool_tip.empty()) ++tipped;
      }
      // Catches tools that belong to no control of the model, which the loop above would pass
      // over.
      EXPECT_EQ(tipped, tips.size());
      PostMessageW(window, WM_CLOSE, 0, 0);
    });
  }
}

// A form whose event handlers raise, as a handler without its own error trap does: the button's
// click, the text box's change and the first press of the close box.
class RaisingForm final : public FormModel {
 public:
  RaisingForm() : FormModel(L"Raising_Form") {
    caption = L"Raising";
    width = 3000;
    height = 1400;
    AddControl(MakeControl(L"Raise_Button", ControlKind::Button, L"Raise", 120, 120, 1200, 400));
    AddControl(MakeControl(L"Close_Button", ControlKind::Button, L"Close", 1560, 120, 1200, 400));
    AddControl(MakeControl(L"Name_Textbox", ControlKind::TextBox, L"", 120, 720, 2640, 315));
    focus = L"Name_Textbox";
  }

 protected:
  void OnClick(const std::wstring& name) override {
    if (name == L"Raise_Button") throw HandledError(5, L"Invalid procedure call or argument");
    if (name == L"Close_Button") Unload();
  }
  void OnTextChanged(const std::wstring&) override { throw HandledError(13, L"Type mismatch"); }
  void OnCloseBox() override {
    if (!close_box_raised_) {
      close_box_raised_ = true;
      throw HandledError(91, L"Object variable not set");
    }
    Unload();
  }

 private:
  bool close_box_raised_ = false;
};

// An error a handler raises inside the window procedure cannot go on through it: it is written to
// the log as the error trap of the form's code writes it (the form's and the event's names, then
// the error's description and number), and the form keeps answering the operator.
TEST(Win32Screen, AnErrorRaisedInAFormsEventHandlerIsLoggedAndTheFormRunsOn) {
  auto* log = new TestLog(false);
  const std::shared_ptr<PluginLog> kept = SharedPluginLog;
  SharedPluginLog = MakeHostLog(log);
  RaisingForm form;
  bool open_after_errors = false;
  ShowDriven(form, [&](HWND window) {
    Click(window, ControlWindow(window, form, L"Raise_Button"));
    SetText(ControlWindow(window, form, L"Name_Textbox"), L"x");
    SendMessageW(window, WM_CLOSE, 0, 0);
    open_after_errors = IsWindowVisible(window) != FALSE;
    Click(window, ControlWindow(window, form, L"Close_Button"));
    EXPECT_TRUE(WaitUntilClosed(window));
  });
  SharedPluginLog = kept;
  EXPECT_TRUE(open_after_errors);
  EXPECT_FALSE(form.loaded());
  EXPECT_EQ((std::vector<LogLine>{{L"Raising_Form.Raise_Button_Click: Invalid procedure call or argument: 5", 1},
                                  {L"Raising_Form.Name_Textbox_Change: Type mismatch: 13", 1},
                                  {L"Raising_Form.Form_QueryUnload: Object variable not set: 91", 1}}),
            log->lines);
  log->Release();
}

}  // namespace
}  // namespace plexudo::windows::test
