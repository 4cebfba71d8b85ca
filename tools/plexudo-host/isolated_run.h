#pragma once
// `run`, `validate` and `sweep` with the plug-in in child processes: the module is first loaded
// once in a child of its own (a crash in its entry point is reported, not suffered), then each
// scenario file runs in a child that loads it again. The parent prints the progress and the
// summary and writes the reports.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module_entry.h"
#include "isolation.h"
#include "report.h"
#include "runner.h"
#include "sweep.h"

namespace plexudo::host {

// How a child gets the plug-in: `open` runs in the child and answers the module, raising
// std::runtime_error (with every place searched) when it cannot be used. Another kind of module
// (one run by another loader) is another ModuleSource.
struct ModuleSource {
  std::string shown;  // what "plug-in ..." prints
  std::function<PlexudoModule&()> open;
};

// The plexudo.so (or the file named) loaded through dlopen in the calling process.
ModuleSource SharedObjectModule(const std::string& given, const std::string& given_by);

struct IsolatedRunOptions {
  double timeout = kDefaultTimeout;  // 0: none
  bool progress = true;              // a progress line on a terminal (stderr)
};

// Loads the module in a child: 0 when it answers, kModuleUnusable with `problem` when it cannot
// be used, kExpectationFailed with `crash` when loading crashed or hung.
int CheckModule(const ModuleSource& source, const IsolatedRunOptions& options, std::string& problem,
                CaseResult& crash);

// The three commands; each answers its exit code (3: the module could not be loaded in a child).
int RunFilesIsolated(const std::vector<std::filesystem::path>& files, const ModuleSource& source, std::ostream& out,
                     const RunOptions& options, const IsolatedRunOptions& isolation, std::vector<SuiteResult>& suites);
int ValidateIsolated(const ModuleSource& source, std::ostream& out, bool verbose, const IsolatedRunOptions& isolation,
                     SuiteResult& suite);
int SweepIsolated(const std::vector<std::filesystem::path>& files, const ModuleSource& source, std::ostream& out,
                  const SweepOptions& options, const IsolatedRunOptions& isolation);

}  // namespace plexudo::host
