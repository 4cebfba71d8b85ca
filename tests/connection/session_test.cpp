// EDocs_Class session: log-in, reuse, the login dialog, refusals, disconnecting and the recorded
// library.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "connection_fixture.h"

namespace plexudo::testing {
namespace {

using SessionTest = ConnectionTest;

TEST_F(SessionTest, FirstLogInCreatesBothObjectsLogsInAndRecordsTheLogIn) {
  EDocs_Class edocs;
  // Starts with a text so that the check below proves Connect empties it, not merely that it
  // leaves it alone.
  std::wstring error_message = L"left over";
  ASSERT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword, error_message));

  EXPECT_EQ(error_message, L"");
  EXPECT_TRUE(edocs.IsConnected());
  EXPECT_EQ(edocs.LastLibrary(), L"LIB1");
  EXPECT_EQ(edocs.LastUserID(), L"alice");
  EXPECT_EQ(edocs.LastUserPassword(), kAlicePassword);
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Instantiating eDocs connection objects.", 8),
                                           Line(L"Attempting login to library = LIB1 ,Userid = alice", 8)}));
  // ErrNumber is read after LogIn because a refused log-in does not raise; it only leaves an error
  // number on the object. The session is started once that number shows no refusal.
  EXPECT_EQ(tb.dm->journal().Operations(),
            (std::vector<std::wstring>{L"ClientFactory.CreateApplication", L"ClientFactory.CreateSession",
                                       L"Application.LogIn", L"Application.ErrNumber", L"Session.StartSession"}));
  const auto log_in = tb.dm->journal().Calls(L"Application.LogIn").at(0);
  EXPECT_EQ(log_in.arguments.at(0), L"LIB1");
  EXPECT_EQ(log_in.arguments.at(1), L"alice");
  // Default at the start, busy while the DM is asked, default on return.
  EXPECT_EQ(tb.screen->pointer_changes(),
            (std::vector<MousePointer>{MousePointer::Default, MousePointer::Hourglass, MousePointer::Default}));
}

// Logged in to LIB1 as alice; which later Connect calls reuse that log-in without a DM call.
TEST_F(SessionTest, ReuseRuleDecidesWhetherTheOpenLogInServes) {
  struct Case {
    const wchar_t* name;
    std::wstring library, user, password;
    bool reused;
    std::wstring message;  // the reuse message, or "" when a new log-in is made
  };
  // Two ways lead to reuse: library, user and password all equal to the record, or user and
  // password both blank, whatever library is named. The comparison is exact, so "ALICE" or "lib1"
  // needs a new log-in. A user with a blank password is not blank credentials and gets no reuse.
  const std::vector<Case> cases = {
      {L"same library, user and password", L"LIB1", L"alice", kAlicePassword, true,
       L"Reusing library LIB1, UserId = alice"},
      {L"another library, no credentials", L"LIB2", L"", L"", true, L"Reusing library LIB2, UserId = alice"},
      {L"default library, no credentials", L"", L"", L"", true, L"Reusing default library, UserId = alice"},
      {L"another password", L"LIB1", L"alice", kWrongPassword, false, L""},
      {L"user in other letter case", L"LIB1", L"ALICE", kAlicePassword, false, L""},
      {L"library in other letter case", L"lib1", L"alice", kAlicePassword, false, L""},
      {L"user without password", L"LIB1", L"alice", L"", false, L""},
      {L"another user", L"LIB1", L"bob", kBobPassword, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    EDocs_Class edocs;
    // Each case starts from its own open log-in, because a case that logs in anew changes the
    // record the next one would be compared with.
    LogInAlice(edocs);
    std::wstring error_message;
    const bool result = Connect(edocs, c.library, c.user, c.password, error_message);
    if (c.reused) {
      EXPECT_TRUE(result);
      EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(c.message, 8)}));
      // An empty journal shows that reuse does not check with the DM whether the log-in still
      // stands.
      EXPECT_TRUE(tb.dm->journal().empty());
      EXPECT_EQ(edocs.LastLibrary(), L"LIB1");  // kept, also when another library was named
      EXPECT_EQ(edocs.LastUserID(), L"alice");
      EXPECT_EQ(edocs.LastUserPassword(), kAlicePassword);
    } else {
      EXPECT_EQ(tb.dm->journal().Count(L"Application.LogIn"), 1);
      // The new log-in runs on the objects already there; a changed user or library is no reason
      // to make them again.
      EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateApplication"), 0);
      // The table does not say whether the new log-in succeeds: the wrong password is refused,
      // bob's is accepted. What must hold in either case is that the answer and the state agree.
      EXPECT_EQ(result, edocs.IsConnected());
    }
  }
}

// Trying another log-in gives up the open one. After the refusal alice is not connected any more,
// although her earlier log-in was good, and nothing falls back to it.
TEST_F(SessionTest, RefusedLogInAfterAnOpenOneLeavesNotConnectedWithTheTextsCleared) {
  EDocs_Class edocs;
  LogInAlice(edocs);
  std::wstring error_message;
  EXPECT_FALSE(Connect(edocs, L"LIB1", L"alice", kWrongPassword, error_message));

  EXPECT_EQ(error_message, L"Invalid user name or password.");
  EXPECT_FALSE(edocs.IsConnected());
  EXPECT_EQ(edocs.LastLibrary(), L"");
  EXPECT_EQ(edocs.LastUserID(), L"");
  EXPECT_EQ(edocs.LastUserPassword(), L"");
  // The second line is the DM's own description, the same text the caller receives.
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Attempting login to library = LIB1 ,Userid = alice", 8),
                                           Line(L"Invalid user name or password.", 4)}));
}

TEST_F(SessionTest, AfterARefusalTheNextConnectLogsInWithTheObjectsAlreadyThere) {
  EDocs_Class edocs;
  // The refusal leaves the wrapper not connected but with both objects made, which is the state
  // the second Connect starts from.
  ASSERT_FALSE(Connect(edocs, L"LIB1", L"alice", kWrongPassword));
  ClearRecords();

  ASSERT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword));
  EXPECT_EQ(tb.dm->journal().Operations(),
            (std::vector<std::wstring>{L"Application.LogIn", L"Application.ErrNumber", L"Session.StartSession"}));
  // This line is logged whenever Connect starts without a connection, even if both objects exist
  // and none is made, as the journal above shows. It is no proof of a creation.
  EXPECT_EQ(Lines().front(), Line(L"Instantiating eDocs connection objects.", 8));
}

// The default library is recorded as an empty text, and an empty library on record rules out
// reuse. So even an identical second call goes to the DM again.
TEST_F(SessionTest, DefaultLibraryLogInIsNeverReused) {
  EDocs_Class edocs;
  ASSERT_TRUE(Connect(edocs, L"", L"alice", kAlicePassword));
  EXPECT_EQ(edocs.LastLibrary(), L"");
  ClearRecords();

  ASSERT_TRUE(Connect(edocs, L"", L"alice", kAlicePassword));
  EXPECT_EQ(tb.dm->journal().Count(L"Application.LogIn"), 1);
  // The default library has its own wording, without a name. The line about instantiating is
  // missing because the wrapper was still connected.
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Attempting login to default library, Userid = alice", 8)}));
}

TEST_F(SessionTest, BlankCredentialsShowTheLoginDialogAndLogInWithWhatWasTyped) {
  // The answers must be scripted before Connect: the dialog is modal and is answered inside that
  // call.
  tb.op->Expect(L"Login_Form", {OperatorAction::Type(L"txtUserName", L"bob"),
                                OperatorAction::Type(L"txtPassword", kBobPassword), OperatorAction::Click(L"cmdOK")});
  EDocs_Class edocs;
  ASSERT_TRUE(Connect(edocs, L"LIB2", L"", L""));

  ASSERT_EQ(tb.screen->shown().size(), 1u);
  // The record holds the form as it came up, before the operator typed, so both boxes are still
  // empty here although bob logs in afterwards.
  const auto& shown = tb.screen->shown().front();
  EXPECT_EQ(shown.form_name, L"Login_Form");
  // Connect replaces the form's own caption, "Login", before showing it.
  EXPECT_EQ(shown.caption, L"Enter eDocs DM login & password");
  EXPECT_EQ(shown.find(L"txtUserName")->text, L"");
  EXPECT_EQ(shown.find(L"txtPassword")->text, L"");
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Instantiating eDocs connection objects.", 8),
                                           Line(L"UserId and Password is blank. Showing Login form.", 8),
                                           Line(L"Login form returned UserId = bob", 8),
                                           Line(L"Attempting login to library = LIB2 ,Userid = bob", 8)}));
  EXPECT_EQ(edocs.LastUserID(), L"bob");
  EXPECT_EQ(edocs.LastUserPassword(), kBobPassword);
  // The dialog came up under the default pointer; busy only afterwards.
  EXPECT_EQ(tb.screen->pointer_changes(),
            (std::vector<MousePointer>{MousePointer::Default, MousePointer::Hourglass, MousePointer::Default}));
}

// Every way of closing the dialog; only OK (click or Enter) goes on to the log-in.
TEST_F(SessionTest, LoginDialogEndsInOkOrCancel) {
  struct Case {
    const wchar_t* name;
    OperatorAction close;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {L"OK clicked", OperatorAction::Click(L"cmdOK"), true},
      {L"Enter", OperatorAction::Enter(), true},
      {L"Cancel clicked", OperatorAction::Click(L"cmdCancel"), false},
      {L"Escape", OperatorAction::Escape(), false},
      {L"close box", OperatorAction::CloseBox(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // Valid credentials are typed in every case, so a false result can only come from the way the
    // dialog was closed. What was typed before a cancel is not used.
    tb.op->Expect(L"Login_Form", {OperatorAction::Type(L"txtUserName", L"alice"),
                                  OperatorAction::Type(L"txtPassword", kAlicePassword), c.close});
    EDocs_Class edocs;
    ClearRecords();
    std::wstring error_message;
    EXPECT_EQ(Connect(edocs, L"LIB1", L"", L"", error_message), c.confirmed);
    // A cancelled dialog ends Connect before the DM is asked, so the count is 0 and not a refused
    // attempt.
    EXPECT_EQ(tb.dm->journal().Count(L"Application.LogIn"), c.confirmed ? 1 : 0);
    if (!c.confirmed) {
      EXPECT_EQ(error_message, L"eDocs Login/Password were not specified");
      EXPECT_EQ(Lines().back(), Line(L"User canceled Login form.", 8));
    }
  }
}

TEST_F(SessionTest, CancelledDialogClearsTheRecordButLeavesTheOpenLogInConnected) {
  // A log-in to the default library is open and never reused, so blank credentials bring up
  // the dialog.
  EDocs_Class edocs;
  ASSERT_TRUE(Connect(edocs, L"", L"alice", kAlicePassword));
  tb.op->Expect(L"Login_Form", {OperatorAction::Click(L"cmdCancel")});
  // One script for each of the two Connect calls below; each brings up the dialog once.
  tb.op->Expect(L"Login_Form", {OperatorAction::Click(L"cmdCancel")});

  std::wstring error_message;
  EXPECT_FALSE(Connect(edocs, L"LIB1", L"", L"", error_message));
  EXPECT_EQ(error_message, L"eDocs Login/Password were not specified");
  // Connected with an empty record: the cancel came before any new LogIn, so the open one stands,
  // yet LastUserID() no longer tells whose it is. Code that needs the user must not rely on
  // IsConnected() alone.
  EXPECT_TRUE(edocs.IsConnected());
  EXPECT_EQ(edocs.LastLibrary(), L"");
  EXPECT_EQ(edocs.LastUserID(), L"");
  EXPECT_EQ(edocs.LastUserPassword(), L"");

  // Never reused afterwards: the dialog comes up again.
  EXPECT_FALSE(Connect(edocs, L"LIB1", L"", L""));
  EXPECT_EQ(tb.screen->shown().size(), 2u);
}

// Blank credentials bring up the dialog once. After OK the boxes are taken as they are, so empty
// ones go to the DM, which refuses them, instead of showing the dialog again or counting as a
// cancel.
TEST_F(SessionTest, DialogConfirmedWithEmptyBoxesTriesTheLogInWithEmptyCredentials) {
  tb.op->Expect(L"Login_Form", {OperatorAction::Click(L"cmdOK")});
  EDocs_Class edocs;
  std::wstring error_message;
  EXPECT_FALSE(Connect(edocs, L"LIB1", L"", L"", error_message));

  const auto log_ins = tb.dm->journal().Calls(L"Application.LogIn");
  ASSERT_EQ(log_ins.size(), 1u);
  EXPECT_EQ(log_ins[0].arguments.at(1), L"");
  EXPECT_EQ(error_message, L"Invalid user name or password.");
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Instantiating eDocs connection objects.", 8),
                                           Line(L"UserId and Password is blank. Showing Login form.", 8),
                                           Line(L"Login form returned UserId = ", 8),
                                           Line(L"Attempting login to library = LIB1 ,Userid = ", 8),
                                           Line(L"Invalid user name or password.", 4)}));
}

// Releasing the DM objects ignores every error because nothing in it can raise: the objects'
// ends never raise, and the release itself is a step that traps.
TEST_F(SessionTest, ReleasingTheDmObjectsNeverRaisesAndEndsTheLogIn) {
  // The noexcept operator does not run the call; it only asks whether it is declared not to throw.
  // That is why std::declval can stand in for a wrapper here.
  EXPECT_TRUE(noexcept(std::declval<EDocs_Class&>().Disconnect()));
  EXPECT_TRUE(std::is_nothrow_destructible_v<EDocs_Class>);
  EXPECT_TRUE((std::is_nothrow_destructible_v<dm::Application> && std::is_nothrow_destructible_v<dm::Session> &&
               std::is_nothrow_destructible_v<dm::Profile> && std::is_nothrow_destructible_v<dm::Version> &&
               std::is_nothrow_destructible_v<dm::QuickRetrieve> && std::is_nothrow_destructible_v<dm::SqlQuery>));
  // Asks the DM itself, not the wrapper, whether alice is logged in: a token is issued only for a
  // user with a log-in. The error number is checked so that some other failure is not taken for a
  // missing log-in.
  auto logged_in = [&] {
    try {
      tb.dm->IssueSecurityToken(L"alice");
      return true;
    } catch (const HandledError& error) {
      EXPECT_EQ(error.number(), reference::dm_error::kNotLoggedIn);
      return false;
    }
  };
  {
    EDocs_Class edocs;
    LogInAlice(edocs);
    ASSERT_TRUE(logged_in());
    edocs.Disconnect();
    EXPECT_FALSE(logged_in());
    // Logs in again after the Disconnect, so that the end of the block has an open log-in to drop.
    // The check behind the block then tests the destructor.
    LogInAlice(edocs);
    ASSERT_TRUE(logged_in());
  }
  EXPECT_FALSE(logged_in());
}

TEST_F(SessionTest, DisconnectDropsObjectsAndRecord) {
  EDocs_Class edocs;
  LogInAlice(edocs);
  edocs.Disconnect();

  EXPECT_FALSE(edocs.IsConnected());
  EXPECT_EQ(edocs.LastLibrary(), L"");
  EXPECT_EQ(edocs.LastUserID(), L"");
  EXPECT_EQ(edocs.LastUserPassword(), L"");
  // Disconnect itself writes no log line and makes no journalled DM call.
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(tb.dm->journal().empty());

  // Both objects are made anew by the next log-in.
  ASSERT_TRUE(Connect(edocs, L"LIB1", L"alice", kAlicePassword));
  EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateApplication"), 1);
  EXPECT_EQ(tb.dm->journal().Count(L"ClientFactory.CreateSession"), 1);
}

TEST_F(SessionTest, ChangeCurrentLibraryIgnoresLetterCaseAndNeverAsksTheDm) {
  EDocs_Class edocs;
  LogInAlice(edocs);

  // Differs from the record only in letter case, so it counts as no change: the old spelling
  // "LIB1" stays and nothing is logged. The reuse rule of Connect is stricter and treats "lib1" as
  // another library.
  edocs.ChangeCurrentLibrary(L"lib1");
  EXPECT_EQ(edocs.LastLibrary(), L"LIB1");
  EXPECT_TRUE(Lines().empty());

  // Only the recorded library changes; user and log-in stay. The DM is not asked, so a name is
  // taken over without a check that such a library exists.
  edocs.ChangeCurrentLibrary(L"LIB2");
  EXPECT_EQ(edocs.LastLibrary(), L"LIB2");
  EXPECT_EQ(edocs.LastUserID(), L"alice");
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Changed library from LIB1 to LIB2", 8)}));
  EXPECT_TRUE(tb.dm->journal().empty());
}

TEST_F(SessionTest, IsSessionConnectedAsksTheSharedWrapper) {
  // There are three ways to a false answer: no shared wrapper at all, a wrapper that never logged
  // in, and one that was disconnected.
  EXPECT_FALSE(IsSessionConnected());
  SharedEDocs = std::make_shared<EDocs_Class>();
  EXPECT_FALSE(IsSessionConnected());
  LogInAlice(*SharedEDocs);
  EXPECT_TRUE(IsSessionConnected());
  SharedEDocs->Disconnect();
  EXPECT_FALSE(IsSessionConnected());
}

TEST_F(SessionTest, EndOfTheWrapperEndsTheDmLogIn) {
  // Held by a unique_ptr so that the test can end the wrapper with reset() and then ask the DM,
  // without a Disconnect before it.
  auto edocs = std::make_unique<EDocs_Class>();
  LogInAlice(*edocs);
  edocs.reset();
  // Without a log-in the DM answers no security token for the user.
  EXPECT_THROW(tb.dm->IssueSecurityToken(L"alice"), HandledError);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace plexudo::testing
