#include "platform/win32_screen.h"

#include <commctrl.h>

#include <map>
#include <memory>
#include <vector>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo::windows {
namespace {

constexpr wchar_t kFormClass[] = L"PlexudoForm";
constexpr int kFirstControlId = 100;  // below it: IDOK and IDCANCEL, sent by the dialog keys
constexpr UINT kWakeMessage = WM_APP + 1;  // wakes the modal loop; never reaches the host's loop

// The module this code is in (Plexudo.dll, or a program that carries the screen itself): the form
// window class belongs to it, so two copies of the screen in one process do not meet.
HINSTANCE OwnModule() {
  static HINSTANCE module = [] {
    HMODULE found = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &found);
    return found;
  }();
  return module;
}

int TwipsToPixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

struct Dpi {
  int x = 96, y = 96;
};

Dpi ScreenDpi() {
  Dpi dpi;
  if (HDC screen = GetDC(nullptr)) {
    dpi.x = GetDeviceCaps(screen, LOGPIXELSX);
    dpi.y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  return dpi;
}

// One shown form: its window, a child window per control, the fonts it made.
class ShownForm {
 public:
  // `pointer` is the screen's mouse pointer, which the form shows while the mouse is over it.
  ShownForm(FormModel& form, const MousePointer& pointer) : form_(form), pointer_(pointer), dpi_(ScreenDpi()) {}
  ShownForm(const ShownForm&) = delete;
  ShownForm& operator=(const ShownForm&) = delete;
  ~ShownForm() {
    if (window_) DestroyWindow(window_);
    if (hidden_owner_) DestroyWindow(hidden_owner_);
    for (HFONT font : fonts_) DeleteObject(font);
  }

  void Create(HWND owner);
  void RunModal();

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  struct ChildWindow {
    size_t index;  // into the form's controls
    HWND window;
  };

  void CreateControl(size_t index);
  RECT ControlRect(const Control& control) const;
  HFONT FontFor(const Font& font);
  // The model's state shown in the windows, after every event.
  void ShowModelState();
  // As in a dialog box: the push button with the focus looks the default, else the model's
  // default button does.
  void ShowDefaultButton(HWND focused);
  // An event from a window, turned into the model's event.
  void OnCommand(int id, int code, HWND from);
  // What the operator typed into the text boxes, into the model, before any other event.
  void ReadTextBoxes();
  // The model's focus set to the control whose window has the keyboard focus.
  void FollowFocus();
  Control* ControlOf(int id, size_t* index = nullptr);

  FormModel& form_;
  const MousePointer& pointer_;
  Dpi dpi_;
  HWND window_ = nullptr;
  HWND owner_ = nullptr;         // the host's window, disabled while the form is up
  HWND hidden_owner_ = nullptr;  // owns a form kept out of the task bar when the host has no window
  HWND tool_tips_ = nullptr;
  std::vector<ChildWindow> children_;
  std::vector<HFONT> fonts_;
  std::map<std::wstring, HFONT> font_cache_;
  bool updating_ = false;  // the windows are being set from the model
  std::wstring event_;     // the event procedure being run, named as the form's own code names it
};

// The form window class, registered while forms are shown and until the module lets go of it: a
// class a library registered stays with the process after the library is unloaded, so it must be
// unregistered before.
bool form_class_registered = false;

void RegisterFormClass() {
  if (form_class_registered) return;
  static const bool common_controls = [] {
    INITCOMMONCONTROLSEX common{sizeof(common), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&common) != FALSE;
  }();
  (void)common_controls;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = ShownForm::WindowProc;
  window_class.hInstance = OwnModule();
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kFormClass;
  window_class.cbWndExtra = sizeof(void*);
  form_class_registered = RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  if (!form_class_registered)
    throw HandledError(error_number::kUnknown, L"The form window class cannot be registered");
}

HFONT ShownForm::FontFor(const Font& font) {
  const std::wstring key = font.name + L"|" + std::to_wstring(font.size) + (font.bold ? L"|b" : L"");
  auto hit = font_cache_.find(key);
  if (hit != font_cache_.end()) return hit->second;
  const double size = font.size > 0 ? font.size : 8.25;
  const int height = -static_cast<int>(size * dpi_.y / 72.0 + 0.5);
  HFONT made = CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                           font.name.empty() ? L"MS Sans Serif" : font.name.c_str());
  if (made) fonts_.push_back(made);
  font_cache_.emplace(key, made);
  return made;
}

RECT ShownForm::ControlRect(const Control& control) const {
  // Controls inside a frame are placed within it; every window is a child of the form itself.
  int left = control.left, top = control.top;
  for (std::wstring container = control.container; !container.empty();) {
    const Control& holder = form_.control(container);
    left += holder.left;
    top += holder.top;
    container = holder.container;
  }
  RECT rect;
  rect.left = TwipsToPixels(left, dpi_.x);
  rect.top = TwipsToPixels(top, dpi_.y);
  rect.right = rect.left + TwipsToPixels(control.width, dpi_.x);
  rect.bottom = rect.top + TwipsToPixels(control.height, dpi_.y);
  return rect;
}

void ShownForm::Create(HWND owner) {
  RegisterFormClass();
  DWORD style = WS_CAPTION | WS_SYSMENU;
  DWORD ex_style = WS_EX_CONTROLPARENT;
  switch (form_.border) {
    case BorderStyle::Sizable:
      style |= WS_THICKFRAME;
      break;
    case BorderStyle::FixedSingle:
      style |= WS_BORDER;
      break;
    case BorderStyle::FixedDialog:
      style |= DS_MODALFRAME;
      ex_style |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (form_.min_button) style |= WS_MINIMIZEBOX;
  if (form_.max_button) style |= WS_MAXIMIZEBOX;
  // Owned windows stay out of the task bar; an application window is shown there.
  if (form_.show_in_taskbar) ex_style |= WS_EX_APPWINDOW;
  RECT frame{0, 0, TwipsToPixels(form_.width, dpi_.x), TwipsToPixels(form_.height, dpi_.y)};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  RECT area{};
  if (form_.start_position == StartPosition::CenterOwner && owner && GetWindowRect(owner, &area)) {
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
  } else if (form_.start_position != StartPosition::WindowsDefault) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
  }
  // The task bar shows every unowned window: a form kept out of it gets a hidden owner of its own.
  owner_ = owner;
  if (!owner && !form_.show_in_taskbar)
    hidden_owner_ = CreateWindowExW(0, WC_STATICW, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, OwnModule(), nullptr);
  window_ = CreateWindowExW(ex_style, kFormClass, form_.caption.c_str(), style, x, y, width, height,
                            owner ? owner : hidden_owner_, nullptr,
                            OwnModule(), this);
  if (!window_)
    throw HandledError(error_number::kUnknown, L"The form " + form_.form_name() + L" cannot be shown (" +
                                                   std::to_wstring(GetLastError()) + L")");
  tool_tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               OwnModule(), nullptr);
  // Frames first, so the controls inside them are drawn above them.
  for (size_t i = 0; i < form_.controls().size(); ++i)
    if (form_.controls()[i].kind == ControlKind::Frame) CreateControl(i);
  for (size_t i = 0; i < form_.controls().size(); ++i)
    if (form_.controls()[i].kind != ControlKind::Frame) CreateControl(i);
  ShowModelState();
}

void ShownForm::CreateControl(size_t index) {
  const Control& control = form_.controls()[index];
  const wchar_t* window_class = WC_STATICW;
  DWORD style = WS_CHILD;
  DWORD ex_style = 0;
  switch (control.kind) {
    case ControlKind::Label:
      style |= control.right_aligned ? SS_RIGHT : SS_LEFT;
      break;
    case ControlKind::TextBox:
      window_class = WC_EDITW;
      style |= WS_TABSTOP | ES_AUTOHSCROLL | (control.right_aligned ? ES_RIGHT : ES_LEFT);
      if (control.password_char) style |= ES_PASSWORD;
      ex_style |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::Button:
      window_class = WC_BUTTONW;
      style |= WS_TABSTOP | (control.name == form_.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ControlKind::ListBox:
      window_class = WC_LISTBOXW;
      style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (control.sorted ? LBS_SORT : 0);
      ex_style |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::ComboBox:
      window_class = WC_COMBOBOXW;
      style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | (control.sorted ? CBS_SORT : 0);
      break;
    case ControlKind::Frame:
      window_class = WC_BUTTONW;
      style |= BS_GROUPBOX;
      break;
    case ControlKind::PictureBox:
      break;
  }
  const RECT rect = ControlRect(control);
  // A drop-down list's height in the model is its closed height; its list opens below it.
  const int height = control.kind == ControlKind::ComboBox ? (rect.bottom - rect.top) * 8 : rect.bottom - rect.top;
  HWND child = CreateWindowExW(ex_style, window_class, control.kind == ControlKind::TextBox ? L"" : control.text.c_str(),
                               style, rect.left, rect.top, rect.right - rect.left, height, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)),
                               OwnModule(), nullptr);
  if (!child) return;
  if (HFONT font = FontFor(control.font)) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (control.kind == ControlKind::TextBox && control.password_char)
    SendMessageW(child, EM_SETPASSWORDCHAR, control.password_char, 0);
  if (control.kind == ControlKind::ListBox || control.kind == ControlKind::ComboBox) {
    // Inserted at the end, not added: the model keeps a sorted list's entries in order itself, and
    // the window's own sort collates some names differently (digits, "_", "-"), so the entry the
    // model selects first would not be shown first. Each entry carries its index in the model.
    const UINT insert = control.kind == ControlKind::ListBox ? LB_INSERTSTRING : CB_INSERTSTRING;
    const UINT set_data = control.kind == ControlKind::ListBox ? LB_SETITEMDATA : CB_SETITEMDATA;
    for (size_t e = 0; e < control.entries.size(); ++e) {
      const LRESULT at = SendMessageW(child, insert, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(control.entries[e].c_str()));
      if (at >= 0) SendMessageW(child, set_data, static_cast<WPARAM>(at), static_cast<LPARAM>(e));
    }
  }
  if (tool_tips_ && !control.tool_tip.empty()) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(child);
    tool.lpszText = const_cast<wchar_t*>(control.tool_tip.c_str());
    SendMessageW(tool_tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  children_.push_back({index, child});
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The list position of the model's entry index, or -1.
LRESULT ListPosition(HWND list, bool list_box, int model_index) {
  const UINT count_message = list_box ? LB_GETCOUNT : CB_GETCOUNT;
  const UINT data_message = list_box ? LB_GETITEMDATA : CB_GETITEMDATA;
  const LRESULT count = SendMessageW(list, count_message, 0, 0);
  for (LRESULT at = 0; at < count; ++at)
    if (SendMessageW(list, data_message, static_cast<WPARAM>(at), 0) == model_index) return at;
  return -1;
}

void ShownForm::ShowModelState() {
  updating_ = true;
  SetWindowTextW(window_, form_.caption.c_str());
  for (const ChildWindow& child : children_) {
    const Control& control = form_.controls()[child.index];
    if (control.kind != ControlKind::ListBox && control.kind != ControlKind::ComboBox &&
        WindowText(child.window) != control.text)
      SetWindowTextW(child.window, control.text.c_str());
    if (control.kind == ControlKind::ListBox || control.kind == ControlKind::ComboBox) {
      const bool list_box = control.kind == ControlKind::ListBox;
      const LRESULT position = ListPosition(child.window, list_box, control.selected_index);
      SendMessageW(child.window, list_box ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
    EnableWindow(child.window, control.enabled);
    ShowWindow(child.window, control.visible ? SW_SHOWNA : SW_HIDE);
  }
  updating_ = false;
}

void ShownForm::ShowDefaultButton(HWND focused) {
  HWND drawn = nullptr;
  for (const ChildWindow& child : children_)
    if (form_.controls()[child.index].kind == ControlKind::Button && child.window == focused) drawn = focused;
  for (const ChildWindow& child : children_)
    if (!drawn && form_.controls()[child.index].name == form_.default_button) drawn = child.window;
  for (const ChildWindow& child : children_) {
    if (form_.controls()[child.index].kind != ControlKind::Button) continue;
    const bool looks_default = (GetWindowLongW(child.window, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (looks_default != (child.window == drawn))
      SendMessageW(child.window, BM_SETSTYLE, child.window == drawn ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

Control* ShownForm::ControlOf(int id, size_t* index) {
  const int at = id - kFirstControlId;
  if (at < 0 || static_cast<size_t>(at) >= form_.controls().size()) return nullptr;
  if (index) *index = static_cast<size_t>(at);
  return &form_.controls()[static_cast<size_t>(at)];
}

void ShownForm::ReadTextBoxes() {
  for (const ChildWindow& child : children_) {
    const Control& control = form_.controls()[child.index];
    if (control.kind != ControlKind::TextBox) continue;
    const std::wstring text = WindowText(child.window);
    if (text == control.text) continue;
    event_ = control.name + L"_Change";
    form_.TypeText(control.name, text);
  }
}

void ShownForm::FollowFocus() {
  const HWND focused = GetFocus();
  for (const ChildWindow& child : children_)
    if (child.window == focused) form_.focus = form_.controls()[child.index].name;
}

void ShownForm::OnCommand(int id, int code, HWND from) {
  if (updating_) return;
  if (code != EN_CHANGE) ReadTextBoxes();
  if (id == IDOK && !from) {
    // Enter acts on the control that really has the focus: a button takes it without notifying.
    FollowFocus();
    const bool on_button = form_.has_control(form_.focus) && form_.control(form_.focus).kind == ControlKind::Button;
    event_ = (on_button ? form_.focus : form_.default_button) + L"_Click";
    form_.PressEnter();
  } else if (id == IDCANCEL && !from) {
    event_ = form_.cancel_button + L"_Click";
    form_.PressEscape();
  } else if (Control* control = ControlOf(id)) {
    const std::wstring name = control->name;
    switch (control->kind) {
      case ControlKind::TextBox:
        event_ = name + L"_Change";
        // A change the box announced before (EN_UPDATE, which reads every box) is not a second one.
        if (code == EN_CHANGE) {
          const std::wstring text = WindowText(from);
          if (text != control->text) form_.TypeText(name, text);
        }
        if (code == EN_SETFOCUS) form_.focus = name;
        break;
      case ControlKind::Button:
        event_ = name + L"_Click";
        if (code == BN_CLICKED) form_.Click(name);
        if (code == BN_SETFOCUS) form_.focus = name;
        break;
      case ControlKind::ListBox:
      case ControlKind::ComboBox: {
        const bool list_box = control->kind == ControlKind::ListBox;
        event_ = name + L"_Click";
        if ((list_box && code == LBN_SELCHANGE) || (!list_box && code == CBN_SELCHANGE)) {
          const LRESULT position = SendMessageW(from, list_box ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
          const LRESULT entry =
              position < 0 ? -1 : SendMessageW(from, list_box ? LB_GETITEMDATA : CB_GETITEMDATA, position, 0);
          form_.SelectEntry(name, static_cast<int>(entry));
        }
        if ((list_box && code == LBN_SETFOCUS) || (!list_box && code == CBN_SETFOCUS)) form_.focus = name;
        break;
      }
      default:
        break;
    }
  }
  if (form_.visible()) ShowModelState();
}

LRESULT CALLBACK ShownForm::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* shown = reinterpret_cast<ShownForm*>(GetWindowLongPtrW(window, 0));
  if (!shown) return DefWindowProcW(window, message, wparam, lparam);
  // An event sent rather than posted (a click another program sends) is handled inside
  // GetMessage, which does not return for it: the modal loop is woken to see the show has ended.
  const auto wake_if_ended = [&] {
    if (!shown->form_.visible()) PostMessageW(window, kWakeMessage, 0, 0);
  };
  try {
    switch (message) {
      case WM_COMMAND:
        shown->OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
        wake_if_ended();
        return 0;
      case WM_SETCURSOR:
        // The hourglass holds over the form and its controls while it is set, as the screen's
        // pointer does over every form; otherwise each window shows its own pointer.
        if (shown->pointer_ == MousePointer::Hourglass) {
          SetCursor(LoadCursorW(nullptr, IDC_WAIT));
          return TRUE;
        }
        break;
      case WM_NEXTDLGCTL: {
        // The dialog keys ask the form to move the focus: a label's access key sends it to the
        // label, then on to the next control in the tab order.
        HWND focused = GetFocus();
        if (focused && !IsChild(window, focused)) focused = nullptr;
        HWND target = LOWORD(lparam) ? reinterpret_cast<HWND>(wparam)
                                     : GetNextDlgTabItem(window, focused, wparam != 0);
        if (target) SetFocus(target);
        return 0;
      }
      case WM_CLOSE:
        shown->event_ = L"Form_QueryUnload";
        shown->ReadTextBoxes();
        shown->form_.CloseBox();
        wake_if_ended();
        return 0;
      case WM_DESTROY:
        SetWindowLongPtrW(window, 0, 0);
        shown->window_ = nullptr;
        break;
      default:
        break;
    }
  } catch (...) {
    // An event handler's error cannot go on through the window procedure: it is written to the
    // log as a trap writes it, and the window keeps running.
    const ErrorTrap trap;
    IgnoreErrors([&] { LogError(shown->form_.form_name(), shown->event_, L""); });
    // The form's own messages are done with as when the handler ends normally: a close box whose
    // handler raised leaves the window to the form, which has not unloaded.
    if (message == WM_COMMAND || message == WM_CLOSE) {
      wake_if_ended();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void ShownForm::RunModal() {
  HWND owner = owner_;
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  HWND first_focus = nullptr;
  for (const ChildWindow& child : children_)
    if (form_.controls()[child.index].name == form_.focus) first_focus = child.window;
  ShowDefaultButton(first_focus);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  if (first_focus) SetFocus(first_focus);
  MSG message;
  bool quit = false;
  int quit_code = 0;
  while (form_.visible() && window_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      quit = got == 0;
      quit_code = static_cast<int>(message.wParam);
      break;
    }
    if (IsDialogMessageW(window_, &message)) {
      // The dialog keys may have moved the focus, and restyled the buttons by themselves.
      if (window_) ShowDefaultButton(GetFocus());
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  MSG wake;
  while (window_ && PeekMessageW(&wake, window_, kWakeMessage, kWakeMessage, PM_REMOVE)) {
  }
  if (owner_was_enabled) EnableWindow(owner, TRUE);
  if (window_) ShowWindow(window_, SW_HIDE);
  if (owner) SetActiveWindow(owner);
  // The host's loop ends on its own quit.
  if (quit) PostQuitMessage(quit_code);
}

}  // namespace

void Win32Screen::ShowModal(FormModel& form) {
  form.BeginModal();
  // The model stays shown while an operator has not ended it; the window goes with it.
  auto shown = std::make_unique<ShownForm>(form, pointer_);
  // The host's active window owns the form; only a window of this thread can.
  HWND owner = GetActiveWindow();
  if (owner && (!IsWindow(owner) || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId())) owner = nullptr;
  shown->Create(owner);
  shown->RunModal();
  shown.reset();
  if (form.visible()) form.Hide();
}

void Win32Screen::SetMousePointer(MousePointer pointer) {
  pointer_ = pointer;
  SetCursor(LoadCursorW(nullptr, pointer == MousePointer::Hourglass ? IDC_WAIT : IDC_ARROW));
}

void Win32Screen::Beep() { MessageBeep(MB_OK); }

void Win32Screen::DoEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The quit belongs to the host's own loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void ReleaseFormWindowClass() noexcept {
  if (!form_class_registered) return;
  if (UnregisterClassW(kFormClass, OwnModule())) form_class_registered = false;
}

}  // namespace plexudo::windows
