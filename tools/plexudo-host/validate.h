#pragma once
// `plexudo-host validate`: headless checks of a plug-in against the host contract, each
// reported as passed or failed, with an exit code for CI.
#include <ostream>

#include "adapters/module_entry.h"
#include "report.h"

namespace plexudo::host {

// Answers 0 when every check passes, else 1. `results`, when given, receives one case per check
// (its name and file are kept).
int RunValidation(PlexudoModule& module, std::ostream& out, bool verbose, SuiteResult* results = nullptr);

}  // namespace plexudo::host
