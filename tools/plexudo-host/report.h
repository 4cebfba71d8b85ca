#pragma once
// The results of a run in a form other programs read: each scenario file (or the validator) is
// a suite, each step (or check) a case. Written as JUnit XML for CI, as JSON, and as the one
// summary line at the end of a run.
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
  bool passed() const { return failures.empty() && !skipped; }
};

struct SuiteResult {
  std::string name;  // the scenario's name, else its file
  std::string file;
  // The suite could not be read (or its library could not be made): "file:line: reason".
  std::optional<std::string> error;
  std::vector<CaseResult> cases;
  double seconds = 0;

  int failed() const;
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

// JUnit XML: one <testsuite> per suite, one <testcase> per case; a failed case carries a
// <failure> with its failures, a suite that could not be read one <testcase> with an <error>.
void WriteJUnit(const std::vector<SuiteResult>& suites, std::ostream& out, const std::string& name = "plexudo-host");
void WriteJson(const std::vector<SuiteResult>& suites, std::ostream& out);
// Writes to a file, raising std::runtime_error when it cannot be written.
void WriteReportFile(const std::vector<SuiteResult>& suites, const std::string& file, bool junit,
                     const std::string& name = "plexudo-host");

// "<indent>expected: X\n<indent>actual:   Y" blocks, as the transcript prints a failure, put on
// one line: "what: expected X, got Y".
std::string OneLine(const std::string& failure);

}  // namespace plexudo::host
