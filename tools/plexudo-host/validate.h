#pragma once
// `plexudo-host validate`: headless checks of a plug-in against the host contract, each
// reported as passed or failed, with an exit code for CI.
#include <ostream>

#include "adapters/module_entry.h"

namespace plexudo::host {

// Answers 0 when every check passes, else 1.
int RunValidation(PlexudoModule& module, std::ostream& out, bool verbose);

}  // namespace plexudo::host
