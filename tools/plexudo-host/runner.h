#pragma once
// Runs scenarios through the loaded plug-in and writes the transcript: every host call with its
// arguments and result, the forms and the operator's answers, the host log, and for each
// expectation that does not hold what was expected and what happened.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <ostream>
#include <utility>
#include <vector>

#include "adapters/module_entry.h"
#include "reference/dm/dm_store.h"
#include "report.h"
#include "scenario.h"

namespace plexudo::host {

// What one step did, for a watcher of the run (the sweep).
struct StepReport {
  int index = 0;  // as in the transcript, from 1
  const Step& step;
  Station& station;
  const std::map<std::string, Value>& args;  // after the call: the out-arguments as set
  const Value& result;
  std::optional<std::pair<int32_t, std::wstring>> raised;  // an error of the plug-in that reached the host
  std::string escaped;      // another exception that left the plug-in ("" none)
  std::string host_failed;  // the host could not make the call ("" it could)
  const std::vector<std::string>& failures;  // what did not hold, as the transcript says it
};

struct RunOptions {
  bool interactive = false;   // a person answers the forms at the terminal
  bool show_journal = false;  // print every DM call
  bool quiet = false;         // print only the failures and the summary
  bool stop_on_failure = false;
  bool color = false;  // colour the verdicts (on a terminal)
  // Selected steps (their numbers, and parts of their call or title); none: every step. The
  // steps before a selected one still run, unreported, since a step depends on those before it.
  std::vector<int> steps;
  std::vector<std::string> names;
  // Asked after a step that did not hold: true runs it once more (the demo's log-in).
  std::function<bool(const Step&, const CaseResult&)> retry;
  bool mask_transcript = true;  // the transcript stream masks every password it knows of
  std::function<void(int index, const Step& step, Station& station)> before_step;
  std::function<void(const StepReport& report)> after_step;
  std::function<void(const CaseResult& one)> finished;  // each selected step as it ends
  bool Selects(int index, const Step& step) const;
  bool filtered() const { return !steps.empty() || !names.empty(); }
};

struct RunOutcome {
  int steps = 0;
  int failed_steps = 0;
  std::vector<CaseResult> cases;  // one per step, in order
  bool stopped = false;           // --stop-on-failure ended the run early
};

// --windows: why a step, or a check of a step's expectations, has no meaning on the platform the
// plug-in runs on (docs/windows.md); every run of the process (the sweep's too) skips it with its
// reason printed, and counts it. The steps after a skipped one run and are checked as any.
struct PlatformSkips {
  std::function<std::optional<std::string>(const Step&)> step;
  std::function<std::optional<std::string>(const Expectations&)> checks;
};
void SetPlatformSkips(PlatformSkips skips);
// "; skipped on this platform ..." with the counts of the run's platform skips, for the summary
// line; empty when there were none.
std::string PlatformSkipsLine(const std::vector<SuiteResult>& suites);

// The work folders of runs that were killed outright (their process is gone).
void RemoveAbandonedWorkFolders();

// A private folder for one run, removed with the object (and when the run is interrupted).
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Why a file cannot be a DM library (missing, a folder, a device, empty, not SQLite, cut short,
// another program's database); none when it can.
std::optional<std::string> LibraryFileProblem(const std::filesystem::path& file);

// The DM library a scenario runs on; raises ScenarioError when its fixture cannot be loaded.
std::shared_ptr<reference::DmStore> PrepareLibrary(const Scenario& scenario, const std::filesystem::path& work_dir);

RunOutcome RunScenario(const Scenario& scenario, PlexudoModule& module, std::shared_ptr<reference::DmStore> store,
                       const std::filesystem::path& work_dir, std::ostream& out, const RunOptions& options);

// Reads and runs each file (a folder: every *.yaml in it but *.pending.yaml) and prints the
// summary line; ExitCode of the results gives the exit code.
std::vector<SuiteResult> RunScenarioFiles(const std::vector<std::filesystem::path>& files, PlexudoModule& module,
                                          std::ostream& out, const RunOptions& options);
// Reads and runs one file in the work folder given, printing its verdict; `stopped` is set when
// --stop-on-failure ends the run here.
SuiteResult RunScenarioFile(const std::filesystem::path& file, PlexudoModule& module, std::ostream& out,
                            const RunOptions& options, const std::filesystem::path& work_dir, bool* stopped = nullptr);
// "[3] IConnection_Connect -- title", as the transcript and the reports name a step.
std::string StepLabel(const Step& step, int index);
// The verdict lines of a suite whose plug-in crashed or hung.
void PrintCrash(const SuiteResult& suite, std::ostream& out, const RunOptions& options);
// The files a run takes: each file as given, each folder as its *.yaml files in name order.
std::vector<std::filesystem::path> ScenarioFilesOf(const std::vector<std::filesystem::path>& given);

// What the library holds: its documents, versions and locks.
void PrintLibraryTable(reference::DmStore& store, std::ostream& out);

}  // namespace plexudo::host
