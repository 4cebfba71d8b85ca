/*
 * Gives a module the platform it runs on, answers the forms it shows and keeps the connections it
 * creates. The Station constructor chains operator, screen, counting wrapper and DM client, then
 * installs them in the module; the destructor releases the connections and installs an empty
 * platform. NarratingOperator::Drive prints a form, takes the next script entry, checks the form
 * with CompareForm while it is still untouched, and only then passes the actions to the scripted
 * operator. Mismatches and operator failures gather in one list until TakeFailures hands it over
 * and empties it.
 */
#include "station.h"

#include "redaction.h"
#include "reference/platform/clocks.h"
#include "scenario.h"
#include "suggest.h"
#include "values.h"

namespace plexudo::host {

// Drive builds these texts for a whole script entry before the first action is carried out, so the
// form is seen here in the state it came up in.
std::string DescribeAction(const FormModel& form, const reference::OperatorAction& action) {
  using Kind = reference::OperatorAction::Kind;
  const std::string control = U8(action.control);
  switch (action.kind) {
    case Kind::Type: {
      // has_control comes first so that control() is asked only for a name the form has; an
      // unknown control counts as not hidden. If a password character is set, the typed text is
      // registered with the Redactor and the line carries the mask in its place.
      const bool hidden = form.has_control(action.control) && form.control(action.control).password_char != 0;
      if (hidden) Redactor::Instance().Remember(action.text);
      return "type " + control + " " + (hidden ? std::string(kMask) : Quote(action.text));
    }
    case Kind::Select:
      return "select " + control + " entry " + std::to_string(action.index);
    case Kind::SelectText:
      return "select " + control + " " + Quote(action.text);
    case Kind::Click:
      return "click " + control;
    case Kind::Focus:
      return "focus " + control;
    case Kind::Enter:
      return "Enter";
    case Kind::Escape:
      return "Escape";
    case Kind::CloseBox:
      return "close box";
  }
  // Each case returns, so only a kind without a case of its own gets here.
  return "?";
}

std::string ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return "Label";
    case ControlKind::TextBox:
      return "TextBox";
    case ControlKind::Button:
      return "Button";
    case ControlKind::ListBox:
      return "ListBox";
    case ControlKind::ComboBox:
      return "ComboBox";
    case ControlKind::Frame:
      return "Frame";
    case ControlKind::PictureBox:
      return "PictureBox";
  }
  return "?";
}

// CompareForm compares the names returned here, not the enum values, so two styles that shared a
// name would pass as equal. The same holds for StartPositionName.
std::string BorderStyleName(BorderStyle border) {
  switch (border) {
    case BorderStyle::Sizable:
      return "Sizable";
    case BorderStyle::FixedSingle:
      return "FixedSingle";
    case BorderStyle::FixedDialog:
      return "FixedDialog";
  }
  return "?";
}

std::string StartPositionName(StartPosition position) {
  switch (position) {
    case StartPosition::WindowsDefault:
      return "WindowsDefault";
    case StartPosition::CenterScreen:
      return "CenterScreen";
    case StartPosition::CenterOwner:
      return "CenterOwner";
  }
  return "?";
}

// Collects every difference instead of stopping at the first. A field left unset in `shows` is not
// checked, so an empty `shows` gives an empty result. With a wanted width of 300 and an actual
// 320, the entry ends in "the width is 320, expected 300".
std::vector<std::string> CompareForm(const FormModel& form, const FormShows& shows, MousePointer pointer) {
  std::vector<std::string> differences;
  const std::string where = "form " + U8(form.form_name()) + " as it came up: ";
  // With `secret` set, both values are masked, so the message still tells that they differ but not
  // how.
  auto text = [&](const std::string& what, const std::optional<std::wstring>& want, const std::wstring& have,
                  bool secret = false) {
    if (want && *want != have)
      differences.push_back(where + what + " is " + (secret ? std::string(kMask) : Quote(have)) + ", expected " +
                            (secret ? std::string(kMask) : Quote(*want)));
  };
  text("the caption", shows.caption, form.caption);
  text("the default button", shows.default_button, form.default_button);
  text("the cancel button", shows.cancel_button, form.cancel_button);
  text("the focus", shows.focus, form.focus);
  auto number = [&](const std::string& what, const std::optional<int>& want, int have) {
    if (want && *want != have)
      differences.push_back(where + what + " is " + std::to_string(have) + ", expected " + std::to_string(*want));
  };
  number("the width", shows.width, form.width);
  number("the height", shows.height, form.height);
  auto named = [&](const std::string& what, const std::optional<std::string>& want, const std::string& have) {
    if (want && *want != have) differences.push_back(where + what + " is " + have + ", expected " + *want);
  };
  // The wanted style is turned into an optional name, which keeps an unset style unset so that
  // `named` skips it.
  named("the border", shows.border ? std::optional(BorderStyleName(*shows.border)) : std::nullopt,
        BorderStyleName(form.border));
  named("the start position",
        shows.start_position ? std::optional(StartPositionName(*shows.start_position)) : std::nullopt,
        StartPositionName(form.start_position));
  auto yes_no = [&](const std::string& what, const std::optional<bool>& want, bool have) {
    if (want && *want != have)
      differences.push_back(where + what + " is " + (have ? "true" : "false") + ", expected " +
                            (*want ? "true" : "false"));
  };
  yes_no("min_button", shows.min_button, form.min_button);
  yes_no("max_button", shows.max_button, form.max_button);
  yes_no("show_in_taskbar", shows.show_in_taskbar, form.show_in_taskbar);
  if (shows.pointer && *shows.pointer != pointer)
    differences.push_back(where + "the mouse pointer is " + PointerName(pointer) + ", expected " +
                          PointerName(*shows.pointer));
  for (const auto& want : shows.controls) {
    // A missing control gives one difference and its remaining checks are skipped, since there is
    // nothing to compare them with.
    if (!form.has_control(want.name)) {
      differences.push_back(where + "there is no control " + U8(want.name));
      continue;
    }
    const Control& control = form.control(want.name);
    const std::string name = U8(want.name);
    // Secrecy follows the password character the control really has, not the one the script wants.
    text(name + " text", want.text, control.text, control.password_char != 0);
    // `what` is an adjective that must read well after "not ": a disabled control that should be
    // enabled gives "is not enabled, expected enabled".
    auto flag = [&](const char* what, const std::optional<bool>& want_flag, bool have) {
      if (want_flag && *want_flag != have)
        differences.push_back(where + name + " is " + (have ? "" : "not ") + what + ", expected " +
                              (*want_flag ? "" : "not ") + what);
    };
    flag("enabled", want.enabled, control.enabled);
    flag("visible", want.visible, control.visible);
    // The lists are compared as a whole, so order, number and duplicates of entries all count.
    if (want.entries && *want.entries != control.entries) {
      auto list = [](const std::vector<std::wstring>& entries) {
        std::string out = "[";
        for (size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + Quote(entries[i]);
        return out + "]";
      };
      differences.push_back(where + name + " entries are " + list(control.entries) + ", expected " +
                            list(*want.entries));
    }
    // A control without a password character yields an empty text, so a script can demand an
    // unmasked control by wanting an empty one.
    const std::wstring password_char = control.password_char ? std::wstring(1, control.password_char) : L"";
    text(name + " password character", want.password_char, password_char);
    number(name + " left", want.left, control.left);
    number(name + " top", want.top, control.top);
    number(name + " width", want.width, control.width);
    number(name + " height", want.height, control.height);
    if (want.kind && *want.kind != control.kind)
      differences.push_back(where + name + " is a " + ControlKindName(control.kind) + ", expected a " +
                            ControlKindName(*want.kind));
    text(name + " font", want.font_name, control.font.name);
    if (want.font_size && *want.font_size != control.font.size)
      differences.push_back(where + name + " font size is " + std::to_string(control.font.size) + ", expected " +
                            std::to_string(*want.font_size));
    flag("bold", want.font_bold, control.font.bold);
    text(name + " tool tip", want.tool_tip, control.tool_tip);
    text(name + " container", want.container, control.container);
    flag("sorted", want.sorted, control.sorted);
    flag("right-aligned", want.right_aligned, control.right_aligned);
    if (want.selected && *want.selected != control.selected_index)
      differences.push_back(where + name + " selection is entry " + std::to_string(control.selected_index) +
                            ", expected " + std::to_string(*want.selected));
  }
  return differences;
}

// Handles one form in one of three ways: a person answers it, the next script entry does, or, with
// the script used up, the scripted operator gets it without a new expectation.
void NarratingOperator::Drive(FormModel& form) {
  out_ << indent_ << "form " << U8(form.form_name()) << " " << Quote(form.caption);
  if (person_) {
    // Flushed so that the line is visible before the person has to answer. The script is left
    // untouched on this path.
    out_ << " (" << person_how_ << ")\n" << std::flush;
    person_->Drive(form);
    return;
  }
  if (!script_.empty()) {
    // Both halves are moved out before pop_front destroys the entry.
    reference::ExpectedForm expected = std::move(script_.front().answer);
    const FormShows shows = std::move(script_.front().shows);
    script_.pop_front();
    // Another form than the expected one is not compared, as each difference would only repeat
    // that it is the wrong form. The expectation still goes to the scripted operator below.
    if (expected.form_name == form.form_name())
      for (auto& difference :
           CompareForm(form, shows, pointer_source_ ? pointer_source_() : MousePointer::Default))
        failures_.push_back(std::move(difference));
    std::string answers;
    // Must run before Expect, which takes the actions away by move.
    for (const auto& action : expected.actions) answers += (answers.empty() ? "" : "; ") + DescribeAction(form, action);
    out_ << ": " << (answers.empty() ? "(no action)" : answers);
    scripted_.Expect(std::move(expected.form_name), std::move(expected.actions));
  }
  out_ << "\n";
  scripted_.Drive(form);
  // The scripted operator's list is read on from failures_seen_, so with 2 failures seen and 3
  // present only the third is copied. TakeFailures does not touch this index, which keeps old
  // failures from being reported again.
  const auto& failures = scripted_.failures();
  for (; failures_seen_ < failures.size(); ++failures_seen_)
    failures_.push_back("operator: " + U8(failures[failures_seen_]) + Hint(form, U8(failures[failures_seen_])));
}

// The name the script most likely meant, for a failure of the scripted operator: another form
// than the one that came up, a control the form lacks, an entry its list lacks.
std::string NarratingOperator::Hint(const FormModel& form, const std::string& failure) const {
  // The phrases searched for here and below must match the wording of the scripted operator's
  // failures, with the wanted name running to the end of the text. If none matches, the hint is
  // empty and the failure stands alone.
  const std::string expected_form = "shown, but the script expected ";
  if (const size_t at = failure.find(expected_form); at != std::string::npos) {
    const std::string wanted = failure.substr(at + expected_form.size());
    return ClosestName(wanted, {U8(form.form_name())}).empty() ? "" : " (did you mean " + U8(form.form_name()) + "?)";
  }
  std::vector<std::string> controls;
  for (const auto& control : form.controls()) controls.push_back(U8(control.name));
  const std::string no_control = "has no control ";
  if (const size_t at = failure.find(no_control); at != std::string::npos)
    return Suggestion(failure.substr(at + no_control.size()), controls, "its controls");
  const std::string no_entry = " has no entry ";
  if (const size_t at = failure.find(no_entry); at != std::string::npos) {
    const size_t list_at = failure.find("list ");
    // The word must come before the phrase, or the length computed next would wrap around. In
    // "list Names has no entry Bob" the phrase starts at 10 and "list " at 0, so 5 characters from
    // position 5 give "Names".
    if (list_at == std::string::npos || list_at > at) return "";
    const std::wstring list = W(failure.substr(list_at + 5, at - list_at - 5));
    if (!form.has_control(list)) return "";
    std::vector<std::string> entries;
    for (const auto& entry : form.control(list).entries) entries.push_back(U8(entry));
    return Suggestion(failure.substr(at + no_entry.size()), entries, "its entries");
  }
  return "";
}

// Ends a stretch of the script: entries no form has used up become failures and are dropped, so
// they cannot answer a later form. A second call straight after returns nothing.
std::vector<std::string> NarratingOperator::TakeFailures() {
  for (const auto& left : script_)
    failures_.push_back("operator: form " + U8(left.answer.form_name) + " was expected but never shown");
  script_.clear();
  std::vector<std::string> taken;
  taken.swap(failures_);
  return taken;
}

// The module is held by reference and is used again in the destructor, so it must outlive the
// station.
Station::Station(PlexudoModule& module_in, std::shared_ptr<reference::DmStore> store_in, const ClockSpec& clock_spec,
                 std::ostream& out, std::filesystem::path work_dir_in)
    : module(module_in), store(std::move(store_in)), work_dir(std::move(work_dir_in)),
      shared_edocs_(module_in.SharedEDocs()) {
  op = std::make_shared<NarratingOperator>(out);
  screen = std::make_shared<reference::ReferenceScreen>(op);
  // The screen is built on this operator, so the operator refers back to it weakly; a shared
  // pointer could keep both alive forever. Once the screen is gone, the pointer reads as Default.
  // The journal's source below works alike.
  op->set_pointer_source([weak = std::weak_ptr<reference::ReferenceScreen>(screen)] {
    const auto held = weak.lock();
    return held ? held->pointer() : MousePointer::Default;
  });
  // Every screen call, the DM's forms included, passes the counter on its way to the screen.
  const auto counted_screen = MakeCountingScreen(screen, platform_faults);
  dm = std::make_shared<reference::ReferenceDmClient>(store, counted_screen);
  dm->journal().set_pointer_source([weak = std::weak_ptr<reference::ReferenceScreen>(screen)] {
    const auto held = weak.lock();
    return held ? held->pointer() : MousePointer::Default;
  });
  log = std::make_shared<reference::RecordingLog>();
  settings = std::make_shared<reference::TableSettings>();
  if (clock_spec.system) {
    clock = std::make_shared<reference::SystemClock>();
  } else {
    // Kept under its concrete type until AdvanceOnRead has been called, and only then stored in
    // the general `clock` member.
    auto fixed = std::make_shared<reference::FixedClock>(clock_spec.now, clock_spec.date_separator,
                                                         clock_spec.time_separator, clock_spec.short_date_format);
    fixed->AdvanceOnRead(clock_spec.advance_on_read);
    clock = fixed;
  }
  // Shared state is cleared before the new platform goes in, so that the module does not start
  // with what an earlier station left.
  module.ResetSharedState();
  Platform platform;
  platform.screen = counted_screen;
  platform.clock = clock;
  platform.dm_client = dm;
  // The factories capture platform_faults by copy and not `this`, so calling them does not depend
  // on the station's address.
  platform.create_file_system = [faults = platform_faults] { return MakeFaultyFileSystem(faults); };
  platform.create_parameter_helper = [faults = platform_faults] { return MakeFaultyParameterHelper(faults); };
  module.InstallPlatform(std::move(platform));
}

// Connections go first, while the platform they were created under is still installed. The empty
// platform then replaces the one holding this station's screen, clock and DM client.
Station::~Station() {
  ReleaseAllConnections();
  module.ResetSharedState();
  module.InstallPlatform(Platform{});
}

// Releasing first means that a named connection replaces an earlier one of the same name. If the
// module returns null, nothing is listed and the current connection becomes null, even when others
// are still held.
void Station::CreateConnection(const std::string& name) {
  ReleaseConnection(name);
  auto made = module.CreateConnection();
  // The list takes a copy of the pointer before the next line moves it, so the list and
  // `connection` share one object.
  if (made) connections.emplace_back(name, made);
  connection = std::move(made);
}

// Returns true only if a listed connection was removed. An empty name means the one listed last:
// with A and B held and B current, it removes B and makes A current.
bool Station::ReleaseConnection(const std::string& name) {
  const std::string which = name.empty() ? (connections.empty() ? "" : connections.back().first) : name;
  bool found = false;
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (it->first == which) {
      // The host holds a connection once; dropping that reference ends it.
      if (connection == it->second) connection.reset();
      // The erase invalidates the iterator, so the loop has to end here.
      connections.erase(it);
      found = true;
      break;
    }
  }
  if (name.empty() && !found) connection.reset();
  // Only a missing current connection is replaced, by the one listed last; releasing some other
  // connection leaves the current one in place.
  if (!connection && !connections.empty()) connection = connections.back().second;
  return found;
}

// Ends because the empty name resolves to the last entry's own name, which is always found, so
// each pass removes one entry. The final reset covers a current connection that is not in the
// list.
void Station::ReleaseAllConnections() {
  while (!connections.empty()) ReleaseConnection();
  connection.reset();
}

// A target name that is not held gives null instead of falling back to the current connection,
// which may itself be null, so callers have to check the result.
std::shared_ptr<IConnection> Station::Target() const {
  if (target.empty()) return connection;
  for (const auto& [name, held] : connections)
    if (name == target) return held;
  return nullptr;
}

}  // namespace plexudo::host
