#pragma once
// The fault sweep: runs a scenario once to count the calls each step makes into the DM client,
// the host's log, settings and parameter helper, the screen and the file system; then once more
// for every one of those calls and every kind of fault it can suffer, with that single fault,
// and checks after each step what must hold whatever fails:
//  - no error reaches the host (a failing log write inside ChangeCurrentLibrary excepted);
//  - the mouse pointer is the default after every return, unless the fault hit its reset;
//  - no password shows in the host's log, the DM journal or the transcript (masking off);
//  - a failed copy while filing leaves no version locked that the run without the fault did
//    not have locked at the same step, and a run without a fault leaves no new document
//    without content;
//  - afterwards a new Connection_Class initialises and logs in as the scenario did.
// Each failure is printed with its call position, its fault and a minimal scenario that shows it.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module_entry.h"
#include "report.h"

namespace plexudo::host {

struct SweepOptions {
  std::string junit;     // a JUnit XML report written to this file ("" none)
  bool once = false;     // only the run without an added fault, invariants checked (to replay a reproducer)
  bool verbose = false;  // a line for every run, not only for the failing ones
  int reproducers = 3;   // how many failures of a scenario get a minimal scenario printed
  std::string save;      // a folder where each minimal scenario is also written, unmasked, to be run
  std::string json;      // a JSON report written to this file ("" none)
  // Told of each fault run as it begins (done of total in the file) and as it ends.
  std::function<void(const CaseResult& begun, int done, int total)> begin;
  std::function<void(const CaseResult& one)> finished;
};

// Sweeps each file; answers the exit code: 0 every invariant held in every run, 1 one failed,
// 2 a scenario could not be read.
// One file, its suite added to `suites`; answers its exit code.
int SweepScenarioFile(const std::filesystem::path& file, PlexudoModule& module, std::ostream& out,
                      const SweepOptions& options, std::vector<SuiteResult>& suites);
// The closing line and the reports; answers the exit code of them all.
int SweepSummary(size_t files, const std::vector<SuiteResult>& suites, std::ostream& out, const SweepOptions& options);
int SweepScenarioFiles(const std::vector<std::filesystem::path>& files, PlexudoModule& module, std::ostream& out,
                       const SweepOptions& options);

}  // namespace plexudo::host
