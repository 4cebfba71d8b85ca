// Logging to the host's log: the three routines, the line LogError builds from the handled error,
// and the absence of a log object.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "shared_state_fixture.h"

namespace plexudo {
namespace {

using reference::LogLine;
using testing::SharedStateTest;

using LoggingTest = SharedStateTest;

TEST_F(LoggingTest, WritesTextWithItsLevelOrWithoutOne) {
  LogMessage(L"Initialising eDocs handler", level::kProgress);
  LogText(L"Operator message");
  LogMessage(L"Save last", level::kAll);
  // The levels are written as plain numbers for the first and last line, which pins the values the
  // host receives. LogText passes no level at all, which is not the same as level::kAll, or -1.
  EXPECT_EQ(log->lines(), (std::vector<LogLine>{{L"Initialising eDocs handler", 8},
                                                {L"Operator message", std::nullopt},
                                                {L"Save last", -1}}));
}

TEST_F(LoggingTest, WithoutALogObjectNothingHappens) {
  // Only the shared pointer is dropped. The fixture's own log stays alive, so the last check can
  // show that nothing reached it.
  SharedPluginLog.reset();
  EXPECT_NO_THROW(LogMessage(L"lost", level::kDetail));
  EXPECT_NO_THROW(LogText(L"lost"));
  EXPECT_NO_THROW(LogError(L"Connection_Class", L"IConnection_Connect", L""));
  try {
    // Repeats the call while an exception is being handled, so that LogError is also tried without
    // a log when there is an active error.
    throw HandledError(5, L"x");
  } catch (...) {
    EXPECT_NO_THROW(LogError(L"Connection_Class", L"IConnection_Connect", L""));
  }
  EXPECT_TRUE(log->lines().empty());
}

// The error LogError is called with: what it finds as "the handled error".
struct ErrorLineCase {
  const char* name;
  // Runs inside a try block, and LogError is then called from the handler that catches what it
  // throws.
  std::function<void()> raise;  // empty: LogError called outside any handler
  std::wstring description;
  std::wstring expected;
};

TEST_F(LoggingTest, ErrorLineReadsSourceProcedureAndTheError) {
  // A description given by the caller is used as it stands, without a number. With an empty one
  // the line takes the error's description and number, as in "Library locked: -2147221504".
  // Standard exceptions count as number 5 and other thrown types as 51. Without a handled error
  // the description is empty and the number 0, which gives ": : 0".
  const std::vector<ErrorLineCase> cases = {
      {"caller's description wins, no number", [] { throw HandledError(-2147221504, L"Library locked"); },
       L"Library locked", L"Connection_Class.IConnection_Connect: Library locked"},
      {"fixed prefix and description", [] { throw HandledError(7, L"Out of memory"); },
       L"General Error: Out of memory", L"Connection_Class.IConnection_Connect: General Error: Out of memory"},
      {"negative number", [] { throw HandledError(-2147221504, L"Library locked"); }, L"",
       L"Connection_Class.IConnection_Connect: Library locked: -2147221504"},
      {"positive number", [] { throw HandledError(91, L"Object variable not set"); }, L"",
       L"Connection_Class.IConnection_Connect: Object variable not set: 91"},
      {"standard exception", [] { throw std::runtime_error("disk gone"); }, L"",
       L"Connection_Class.IConnection_Connect: disk gone: 5"},
      {"allocation failure", [] { throw std::bad_alloc(); }, L"",
       L"Connection_Class.IConnection_Connect: std::bad_alloc: 5"},
      {"unknown exception", [] { throw 42; }, L"", L"Connection_Class.IConnection_Connect: Unknown error: 51"},
      {"outside any handler", nullptr, L"", L"Connection_Class.IConnection_Connect: : 0"},
  };
  // The host's own handler around the call is not the plug-in's handled error.
  try {
    // This handler creates no ErrorTrap, so LogError does not pick up number 77 although the
    // exception is active.
    throw HandledError(77, L"The host's own error");
  } catch (...) {
    log->Clear();
    LogError(L"Connection_Class", L"IConnection_Connect", L"");
    EXPECT_EQ(log->lines(), (std::vector<LogLine>{{L"Connection_Class.IConnection_Connect: : 0", level::kError}}));
  }
  for (const ErrorLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    log->Clear();
    if (c.raise) {
      try {
        c.raise();
      } catch (...) {
        // Makes the caught exception the handled error that LogError reads. It must be created
        // inside the handler and still exist during the call; without it the line would end in ":
        // : 0", as in the block above.
        const ErrorTrap trap;
        LogError(L"Connection_Class", L"IConnection_Connect", c.description);
      }
    } else {
      LogError(L"Connection_Class", L"IConnection_Connect", c.description);
    }
    EXPECT_EQ(log->lines(), (std::vector<LogLine>{{c.expected, level::kError}}));
  }
}

TEST_F(LoggingTest, AFailingLogReachesTheCaller) {
  // From here on writing fails, and each of the three routines must pass the log's own error on
  // with its number and description unchanged.
  log->RaiseOnWrite(-2147418113, L"Log unavailable");
  for (const auto& write : std::vector<std::function<void()>>{
           [] { LogMessage(L"a", level::kDetail); }, [] { LogText(L"b"); },
           [] { LogError(L"Shared_Code", L"X", L"c"); }}) {
    try {
      write();
      // Reached only if the write returned normally. It records a failure and lets the loop go on
      // to the other routines.
      ADD_FAILURE() << "the log's error was swallowed";
    } catch (const HandledError& error) {
      EXPECT_EQ(error.number(), -2147418113);
      EXPECT_EQ(error.description(), L"Log unavailable");
    }
  }
  EXPECT_TRUE(log->lines().empty());
}

}  // namespace
}  // namespace plexudo
