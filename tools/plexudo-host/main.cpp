// plexudo-host: loads the Plexudo plug-in the way the capture application does and runs it
// against the reference platform.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "check.h"
#include "demo.h"
#include "interrupt.h"
#include "isolated_run.h"
#include "module_loader.h"
#include "report.h"
#include "runner.h"
#include "suggest.h"
#include "sweep.h"
#include "validate.h"
#include "windows_module.h"

namespace {

// Closes the help of the program and of demo, run, sweep and validate, so it has to stay in step
// with the codes that main returns.
constexpr char kExitCodes[] =
    "Exit codes:\n"
    "  0  every expectation or check held\n"
    "  1  an expectation or check failed (demo: the job did not run cleanly)\n"
    "  2  a scenario, a library or an argument could not be read\n"
    "  3  the plug-in module could not be loaded\n";

// A step number as the options take it: a whole number from 1, each scenario's steps counted in
// order. Said plainly, not as a range of the integer type.
std::string StepNumberProblem(std::string& text) {
  // As CLI11 expects of a validator, an empty answer accepts the value and any other text is the
  // error shown to the user.
  const std::string meaning = "a step number counts the steps of a scenario file from 1 (the first step is 1)";
  // Nine digits at most keep the number within a 32-bit long, so stol below cannot overflow. A
  // sign is not a digit, so "-1" and "+3" are refused here, while "000" passes and is refused by
  // the next test.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return meaning + "; '" + text + "' is not a whole number";
  if (std::stol(text) < 1) return meaning + "; there is no step " + text;
  return "";
}

// The whole text must be a number: "0.5" and "1e3" pass, "60s" leaves text after the number and is
// refused. Writing the test as !(seconds >= 0) also catches NaN, which compares false with
// everything. The upper bound of seven days (604800 s) shuts out "inf" and values that would
// overflow the clock's duration when RunIsolated computes its deadline.
std::string SecondsProblem(std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !(seconds >= 0) || seconds > 86400 * 7)
    return "--timeout takes the seconds a scenario may run, from 0 (no limit); '" + text + "' is not such a number";
  return "";
}

// "plexudo-host rnu ...": the command meant, before the parser calls it an extra argument.
int UnknownCommand(int argc, char** argv, const CLI::App& app) {
  std::vector<std::string> names;
  // With a filter, get_subcommands lists the commands that are defined; without one it lists those
  // parsed, and nothing is parsed yet at this point.
  for (const auto* command : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(command->get_name());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The file after --module is a separate word and would be taken for the command. The form
    // --module=FILE starts with a dash and is passed over by the next test.
    if (arg == "--module") {
      ++i;
      continue;
    }
    // The first word that is not an option decides: "run a.yaml" returns 0 at "run" without
    // looking at the file, and "rnu a.yaml" is answered with a suggestion.
    if (arg.empty() || arg[0] == '-') continue;
    for (const auto& command : names)
      if (arg == command) return 0;
    std::cerr << "plexudo-host: there is no command '" << arg << "'" << plexudo::host::Suggestion(arg, names, "the commands are")
              << " (--help lists them)\n";
    return plexudo::host::kUnreadable;
  }
  // With nothing but options on the command line there is no command to judge; main deals with
  // that after parsing.
  return 0;
}

// Colour only for a person at a terminal who has not asked for none.
bool UseColour(bool no_color) {
  if (no_color || !::isatty(STDOUT_FILENO)) return false;
  // NO_COLOR counts only when it has a value; set but empty, it is ignored.
  if (const char* none = std::getenv("NO_COLOR"); none && *none) return false;
  const char* term = std::getenv("TERM");
  // An unset TERM does not turn colour off, only the value "dumb" does.
  return !(term && std::string(term) == "dumb");
}

// The file names for the reports of run or validate. Add binds the options to the members by
// reference, so the object must stay in place until the command line is parsed. Sweep keeps its
// file names in its own options and uses the static Write directly.
struct ReportFiles {
  std::string junit, json;
  void Add(CLI::App* command) {
    command->add_option("--junit", junit, "also write the results as JUnit XML to FILE")->type_name("FILE");
    command->add_option("--json", json, "also write the results as JSON to FILE")->type_name("FILE");
  }
  // A report that cannot be written is named by the option that asked for it.
  void Write(const std::vector<plexudo::host::SuiteResult>& suites) const {
    Write(suites, junit, "--junit", true);
    Write(suites, json, "--json", false);
  }
  static void Write(const std::vector<plexudo::host::SuiteResult>& suites, const std::string& file,
                    const std::string& option, bool as_junit) {
    // An empty name means that the option was not given, so no report is wanted.
    if (file.empty()) return;
    try {
      plexudo::host::WriteReportFile(suites, file, as_junit);
    } catch (const std::exception& error) {
      // The message then reads "--junit: ..." or "--json: ...", since the writer's own text need
      // not say which option was meant.
      throw std::runtime_error(option + ": " + error.what());
    }
  }
};

}  // namespace

// Declares the options, parses them and hands over to one command. The parser writes straight into
// the local variables declared here, so they must outlive app.parse. The version, check and a
// missing command are settled first; demo then loads the module in this process, while run, sweep
// and validate first pass through CheckModule and go on only when it answers kAllHeld.
int main(int argc, char** argv) {
  using namespace plexudo::host;
  CLI::App app{
      "plexudo-host: runs the Plexudo plug-in as the Corvane capture application does, "
      "on the reference DM library and host",
      "plexudo-host"};
  app.footer(kExitCodes);
  // No command at all is allowed to the parser, so that --version works alone and main can list
  // the commands in its own words.
  app.require_subcommand(0, 1);
  // The global options may also follow the command ("plexudo-host run --module FILE ...").
  app.fallthrough();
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
      ->check(CLI::Validator(StepNumberProblem, "", "step number"));
  run->add_option("--name", run_options.names,
                  "run only the steps whose call or title contains TEXT (any letter case); may be repeated")
      ->type_name("TEXT");
  run_reports.Add(run);
  // Shared by run, sweep and validate, which works because at most one command can be given.
  IsolatedRunOptions isolation;
  // The default is taken from kDefaultTimeout so that the help follows the constant. The cast to
  // int gives "120", where std::to_string of the double would give "120.000000".
  const std::string timeout_help =
      "the seconds a scenario may run before it is stopped and reported as failed (default " +
      std::to_string(static_cast<int>(kDefaultTimeout)) +
      "; 0: no limit; sweep: each of its runs). Each scenario file runs in a child process, so a plug-in "
      "that crashes or hangs fails that file and the run goes on";
  auto add_timeout = [&](CLI::App* command) {
    command->add_option("--timeout", isolation.timeout, timeout_help)
        ->type_name("SECONDS")
        ->check(CLI::Validator(SecondsProblem, "", "seconds"));
  };
  add_timeout(run);
  run->footer(kExitCodes);

  auto* sweep = app.add_subcommand("sweep",
                                   "run each scenario once per call the plug-in makes into the DM client, the "
                                   "host, the screen and the file system, with that call failing, and check "
                                   "what must hold whatever fails (docs/reliability.md); exit 0 when every "
                                   "invariant held, 1 when one failed, 2 when a scenario cannot be read");
  std::vector<std::string> swept;
  plexudo::host::SweepOptions sweep_options;
  sweep->add_option("SCENARIO", swept, "scenario files (YAML) or folders of them")->required();
  sweep->add_option("--junit", sweep_options.junit, "also write the results as JUnit XML to FILE")->type_name("FILE");
  sweep->add_flag("--once", sweep_options.once,
                  "only run the scenario as it is, without an added fault, checking the invariants "
                  "(replays a minimal scenario the sweep printed)");
  sweep->add_flag("-v,--verbose", sweep_options.verbose, "a line for every run, also those that held");
  sweep->add_option("--reproducers", sweep_options.reproducers,
                    "how many failures of a scenario get a minimal scenario printed (default 3)");
  sweep->add_option("--save", sweep_options.save, "also write each minimal scenario into this folder, to be run");
  sweep->add_option("--json", sweep_options.json, "also write the results as JSON to FILE")->type_name("FILE");
  add_timeout(sweep);
  sweep->footer(kExitCodes);

  auto* validate = app.add_subcommand("validate",
                                      "check the plug-in against the host contract, headless; "
                                      "exit 0 when every check passes, 1 when one fails, 3 when it cannot be loaded");
  // Stays empty when no MODULE is given; the choice further down then falls back to --module.
  std::string validate_module;
  bool verbose = false;
  ReportFiles validate_reports;
  validate->add_option("MODULE", validate_module, "the plug-in module to check (default: as --module)");
  validate->add_flag("-v,--verbose", verbose, "show the forms the checks met");
  validate_reports.Add(validate);
  add_timeout(validate);
  validate->footer(kExitCodes);

  // Through Plexudo.dll under Wine (docs/windows.md).
  struct WindowsChoice {
    // One object is bound to both run and sweep, so the code after parsing need not ask which of
    // them set it.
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

  auto* check = app.add_subcommand("check",
                                   "check that the plug-in reaches the DM from here: log in as the host does and "
                                   "report each step (the component, the DM client, the log-in, the libraries "
                                   "and profile forms, RequiresRecordInFile, optionally a filing)");
  CheckCommand check_command;
  AddCheckOptions(*check, check_command);

  // Has to stand after the last add_subcommand, because it compares with the commands registered
  // so far, and before the parse, whose own error for a mistyped command would come first.
  if (const int code = UnknownCommand(argc, argv, app)) return code;
  try {
    // The help requests are ParseErrors too, so they are caught before the general case; otherwise
    // --help would end with kUnreadable.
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
  // Answered before a module is looked for, so it works where no plug-in is installed. Given along
  // with a command, it takes precedence over it.
  if (version) {
    std::cout << "plexudo-host " << PLEXUDO_VERSION << "\n"
              << "host contract: module interface version " << plexudo::kModuleInterfaceVersion << "\n";
    return kAllHeld;
  }
  // A CLI::App converts to true when its command was given on the command line; the tests on demo,
  // run, sweep and validate below rely on the same.
  if (*check) {
    // --module is an option of the program and not of this command, so its value is passed on by
    // hand.
    check_command.module_file = module_file;
    return RunCheckCommand(check_command, std::cout, std::cerr);
  }
  if (app.get_subcommands().empty()) {
    std::string names;
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    // Joins the names with commas and puts "or" before the last: the five commands give "demo,
    // run, sweep, validate or check".
    for (size_t i = 0; i < commands.size(); ++i)
      names += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    std::cerr << "plexudo-host: name a command: " << names << " (--help lists them)\n";
    return kUnreadable;
  }
  run_options.color = UseColour(no_color);
  // Both calls come before the first child is forked; the child branch in RunIsolated unblocks the
  // interrupt signals again for itself.
  CleanUpOnInterrupt();
  RemoveAbandonedWorkFolders();

  // Through Plexudo.dll under Wine: the prefix, the display and one Wine server are made ready
  // here, for every child that runs a file (docs/windows.md).
  std::unique_ptr<WindowsSession> windows_session;
  // The session is held by a variable of main, outside this block, so that it lasts until the
  // commands below have returned.
  if (windows.on && (*run || *sweep)) {
    try {
      windows_session = PrepareWindows(WindowsBuildFolder(windows.arch, windows.build), windows.arch);
    } catch (const std::exception& error) {
      std::cerr << "plexudo-host: " << error.what() << "\n";
      return kModuleUnusable;
    }
    // Set in the parent before the forks, because a child starts with a copy of the parent's
    // memory and so has these functions too.
    SetPlatformSkips({WindowsSkipOfStep, WindowsSkipOfExpectations});
  }

  try {
    if (*demo) {
      // The demo talks with a person at the terminal; it runs the module in this process.
      const ModuleSearch search = FindModule(module_file, "--module");
      std::unique_ptr<LoadedModule> loaded;
      try {
        // A failure to load is answered with the places searched, which Explain adds to the
        // reason. The object lives until RunDemo has returned; its destructor then empties the
        // plug-in's shared state.
        loaded = std::make_unique<LoadedModule>(search.file);
      } catch (const std::exception& error) {
        std::cerr << "plexudo-host: " << search.Explain(error.what()) << "\n";
        return kModuleUnusable;
      }
      demo_options.library = demo_library;
      std::cout << "plug-in " << loaded->file().string() << "\n";
      return RunDemo(loaded->module(), demo_options, std::cout);
    }
    // The MODULE argument of validate wins over --module: "validate a.so --module b.so" checks
    // a.so. The text passed with the file records which of the two named it.
    const bool named_by_validate = *validate && !validate_module.empty();
    const ModuleSource source =
        windows_session ? windows_session->Source()
                        : SharedObjectModule(named_by_validate ? validate_module : module_file,
                                             named_by_validate ? "validate MODULE" : "--module");
    std::string problem;
    CaseResult crash;
    // Fills problem when the answer is kModuleUnusable; for the other failures the description is
    // taken from crash.
    const int loads = CheckModule(source, isolation, problem, crash);
    if (loads != kAllHeld) {
      // The reports still say why nothing was checked or run.
      SuiteResult suite;
      // Demo and check have returned by now, so what is neither validate nor run must be sweep.
      suite.name = *validate ? "validate" : *run ? "run" : "sweep";
      suite.file = source.shown;
      suite.started = std::time(nullptr);
      if (loads == kModuleUnusable) {
        std::cerr << "plexudo-host: " << problem << "\n";
        // The reason is wrapped in a failed case, so that a program reading the report finds a
        // failure and not an empty suite.
        CaseResult one;
        one.name = "the plug-in loads and answers its entry point";
        one.failures.push_back(problem);
        suite.cases.push_back(one);
      } else {
        std::cerr << "plexudo-host: the plug-in " << source.shown << " " << crash.crash << "\n";
        suite.cases.push_back(crash);
      }
      // An error while writing a report is only printed here: the exit code still tells what was
      // wrong with the module, which matters more to the caller.
      try {
        if (*validate) validate_reports.Write({suite});
        if (*run) run_reports.Write({suite});
        if (*sweep) ReportFiles::Write({suite}, sweep_options.junit, "--junit", true);
        if (*sweep) ReportFiles::Write({suite}, sweep_options.json, "--json", false);
      } catch (const std::exception& write_error) {
        std::cerr << "plexudo-host: " << write_error.what() << "\n";
      }
      return loads;
    }
    if (*run) {
      std::vector<std::filesystem::path> files(scenarios.begin(), scenarios.end());
      if (!run_options.quiet) std::cout << "plug-in " << source.shown << "\n\n";
      std::vector<SuiteResult> suites;
      const int code = RunFilesIsolated(files, source, std::cout, run_options, isolation, suites);
      // When the module turns out to be unusable during the run, the code is passed on and no
      // report is written.
      if (code == kModuleUnusable) return code;
      // If a report cannot be written, the exception goes to the handler at the end, and the exit
      // code is kUnreadable even when all scenarios held.
      run_reports.Write(suites);
      return code;
    }
    if (*sweep) {
      // Folders are resolved to scenario files here, whereas run hands its paths on as they were
      // given. The names of the report files travel in sweep_options, so nothing is written after
      // the call.
      const auto files = ScenarioFilesOf(std::vector<std::filesystem::path>(swept.begin(), swept.end()));
      std::cout << "plug-in " << source.shown << "\n\n";
      return SweepIsolated(files, source, std::cout, sweep_options, isolation);
    }
    if (*validate) {
      std::cout << "plug-in " << source.shown << "\n";
      SuiteResult suite;
      // Fills suite, which the report below is made of; the returned code alone decides how the
      // program exits.
      const int code = ValidateIsolated(source, std::cout, verbose, isolation, suite);
      if (code == kModuleUnusable) return code;
      validate_reports.Write({suite});
      return code;
    }
  } catch (const ScenarioError& error) {
    // Flushed first, so that on a terminal the error appears after the output that led up to it.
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
