#include "station.h"

#include "redaction.h"
#include "reference/platform/clocks.h"
#include "reference/platform/posix_file_system.h"
#include "values.h"

namespace plexudo::host {

std::string DescribeAction(const FormModel& form, const reference::OperatorAction& action) {
  using Kind = reference::OperatorAction::Kind;
  const std::string control = U8(action.control);
  switch (action.kind) {
    case Kind::Type: {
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
  return "?";
}

std::vector<std::string> CompareForm(const FormModel& form, const FormShows& shows) {
  std::vector<std::string> differences;
  const std::string where = "form " + U8(form.form_name()) + " as it came up: ";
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
  for (const auto& want : shows.controls) {
    if (!form.has_control(want.name)) {
      differences.push_back(where + "there is no control " + U8(want.name));
      continue;
    }
    const Control& control = form.control(want.name);
    const std::string name = U8(want.name);
    text(name + " text", want.text, control.text, control.password_char != 0);
    auto flag = [&](const char* what, const std::optional<bool>& want_flag, bool have) {
      if (want_flag && *want_flag != have)
        differences.push_back(where + name + " is " + (have ? "" : "not ") + what + ", expected " +
                              (*want_flag ? "" : "not ") + what);
    };
    flag("enabled", want.enabled, control.enabled);
    flag("visible", want.visible, control.visible);
    if (want.entries && *want.entries != control.entries) {
      auto list = [](const std::vector<std::wstring>& entries) {
        std::string out = "[";
        for (size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + Quote(entries[i]);
        return out + "]";
      };
      differences.push_back(where + name + " entries are " + list(control.entries) + ", expected " +
                            list(*want.entries));
    }
    if (want.selected && *want.selected != control.selected_index)
      differences.push_back(where + name + " selection is entry " + std::to_string(control.selected_index) +
                            ", expected " + std::to_string(*want.selected));
  }
  return differences;
}

void NarratingOperator::Drive(FormModel& form) {
  out_ << indent_ << "form " << U8(form.form_name()) << " " << Quote(form.caption);
  if (person_) {
    out_ << " (" << person_how_ << ")\n" << std::flush;
    person_->Drive(form);
    return;
  }
  if (!script_.empty()) {
    reference::ExpectedForm expected = std::move(script_.front().answer);
    const FormShows shows = std::move(script_.front().shows);
    script_.pop_front();
    if (expected.form_name == form.form_name())
      for (auto& difference : CompareForm(form, shows)) failures_.push_back(std::move(difference));
    std::string answers;
    for (const auto& action : expected.actions) answers += (answers.empty() ? "" : "; ") + DescribeAction(form, action);
    out_ << ": " << (answers.empty() ? "(no action)" : answers);
    scripted_.Expect(std::move(expected.form_name), std::move(expected.actions));
  }
  out_ << "\n";
  scripted_.Drive(form);
  const auto& failures = scripted_.failures();
  for (; failures_seen_ < failures.size(); ++failures_seen_)
    failures_.push_back("operator: " + U8(failures[failures_seen_]));
}

std::vector<std::string> NarratingOperator::TakeFailures() {
  for (const auto& left : script_)
    failures_.push_back("operator: form " + U8(left.answer.form_name) + " was expected but never shown");
  script_.clear();
  std::vector<std::string> taken;
  taken.swap(failures_);
  return taken;
}

Station::Station(PlexudoModule& module_in, std::shared_ptr<reference::DmStore> store_in, const ClockSpec& clock_spec,
                 std::ostream& out, std::filesystem::path work_dir_in)
    : module(module_in), store(std::move(store_in)), work_dir(std::move(work_dir_in)) {
  op = std::make_shared<NarratingOperator>(out);
  screen = std::make_shared<reference::ReferenceScreen>(op);
  dm = std::make_shared<reference::ReferenceDmClient>(store, screen);
  log = std::make_shared<reference::RecordingLog>();
  settings = std::make_shared<reference::TableSettings>();
  if (clock_spec.system) {
    clock = std::make_shared<reference::SystemClock>();
  } else {
    auto fixed = std::make_shared<reference::FixedClock>(clock_spec.now, clock_spec.date_separator,
                                                         clock_spec.time_separator, clock_spec.short_date_format);
    fixed->AdvanceOnRead(clock_spec.advance_on_read);
    clock = fixed;
  }
  module.ResetSharedState();
  Platform platform;
  platform.screen = screen;
  platform.clock = clock;
  platform.dm_client = dm;
  platform.create_file_system = [] { return std::make_shared<reference::PosixFileSystem>(); };
  platform.create_parameter_helper = [] { return std::make_shared<reference::ReferenceParameterHelper>(); };
  module.InstallPlatform(std::move(platform));
}

Station::~Station() {
  ReleaseConnection();
  module.ResetSharedState();
  module.InstallPlatform(Platform{});
}

void Station::CreateConnection() {
  ReleaseConnection();
  connection = module.CreateConnection();
}

void Station::ReleaseConnection() { connection.reset(); }

}  // namespace plexudo::host
