#pragma once
// `plexudo-host check`: the connection check on the reference platform. It loads the plug-in
// module, composes the reference host and DM client around it as the capture station does, and
// runs the connection check (connection_check.h) on the demo library or another library file.
#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace plexudo::host {

struct CheckCommand {
  std::string module_file;  // as --module; "": the default module
  std::string library;      // "": the demo library, made when missing
  std::string user, dm_library, try_filing, profile_form, app_id, security_token;
  std::optional<std::string> password;
  std::string simulate;  // "", "dm-client-missing", "storage-unreachable"
  bool json = false;
};

// The subcommand's options, added to `command`.
void AddCheckOptions(CLI::App& command, CheckCommand& options);

// Runs the check; answers 0 when every check passed, 1 when one failed, 2 on a usage error.
int RunCheckCommand(CheckCommand options, std::ostream& out, std::ostream& err);

}  // namespace plexudo::host
