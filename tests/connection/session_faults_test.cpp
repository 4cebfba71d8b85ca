// EDocs_Class::Connect under failures: the DM client not installed, DM calls raising with and
// without an open log-in, a DM client that stops, a log that cannot be written, a screen that
// fails.
#include <gtest/gtest.h>

#include <functional>

#include "connection_fixture.h"
#include "platform/platform.h"

namespace plexudo::testing {
namespace {

using SessionFaultsTest = ConnectionTest;
using reference::dm_error::kStopped;

const std::wstring kCannotCreate = L"ActiveX component can't create object";
// A space follows the number in this text: "[1004] StartSession broke". The text for a failure
// without an open log-in has none: "[1004]StartSession broke". The expectations below depend on
// that difference.
const std::wstring kTrapC = L"eDocs Session or Application error detected. Maybe DM client has shut down. Error: ";
const std::wstring kUnableToInitialize =
    L"Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC.";

// Checks the three recorded texts only. Whether the wrapper is connected is a separate state, so
// the tests ask IsConnected() next to this call.
void ExpectRecordCleared(EDocs_Class& edocs) {
  EXPECT_EQ(edocs.LastLibrary(), L"");
  EXPECT_EQ(edocs.LastUserID(), L"");
  EXPECT_EQ(edocs.LastUserPassword(), L"");
}

// The caller gets the same installation text whichever object is missing; only the log tells how
// far the creation came.
TEST_F(SessionFaultsTest, ClientThatCannotBeCreatedEndsTheConnectWithTheInstallationText) {
  struct Case {
    const wchar_t* name;
    std::function<void(reference::Testbed&)> inject;
    // The word expected in the log line about the Application object. It is "True" only where the
    // Application was made before the Session failed.
    const wchar_t* application_created;
  };
  const std::vector<Case> cases = {
      {L"DM client refuses every creation", [](reference::Testbed& t) { t.dm->faults().RefuseCreation(); }, L"False"},
      {L"no DM client installed at all",
       [](reference::Testbed&) {
         Platform platform = CurrentPlatform();
         // With a null client there is no factory to ask, yet Connect must end exactly as it does
         // when the factory refuses: same text, same log lines.
         platform.dm_client = nullptr;
         InstallPlatform(std::move(platform));
       },
       L"False"},
      {L"only the Session object cannot be created",
       [](reference::Testbed& t) {
         t.dm->faults().RaiseAt(L"ClientFactory.CreateSession", 1, 429, L"ActiveX component can't create object");
       },
       L"True"},
  };
  const Platform installed = CurrentPlatform();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // The second case replaces the platform, and injected faults would reach into the next case.
    // Both are put back first, so the cases do not depend on their order.
    InstallPlatform(installed);
    tb.dm->faults().Clear();
    reference::Testbed& bed = tb;
    c.inject(bed);
    ClearRecords();
    EDocs_Class edocs;
    std::wstring error_message;
    EXPECT_FALSE(Connect(edocs, L"LIB1", L"alice", kAlicePassword, error_message));
    EXPECT_EQ(error_message, kUnableToInitialize);
    EXPECT_FALSE(edocs.IsConnected());
    // There is one error line even when both objects are missing: the Application is made first,
    // and its failure ends the step before the Session is tried. The two state lines are written
    // in every case.
    EXPECT_EQ(Lines(), (std::vector<LogLine>{
                           Line(L"Instantiating eDocs connection objects.", 8),
                           Line(L"EDocs_Class.CreateConnectionObjects: " + kCannotCreate, 1),
                           Line(L"eDOCS Application Object Instantiated = " + std::wstring(c.application_created), 16),
                           Line(L"eDOCS Session Object Instantiated = False", 16),
                       }));
    // One object without the other is not enough: no log-in is tried even when the Application
    // exists.
    EXPECT_EQ(tb.dm->journal().Count(L"Application.LogIn"), 0);
  }
}

// The fault hits a single creation of the Session, so the first Connect leaves an Application
// without a Session. The second Connect keeps that Application (0 creations) and makes just the
// Session (1 creation).
TEST_F(SessionFaultsTest, ObjectCreatedBeforeAFailureIsKeptAndOnlyTheMissingOneIsMadeLater) {
  tb.dm->faults().RaiseAt(L"ClientFactory.CreateSession", 1, 429, kCannotCreate);
  EDocs_Class edocs;
  ASSERT_FALSE(Connect(edocs, L"LIB1", L"alice", kAlicePassword));
  ClearRecords();

  ASSERT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword));
  EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateApplication"), 0);
  EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateSession"), 1);
}

// Trap B: no log-in was open, so any failure ends the Connect at once.
TEST_F(SessionFaultsTest, FailureWithoutAnOpenLogInEndsFalseWithTheConnectingText) {
  struct Case {
    const wchar_t* name;
    std::function<void(reference::Testbed&)> inject;
    std::wstring password;
    std::wstring error;  // "[" n "]" d
  };
  // The faults follow the order of the steps in Connect. ErrDescription is read only after a
  // refusal, so its case needs the wrong password; with the right one the fault would never be
  // met. The number is printed with its sign, as in "[-1003]".
  const std::vector<Case> cases = {
      {L"LogIn raises",
       [](reference::Testbed& t) { t.dm->faults().RaiseAt(L"Application.LogIn", 1, 1001, L"LogIn broke"); },
       kAlicePassword, L"[1001]LogIn broke"},
      {L"ErrNumber raises",
       [](reference::Testbed& t) { t.dm->faults().RaiseAt(L"Application.ErrNumber", 1, 1002, L"ErrNumber broke"); },
       kAlicePassword, L"[1002]ErrNumber broke"},
      {L"ErrDescription raises after a refusal",
       [](reference::Testbed& t) {
         t.dm->faults().RaiseAt(L"Application.ErrDescription", 1, -1003, L"ErrDescription broke");
       },
       kWrongPassword, L"[-1003]ErrDescription broke"},
      {L"StartSession raises",
       [](reference::Testbed& t) { t.dm->faults().RaiseAt(L"Session.StartSession", 1, 1004, L"StartSession broke"); },
       kAlicePassword, L"[1004]StartSession broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // A new wrapper has no open log-in, which is what puts the failure under trap B. The same
    // faults on a connected wrapper give other results, as the table for trap C shows.
    EDocs_Class edocs;
    ClearRecords();
    reference::Testbed& bed = tb;
    c.inject(bed);
    std::wstring error_message;
    EXPECT_FALSE(Connect(edocs, L"LIB1", L"alice", c.password, error_message));
    EXPECT_EQ(error_message, L"Problem connecting to eDocs DM Library, Error: " + c.error);
    // The log line carries the bare "[n]d" behind the method's name, while the caller's text has
    // the longer prefix. Nothing is logged after it, so no later step has run.
    EXPECT_EQ(Lines().back(), Line(L"EDocs_Class.Connect: " + c.error, 1));
    EXPECT_FALSE(edocs.IsConnected());
    ExpectRecordCleared(edocs);
  }
}

// The first thing a new wrapper does is log that it makes its objects. That write already raises,
// so the DM journal stays empty and the log's own error becomes the caller's text.
TEST_F(SessionFaultsTest, FailingLogWithoutAnOpenLogInEndsFalse) {
  tb.log->RaiseOnWrite(77, L"log is full");
  EDocs_Class edocs;
  std::wstring error_message;
  EXPECT_FALSE(Connect(edocs, L"LIB1", L"alice", kAlicePassword, error_message));
  EXPECT_EQ(error_message, L"Problem connecting to eDocs DM Library, Error: [77]log is full");
  EXPECT_TRUE(tb.dm->journal().empty());
}

// Trap C: a log-in was open, so a failing step is logged, the objects re-made where missing,
// and the step after it runs.
TEST_F(SessionFaultsTest, FailureWithAnOpenLogInGoesOnWithTheNextStep) {
  struct Case {
    const wchar_t* name;
    const wchar_t* operation;
    int32_t number;
    std::wstring description;
    // Serves as the result of Connect and as the expected IsConnected(), and selects between bob's
    // record and an empty one.
    bool result;
    std::wstring error_message;  // after the call
    std::vector<LogLine> tail;   // the lines after the trap's two
  };
  const std::vector<Case> cases = {
      // The failed LogIn left its error on the object, so ErrNumber decides: a refusal.
      {L"LogIn raises", L"Application.LogIn", 1001, L"LogIn broke", false, L"LogIn broke", {Line(L"LogIn broke", 4)}},
      // An unreadable error number counts as a refusal; ErrDescription tells the failure.
      {L"ErrNumber raises",
       L"Application.ErrNumber",
       1002,
       L"ErrNumber broke",
       false,
       L"ErrNumber broke",
       {Line(L"ErrNumber broke", 4)}},
      // The log-in itself worked; it is recorded.
      {L"StartSession raises",
       L"Session.StartSession",
       1004,
       L"StartSession broke",
       true,
       kTrapC + L"[1004] StartSession broke",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    EDocs_Class edocs;
    // LogInAlice leaves the log and the journal empty, so the exact comparisons below see only the
    // second Connect.
    LogInAlice(edocs);
    tb.dm->faults().RaiseAt(c.operation, 1, c.number, c.description);
    std::wstring error_message;
    EXPECT_EQ(Connect(edocs, L"LIB2", L"bob", kBobPassword, error_message), c.result);

    // Three lines are common to all cases: the attempt, the trapped error and the recovery. A
    // refusal adds one more with the DM's text. After the failed StartSession nothing follows, and
    // Connect answers true with the trap's text still in error_message.
    std::vector<LogLine> expected = {
        Line(L"Attempting login to library = LIB2 ,Userid = bob", 8),
        Line(L"EDocs_Class.Connect: " + kTrapC + L"[" + std::to_wstring(c.number) + L"] " + c.description, 1),
        Line(L"Attempting to re-intialise Application and Session objects.", 8)};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(error_message, c.error_message);
    EXPECT_EQ(edocs.IsConnected(), c.result);
    // A refusal does not bring alice's log-in back: the record ends empty, neither hers nor bob's.
    EXPECT_EQ(edocs.LastUserID(), c.result ? L"bob" : L"");
    EXPECT_EQ(edocs.LastLibrary(), c.result ? L"LIB2" : L"");
    // Both objects exist, so the recovery makes nothing new.
    EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateApplication"), 0);
    EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateSession"), 0);
  }
}

TEST_F(SessionFaultsTest, ClientThatStopsBetweenTwoConnectsFailsUntilDisconnectAndIsThenRecovered) {
  EDocs_Class edocs;
  LogInAlice(edocs);
  tb.dm->faults().StopClient();

  // The same log-in is reused without asking the DM.
  EXPECT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword));
  // Reuse is decided from the wrapper's own record, so it cannot notice that the client is gone.
  // True here does not prove a living client.
  EXPECT_TRUE(tb.dm->journal().empty());
  ClearRecords();

  // Another log-in: LogIn, ErrNumber and ErrDescription all fail on the stopped client.
  const std::wstring stopped = L"[" + std::to_wstring(kStopped) + L"] The RPC server is unavailable.";
  std::wstring error_message;
  EXPECT_FALSE(Connect(edocs, L"LIB2", L"bob", kBobPassword, error_message));
  // A refusal normally hands over the DM's description. Here reading that description fails too,
  // so the trap's text is what remains.
  EXPECT_EQ(error_message, kTrapC + stopped);
  const LogLine trapped = Line(L"EDocs_Class.Connect: " + kTrapC + stopped, 1);
  const LogLine recovering = Line(L"Attempting to re-intialise Application and Session objects.", 8);
  // Eight lines: the attempt, then a trapped and a recovering line for each of the three failing
  // calls, then the refusal. The recovery makes only missing objects, and the stale ones are not
  // missing, so each call fails like the one before.
  EXPECT_EQ(Lines(),
            (std::vector<LogLine>{Line(L"Attempting login to library = LIB2 ,Userid = bob", 8), trapped, recovering,
                                  trapped, recovering, trapped, recovering, Line(kTrapC + stopped, 4)}));
  EXPECT_FALSE(edocs.IsConnected());
  ExpectRecordCleared(edocs);
  // StartSession is absent because an error number that cannot be read counts as a refusal.
  EXPECT_EQ(tb.dm->journal().Operations(),
            (std::vector<std::wstring>{L"Application.LogIn", L"Application.ErrNumber", L"Application.ErrDescription"}));
  ClearRecords();

  // Not connected now, and the stale objects are still there: the next try fails under trap B.
  EXPECT_FALSE(Connect(edocs, L"LIB2", L"bob", kBobPassword, error_message));
  EXPECT_EQ(error_message, L"Problem connecting to eDocs DM Library, Error: [" + std::to_wstring(kStopped) +
                               L"]The RPC server is unavailable.");
  ClearRecords();

  // Disconnect drops the stale objects; the restarted client serves new ones.
  edocs.Disconnect();
  EXPECT_TRUE(Connect(edocs, L"LIB2", L"bob", kBobPassword, error_message));
  // The variable still held the text of the failed try, so this also shows that a successful
  // Connect empties it.
  EXPECT_EQ(error_message, L"");
  // One creation of each object shows that Disconnect really let the stale ones go. Had they been
  // kept, the counts would be 0 and the log-in would have failed again.
  EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateApplication"), 1);
  EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateSession"), 1);
  EXPECT_EQ(edocs.LastUserID(), L"bob");
}

// The log write is the failing step here, and a log-in is open, so Connect goes on and still
// answers true. A caller must go by the result: a text in error_message does not mean failure.
TEST_F(SessionFaultsTest, ReuseStillAnswersTrueWhenItsMessageCannotBeWritten) {
  EDocs_Class edocs;
  LogInAlice(edocs);
  tb.log->RaiseOnWrite(77, L"log is full");
  std::wstring error_message;
  EXPECT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword, error_message));
  EXPECT_EQ(error_message, kTrapC + L"[77] log is full");
  EXPECT_TRUE(edocs.IsConnected());
  EXPECT_EQ(edocs.LastUserID(), L"alice");
  EXPECT_TRUE(tb.dm->journal().empty());
}

TEST_F(SessionFaultsTest, LogThatFailsOnEveryWriteStopsNeitherTheDialogNorTheLogInOfAnOpenSession) {
  // An open log-in to the default library is never reused: blank credentials show the dialog.
  EDocs_Class edocs;
  ASSERT_TRUE(Connect(edocs, L"", L"alice", kAlicePassword));
  ClearRecords();
  tb.log->RaiseOnWrite(77, L"log is full");
  tb.op->Expect(L"Login_Form", {OperatorAction::Type(L"txtUserName", L"bob"),
                                OperatorAction::Type(L"txtPassword", kBobPassword), OperatorAction::Click(L"cmdOK")});

  // With LIB1 on record this call would be answered by reuse. The empty library on record rules
  // that out and leads through the dialog, whose own log lines fail one after the other without
  // ending the call.
  EXPECT_TRUE(Connect(edocs, L"LIB2", L"", L""));
  EXPECT_EQ(tb.screen->shown().size(), 1u);
  EXPECT_EQ(edocs.LastUserID(), L"bob");
  EXPECT_EQ(edocs.LastLibrary(), L"LIB2");
  EXPECT_TRUE(Lines().empty());
  // Argument 1 of LogIn is the user. It shows that the typed name reached the DM although no line
  // about it could be logged.
  EXPECT_EQ(tb.dm->journal().Calls(L"Application.LogIn").at(0).arguments.at(1), L"bob");
}

// A screen whose next pointer change fails: the only failure the start of Connect can meet.
class PointerFailingScreen : public reference::ReferenceScreen {
 public:
  using ReferenceScreen::ReferenceScreen;
  void SetMousePointer(MousePointer pointer) override {
    if (fail_next) {
      // Cleared before the throw, so one call fails and the later pointer changes work again.
      fail_next = false;
      throw HandledError(1400, L"Invalid window handle");
    }
    ReferenceScreen::SetMousePointer(pointer);
  }
  // Off at first, so that LogInAlice can log in on this screen before the test arms the failure.
  bool fail_next = false;
};

TEST_F(SessionFaultsTest, FailureAtTheStartEndsFalseWithTheLoginPromptTextAndDropsTheOpenLogIn) {
  auto screen = std::make_shared<PointerFailingScreen>(tb.op);
  Platform platform = CurrentPlatform();
  platform.screen = screen;
  InstallPlatform(std::move(platform));
  EDocs_Class edocs;
  LogInAlice(edocs);

  // The same library, user and password as the open log-in would normally be reused. The pointer
  // change comes before that decision, so its failure ends the call and costs the open log-in as
  // well.
  screen->fail_next = true;
  std::wstring error_message;
  EXPECT_FALSE(edocs.Connect(L"LIB1", L"alice", kAlicePassword, error_message));
  // A third prefix, besides those of traps B and C: the text tells in which part of Connect the
  // failure happened.
  EXPECT_EQ(error_message, L"Login prompt error: [1400] Invalid window handle");
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"EDocs_Class.Connect: [1400] Invalid window handle", 1)}));
  EXPECT_FALSE(edocs.IsConnected());
  ExpectRecordCleared(edocs);
  // Dropping the open log-in puts no DM call in the journal; the wrapper just lets go of what it
  // holds.
  EXPECT_TRUE(tb.dm->journal().empty());
}

}  // namespace
}  // namespace plexudo::testing
