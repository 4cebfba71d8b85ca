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

void NarratingOperator::Drive(FormModel& form) {
  out_ << indent_ << "form " << U8(form.form_name()) << " " << Quote(form.caption);
  if (person_) {
    out_ << " (" << person_how_ << ")\n" << std::flush;
    person_->Drive(form);
    return;
  }
  if (!script_.empty()) {
    reference::ExpectedForm expected = std::move(script_.front());
    script_.pop_front();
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
    failures_.push_back("operator: form " + U8(left.form_name) + " was expected but never shown");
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
