// Connection_Class: construction, the connection parameters, connecting and disconnecting from
// the host, the recent document property, and the end that releases the shared objects.
#include "adapters/connection_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "adapters/import_class.h"
#include "adapters/output_class.h"
#include "adapters/quorf_browse_class.h"
#include "adapters/upload_class.h"
#include "connection_fixture.h"
#include "platform/platform.h"

namespace plexudo::testing {
namespace {

// Drives a Connection_Class through the calls a host makes, from construction through initialise,
// connect and disconnect to its end, and compares the results with the test bed's log, DM journal
// and shared objects. Parameter records start as the published list, get their values in
// Configured and pass through ConnectWith; one test builds its records by hand to control their
// order and spelling. A test that expects log lines must call Initialise first. The shared objects
// are common to every connection object, so what one object creates or releases is seen by the
// others.
PluginParameter Record(const std::wstring& identifier, const std::wstring& value) {
  PluginParameter p;
  p.identifier = identifier;
  p.value = value;
  return p;
}

class ConnectionClassTest : public ConnectionTest {
 protected:
  // The host hands its log and settings over through IConnection_Initialise only.
  ConnectionClassTest() {
    // The base fixture has already shared the host's log and settings by the time this body runs.
    // Without the two resets, NothingIsLoggedBeforeInitialise would start with a log in place.
    SharedPluginLog.reset();
    SharedSystemSettings.reset();
  }

  // ASSERT_TRUE inside a helper returns from the helper only: a refused initialise is recorded as
  // a failure, but the calling test runs on.
  void Initialise(Connection_Class& connection) { ASSERT_TRUE(connection.IConnection_Initialise(tb.settings, tb.log)); }

  // The host's configured parameters: the published list with the values filled in.
  static std::vector<PluginParameter> Configured(Connection_Class& connection, const std::wstring& library,
                                                 const std::wstring& user, const std::wstring& password) {
    // Starting from the published list keeps the plug-in's own names, kinds and order. The values
    // are placed by identifier, so a record missing from that list is not added and its value is
    // dropped.
    std::vector<PluginParameter> parameters = connection.IConnection_ConnectionParameters();
    for (PluginParameter& p : parameters) {
      if (p.identifier == L"library") p.value = library;
      if (p.identifier == L"username") p.value = user;
      if (p.identifier == L"password") p.value = password;
    }
    return parameters;
  }

  // The records are taken by value, so the caller's list stays as it was whatever the call does
  // with its own. The pointer check stands before the return and therefore covers accepted,
  // refused and trapped connects alike.
  bool ConnectWith(Connection_Class& connection, std::vector<PluginParameter> parameters) {
    const bool result = connection.IConnection_Connect(parameters);
    EXPECT_EQ(tb.screen->GetMousePointer(), MousePointer::Default);
    return result;
  }
};

TEST_F(ConnectionClassTest, ConnectionParametersAreTheThreeRecordsInOrder) {
  struct Expected {
    const wchar_t* identifier;
    const wchar_t* display_name;
    int32_t kind;
    const wchar_t* value;
    const wchar_t* description;
  };
  const std::vector<Expected> expected = {
      {L"username", L"User", 1, L"<<(Operator Name)>>", L"Enter the userid to access the eDocs DM Library"},
      {L"password", L"Password", 2, L"", L"Enter the password to access the eDocs DM Library"},
      {L"library", L"Library", 1, L"", L"Enter the name of the eDocs DM Library"},
  };
  Connection_Class connection;
  const std::vector<PluginParameter> parameters = connection.IConnection_ConnectionParameters();
  // The size must be asserted before the loop, which indexes both lists by the expected count.
  ASSERT_EQ(parameters.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(ToUtf8(expected[i].identifier));
    EXPECT_EQ(parameters[i].identifier, expected[i].identifier);
    EXPECT_EQ(parameters[i].display_name, expected[i].display_name);
    EXPECT_EQ(parameters[i].kind, expected[i].kind);
    EXPECT_EQ(parameters[i].value, expected[i].value);
    EXPECT_EQ(parameters[i].description, expected[i].description);
    EXPECT_TRUE(parameters[i].flag);
    EXPECT_TRUE(parameters[i].choices.empty());
  }
  // A copy each time: changing it leaves the list as published.
  std::vector<PluginParameter> copy = connection.IConnection_ConnectionParameters();
  copy[0].value = L"changed";
  EXPECT_EQ(connection.IConnection_ConnectionParameters()[0].value, L"<<(Operator Name)>>");
}

TEST_F(ConnectionClassTest, ConstructionSetsTheSharedValuesAndMakesEachHandlerOnce) {
  // The starting values differ from the ones checked below, so a constructor that left "41" or
  // V_6X alone would fail the test.
  SharedLastSavedDocumentNumber = L"41";
  SharedEDocsBuild = V_6X;
  Connection_Class connection;

  EXPECT_EQ(SharedLastSavedDocumentNumber, L"");
  EXPECT_EQ(SharedEDocsBuild, V_5X);
  EXPECT_NE(SharedFileSystem, nullptr);
  EXPECT_NE(SharedParameterHelper, nullptr);
  // Construction makes no DM wrapper; it comes into being when a connect succeeds.
  EXPECT_EQ(SharedEDocs, nullptr);
  // The cast gives null for a missing handler and for one of the wrong class, so one check covers
  // both.
  EXPECT_NE(std::dynamic_pointer_cast<Output_Class>(connection.IConnection_OutputHandler()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Import_Class>(connection.IConnection_ImportHandler()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<QuorfBrowse_Class>(connection.IConnection_QuorfHandler()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Upload_Class>(connection.IConnection_UploadHandler()), nullptr);
  // Comparing the pointers of two calls shows that the handler is kept and handed out again, not
  // made anew for each call.
  EXPECT_EQ(connection.IConnection_OutputHandler(), connection.IConnection_OutputHandler());
  EXPECT_EQ(connection.IConnection_ImportHandler(), connection.IConnection_ImportHandler());
  EXPECT_EQ(connection.IConnection_QuorfHandler(), connection.IConnection_QuorfHandler());
  EXPECT_EQ(connection.IConnection_UploadHandler(), connection.IConnection_UploadHandler());
}

TEST_F(ConnectionClassTest, ConstructionSkipsTheStepsThatFail) {
  struct Case {
    const wchar_t* name;
    std::function<void(Platform&)> break_platform;
    // What must exist after construction. The second value covers the shared helper and also what
    // is built with it: three of the handlers and the published parameters.
    bool file_system, helper_made_things;
  };
  const std::vector<Case> cases = {
      {L"no file system", [](Platform& p) { p.create_file_system = nullptr; }, false, true},
      {L"file system creation raises",
       [](Platform& p) {
         // A raising factory must count the same as an absent one: the constructor absorbs the
         // error, leaves the shared file system null and carries on with the remaining steps.
         p.create_file_system = []() -> std::shared_ptr<FileSystem> { throw HandledError(53, L"File not found"); };
       },
       false, true},
      {L"no parameter helper", [](Platform& p) { p.create_parameter_helper = nullptr; }, true, false},
  };
  // This has to be a copy. CurrentPlatform returns a reference, and through it the test would see
  // the broken platform after InstallPlatform and have nothing left to restore.
  const Platform installed = CurrentPlatform();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    Platform broken = installed;
    c.break_platform(broken);
    InstallPlatform(broken);
    {
      // The inner scope ends the connection before the working platform returns, which releases
      // the shared objects, so no case sees a file system or helper left by the one before.
      Connection_Class connection;
      EXPECT_EQ(SharedFileSystem != nullptr, c.file_system);
      EXPECT_EQ(SharedParameterHelper != nullptr, c.helper_made_things);
      // The import handler needs no helper; the other three build their lists with it.
      EXPECT_NE(connection.IConnection_ImportHandler(), nullptr);
      EXPECT_EQ(connection.IConnection_OutputHandler() != nullptr, c.helper_made_things);
      EXPECT_EQ(connection.IConnection_QuorfHandler() != nullptr, c.helper_made_things);
      EXPECT_EQ(connection.IConnection_UploadHandler() != nullptr, c.helper_made_things);
      EXPECT_EQ(connection.IConnection_ConnectionParameters().size(), c.helper_made_things ? 3u : 0u);
    }
    InstallPlatform(installed);
  }
  // No log has been handed over in this test, so the skipped steps leave no trace.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ConnectionClassTest, NothingIsLoggedBeforeInitialise) {
  Connection_Class connection;
  // Connecting does not depend on Initialise: with a plain user name and no log or settings it
  // still succeeds, only silently.
  ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kAlicePassword)));
  EXPECT_TRUE(Lines().empty());
  connection.IConnection_Disconnect(true);
  EXPECT_TRUE(Lines().empty());

  Initialise(connection);
  EXPECT_EQ(SharedPluginLog, tb.log);
  EXPECT_EQ(SharedSystemSettings, tb.settings);
  // The earlier full disconnect already dropped the log-in, so this call takes the "Not currently
  // connected" branch. Its single line shows that logging starts with Initialise and that nothing
  // was saved up from before.
  connection.IConnection_Disconnect(true);
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Not currently connected", 8)}));

  // A second call replaces both objects.
  auto other_log = std::make_shared<reference::RecordingLog>();
  auto other_settings = std::make_shared<reference::TableSettings>();
  EXPECT_TRUE(connection.IConnection_Initialise(other_settings, other_log));
  EXPECT_EQ(SharedPluginLog, other_log);
  EXPECT_EQ(SharedSystemSettings, other_settings);
}

TEST_F(ConnectionClassTest, ConnectExpandsTheUserNameAndLogsInToTheConfiguredLibrary) {
  // The published default <<(Operator Name)>> is looked up in the settings under the key <<S2>>,
  // so the value has to be stored under that key for the user name to become "alice".
  tb.settings->SetPlaceholder(L"<<S2>>", L"alice");
  Connection_Class connection;
  Initialise(connection);
  ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"LIB1", L"<<(Operator Name)>>", kAlicePassword)));

  // The whole log is compared, so the order counts too: the user name is expanded first, at level
  // 16, and only then do the handler and log-in steps follow at level 8.
  EXPECT_EQ(Lines(), (std::vector<LogLine>{
                         Line(L"Looking for system placeholders (e.g. <<S1>>) in text: <<(Operator Name)>>", 16),
                         Line(L"Found System Placeholder regex match: <<S2>>", 16),
                         Line(L"Replaced System Placeholder with text: alice", 16),
                         Line(L"Initialising eDocs handler", 8),
                         Line(L"Instantiating eDocs connection objects.", 8),
                         Line(L"Attempting login to library = LIB1 ,Userid = alice", 8),
                         Line(L"Connected to library LIB1", 8),
                     }));
  ASSERT_NE(SharedEDocs, nullptr);
  EXPECT_TRUE(IsSessionConnected());
  // The wrapper remembers the expanded name, not the placeholder it came from.
  EXPECT_EQ(SharedEDocs->LastUserID(), L"alice");
}

TEST_F(ConnectionClassTest, LibraryAndPasswordReachTheDmUnexpanded) {
  // Registering the password makes the check after the test search the log for it as well. The
  // returned reference points into the fixture's vector, and a further UsePassword call could move
  // the strings, so take no second one while this is in use.
  const std::wstring& carol_password = UsePassword(L"<<S1>>-Carol-Pw");
  tb.store->AddUser(L"carol", carol_password, L"LIB1");
  // With this value set, an expanded password would turn into "expanded-Carol-Pw" and the first
  // connect below would be refused.
  tb.settings->SetPlaceholder(L"<<S1>>", L"expanded");
  Connection_Class connection;
  Initialise(connection);

  EXPECT_TRUE(ConnectWith(connection, Configured(connection, L"", L"carol", carol_password)));
  // The log-in fails because no library is called <<S1>>, yet the journal has recorded the
  // attempt, and that is where the unexpanded name can be read.
  EXPECT_FALSE(ConnectWith(connection, Configured(connection, L"<<S1>>", L"carol", carol_password)));
  const auto log_ins = tb.dm->journal().Calls(L"Application.LogIn");
  ASSERT_EQ(log_ins.size(), 2u);
  EXPECT_EQ(log_ins[1].arguments.at(0), L"<<S1>>");
}

// Which records give the log-in its library, user and password.
TEST_F(ConnectionClassTest, ConnectReadsTheRecordsByExactIdentifierAndTheLastOneWins) {
  struct Case {
    const wchar_t* name;
    std::vector<PluginParameter> records;
    std::wstring library, user;  // as handed to the DM
    bool dialog = false;         // no user name and no password: the operator types "bob"
  };
  // Each record overwrites the value found before it. In the second case LIB1 and alice give way
  // to LIB2 and bob, while the password keeps its only record. In the fourth, "Library" and
  // "PASSWORD" match nothing, so the library is handed over empty.
  const std::vector<Case> cases = {
      {L"the three records",
       {Record(L"library", L"LIB2"), Record(L"username", L"bob"), Record(L"password", kBobPassword)},
       L"LIB2",
       L"bob"},
      {L"a later record wins",
       {Record(L"library", L"LIB1"), Record(L"username", L"alice"), Record(L"password", kBobPassword),
        Record(L"library", L"LIB2"), Record(L"username", L"bob")},
       L"LIB2",
       L"bob"},
      {L"no password record", {Record(L"library", L"LIB1"), Record(L"username", L"alice")}, L"LIB1", L"alice"},
      {L"identifiers in other letter case are ignored",
       {Record(L"Library", L"LIB2"), Record(L"username", L"alice"), Record(L"PASSWORD", L"x")},
       L"",
       L"alice"},
      {L"no user name and no password: the dialog",
       {Record(L"library", L"LIB1"), Record(L"other", L"alice")},
       L"LIB1",
       L"bob",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // Each case needs a new object whose end drops the log-in. The first two cases both come down
    // to LIB2, bob and the same password, so a log-in left open would be reused and the second
    // case would find no LogIn call.
    Connection_Class connection;
    Initialise(connection);
    // The form is modal and is answered while the connect is running, so the operator's steps must
    // be queued beforehand. Steps left unused fail the test in TearDown.
    if (c.dialog)
      tb.op->Expect(L"Login_Form", {OperatorAction::Type(L"txtUserName", L"bob"), OperatorAction::Click(L"cmdOK")});
    ClearRecords();
    // The result is not checked here: some cases carry no password, and only the arguments that
    // reach the DM matter.
    ConnectWith(connection, c.records);
    const auto log_ins = tb.dm->journal().Calls(L"Application.LogIn");
    ASSERT_EQ(log_ins.size(), 1u);
    EXPECT_EQ(log_ins[0].arguments.at(0), c.library);
    EXPECT_EQ(log_ins[0].arguments.at(1), c.user);
  }
}

TEST_F(ConnectionClassTest, RefusedLogInWritesTheFailureAtLevelTwoAndAgainWithoutLevel) {
  Connection_Class connection;
  Initialise(connection);
  EXPECT_FALSE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kWrongPassword)));

  const std::vector<LogLine> lines = Lines();
  // Guards the index two from the end. The lines before the last two are not compared here.
  ASSERT_GE(lines.size(), 2u);
  const std::wstring failure = L"Connect to eDocs library failed. Error = Invalid user name or password.";
  EXPECT_EQ(lines[lines.size() - 2], Line(failure, 2));
  // Text builds a line without a level, which differs from a line with any number, so the two
  // entries cannot be swapped.
  EXPECT_EQ(lines.back(), Text(failure));
  EXPECT_FALSE(IsSessionConnected());
}

TEST_F(ConnectionClassTest, EmptyLibraryLogsInToTheDefaultLibrary) {
  Connection_Class connection;
  Initialise(connection);
  ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"", L"alice", kAlicePassword)));
  // The message repeats the library as configured, not the one the DM chose, so with an empty name
  // it ends in a space.
  EXPECT_EQ(Lines().back(), Line(L"Connected to library ", 8));
}

TEST_F(ConnectionClassTest, SecondConnectWithTheSameValuesReusesTheLogInAndTheWrapper) {
  Connection_Class connection;
  Initialise(connection);
  ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kAlicePassword)));
  // Holding a strong reference keeps the first wrapper alive, so an equal pointer later means the
  // same object and not a new one at a freed address.
  const std::shared_ptr<EDocs_Class> first = SharedEDocs;
  ClearRecords();

  ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kAlicePassword)));
  EXPECT_EQ(SharedEDocs, first);
  // The journal was cleared after the first connect, so its being empty means that the second made
  // no DM call at all.
  EXPECT_TRUE(tb.dm->journal().empty());
  const std::vector<LogLine> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], Line(L"Reusing library LIB1, UserId = alice", 8));
  EXPECT_EQ(lines.back(), Line(L"Connected to library LIB1", 8));
}

TEST_F(ConnectionClassTest, DisconnectKeepsOrDropsTheLogIn) {
  struct Case {
    const wchar_t* name;
    bool connected;
    bool full_disconnect;
    std::wstring message;
    bool connected_after;
  };
  const std::vector<Case> cases = {
      {L"full, connected", true, true, L"Disconnecting", false},
      {L"keep, connected", true, false, L"Keeping existing connection", true},
      {L"full, not connected", false, true, L"Not currently connected", false},
      {L"keep, not connected", false, false, L"Not currently connected", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    // The end of the previous case's object releases a log-in that case may have kept. Without
    // that, the two cases that start unconnected would find the one from "keep, connected".
    Connection_Class connection;
    Initialise(connection);
    if (c.connected) {
      ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kAlicePassword)));
    }
    const std::shared_ptr<EDocs_Class> wrapper = SharedEDocs;
    ClearRecords();

    connection.IConnection_Disconnect(c.full_disconnect);
    EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(c.message, 8)}));
    EXPECT_EQ(IsSessionConnected(), c.connected_after);
    EXPECT_EQ(SharedEDocs, wrapper);  // the wrapper itself stays
    // Even a full disconnect only drops the log-in on this side; no DM call is made for it.
    EXPECT_TRUE(tb.dm->journal().empty());
    if (c.connected_after) {
      // The kept log-in serves the next connect without a DM call.
      ASSERT_TRUE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kAlicePassword)));
      EXPECT_TRUE(tb.dm->journal().empty());
    }
  }
}

TEST_F(ConnectionClassTest, RecentDocumentPropertyAnswersFromTheLastSavedNumber) {
  struct Case {
    int32_t property_id;
    std::wstring value;  // with "3017" as the last saved number
    int32_t result;
  };
  // Ids 0, 1, 3 and 4 answer with the number, and 2 with a fixed word. Ids on either side of that
  // range, such as 5 and -1, answer 0 and still overwrite the caller's value with an empty string.
  const std::vector<Case> cases = {
      {0, L"3017", 1}, {1, L"3017", 1}, {2, L"DocumentID", 1}, {3, L"3017", 1},
      {4, L"3017", 1}, {5, L"", 0},     {-1, L"", 0},
  };
  Connection_Class connection;
  Initialise(connection);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property_id);
    // Set again on each pass, because the second half of the loop clears it.
    SharedLastSavedDocumentNumber = L"3017";
    std::wstring value = L"before";
    EXPECT_EQ(connection.IConnection_RecentDocumentProperty(c.property_id, value), c.result);
    EXPECT_EQ(value, c.value);
    // Before anything was filed the number is "".
    SharedLastSavedDocumentNumber.clear();
    value = L"before";
    connection.IConnection_RecentDocumentProperty(c.property_id, value);
    // The old value must not survive: for id 0, "before" becomes "". Id 2 does not depend on the
    // number and keeps its word.
    EXPECT_EQ(value, c.property_id == 2 ? L"DocumentID" : L"");
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ConnectionClassTest, EditCustomParameterHasNothingToEdit) {
  Connection_Class connection;
  Initialise(connection);
  std::vector<PluginParameter> parameters = connection.IConnection_ConnectionParameters();
  // The published identifiers and an unknown one are treated alike: the answer is 0 and the value
  // is left untouched.
  for (const wchar_t* id : {L"username", L"password", L"library", L"other"}) {
    std::wstring value = L"as it came";
    EXPECT_EQ(connection.IConnection_EditCustomParameter(id, parameters, value), 0);
    EXPECT_EQ(value, L"as it came");
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ConnectionClassTest, ConnectTrapsAFailureAndAnswersFalse) {
  Connection_Class connection;
  Initialise(connection);
  // Removed only after construction, so the constructor has had its helper and the failure arises
  // in a later call.
  SharedParameterHelper.reset();  // the host's helper is gone
  EXPECT_FALSE(ConnectWith(connection, Configured(connection, L"LIB1", L"alice", kAlicePassword)));
  const std::vector<LogLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 1);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the error text after it open.
  EXPECT_EQ(lines[0].text.rfind(L"Connection_Class.IConnection_Connect: ", 0), 0u) << ToUtf8(lines[0].text);
  // The failure came before any DM call, so no half-made log-in is left behind.
  EXPECT_TRUE(tb.dm->journal().empty());
}

TEST_F(ConnectionClassTest, EndReleasesTheSharedObjectsAndTheDmLogIn) {
  // Held by pointer so that the destructor can run in the middle of the test and its effects can
  // be checked.
  auto connection = std::make_unique<Connection_Class>();
  Initialise(*connection);
  ASSERT_TRUE(ConnectWith(*connection, Configured(*connection, L"LIB1", L"alice", kAlicePassword)));
  // This reference keeps the handler alive beyond the connection that made it, as a host holding
  // on to it would.
  const std::shared_ptr<IOutput> output = connection->IConnection_OutputHandler();
  ClearRecords();

  connection.reset();
  EXPECT_EQ(SharedFileSystem, nullptr);
  EXPECT_EQ(SharedEDocs, nullptr);
  EXPECT_EQ(SharedSystemSettings, nullptr);
  EXPECT_EQ(SharedPluginLog, nullptr);
  EXPECT_EQ(SharedParameterHelper, nullptr);
  // The test bed's DM no longer issues a token for alice, which is the sign that her log-in has
  // ended although no log-off was called.
  EXPECT_THROW(tb.dm->IssueSecurityToken(L"alice"), HandledError);
  EXPECT_TRUE(tb.dm->journal().empty());  // no log-off call
  EXPECT_TRUE(Lines().empty());
  // A handler the host still holds finds no log-in.
  std::vector<PluginParameter> parameters;
  // The handler must cope with the released shared objects and report 2 instead of raising.
  EXPECT_EQ(output->IOutput_OutputDocument(L"/tmp/a.pdf", parameters, L""), 2);
}

TEST_F(ConnectionClassTest, TwoConnectionObjectsShareTheWrapperAndEitherMayEndFirst) {
  for (const bool first_ends_first : {true, false}) {
    SCOPED_TRACE(first_ends_first ? "first ends first" : "second ends first");
    auto first = std::make_unique<Connection_Class>();
    Initialise(*first);
    ASSERT_TRUE(ConnectWith(*first, Configured(*first, L"LIB1", L"alice", kAlicePassword)));
    // Making a second object while the first is connected must leave the open log-in alone; the
    // empty journal after its connect shows that it did.
    auto second = std::make_unique<Connection_Class>();
    Initialise(*second);
    ClearRecords();
    // The second shares the open log-in.
    ASSERT_TRUE(ConnectWith(*second, Configured(*second, L"LIB1", L"alice", kAlicePassword)));
    EXPECT_TRUE(tb.dm->journal().empty());

    // These are references to the two owners, so the reset below ends the real object. With true,
    // first ends and second stays; with false, the other way round.
    std::unique_ptr<Connection_Class>& ending = first_ends_first ? first : second;
    std::unique_ptr<Connection_Class>& staying = first_ends_first ? second : first;
    ending.reset();

    // The one left finds every shared object gone and answers without crashing.
    std::vector<PluginParameter> parameters = Configured(*staying, L"LIB1", L"alice", kAlicePassword);
    EXPECT_FALSE(staying->IConnection_Connect(parameters));
    staying->IConnection_Disconnect(true);
    std::wstring value;
    // Property 2 is a fixed word and needs no shared object, so it still answers 1 after the
    // release.
    EXPECT_EQ(staying->IConnection_RecentDocumentProperty(2, value), 1);
    std::vector<std::wstring> values, hidden;
    EXPECT_EQ(staying->IConnection_QuorfHandler()->IQuorf_BrowseField(parameters, values, hidden), 2);
    std::wstring path;
    EXPECT_EQ(staying->IConnection_ImportHandler()->IImport_ImportDocument(L"/tmp", parameters, path), 2);
    // The second destructor runs with the shared objects already released and has to accept that.
    staying.reset();
    EXPECT_EQ(SharedEDocs, nullptr);
  }
}

}  // namespace
}  // namespace plexudo::testing
