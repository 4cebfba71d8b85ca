#pragma once
// A dialog as a model: its controls as data and its event handlers as methods. Showing it
// modally is the screen's job; an operator (scripted or a person) drives it by events until
// the modal show ends.
#include <cstdint>
#include <string>
#include <vector>

namespace plexudo {

enum class ControlKind { Label, TextBox, Button, ListBox, ComboBox, Frame, PictureBox };
enum class BorderStyle { Sizable, FixedSingle, FixedDialog };
enum class StartPosition { WindowsDefault, CenterScreen, CenterOwner };

struct Font {
  std::wstring name;
  double size = 0;
  bool bold = false;
};

struct Control {
  std::wstring name;          // e.g. "txtUserName", "lblLabels(0)"
  ControlKind kind = ControlKind::Label;
  std::wstring text;          // caption of a label, button or frame; text of a box or list
  int left = 0, top = 0, width = 0, height = 0;  // twips, inside the container
  std::wstring container;     // the control that holds it; "" for the form itself
  Font font;
  std::wstring tool_tip;
  bool enabled = true;
  bool visible = true;
  wchar_t password_char = 0;  // non-zero: the box shows this character for every one typed
  bool sorted = false;        // lists that sort their entries themselves
  bool drop_down_list = false;  // a combo box that takes no typing, only the choice of an entry
  bool right_aligned = false;
  std::vector<std::wstring> entries;  // list entries
  int selected_index = -1;            // single selection; -1 none
};

// A control of the given kind, text, place and size (twips); the other properties at their defaults.
Control MakeControl(std::wstring name, ControlKind kind, std::wstring text, int left, int top, int width, int height);

// The style of a control that refuses typing ("drop-down list (no typing)"), or "" for one
// that takes it.
std::wstring NoTypingStyle(const Control& control);

class FormModel {
 public:
  explicit FormModel(std::wstring form_name);
  virtual ~FormModel() = default;

  const std::wstring& form_name() const { return form_name_; }
  std::wstring caption;
  int width = 0, height = 0;          // twips (client area)
  BorderStyle border = BorderStyle::Sizable;
  bool min_button = true;
  bool max_button = true;
  bool show_in_taskbar = true;
  StartPosition start_position = StartPosition::WindowsDefault;
  std::wstring default_button;        // clicked by Enter when the focus is not on a button
  std::wstring cancel_button;         // clicked by Escape
  std::wstring focus;                 // the control that has the focus

  std::vector<Control>& controls() { return controls_; }
  const std::vector<Control>& controls() const { return controls_; }
  Control& control(const std::wstring& name);
  const Control& control(const std::wstring& name) const;
  bool has_control(const std::wstring& name) const;
  Control& AddControl(Control control);

  // Modal state: Show starts it, Hide or Unload ends it.
  bool visible() const { return visible_; }
  bool loaded() const { return loaded_; }
  void BeginModal() { visible_ = true; loaded_ = true; }
  void Hide() { visible_ = false; }
  void Unload() { visible_ = false; loaded_ = false; }

  // Events, as an operator produces them. Each does nothing on a control that is disabled or
  // invisible. Subclasses react in the On... handlers. TypeText refuses a control whose style
  // takes no typing (NoTypingStyle) and then answers false: the text stays as it was.
  bool TypeText(const std::wstring& control_name, const std::wstring& text);
  void SelectEntry(const std::wstring& control_name, int index);
  void Click(const std::wstring& control_name);
  void PressEnter();
  void PressEscape();
  void CloseBox();

 protected:
  virtual void OnClick(const std::wstring& /*control_name*/) {}
  virtual void OnTextChanged(const std::wstring& /*control_name*/) {}
  virtual void OnListClick(const std::wstring& /*control_name*/) {}
  // The close box: by default ends the modal show without running any button handler.
  virtual void OnCloseBox() { Unload(); }

 private:
  std::wstring form_name_;
  std::vector<Control> controls_;
  bool visible_ = false;
  bool loaded_ = true;
};

}  // namespace plexudo
