/*
 * Starts one child process per job (a load check, a scenario file, a validation or a sweep of a
 * file) and turns what it reports into suites, messages and an exit code. Inside a child the
 * module is opened first, then each piece of work is announced through the channel before it
 * starts, so that a crash can be pinned on the last piece begun. Back in the parent, an unusable
 * module is handled before a crash, and a crash before an ordinary result. The progress line lives
 * in the parent only and is wiped and redrawn around the children's output by hooks.
 */
#include "isolated_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "module_loader.h"
#include "validate.h"

namespace plexudo::host {
namespace {

// One line at the foot of the terminal that says how far the run is, redrawn under whatever the
// children print; nothing when standard error is not a terminal.
class Progress {
 public:
  explicit Progress(bool wanted) : on_(wanted && ::isatty(STDERR_FILENO)) {}
  bool on() const { return on_; }
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Drawn at most ten times a second; the text is kept for the next redraw either way.
  void Show(std::string text) {
    if (!on_) return;
    // Keeps the line at 100 bytes at most: 97 of the text and three dots. The erase sequence
    // clears a single row, so a text that wrapped would leave its upper rows behind.
    if (text.size() > 100) text = text.substr(0, 97) + "...";
    text_ = std::move(text);
    const auto now = std::chrono::steady_clock::now();
    // The limit holds only while the line is on screen; after a Clear the next text is drawn at
    // once, however recent the last one was.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    Draw();
  }
  // Wipes the line but keeps `text_`, which is what lets Redraw bring it back after a child's
  // output.
  void Clear() {
    if (on_ && drawn_) std::cerr << "\r\033[K" << std::flush;
    drawn_ = false;
  }
  void Redraw() {
    if (on_ && !text_.empty()) Draw();
  }
  // Unlike Clear, drops the text too, so a later Redraw draws nothing under the summary.
  void Forget() {
    Clear();
    text_.clear();
  }
  // The two output hooks hold `this`, so the Progress must outlive every run that uses the options
  // returned here.
  IsolationOptions Hooks(const IsolatedRunOptions& options, bool through_parent) {
    IsolationOptions hooks;
    hooks.timeout = options.timeout;
    hooks.through_parent = through_parent;
    hooks.before_output = [this] { Clear(); };
    hooks.after_output = [this] { Redraw(); };
    return hooks;
  }

 private:
  void Draw() {
    std::cerr << "\r\033[K" << text_ << std::flush;
    drawn_ = true;
  }
  bool on_;
  bool drawn_ = false;
  std::string text_;
  std::chrono::steady_clock::time_point last_{};
};

// What became of a file, for the one line a quiet run through a pipe prints as each file ends.
std::string Verdict(const SuiteResult& suite) {
  if (suite.error) return "could not be read";
  // Skipped cases don't count as steps: with 5 cases, 1 of them skipped and 2 failed, the line
  // reads "failed, 2 of 4 steps".
  const int steps = static_cast<int>(suite.cases.size()) - suite.skipped();
  // Tested before the failure count, so a crash is named as such even when steps had failed before
  // it.
  if (suite.crashed()) return "failed: the plug-in crashed or timed out";
  if (suite.failed()) return "failed, " + std::to_string(suite.failed()) + " of " + std::to_string(steps) + " steps";
  return "passed, " + std::to_string(steps) + (steps == 1 ? " step" : " steps");
}

// Rounds to whole seconds first and splits into minutes after, so 59.6 gives "1 min 0 s" and not
// "60 s". Adding 0.5 and truncating rounds properly only for values that aren't negative.
std::string Duration(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  if (whole < 60) return std::to_string(whole) + " s";
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

// Opens the module in the child; a failure ends the child with the exit code for it.
PlexudoModule* OpenIn(ChildChannel& channel, const ModuleSource& source) {
  try {
    return &source.open();
  } catch (const std::exception& error) {
    // The reason goes to the parent as a message, since an exception can't cross the process
    // boundary. The caller must return kModuleUnusable when it gets null.
    channel.ModuleUnusable(error.what());
    return nullptr;
  }
}

}  // namespace

ModuleSource SharedObjectModule(const std::string& given, const std::string& given_by) {
  // The search runs here, in the calling process; loading waits until `open` is called. The lambda
  // keeps its own copy of the search, both for the file and for explaining a failure.
  const ModuleSearch search = FindModule(given, given_by);
  ModuleSource source;
  source.shown = search.file.string();
  source.open = [search]() -> PlexudoModule& {
    // Made once per process; the child keeps it until it ends.
    static std::unique_ptr<LoadedModule> loaded;
    // A failed load leaves `loaded` empty, so another call would try again. Once it is set, every
    // later call in this process gets the same module.
    if (!loaded) {
      try {
        loaded = std::make_unique<LoadedModule>(search.file);
      } catch (const std::exception& error) {
        throw std::runtime_error(search.Explain(error.what()));
      }
    }
    return loaded->module();
  };
  return source;
}

int CheckModule(const ModuleSource& source, const IsolatedRunOptions& options, std::string& problem,
                CaseResult& crash) {
  IsolationOptions isolation;
  isolation.timeout = options.timeout;
  isolation.through_parent = false;
  const IsolatedResult result = RunIsolated(
      [&](ChildChannel& channel) {
        CaseResult begun;
        begun.name = "the plug-in loads and answers its entry point";
        begun.file = source.shown;
        // Announced before the module is opened, so a crash in the loader or the entry point
        // already has a case to be reported under.
        channel.Begin(begun);
        if (!OpenIn(channel, source)) return kModuleUnusable;
        SuiteResult loaded;
        loaded.name = "load";
        channel.Ended(loaded);
        return kAllHeld;
      },
      isolation);
  // `problem` is written only on this path and `crash` only on the next one; the caller tells them
  // apart by the code returned.
  if (result.module_unusable) {
    problem = *result.module_unusable;
    return kModuleUnusable;
  }
  if (!result.crash.empty()) {
    // A child that died before its announcement arrived leaves no begun case; an empty one then
    // carries the crash text.
    crash = result.begun.value_or(CaseResult{});
    crash.crash = result.crash + " while the plug-in was loaded (its entry point)";
    return kExpectationFailed;
  }
  return kAllHeld;
}

int RunFilesIsolated(const std::vector<std::filesystem::path>& given, const ModuleSource& source, std::ostream& out,
                     const RunOptions& options, const IsolatedRunOptions& isolation, std::vector<SuiteResult>& suites) {
  const auto files = ScenarioFilesOf(given);
  // The count is taken after the given paths were resolved to scenario files, so one folder
  // holding several files gets a progress line. An interactive run gets none, as it would be drawn
  // among the questions.
  Progress progress(isolation.progress && !options.interactive && files.size() > 1);
  // Quiet, through a pipe (a CI log), a folder still says how far it is: one line per file.
  const bool line_per_file = options.quiet && !progress.on() && files.size() > 1;
  IsolationOptions hooks = progress.Hooks(isolation, !options.interactive);
  // A person answering the forms takes the time they need.
  if (options.interactive) hooks.timeout = 0;
  size_t done = 0;
  for (const auto& file : files) {
    progress.Show("plexudo-host run: " + std::to_string(done) + " of " + std::to_string(files.size()) +
                  " files done; now " + file.string());
    // Owned by the parent and scoped to one turn of the loop, so each file has its own folder and
    // a crashing child doesn't take the owner down with it.
    WorkFolder work;
    const IsolatedResult result = RunIsolated(
        [&](ChildChannel& channel) {
          PlexudoModule* module = OpenIn(channel, source);
          if (!module) return kModuleUnusable;
          RunOptions child = options;
          // Wraps the caller's hook instead of replacing it: the step is announced first, so a
          // crash inside the chained hook is also put down to this step.
          child.before_step = [&, chained = options.before_step](int index, const Step& step, Station& station) {
            CaseResult begun;
            begun.name = StepLabel(step, index);
            begun.file = file.string();
            begun.line = step.line;
            channel.Begin(begun);
            if (chained) chained(index, step, station);
          };
          child.finished = [&](const CaseResult& one) { channel.Finished(one); };
          bool stopped = false;
          const SuiteResult suite = RunScenarioFile(file, *module, out, child, work.path(), &stopped);
          channel.Ended(suite, true);
          // `stopped` is set in the child's memory, which the parent can't see, so it travels as a
          // message; the parent looks for the quoted word below.
          if (stopped) channel.Send(R"({"stopped": true})");
          // Failed steps don't show in this code. They travel in the suite, and the exit code is
          // worked out from all suites at the end.
          return kAllHeld;
        },
        hooks);
    progress.Clear();
    // Ends the whole run, without a summary, because the next file's child would have to load the
    // same module. Suites of files already done stay in `suites`.
    if (result.module_unusable) {
      std::cerr << "plexudo-host: " << *result.module_unusable << "\n";
      return kModuleUnusable;
    }
    SuiteResult suite = SuiteOf(result, file.string(), file.string());
    if (!result.crash.empty()) {
      // A child that crashed early may not have reported its start time; the present time stands
      // in for it.
      if (suite.started == 0) suite.started = std::time(nullptr);
      PrintCrash(suite, out, options);
    }
    ++done;
    if (line_per_file)
      std::cerr << "plexudo-host run: " << done << " of " << files.size() << " files done; " << file.string() << " "
                << Verdict(suite) << "\n"
                << std::flush;
    suites.push_back(std::move(suite));
    bool stopped = false;
    for (const auto& message : result.messages) stopped = stopped || message.find("\"stopped\"") != std::string::npos;
    // A crashed child can't be relied on to send its "stopped" message, so with `stop_on_failure`
    // the crash itself ends the loop.
    if (stopped || (options.stop_on_failure && !result.crash.empty())) break;
  }
  progress.Forget();
  // Only the break above leads here with files left: stopping after the second of five prints "3
  // more files not run".
  if (done < files.size())
    out << "stopped at the first failure: " << (files.size() - done) << " more file"
        << (files.size() - done == 1 ? "" : "s") << " not run\n";
  out << SummaryLine(suites) << PlatformSkipsLine(suites) << "\n" << std::flush;
  return ExitCode(suites);
}

int ValidateIsolated(const ModuleSource& source, std::ostream& out, bool verbose, const IsolatedRunOptions& isolation,
                     SuiteResult& suite) {
  // Switched off, so its hooks draw nothing; it is here only to build the options in the same way
  // as the other commands.
  Progress progress(false);
  const IsolatedResult result = RunIsolated(
      [&](ChildChannel& channel) {
        PlexudoModule* module = OpenIn(channel, source);
        if (!module) return kModuleUnusable;
        CaseResult begun;
        begun.name = "the checks against the host contract";
        begun.file = source.shown;
        channel.Begin(begun);
        SuiteResult checked;
        checked.name = "validate";
        checked.file = source.shown;
        checked.started = std::time(nullptr);
        // The wall clock gives the start time and the steady clock the duration, so a clock
        // adjustment during the checks can't distort the seconds.
        const auto started = std::chrono::steady_clock::now();
        const int code = RunValidation(*module, out, verbose, &checked);
        checked.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        channel.Ended(checked, true);
        return code;
      },
      progress.Hooks(isolation, true));
  if (result.module_unusable) {
    std::cerr << "plexudo-host: " << *result.module_unusable << "\n";
    return kModuleUnusable;
  }
  suite = SuiteOf(result, "validate", source.shown);
  if (suite.started == 0) suite.started = std::time(nullptr);
  if (!result.crash.empty()) {
    out << "FAILED the plug-in " << result.crash << " during the checks\n";
    return kExpectationFailed;
  }
  // With no crash and a usable module, this is the code RunValidation returned in the child.
  return result.exit_code;
}

int SweepIsolated(const std::vector<std::filesystem::path>& files, const ModuleSource& source, std::ostream& out,
                  const SweepOptions& options, const IsolatedRunOptions& isolation) {
  Progress progress(isolation.progress);
  std::vector<SuiteResult> suites;
  size_t done_files = 0;
  for (const auto& file : files) {
    // Taken before the child starts, so the estimate below also spreads the time for loading and
    // counting over the runs.
    const auto started = std::chrono::steady_clock::now();
    const std::string files_part =
        files.size() > 1 ? " (file " + std::to_string(done_files + 1) + " of " + std::to_string(files.size()) + ")" : "";
    progress.Show("sweep " + file.filename().string() + files_part + ": counting the calls");
    IsolationOptions hooks = progress.Hooks(isolation, true);
    hooks.progress = [&](const CaseResult&, int done, int total) {
      // Without a total there is nothing to estimate from, and the "counting the calls" text
      // stays.
      if (total <= 0) return;
      std::string text = "sweep " + file.filename().string() + files_part + ": " + std::to_string(done) + " of " +
                         std::to_string(total) + " runs";
      if (done > 0) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Average time per finished run times the runs left: 10 of 40 done in 30 s gives 3 s each,
        // 90 s for the other 30, shown as "1 min 30 s". The test for `done` above avoids dividing
        // by zero.
        text += ", about " + Duration(elapsed / done * (total - done)) + " left";
      }
      progress.Show(text);
    };
    const IsolatedResult result = RunIsolated(
        [&](ChildChannel& channel) {
          PlexudoModule* module = OpenIn(channel, source);
          if (!module) return kModuleUnusable;
          SweepOptions child = options;
          child.begin = [&](const CaseResult& begun, int done, int total) { channel.Begin(begun, done, total); };
          child.finished = [&](const CaseResult& one) { channel.Finished(one); };
          std::vector<SuiteResult> swept;
          const int code = SweepScenarioFile(file, *module, out, child, swept);
          // The sweep may return without adding a suite; calling back() on the empty vector would
          // be undefined.
          if (!swept.empty()) channel.Ended(swept.back(), true);
          return code;
        },
        hooks);
    progress.Clear();
    ++done_files;
    if (result.module_unusable) {
      std::cerr << "plexudo-host: " << *result.module_unusable << "\n";
      return kModuleUnusable;
    }
    SuiteResult suite = SuiteOf(result, "sweep " + file.string(), file.string());
    // A crash is reported and recorded, but the loop goes on with the next file, which gets a
    // fresh child.
    if (!result.crash.empty()) {
      if (suite.started == 0) suite.started = std::time(nullptr);
      const std::string last = result.begun ? "; the last run begun: " + result.begun->name : "";
      out << "  FAILED " << file.string() << ": the plug-in " << result.crash << last << "\n\n" << std::flush;
    }
    suites.push_back(std::move(suite));
  }
  progress.Forget();
  return SweepSummary(files.size(), suites, out, options);
}

}  // namespace plexudo::host
