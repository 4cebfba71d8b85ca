// plexudo-host: loads the Plexudo plug-in the way the capture application does and runs it
// against the reference platform.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "demo.h"
#include "interrupt.h"
#include "module_loader.h"
#include "report.h"
#include "runner.h"
#include "sweep.h"
#include "validate.h"
#include "windows_module.h"

namespace {

constexpr char kExitCodes[] =
    "Exit codes:\n"
    "  0  every expectation or check held\n"
    "  1  an expectation or check failed (demo: the job did not run cleanly)\n"
    "  2  a scenario, a library or an argument could not be read\n"
    "  3  the plug-in module could not be loaded\n";

std::unique_ptr<plexudo::host::LoadedModule> Load(const std::string& file) {
  const std::filesystem::path path = file.empty() ? plexudo::host::DefaultModuleFile() : std::filesystem::path(file);
  return std::make_unique<plexudo::host::LoadedModule>(path);
}

// Colour only for a person at a terminal who has not asked for none.
bool UseColour(bool no_color) {
  if (no_color || !::isatty(STDOUT_FILENO)) return false;
  if (const char* none = std::getenv("NO_COLOR"); none && *none) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::string(term) == "dumb");
}

struct ReportFiles {
  std::string junit, json;
  void Add(CLI::App* command) {
    command->add_option("--junit", junit, "also write the results as JUnit XML to FILE")->type_name("FILE");
    command->add_option("--json", json, "also write the results as JSON to FILE")->type_name("FILE");
  }
  void Write(const std::vector<plexudo::host::SuiteResult>& suites) const {
    if (!junit.empty()) plexudo::host::WriteReportFile(suites, junit, true);
    if (!json.empty()) plexudo::host::WriteReportFile(suites, json, false);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace plexudo::host;
  CLI::App app{
      "plexudo-host: runs the Plexudo plug-in as the Corvane capture application does, "
      "on the reference DM library and host",
      "plexudo-host"};
  app.footer(kExitCodes);
  app.require_subcommand(0, 1);
  std::string module_file;
  bool no_color = false;
  bool version = false;
  app.add_option("--module", module_file,
                 "the plug-in module to load (default: $PLEXUDO_MODULE, else plexudo.so beside this program "
                 "or in ../lib/plexudo/)")
      ->type_name("FILE");
  app.add_flag("--no-color", no_color, "no colour, even on a terminal (also $NO_COLOR)");
  app.add_flag("--version", version, "print the version and the host contract it implements");

  auto* demo = app.add_subcommand("demo",
                                  "run the bundled capture job on the demo library: connect, import a "
                                  "document, file it back as a new version, upload a scan, disconnect; "
                                  "print every host call, the log and the library");
  DemoOptions demo_options;
  std::string demo_library;
  demo->add_option("--library", demo_library,
                   "the demo library file, made when missing (default: $XDG_DATA_HOME/plexudo/demo-library.db "
                   "or ~/.local/share/plexudo/demo-library.db)")
      ->type_name("FILE");
  demo->add_flag("--interactive", demo_options.interactive, "answer the forms yourself at the terminal");
  demo->add_flag("--login-dialog", demo_options.login_dialog,
                 "configure no credentials, so that the plug-in shows its login dialog");
  demo->add_flag("--fresh", demo_options.fresh, "build the demo library anew and empty its capture folder");
  demo->add_flag("--journal", demo_options.show_journal, "print every call the plug-in makes on the DM client");
  demo->footer(kExitCodes);

  auto* run = app.add_subcommand("run",
                                 "run scenario files (docs/scenarios.md), or every *.yaml of a folder; print "
                                 "a summary line across them");
  std::vector<std::string> scenarios;
  RunOptions run_options;
  ReportFiles run_reports;
  // A missing file is reported like any scenario that cannot be read (exit 2).
  run->add_option("SCENARIO", scenarios, "scenario files (YAML) or folders of them")->required();
  run->add_flag("--interactive", run_options.interactive,
                "answer the forms yourself instead of the scenario's scripted answers");
  run->add_flag("--journal", run_options.show_journal, "print every call the plug-in makes on the DM client");
  run->add_flag("-q,--quiet", run_options.quiet, "print only the failures and the summary");
  run->add_flag("--stop-on-failure", run_options.stop_on_failure, "stop at the first step that does not hold");
  run->add_option("--step", run_options.steps,
                  "run only step N of each file (the steps before it run unreported); may be repeated")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  run->add_option("--name", run_options.names,
                  "run only the steps whose call or title contains TEXT (any letter case); may be repeated")
      ->type_name("TEXT");
  run_reports.Add(run);
  run->footer(kExitCodes);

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
                                      "exit 0 when every check passes, 1 when one fails, 3 when it cannot be loaded");
  std::string validate_module;
  bool verbose = false;
  ReportFiles validate_reports;
  validate->add_option("MODULE", validate_module, "the plug-in module to check (default: as --module)");
  validate->add_flag("-v,--verbose", verbose, "show the forms the checks met");
  validate_reports.Add(validate);
  validate->footer(kExitCodes);

  // Through Plexudo.dll under Wine (docs/windows.md).
  struct WindowsChoice {
    bool on = false;
    std::string arch = "x64";
    std::string build;
    void Add(CLI::App* command) {
      command->add_flag("--windows", on, "run through Plexudo.dll under Wine instead of the Linux module");
      command->add_option("--arch", arch, "with --windows: the DLL's architecture (default x64)")
          ->check(CLI::IsMember({"x64", "x86"}));
      command->add_option("--windows-build", build,
                          "with --windows: the folder of Plexudo.dll and plexudo_win_host.exe "
                          "(default: build-windows/ARCH of the source tree)")
          ->type_name("DIR");
    }
  } windows;
  windows.Add(run);
  windows.Add(sweep);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // The parser's own numbers are not ours: a wrong argument is one that cannot be read.
    app.exit(error, std::cerr, std::cerr);
    return kUnreadable;
  }
  if (version) {
    std::cout << "plexudo-host " << PLEXUDO_VERSION << "\n"
              << "host contract: module interface version " << plexudo::kModuleInterfaceVersion << "\n";
    return kAllHeld;
  }
  if (!*demo && !*run && !*validate && !*sweep) {
    std::cerr << "plexudo-host: name a command: demo, run, sweep or validate (--help lists them)\n";
    return kUnreadable;
  }
  run_options.color = UseColour(no_color);
  CleanUpOnInterrupt();
  RemoveAbandonedWorkFolders();

  std::unique_ptr<plexudo::PlexudoModule> windows_module;
  if (windows.on && (*run || *sweep)) {
    try {
      windows_module = StartWindowsModule(WindowsBuildFolder(windows.arch, windows.build), windows.arch);
    } catch (const std::exception& error) {
      std::cerr << "plexudo-host: " << error.what() << "\n";
      return kModuleUnusable;
    }
    SetPlatformSkips({WindowsSkipOfStep, WindowsSkipOfExpectations});
  }
  std::unique_ptr<LoadedModule> loaded;
  if (!windows_module) try {
    loaded = Load(*validate && !validate_module.empty() ? validate_module : module_file);
  } catch (const std::exception& error) {
    std::cerr << "plexudo-host: " << error.what() << "\n";
    if (*validate) {
      // The reports still say why nothing was checked.
      SuiteResult suite;
      suite.name = "validate";
      suite.cases.push_back({"the plug-in loads and answers its entry point", "", 0, {error.what()}, {}, false, 0});
      try {
        validate_reports.Write({suite});
      } catch (const std::exception& write_error) {
        std::cerr << "plexudo-host: " << write_error.what() << "\n";
      }
    }
    return kModuleUnusable;
  }

  try {
    if (*demo) {
      demo_options.library = demo_library;
      std::cout << "plug-in " << loaded->file().string() << "\n";
      return RunDemo(loaded->module(), demo_options, std::cout);
    }
    if (*run) {
      std::vector<std::filesystem::path> files(scenarios.begin(), scenarios.end());
      if (!run_options.quiet)
        std::cout << "plug-in " << (windows_module ? "Plexudo.dll under Wine" : loaded->file().string()) << "\n\n";
      const auto suites =
          RunScenarioFiles(files, windows_module ? *windows_module : loaded->module(), std::cout, run_options);
      run_reports.Write(suites);
      return ExitCode(suites);
    }
    if (*sweep) {
      std::vector<std::filesystem::path> files(swept.begin(), swept.end());
      std::cout << "plug-in " << (windows_module ? "Plexudo.dll under Wine" : loaded->file().string()) << "\n\n";
      return plexudo::host::SweepScenarioFiles(files, windows_module ? *windows_module : loaded->module(), std::cout,
                                               sweep_options);
    }
    if (*validate) {
      std::cout << "plug-in " << loaded->file().string() << "\n";
      SuiteResult suite;
      suite.name = "validate";
      suite.file = loaded->file().string();
      const int code = RunValidation(loaded->module(), std::cout, verbose, &suite);
      validate_reports.Write({suite});
      return code;
    }
  } catch (const ScenarioError& error) {
    std::cout << std::flush;
    std::cerr << "plexudo-host: " << error.what() << "\n";
    return kUnreadable;
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << "plexudo-host: " << error.what() << "\n";
    return kUnreadable;
  }
  return kAllHeld;
}
