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
#include <utility>
#include <ostream>
#include <vector>

#include "adapters/module_entry.h"
#include "reference/dm/dm_store.h"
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
  bool held = true;         // every expectation of the step held
  const std::vector<std::string>& failures;  // what did not hold, as the transcript says it
};

struct RunOptions {
  bool interactive = false;   // a person answers the forms at the terminal
  bool show_journal = false;  // print every DM call
  bool mask_transcript = true;  // the transcript stream masks every password it knows of
  std::function<void(int index, const Step& step, Station& station)> before_step;
  std::function<void(const StepReport& report)> after_step;
  std::function<void(Station& station)> after_steps;  // the station once the last step ran
};

struct RunOutcome {
  int steps = 0;
  int failed_steps = 0;
};

// Exit codes of the run and demo commands.
inline constexpr int kAllHeld = 0;
inline constexpr int kExpectationFailed = 1;
inline constexpr int kUnreadable = 2;

// A private folder for one run, removed with the object.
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

// The DM library a scenario runs on; raises ScenarioError when its fixture cannot be loaded.
std::shared_ptr<reference::DmStore> PrepareLibrary(const Scenario& scenario, const std::filesystem::path& work_dir);

RunOutcome RunScenario(const Scenario& scenario, PlexudoModule& module, std::shared_ptr<reference::DmStore> store,
                       const std::filesystem::path& work_dir, std::ostream& out, const RunOptions& options);

// Reads and runs each file; answers the exit code (2 when any file cannot be read, else 1 when
// any expectation failed, else 0).
int RunScenarioFiles(const std::vector<std::filesystem::path>& files, PlexudoModule& module, std::ostream& out,
                     const RunOptions& options);

// What the library holds: its documents, versions and locks.
void PrintLibraryTable(reference::DmStore& store, std::ostream& out);

}  // namespace plexudo::host
