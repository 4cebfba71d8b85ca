#pragma once
// The results of a run in a form other programs read: each scenario file (or the validator) is
// a suite, each step (or check) a case. Written as JUnit XML for CI, as JSON, and as the one
// summary line at the end of a run.
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace plexudo::host {

struct CaseResult {
  std::string name;                   // "[3] IConnection_Connect -- the operator logs in"
  std::string file;                   // where the case is written; "" when it has no file
  int line = 0;                       // 0: no line
  std::vector<std::string> failures;  // one line each: "<what>: expected X, got Y"
  std::vector<std::string> warnings;
  bool skipped = false;  // not run (a filter, or a stop at an earlier failure)
  double seconds = 0;
  // What the transcript said for this case, as shown (passwords masked); kept for a failure.
  std::string transcript;
  // The plug-in's process ended in this case: "crashed: signal 11 (Segmentation fault) ..." or
  // "did not finish within 60 s ..." ("" it did not).
  std::string crash;
  bool failed() const { return !failures.empty() || !crash.empty(); }
  bool passed() const { return !failed() && !skipped; }
};

struct SuiteResult {
  std::string name;  // the scenario's name, else its file
  std::string file;
  // The suite could not be read (or its library could not be made): "file:line: reason".
  std::optional<std::string> error;
  std::vector<CaseResult> cases;
  double seconds = 0;
  std::time_t started = 0;  // when the suite began (0: when the report is written)

  int failed() const;   // cases that failed or crashed
  int crashed() const;  // cases whose process ended
  int skipped() const;
  bool passed() const { return !error && failed() == 0; }
};

// Exit codes of every command.
inline constexpr int kAllHeld = 0;
inline constexpr int kExpectationFailed = 1;
inline constexpr int kUnreadable = 2;  // a scenario, a library or an argument could not be read
inline constexpr int kModuleUnusable = 3;

// 2 when any suite could not be read, else 1 when any case failed, else 0.
int ExitCode(const std::vector<SuiteResult>& suites);

// "3 scenarios: 2 passed, 1 failed, 0 unreadable; 41 steps: 40 passed, 1 failed, 0 skipped".
// `unit` and `case_unit` name what is counted ("scenario", "step").
std::string SummaryLine(const std::vector<SuiteResult>& suites, const std::string& unit = "scenario",
                        const std::string& case_unit = "step");

// JUnit XML (pugixml): one <testsuite> per suite with its start time and this machine's name,
// one <testcase> per case with its time; a failed case carries a <failure> with its failures
// and its transcript as <system-out>, a crash or time-out an <error>, and a suite that could not
// be read one <testcase> with an <error>. JSON (nlohmann-json) has the same, with the step
// counts as fields. Every text is made valid UTF-8 on the way out (a byte that is not becomes
// U+FFFD).
void WriteJUnit(const std::vector<SuiteResult>& suites, std::ostream& out, const std::string& name = "plexudo-host");
void WriteJson(const std::vector<SuiteResult>& suites, std::ostream& out);
// Writes to a file, raising std::runtime_error when it cannot be written.
void WriteReportFile(const std::vector<SuiteResult>& suites, const std::string& file, bool junit,
                     const std::string& name = "plexudo-host");

// "<indent>expected: X\n<indent>actual:   Y" blocks, as the transcript prints a failure, put on
// one line: "what: expected X, got Y".
std::string OneLine(const std::string& failure);

// `text` as valid UTF-8: each byte that does not start or continue a well-formed sequence (an
// overlong form, a surrogate, a code point past U+10FFFF) becomes U+FFFD.
std::string ValidUtf8(const std::string& text);

}  // namespace plexudo::host
