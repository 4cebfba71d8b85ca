#include "reference/operator/terminal_operator.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

#include "foundation/handled_error.h"
#include "reference/operator/terminal_line.h"

namespace plexudo::reference {
namespace {

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return "label";
    case ControlKind::TextBox:
      return "box";
    case ControlKind::Button:
      return "button";
    case ControlKind::ListBox:
      return "list";
    case ControlKind::ComboBox:
      return "drop-down";
    case ControlKind::Frame:
      return "frame";
    case ControlKind::PictureBox:
      return "picture";
  }
  return "control";
}

// A text from the plug-in or the DM as the terminal shows it: control characters, escape
// sequences and direction marks escaped, so that none can rewrite or hide what is drawn.
std::string Printable(const std::wstring& text) {
  // Ordinary characters gather in plain and are converted as one run just before each escape,
  // which keeps the order. A newline is escaped like other control characters, so a caption
  // holding one still takes a single row.
  std::wstring plain;
  std::string out;
  for (const wchar_t c : text) {
    const bool unprintable = c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
                             (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    if (!unprintable) {
      plain += c;
      continue;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, c < 0x100 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
    out += ToUtf8(plain) + buffer;
    plain.clear();
  }
  return out + ToUtf8(plain);
}

bool IsList(const Control& control) {
  return control.kind == ControlKind::ListBox || control.kind == ControlKind::ComboBox;
}

std::string Shown(const Control& control) {
  // One mask character stands for each character of the text, so the length shows but not the
  // content. A code of 128 or more falls back to '*', because as a single byte it would not be
  // valid UTF-8.
  if (control.password_char != 0)
    return std::string(control.text.size(),
                       static_cast<char>(control.password_char < 128 ? control.password_char : '*'));
  return Printable(control.text);
}

// A caption without its access-key marks: "&User Name:" reads "User Name:", "&&" is one "&".
std::string Caption(const std::wstring& text) {
  std::wstring plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Steps over the mark and copies the next character whatever it is, which is how the second &
    // of a pair survives. An & at the very end has nothing to mark and is kept.
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return Printable(plain);
}

// The visible controls, numbered from 1 in the form's order.
std::vector<const Control*> Visible(const FormModel& form) {
  // Built anew for each drawing and each lookup, since a command can change which controls are
  // visible. Picture boxes take no number.
  std::vector<const Control*> visible;
  for (const auto& control : form.controls())
    if (control.visible && control.kind != ControlKind::PictureBox) visible.push_back(&control);
  return visible;
}

// How deep a control sits in its containers (a frame, a picture box inside it): 0 on the form.
int Depth(const FormModel& form, const Control& control) {
  int depth = 0;
  std::wstring container = control.container;
  // The cap of 8 ends the walk should containers name each other in a circle. A container name the
  // form does not know ends it too.
  while (!container.empty() && form.has_control(container) && depth < 8) {
    ++depth;
    container = form.control(container).container;
  }
  return depth;
}

bool IsOkButton(const Control& control) { return control.kind == ControlKind::Button && Caption(control.text) == "OK"; }

// Why a form refused its OK (it stays open, as after a beep): the boxes it holds empty, the
// lists without a selection, and the buttons that may fill what cannot be typed. A form only
// beeps; this is what a person at the terminal would see by looking.
std::string Refusal(const FormModel& form) {
  std::string lacks;
  for (const auto& control : form.controls()) {
    std::string why;
    if (control.kind == ControlKind::TextBox && control.text.empty())
      why = "is empty";
    else if (control.kind == ControlKind::ComboBox && control.text.empty())
      why = control.entries.empty() ? "has no entries to choose" : "has no entry chosen";
    else if (control.kind == ControlKind::ListBox &&
             (control.selected_index < 0 || static_cast<size_t>(control.selected_index) >= control.entries.size()))
      why = control.entries.empty() ? "has no entries to select" : "has no entry selected";
    if (why.empty()) continue;
    std::string state;
    if (!control.visible) state = " (hidden: the form fills it)";
    else if (!control.enabled) state = " (disabled: the form fills it)";
    lacks += "|   " + ToUtf8(control.name) + " " + why + state + "\n";
  }
  if (lacks.empty()) return "| OK was refused: the form stays open; every box has text and every list a selection\n";
  std::string fillers;
  for (const auto& control : form.controls()) {
    if (control.kind != ControlKind::Button || !control.visible || !control.enabled || IsOkButton(control) ||
        control.name == form.cancel_button)
      continue;
    fillers += "|   " + ToUtf8(control.name) + " \"" + Caption(control.text) + "\"" +
               (control.tool_tip.empty() ? "" : ": " + Printable(control.tool_tip)) + "\n";
  }
  return "| OK was refused: the form stays open until these are filled:\n" + lacks +
         (fillers.empty() ? "" : "| the form's other buttons, which may fill them:\n" + fillers);
}

const char kHelp[] =
    "  commands:  type N [TEXT]    put TEXT into box N (a password box asks without echo)\n"
    "             select N ENTRY   select entry number ENTRY (from 0) of list N\n"
    "             click N          click button N\n"
    "             focus N          move the focus to control N (Enter clicks a focused button)\n"
    "             enter | escape | close | show | help\n"
    "  N is the control's number or its name.\n";

}  // namespace

std::string TerminalOperator::Render(const FormModel& form, const std::string& note) {
  std::ostringstream out;
  out << "+-- " << Printable(form.caption) << "  [" << Printable(form.form_name()) << "]\n";
  int number = 0;
  for (const Control* control : Visible(form)) {
    ++number;
    const std::string indent(static_cast<size_t>(2 * Depth(form, *control)), ' ');
    out << "| " << (number < 10 ? " " : "") << number << " " << indent << KindName(control->kind) << " "
        << ToUtf8(control->name);
    if (!control->enabled) out << " (disabled)";
    if (!NoTypingStyle(*control).empty()) out << " (no typing)";
    if (control->name == form.focus) out << " (focus)";
    if (control->name == form.default_button) out << " (Enter)";
    if (control->name == form.cancel_button) out << " (Escape)";
    switch (control->kind) {
      case ControlKind::Label:
      case ControlKind::Frame:
      case ControlKind::Button:
        out << ": " << Caption(control->text);
        break;
      case ControlKind::TextBox:
        out << ": [" << Shown(*control) << "]";
        break;
      default:
        break;
    }
    if (!control->tool_tip.empty()) out << "   (" << Printable(control->tool_tip) << ")";
    out << "\n";
    if (IsList(*control)) {
      // A list that takes typing shows its text box; a drop-down list only its entries.
      if (control->kind == ControlKind::ComboBox && NoTypingStyle(*control).empty())
        out << "|      " << indent << "text: [" << Printable(control->text) << "]\n";
      for (size_t i = 0; i < control->entries.size(); ++i)
        out << "|      " << indent << (static_cast<int>(i) == control->selected_index ? "> " : "  ") << i << ". "
            << Printable(control->entries[i]) << "\n";
      if (control->entries.empty()) out << "|      " << indent << "(no entries)\n";
    }
  }
  out << note << "+--\n";
  return out.str();
}

std::string TerminalOperator::ReadHidden(const std::string& prompt) {
  out_ << prompt << std::flush;
  // Echo belongs to the terminal on standard input, so it is switched only when in_ is std::cin
  // and that is a terminal. A file, a pipe or a test's string stream is simply read.
  const bool terminal = &in_ == &std::cin && ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    // Only the echo flag differs from the saved settings, so line editing goes on working at the
    // prompt. TCSAFLUSH also drops whatever was typed ahead and not yet read.
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string text;
  std::getline(in_, text);
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // With echo off the person's own Enter does not move the cursor, so the line is ended here.
  out_ << "\n";
  return text;
}

void TerminalOperator::Drive(FormModel& form) {
  out_ << "\n" << Render(form) << kHelp << std::flush;
  while (form.visible()) {
    if (!Command(form)) {
      // No more input: the person has gone; the close box ends the form.
      form.CloseBox();
      // The form can still be visible after its close box; Unload is the stronger way out, as no
      // further command can come.
      if (form.visible()) form.Unload();
    }
  }
}

bool TerminalOperator::Command(FormModel& form) {
  std::string line;
  if (!ReadTypedLine(in_, out_, ToUtf8(form.form_name()) + "> ", line)) return false;
  std::istringstream words(line);
  std::string verb, which;
  words >> verb;
  if (verb.empty()) return true;
  auto find = [&](const std::string& token) -> Control* {
    const auto visible = Visible(form);
    try {
      size_t used = 0;
      const int number = std::stoi(token, &used);
      if (used == token.size() && number >= 1 && number <= static_cast<int>(visible.size()))
        return &form.control(visible[static_cast<size_t>(number - 1)]->name);
    } catch (const std::exception&) {
    }
    const std::wstring name = FromUtf8(token);
    return form.has_control(name) ? &form.control(name) : nullptr;
  };
  if (verb == "help" || verb == "?") {
    out_ << kHelp;
    return true;
  }
  if (verb == "show") {
    out_ << Render(form);
    return true;
  }
  // A command the form would ignore is answered with why, instead of silence.
  auto ignored = [&](const Control& control) -> bool {
    if (!control.enabled) {
      out_ << "  " << ToUtf8(control.name) << " is disabled: nothing happens\n";
      return true;
    }
    return false;
  };
  bool pressed_ok = false;
  if (verb == "enter") {
    const bool on_button = form.has_control(form.focus) && form.control(form.focus).kind == ControlKind::Button;
    const std::wstring button = on_button ? form.focus : form.default_button;
    if (button.empty()) {
      out_ << "  the form has no default button: Enter does nothing\n";
      return true;
    }
    if (form.has_control(button) && ignored(form.control(button))) return true;
    pressed_ok = form.has_control(button) && IsOkButton(form.control(button));
    form.PressEnter();
  } else if (verb == "escape" || verb == "esc") {
    if (form.cancel_button.empty()) {
      out_ << "  the form has no cancel button: Escape does nothing\n";
      return true;
    }
    if (form.has_control(form.cancel_button) && ignored(form.control(form.cancel_button))) return true;
    form.PressEscape();
  } else if (verb == "close") {
    form.CloseBox();
  } else if (verb == "type" || verb == "click" || verb == "select" || verb == "focus") {
    words >> which;
    Control* control = which.empty() ? nullptr : find(which);
    if (!control) {
      out_ << "  no control " << which << " (show lists them)\n";
      return true;
    }
    const std::wstring name = control->name;
    if (ignored(*control)) return true;
    if (verb == "select" && !IsList(*control)) {
      out_ << "  " << ToUtf8(name) << " is not a list: select does nothing (click or type it)\n";
      return true;
    }
    if (verb == "type" && control->kind != ControlKind::TextBox && control->kind != ControlKind::ComboBox) {
      out_ << "  " << ToUtf8(name) << " is not a text box: type does nothing\n";
      return true;
    }
    if (verb == "type" && !NoTypingStyle(*control).empty()) {
      out_ << "  " << ToUtf8(name) << " is a " << ToUtf8(NoTypingStyle(*control))
           << ": select one of its entries\n";
      return true;
    }
    if (verb == "click") {
      pressed_ok = IsOkButton(*control);
      form.Click(name);
    } else if (verb == "focus") {
      form.focus = name;
    } else if (verb == "select") {
      int index = -1;
      if (!(words >> index)) {
        out_ << "  select N ENTRY: give the entry's number\n";
        return true;
      }
      if (index < -1 || index >= static_cast<int>(control->entries.size())) {
        out_ << "  " << ToUtf8(name) << " has " << control->entries.size()
             << (control->entries.size() == 1 ? " entry" : " entries") << " (0 to "
             << static_cast<int>(control->entries.size()) - 1 << "): entry " << index << " does nothing\n";
        return true;
      }
      form.SelectEntry(name, index);
    } else {
      std::string text;
      if (control->password_char != 0) {
        std::string rest;
        std::getline(words, rest);
        if (rest.find_first_not_of(' ') != std::string::npos) {
          out_ << "  a password is never typed on the command line; type " << which << " alone\n";
          return true;
        }
        text = ReadHidden("  " + ToUtf8(name) + " (not shown): ");
      } else {
        std::getline(words >> std::ws, text);
      }
      form.TypeText(name, FromUtf8(text));
    }
  } else {
    out_ << "  unknown command " << verb << "\n" << kHelp;
    return true;
  }
  if (form.visible()) out_ << Render(form, pressed_ok ? Refusal(form) : "");
  return true;
}

}  // namespace plexudo::reference
