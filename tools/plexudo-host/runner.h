#pragma once
// Runs scenarios through the loaded plug-in and writes the transcript: every host call with its
// arguments and result, the forms and the operator's answers, the host log, and for each
// expectation that does not hold what was expected and what happened.
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "adapters/module_entry.h"
#include "reference/dm/dm_store.h"
#include "scenario.h"

namespace plexudo::host {

struct RunOptions {
  bool interactive = false;   // a person answers the forms at the terminal
  bool show_journal = false;  // print every DM call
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
