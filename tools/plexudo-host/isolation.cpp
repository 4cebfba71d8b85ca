/*
 * Runs a function in a forked child and gathers what it reports over a pipe that carries one JSON
 * object per line. ChildChannel writes those lines in the child; RunIsolated polls the pipe in the
 * parent, along with the child's standard output when that is routed through it, until they close
 * or the time limit passes. It then reaps the child and turns an abnormal end into a crash text,
 * which SuiteOf joins to the collected cases. ToJson and CaseOf are two ends of one format, so
 * their keys have to change together.
 */
#include "isolation.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "interrupt.h"

namespace plexudo::host {
namespace {

using Json = nlohmann::json;

// A write to a pipe may take only part of the text, so the loop goes on after the bytes already
// written; a write interrupted by a signal is tried again.
void WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // the parent is gone: nothing to tell
    written += static_cast<size_t>(count);
  }
}

// The failures and warnings go in unconverted; the replace handler given to dump deals with
// invalid bytes in them.
Json ToJson(const CaseResult& one) {
  return {{"name", ValidUtf8(one.name)},         {"file", ValidUtf8(one.file)},
          {"line", one.line},                    {"failures", one.failures},
          {"warnings", one.warnings},            {"skipped", one.skipped},
          {"seconds", one.seconds},              {"transcript", ValidUtf8(one.transcript)},
          {"crash", ValidUtf8(one.crash)}};
}

// A missing key leaves the default in place, so a renamed key would be lost without an error.
CaseResult CaseOf(const Json& json) {
  CaseResult one;
  one.name = json.value("name", "");
  one.file = json.value("file", "");
  one.line = json.value("line", 0);
  one.failures = json.value("failures", std::vector<std::string>{});
  one.warnings = json.value("warnings", std::vector<std::string>{});
  one.skipped = json.value("skipped", false);
  one.seconds = json.value("seconds", 0.0);
  one.transcript = json.value("transcript", "");
  one.crash = json.value("crash", "");
  return one;
}

// dump escapes a newline inside a string, so the one added here is the only raw newline and marks
// the end of the message. Invalid UTF-8 is replaced where dump would otherwise throw.
std::string Line(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

// %g drops trailing zeros: 120.0 gives "120" and 0.5 gives "0.5".
std::string SecondsText(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return buffer;
}

}  // namespace

std::string CaseJson(const CaseResult& one) { return ToJson(one).dump(-1, ' ', false, Json::error_handler_t::replace); }

void ChildChannel::Begin(const CaseResult& what, int done, int total) {
  WriteAll(fd_, Line({{"begin", ToJson(what)}, {"done", done}, {"total", total}}));
}

void ChildChannel::Finished(const CaseResult& one) { WriteAll(fd_, Line({{"case", ToJson(one)}})); }

void ChildChannel::Ended(const SuiteResult& suite, bool with_cases) {
  Json json = {{"name", ValidUtf8(suite.name)},
               {"file", ValidUtf8(suite.file)},
               {"seconds", suite.seconds},
               {"started", static_cast<long long>(suite.started)}};
  // The key is sent only when an error is set: its presence is what tells the parent so, even if
  // the text is empty.
  if (suite.error) json["error"] = ValidUtf8(*suite.error);
  if (with_cases) {
    Json cases = Json::array();
    for (const auto& one : suite.cases) cases.push_back(ToJson(one));
    json["cases"] = std::move(cases);
  }
  WriteAll(fd_, Line({{"suite", std::move(json)}}));
}

void ChildChannel::ModuleUnusable(const std::string& reason) {
  WriteAll(fd_, Line({{"module_unusable", ValidUtf8(reason)}}));
}

// The text must be one JSON object without a raw newline, at which the parent would cut it, and
// without the keys begin, case, suite or module_unusable, which the parent takes as messages of
// the other methods.
void ChildChannel::Send(const std::string& json_line) { WriteAll(fd_, json_line + "\n"); }

IsolatedResult RunIsolated(const std::function<int(ChildChannel&)>& work, const IsolationOptions& options) {
  IsolatedResult result;
  int messages[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (::pipe(messages) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (options.through_parent && ::pipe(output) != 0) {
    ::close(messages[0]);
    ::close(messages[1]);
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::cout << std::flush;
  std::cerr << std::flush;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("cannot start a child process: ") + std::strerror(errno));
  if (child == 0) {
    // The parent waits for the interrupt signals on a thread of its own, which the child does not
    // have: here they end the child as they would any program.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    ::close(messages[0]);
    if (options.through_parent) {
      ::close(output[0]);
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[1]);
    }
    int code = 0;
    {
      ChildChannel channel(messages[1]);
      try {
        code = work(channel);
      } catch (const std::exception& error) {
        std::cerr << "plexudo-host: " << error.what() << "\n";
        code = kUnreadable;
      }
    }
    // _exit does not flush stream buffers, so what the work printed last has to be pushed out
    // here.
    std::cout << std::flush;
    std::cerr << std::flush;
    std::fflush(nullptr);
    // No destructor of the parent's objects runs here (its work folders stay the parent's).
    ::_exit(code);
  }
  ::close(messages[1]);
  // While the parent held a write end itself, read would never report the end of the pipe and the
  // loop below would not finish.
  if (options.through_parent) ::close(output[1]);
  KillOnInterrupt(child);

  using Clock = std::chrono::steady_clock;
  const bool limited = options.timeout > 0;
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));
  // A read may stop in the middle of a message; the beginning waits here until its newline
  // arrives.
  std::string pending;
  bool timed_out = false;
  int open_fds = options.through_parent ? 2 : 1;
  pollfd fds[2] = {{messages[0], POLLIN, 0}, {options.through_parent ? output[0] : -1, POLLIN, 0}};
  auto take_messages = [&] {
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      // Removed before parsing, so that a line skipped as unreadable is not met again.
      pending.erase(0, end + 1);
      const Json json = Json::parse(line, nullptr, false);
      if (json.is_discarded() || !json.is_object()) continue;
      if (json.contains("begin")) {
        result.begun = CaseOf(json["begin"]);
        // With a limit of 60 s, a step begun after 50 s may run until 110 s.
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));
        if (options.progress) options.progress(*result.begun, json.value("done", 0), json.value("total", 0));
      } else if (json.contains("case")) {
        result.finished.push_back(CaseOf(json["case"]));
        // What is still in begun when the child dies is therefore the thing that was cut off.
        result.begun.reset();
      } else if (json.contains("suite")) {
        const Json& suite = json["suite"];
        SuiteResult ended;
        ended.name = suite.value("name", "");
        ended.file = suite.value("file", "");
        ended.seconds = suite.value("seconds", 0.0);
        ended.started = static_cast<std::time_t>(suite.value("started", 0LL));
        if (suite.contains("error")) ended.error = suite.value("error", "");
        if (suite.contains("cases"))
          for (const auto& one : suite["cases"]) ended.cases.push_back(CaseOf(one));
        else
          ended.cases = result.finished;
        result.suite = std::move(ended);
        result.begun.reset();
      } else if (json.contains("module_unusable")) {
        result.module_unusable = json.value("module_unusable", "");
      } else {
        result.messages.push_back(line);
      }
    }
  };
  while (open_fds > 0) {
    int wait_ms = -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        timed_out = true;
        break;
      }
      // The cap of one minute keeps the value within an int. When poll returns 0 nothing is read
      // and the loop works out the remaining time again.
      wait_ms = static_cast<int>(std::min<long long>(left, 1000 * 60));
    }
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[8192];
    for (int i = 0; i < 2; ++i) {
      // A closed pipe can report POLLHUP without POLLIN; the read then returns 0, which is how its
      // end is noticed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      if (i == 0) {
        pending.append(buffer, static_cast<size_t>(count));
        take_messages();
      } else {
        if (options.before_output) options.before_output();
        std::cout.write(buffer, count) << std::flush;
        if (options.after_output) options.after_output();
      }
    }
  }
  // waitpid below would block on a hung child, so it is killed first.
  if (timed_out) ::kill(child, SIGKILL);
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ForgetOnInterrupt(child);
  // Asked first, because the SIGKILL sent above would otherwise be reported as a crash by signal
  // 9.
  if (timed_out) {
    result.crash = "did not finish within " + SecondsText(options.timeout) + " s (--timeout)";
  } else if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::strsignal(signal);
    result.crash = "crashed: signal " + std::to_string(signal) + " (" + (name ? name : "unknown") + ")";
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
    // A child that ended without its last word crashed in its own way (a sanitizer's report,
    // an exit called by the plug-in).
    if (!result.suite && !result.module_unusable)
      result.crash = "ended with exit code " + std::to_string(result.exit_code) + " before it finished";
  }
  return result;
}

SuiteResult SuiteOf(const IsolatedResult& result, const std::string& name, const std::string& file) {
  SuiteResult suite;
  if (result.suite) {
    suite = *result.suite;
  } else {
    suite.name = name;
    suite.file = file;
    suite.cases = result.finished;
  }
  // A crash can also follow a complete suite. Nothing is begun then, so the added case is called
  // "the plug-in's process" and takes the file passed in.
  if (!result.crash.empty()) {
    CaseResult crash = result.begun.value_or(CaseResult{});
    if (crash.name.empty()) crash.name = "the plug-in's process";
    if (crash.file.empty()) crash.file = file;
    crash.crash = result.crash + (result.begun ? "; the last step begun: " + result.begun->name : "");
    crash.failures.clear();
    crash.skipped = false;
    suite.cases.push_back(std::move(crash));
  }
  return suite;
}

}  // namespace plexudo::host
