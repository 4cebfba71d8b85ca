#pragma once
// The capture station: the reference platform composed around the loaded plug-in, the way the
// capture application runs it. The platform is installed INTO the module through its entry
// point, so the plug-in's own composition point holds it. The operator that answers every
// modal form, the plug-in's and the DM's, narrates each form into the transcript; its answers
// come from a script or, interactively, from a person at the terminal.
#include <deque>
#include <filesystem>
#include <map>
#include <utility>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module_entry.h"
#include "module_loader.h"
#include "platform_faults.h"
#include "reference/dm/reference_dm.h"
#include "reference/host/reference_host.h"
#include "reference/operator/scripted_operator.h"
#include "reference/platform/reference_screen.h"

namespace plexudo::host {

struct ClockSpec {
  bool system = false;  // the machine's clock and locale
  LocalDateTime now{2026, 12, 18, 9, 5, 7};
  std::wstring date_separator = L"/";
  std::wstring time_separator = L":";
  std::wstring short_date_format = L"dd/MM/yyyy";
  int advance_on_read = 0;
};

// What a form must look like when it comes up, before the operator acts on it.
struct FormShows {
  struct ControlShows {
    std::wstring name;
    std::optional<std::wstring> text;
    std::optional<bool> enabled, visible;
    std::optional<std::vector<std::wstring>> entries;
    std::optional<int> selected;
    std::optional<std::wstring> password_char;  // "" for none
    std::optional<int> left, top, width, height;
    std::optional<ControlKind> kind;
    std::optional<std::wstring> font_name, tool_tip, container;
    std::optional<double> font_size;
    std::optional<bool> font_bold;
    std::optional<bool> sorted, right_aligned;
  };
  std::optional<std::wstring> caption, default_button, cancel_button, focus;
  std::optional<int> width, height;
  std::optional<BorderStyle> border;
  std::optional<bool> min_button, max_button, show_in_taskbar;
  std::optional<StartPosition> start_position;
  std::optional<MousePointer> pointer;  // the mouse pointer when the form came up
  std::vector<ControlShows> controls;
};

struct FormAnswer {
  reference::ExpectedForm answer;
  FormShows shows;
};

// The differences between a form as it came up (with the mouse pointer of that moment) and
// what it should show.
std::vector<std::string> CompareForm(const FormModel& form, const FormShows& shows, MousePointer pointer);
std::string ControlKindName(ControlKind kind);
std::string BorderStyleName(BorderStyle border);
std::string StartPositionName(StartPosition position);

// Answers forms from a script (or through a person) and writes each form and the answer given
// into the transcript; typed passwords are masked.
class NarratingOperator : public reference::Operator {
 public:
  explicit NarratingOperator(std::ostream& out) : out_(out) {}
  void Drive(FormModel& form) override;

  void Expect(FormAnswer form) { script_.push_back(std::move(form)); }
  // A person answers instead of the script.
  // `how` says in the transcript who answers ("answered at the terminal").
  void set_person(std::shared_ptr<reference::Operator> person, std::string how = "answered at the terminal") {
    person_ = std::move(person);
    person_how_ = std::move(how);
  }
  bool interactive() const { return person_ != nullptr; }
  void set_indent(std::string indent) { indent_ = std::move(indent); }
  // Where the operator sees the mouse pointer of the moment a form comes up.
  void set_pointer_source(std::function<MousePointer()> source) { pointer_source_ = std::move(source); }
  // The failures since the last call, including scripted forms that never came up; empties
  // the script.
  std::vector<std::string> TakeFailures();

 private:
  std::string Hint(const FormModel& form, const std::string& failure) const;

  std::ostream& out_;
  std::string indent_ = "      ";
  std::deque<FormAnswer> script_;
  reference::ScriptedOperator scripted_;
  size_t failures_seen_ = 0;
  std::vector<std::string> failures_;
  std::shared_ptr<reference::Operator> person_;
  std::string person_how_;
  std::function<MousePointer()> pointer_source_;
};

// Describes one scripted action as the transcript shows it.
std::string DescribeAction(const FormModel& form, const reference::OperatorAction& action);

// The host's upload status object; the plug-in never uses it.
class HostUploadStatus : public UploadStatus {};

class Station {
 public:
  Station(PlexudoModule& module, std::shared_ptr<reference::DmStore> store, const ClockSpec& clock, std::ostream& out,
          std::filesystem::path work_dir);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // A new Connection_Class named `name`, which becomes the current one. One held under the
  // same name ends first, as the host releases it; those of other names stay alive.
  void CreateConnection(const std::string& name = kFirstConnection);
  // Ends the one of that name ("": the current one); the latest made of the others still alive
  // becomes the current one. Answers false when none of that name is alive.
  bool ReleaseConnection(const std::string& name = "");
  void ReleaseAllConnections();
  // The connection a step works on: the one named by `target`, else the current one; absent
  // when none is alive under that name.
  std::shared_ptr<IConnection> Target() const;

  static constexpr char kFirstConnection[] = "first";

  PlexudoModule& module;
  // The library's EDocs_Class operations, their status records turned back into errors.
  SharedEDocsOperations& SharedEDocs() { return shared_edocs_; }
  std::shared_ptr<reference::DmStore> store;
  std::shared_ptr<NarratingOperator> op;
  std::shared_ptr<reference::ReferenceScreen> screen;
  std::shared_ptr<reference::ReferenceDmClient> dm;
  std::shared_ptr<reference::RecordingLog> log;
  std::shared_ptr<reference::TableSettings> settings;
  std::shared_ptr<Clock> clock;
  // Faults of the file system and the parameter helper the plug-in creates.
  std::shared_ptr<PlatformFaults> platform_faults = std::make_shared<PlatformFaults>();
  std::shared_ptr<IConnection> connection;  // the current one: the latest made still alive
  std::vector<std::pair<std::string, std::shared_ptr<IConnection>>> connections;  // alive, by name
  std::string target;  // the name a step gives with on:, "" for the current one
  // The last answer of each handler property, to tell whether the next one is the same object.
  std::map<std::string, std::weak_ptr<void>> last_handlers;
  std::shared_ptr<HostUploadStatus> upload_status = std::make_shared<HostUploadStatus>();
  const std::filesystem::path work_dir;

 private:
  SharedEDocsOperations shared_edocs_;
};

}  // namespace plexudo::host
