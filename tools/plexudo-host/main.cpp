// plexudo-host: loads the Plexudo plug-in the way the capture application does and runs it
// against the reference platform.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "demo.h"
#include "module_loader.h"
#include "runner.h"
#include "sweep.h"
#include "validate.h"

namespace {

std::unique_ptr<plexudo::host::LoadedModule> Load(const std::string& file) {
  const std::filesystem::path path = file.empty() ? plexudo::host::DefaultModuleFile() : std::filesystem::path(file);
  return std::make_unique<plexudo::host::LoadedModule>(path);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "plexudo-host: runs the Plexudo plug-in as the Corvane capture application does, "
      "on the reference DM library and host"};
  app.require_subcommand(1);
  std::string module_file;
  app.add_option("--module", module_file,
                 "the plug-in module to load (default: plexudo.so beside this program, or $PLEXUDO_MODULE)");

  auto* demo = app.add_subcommand("demo",
                                  "run the bundled capture job on the demo library: connect, import a "
                                  "document, disconnect; print every host call, the log and the library");
  plexudo::host::DemoOptions demo_options;
  std::string demo_library;
  demo->add_option("--library", demo_library,
                   "the demo library file, made when missing (default: $XDG_DATA_HOME/plexudo/demo-library.db "
                   "or ~/.local/share/plexudo/demo-library.db)");
  demo->add_flag("--interactive", demo_options.interactive, "answer the forms yourself at the terminal");
  demo->add_flag("--login-dialog", demo_options.login_dialog,
                 "configure no credentials, so that the plug-in shows its login dialog");
  demo->add_flag("--fresh", demo_options.fresh, "build the demo library anew");
  demo->add_flag("--journal", demo_options.show_journal, "print every call the plug-in makes on the DM client");

  auto* run = app.add_subcommand("run",
                                 "run scenario files (docs/scenarios.md); exit 0 when every expectation "
                                 "holds, 1 when one fails, 2 when a scenario cannot be read");
  std::vector<std::string> scenarios;
  plexudo::host::RunOptions run_options;
  // A missing file is reported like any scenario that cannot be read (exit 2).
  run->add_option("SCENARIO", scenarios, "scenario files (YAML)")->required();
  run->add_flag("--interactive", run_options.interactive,
                "answer the forms yourself instead of the scenario's scripted answers");
  run->add_flag("--journal", run_options.show_journal, "print every call the plug-in makes on the DM client");

  auto* sweep = app.add_subcommand("sweep",
                                   "run each scenario once per call the plug-in makes into the DM client, the "
                                   "host, the screen and the file system, with that call failing, and check "
                                   "what must hold whatever fails (docs/reliability.md); exit 0 when every "
                                   "invariant held, 1 when one failed, 2 when a scenario cannot be read");
  std::vector<std::string> swept;
  plexudo::host::SweepOptions sweep_options;
  sweep->add_option("SCENARIO", swept, "scenario files (YAML)")->required();
  sweep->add_option("--junit", sweep_options.junit, "also write a JUnit XML report to this file");
  sweep->add_flag("--once", sweep_options.once,
                  "only run the scenario as it is, without an added fault, checking the invariants "
                  "(replays a minimal scenario the sweep printed)");
  sweep->add_flag("-v,--verbose", sweep_options.verbose, "a line for every run, also those that held");
  sweep->add_option("--reproducers", sweep_options.reproducers,
                    "how many failures of a scenario get a minimal scenario printed (default 3)");
  sweep->add_option("--save", sweep_options.save, "also write each minimal scenario into this folder, to be run");

  auto* validate = app.add_subcommand("validate",
                                      "check the plug-in against the host contract, headless; "
                                      "exit 0 when every check passes, else 1");
  std::string validate_module;
  bool verbose = false;
  validate->add_option("LIBRARY", validate_module, "the plug-in module to check (default: as --module)");
  validate->add_flag("-v,--verbose", verbose, "show the forms the checks met");

  CLI11_PARSE(app, argc, argv);

  try {
    if (*demo) {
      auto loaded = Load(module_file);
      demo_options.library = demo_library;
      std::cout << "plug-in " << loaded->file().string() << "\n";
      return plexudo::host::RunDemo(loaded->module(), demo_options, std::cout);
    }
    if (*run) {
      auto loaded = Load(module_file);
      std::vector<std::filesystem::path> files(scenarios.begin(), scenarios.end());
      std::cout << "plug-in " << loaded->file().string() << "\n\n";
      return plexudo::host::RunScenarioFiles(files, loaded->module(), std::cout, run_options);
    }
    if (*sweep) {
      auto loaded = Load(module_file);
      std::vector<std::filesystem::path> files(swept.begin(), swept.end());
      std::cout << "plug-in " << loaded->file().string() << "\n\n";
      return plexudo::host::SweepScenarioFiles(files, loaded->module(), std::cout, sweep_options);
    }
    if (*validate) {
      std::unique_ptr<plexudo::host::LoadedModule> loaded;
      try {
        loaded = Load(validate_module.empty() ? module_file : validate_module);
      } catch (const std::exception& error) {
        // A module that cannot be loaded fails the first check of all.
        std::cout << "  FAIL  the plug-in loads and answers its entry point\n          " << error.what() << "\n";
        return 1;
      }
      std::cout << "plug-in " << loaded->file().string() << "\n";
      return plexudo::host::RunValidation(loaded->module(), std::cout, verbose);
    }
  } catch (const plexudo::host::ScenarioError& error) {
    std::cerr << "plexudo-host: " << error.what() << "\n";
    return plexudo::host::kUnreadable;
  } catch (const std::exception& error) {
    std::cerr << "plexudo-host: " << error.what() << "\n";
    return 3;
  }
  return 0;
}
