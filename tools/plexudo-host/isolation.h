#pragma once
// Runs the work that calls into the plug-in in a child process, in the manner of pluginval, so
// that a plug-in that crashes or hangs ends that child and not the run: the parent reports the
// crash (its signal and what the child had begun last) or the time-out as a failure and goes on
// with the next file.
//
// The child tells the parent what it does through a channel of its own: each thing it begins
// (a step, a fault run; each one also restarts the time limit), each case as it finishes, the
// suite at the end. The work is any function of that channel, so that another kind of module
// runner (a module in another process, under another loader) goes through the same parent side.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace plexudo::host {

// The child's end of the channel. Every call writes one message at once, so that what was sent
// before a crash reaches the parent.
class ChildChannel {
 public:
  explicit ChildChannel(int fd) : fd_(fd) {}
  // Something begins: `what` names it for a crash report; `done` of `total` says how far the
  // child is (0 of 0: not counted).
  void Begin(const CaseResult& what, int done = 0, int total = 0);
  void Finished(const CaseResult& one);
  // The suite as it ended (its cases are those sent by Finished, unless `with_cases`).
  void Ended(const SuiteResult& suite, bool with_cases = false);
  // The plug-in module cannot be loaded in the child: the run ends with exit code 3.
  void ModuleUnusable(const std::string& reason);
  // Any other message, as a JSON text, for a work function's own purposes.
  void Send(const std::string& json_line);

 private:
  int fd_;
};

struct IsolationOptions {
  // Seconds a child may take for one thing it began (0: no limit). The default is documented in
  // the help texts.
  double timeout = 0;
  // The child's standard output passes through the parent, which keeps a progress line under
  // it on a terminal (stderr); false: the child writes to the terminal itself (interactive).
  bool through_parent = true;
  // Called in the parent with each progress message: what began, done and total.
  std::function<void(const CaseResult& begun, int done, int total)> progress;
  // Called in the parent before a chunk of the child's output is written, and after it.
  std::function<void()> before_output, after_output;
};

struct IsolatedResult {
  std::optional<SuiteResult> suite;   // as the child ended it (none: it did not)
  std::vector<CaseResult> finished;   // the cases it finished, in order
  std::optional<CaseResult> begun;    // what it began last and did not finish
  std::string crash;                  // "crashed: signal 11 (Segmentation fault)", "did not finish within 60 s"; "" it ended
  std::optional<std::string> module_unusable;
  int exit_code = 0;                  // the child's own, when it ended normally
  std::vector<std::string> messages;  // the messages sent with Send
};

// Forks, runs `work` in the child (its answer is the child's exit code) and collects what it
// reported. Standard output and error are flushed before the fork.
IsolatedResult RunIsolated(const std::function<int(ChildChannel&)>& work, const IsolationOptions& options);

// The suite `result` stands for: the one the child ended, else one made of the cases it
// finished and a case for the crash (named for what was begun last, at its file and line).
SuiteResult SuiteOf(const IsolatedResult& result, const std::string& name, const std::string& file);

// The default time limit, in seconds, of one scenario run.
inline constexpr double kDefaultTimeout = 120;

// CaseResult to and from the channel's JSON.
std::string CaseJson(const CaseResult& one);

}  // namespace plexudo::host
