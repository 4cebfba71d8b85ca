#pragma once
// The bundled job of `plexudo-host demo`.
#include <filesystem>
#include <ostream>

#include "adapters/module_entry.h"

namespace plexudo::host {

struct DemoOptions {
  std::filesystem::path library;  // empty: the user's data folder
  bool interactive = false;
  bool login_dialog = false;  // leave the credentials blank, so the plug-in asks for them
  bool fresh = false;         // build the demo library anew
  bool show_journal = false;
};

// The default library file: $XDG_DATA_HOME/plexudo/demo-library.db, else
// ~/.local/share/plexudo/demo-library.db.
std::filesystem::path DefaultDemoLibrary();
// Makes the demo library at `library` when it is missing or was made by an older build (saying
// so on `out`); answers whether it was made now.
bool PrepareDemoLibrary(const std::filesystem::path& library, std::ostream& out);

int RunDemo(PlexudoModule& module, const DemoOptions& options, std::ostream& out);

}  // namespace plexudo::host
