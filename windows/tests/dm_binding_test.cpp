// The DM client reached through COM: the connect path through Plexudo.dll, the binding and the
// test DM server, with the log lines the reference platform writes for the same calls.
#include <gtest/gtest.h>

#include "com_client.h"
#include "test_dm/test_dm.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace plexudo::windows::test {
namespace {

// The two log-ins differ in user, password and library, so a connect with kBob after kAlice cannot
// be met by the log-in already open.
const std::vector<Parameter> kAlice = {{L"username", L"ALICE"}, {L"password", L"alice-secret"}, {L"library", L"MAIN"}};
const std::vector<Parameter> kBob = {{L"username", L"BOB"}, {L"password", L"bob-secret"}, {L"library", L"SECOND"}};
// The tests append the error to this as "[1001] LogIn broke", with a space after the bracket. The
// "Problem connecting" lines have the form "[1002]ErrNumber broke" without it, so the two forms
// cannot share one helper.
const std::wstring kTrapC = L"eDocs Session or Application error detected. Maybe DM client has shut down. Error: ";

// The system's text for the proxy's failure when the client's process has gone (Windows: "The RPC
// server is unavailable.").
std::wstring ServerUnavailableText() {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
  // address in buffer. That is why the address of buffer is passed, cast to a text pointer, and
  // why LocalFree has to follow. No inserts are supplied, so any in the message are ignored.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)), 0,
                     reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  // System messages end with a line break, which the expected log lines do not have, so the text
  // is returned trimmed.
  return text;
}

std::vector<LogLine> Opening() {
  // The four lines of a host's first connect. The two in the middle come from making the handler
  // and the DM objects, so a later connect on the same host does not write them; see
  // SecondOpening.
  return {{L"Looking for system placeholders (e.g. <<S1>>) in text: ALICE", 16},
          {L"Initialising eDocs handler", 8},
          {L"Instantiating eDocs connection objects.", 8},
          {L"Attempting login to library = MAIN ,Userid = ALICE", 8}};
}

std::vector<LogLine> Failed(const std::wstring& text) {
  // A failed connect reports the same text twice, once at level 2 and once as a line without a
  // level, which std::nullopt stands for.
  return {{L"Connect to eDocs library failed. Error = " + text, 2},
          {L"Connect to eDocs library failed. Error = " + text, std::nullopt}};
}

// The host logged in as ALICE, with its log and the DM's script and journal emptied after.
bool LoggedInAsAlice(TestHost& host, const TestDm& dm) {
  if (!host.Initialise() || !host.Connect(kAlice)) return false;
  host.log->lines.clear();
  // Reset also drops scripted answers and errors, so a test has to arrange its own after this
  // function returns. Arranged earlier, they would meet ALICE's log-in and then be lost.
  dm.Reset();
  return true;
}

TEST(DmBinding, AConnectLogsInThroughTheDmClientsObjects) {
  TestDm dm;
  ASSERT_TRUE(dm.library);
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  EXPECT_TRUE(host.Connect(kAlice));
  std::vector<LogLine> expected = Opening();
  expected.push_back({L"Connected to library MAIN", 8});
  EXPECT_EQ(expected, host.log->lines);
  // Nothing is scripted, so the log-in succeeds. ErrNumber is asked straight after LogIn, and
  // ErrDescription is missing because there was no refusal to describe.
  EXPECT_EQ((std::vector<std::wstring>{L"create Application", L"create Session",
                                       L"Application.LogIn(MAIN, ALICE, alice-secret)", L"Application.ErrNumber()",
                                       L"Session.StartSession()"}),
            dm.Journal());
}

TEST(DmBinding, ARefusalAndAnErrorOfTheDmReachThePlugInAsOnTheReferencePlatform) {
  struct Case {
    const char* title;
    std::function<void(const TestDm&)> arrange;
    std::vector<LogLine> after_opening;
  };
  const Case cases[] = {
      {"the DM refuses the log-in",
       [](const TestDm& dm) {
         // A non-zero ErrNumber is how the DM refuses without raising an error. Its description is
         // then logged at level 4 and repeated unchanged as the reason of the failed connect. A
         // raised error is logged at level 1 instead, and its number is put in brackets before the
         // text.
         dm.AnswerLong(L"Application.ErrNumber", 1);
         dm.AnswerText(L"Application.ErrDescription", L"Invalid user name or password.");
       },
       {{L"Invalid user name or password.", 4}}},
      {"LogIn raises an error",
       [](const TestDm& dm) { dm.Raise(L"Application.LogIn", 5, L"Invalid procedure call or argument"); },
       {{L"EDocs_Class.Connect: [5]Invalid procedure call or argument", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TestDm dm;
    // Arranged before the host connects, as the script has to meet the first log-in; no Reset
    // comes in between here.
    c.arrange(dm);
    TestHost host;
    ASSERT_TRUE(host.Initialise());
    EXPECT_FALSE(host.Connect(kAlice));
    std::vector<LogLine> expected = Opening();
    for (const LogLine& line : c.after_opening) expected.push_back(line);
    // The level of the case's first line decides which reason is expected: 4 for the refusal,
    // anything else for the raised error. A new case therefore needs at least one line, and its
    // texts have to match one of these two.
    const std::wstring failure = c.after_opening.front().level == 4
                                     ? std::wstring(L"Invalid user name or password.")
                                     : L"Problem connecting to eDocs DM Library, Error: [5]Invalid procedure call or "
                                       L"argument";
    for (const LogLine& line : Failed(failure)) expected.push_back(line);
    EXPECT_EQ(expected, host.log->lines);
  }
}

// No log-in open yet: an error at any call of the log-in ends the connect at once.
TEST(DmBinding, AnErrorAtEachCallOfTheLogInEndsAFirstConnect) {
  struct Case {
    const wchar_t* member;
    long number;
    const wchar_t* description;
    long refusal;  // what ErrNumber answers when it does not raise
    std::vector<std::wstring> journal;
  };
  // ErrDescription is asked only after ErrNumber has answered non-zero, so the second case sets
  // refusal to 1; with 0 its error would never be met. The other two leave it at 0, and
  // StartSession is reached because of that. The journals end with the member that raises.
  const Case cases[] = {
      {L"Application.ErrNumber", 1002, L"ErrNumber broke", 0,
       {L"create Application", L"create Session", L"Application.LogIn(MAIN, ALICE, alice-secret)",
        L"Application.ErrNumber()"}},
      {L"Application.ErrDescription", 1003, L"ErrDescription broke", 1,
       {L"create Application", L"create Session", L"Application.LogIn(MAIN, ALICE, alice-secret)",
        L"Application.ErrNumber()", L"Application.ErrDescription()"}},
      {L"Session.StartSession", 1004, L"StartSession broke", 0,
       {L"create Application", L"create Session", L"Application.LogIn(MAIN, ALICE, alice-secret)",
        L"Application.ErrNumber()", L"Session.StartSession()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.member));
    TestDm dm;
    dm.AnswerLong(L"Application.ErrNumber", c.refusal);
    dm.Raise(c.member, c.number, c.description);
    TestHost host;
    ASSERT_TRUE(host.Initialise());
    EXPECT_FALSE(host.Connect(kAlice));
    // For the first case this gives "[1002]ErrNumber broke", used in both the level 1 line and the
    // two closing lines.
    const std::wstring error = L"[" + std::to_wstring(c.number) + L"]" + c.description;
    std::vector<LogLine> expected = Opening();
    expected.push_back({L"EDocs_Class.Connect: " + error, 1});
    for (const LogLine& line : Failed(L"Problem connecting to eDocs DM Library, Error: " + error))
      expected.push_back(line);
    EXPECT_EQ(expected, host.log->lines);
    EXPECT_EQ(c.journal, dm.Journal());
  }
}

// The lines a second connect of the same host writes before its log-in.
std::vector<LogLine> SecondOpening() {
  // Two lines shorter than Opening, because the handler and the DM objects of the first connect
  // are still in place.
  return {{L"Looking for system placeholders (e.g. <<S1>>) in text: BOB", 16},
          {L"Attempting login to library = SECOND ,Userid = BOB", 8}};
}

// A log-in is open: a failing call is logged, the objects are checked, and the next step runs.
TEST(DmBinding, AnErrorAtEachCallWithALogInOpenGoesOnWithTheNextStep) {
  struct Case {
    const wchar_t* member;
    long number;
    const wchar_t* description;
    std::function<void(const TestDm&)> arrange;  // what the object's error state answers afterwards
    bool connected;
    std::vector<LogLine> tail;  // after the trap's two lines
  };
  // What follows the trap depends on the failing call. After LogIn, ErrNumber is still asked and
  // decides. When ErrNumber itself raises, the log-in counts as refused and ErrDescription
  // supplies the text. A StartSession error is only logged: the DM had already accepted the
  // log-in, so the connect succeeds.
  const Case cases[] = {
      {L"Application.LogIn", 1001, L"LogIn broke",
       [](const TestDm& dm) {
         // The object keeps reporting the failed LogIn. ErrNumber answers 1001, which turns the
         // trapped error into a refusal carrying this description at level 4.
         dm.AnswerLong(L"Application.ErrNumber", 1001);
         dm.AnswerText(L"Application.ErrDescription", L"LogIn broke");
       },
       false, {{L"LogIn broke", 4}, {L"Connect to eDocs library failed. Error = LogIn broke", 2},
               {L"Connect to eDocs library failed. Error = LogIn broke", std::nullopt}}},
      {L"Application.ErrNumber", 1002, L"ErrNumber broke",
       [](const TestDm& dm) { dm.AnswerText(L"Application.ErrDescription", L"ErrNumber broke"); }, false,
       {{L"ErrNumber broke", 4}, {L"Connect to eDocs library failed. Error = ErrNumber broke", 2},
        {L"Connect to eDocs library failed. Error = ErrNumber broke", std::nullopt}}},
      {L"Session.StartSession", 1004, L"StartSession broke", [](const TestDm&) {}, true,
       {{L"Connected to library SECOND", 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.member));
    TestDm dm;
    TestHost host;
    ASSERT_TRUE(LoggedInAsAlice(host, dm));
    c.arrange(dm);
    dm.Raise(c.member, c.number, c.description);
    EXPECT_EQ(c.connected, host.Connect(kBob));
    std::vector<LogLine> expected = SecondOpening();
    // The trap's two lines come right after the log-in attempt: the error at level 1, then the
    // notice of the recovery. The case's own tail follows them.
    expected.push_back({L"EDocs_Class.Connect: " + kTrapC + L"[" + std::to_wstring(c.number) + L"] " + c.description, 1});
    expected.push_back({L"Attempting to re-intialise Application and Session objects.", 8});
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(expected, host.log->lines);
    // Both objects are there, so the recovery makes none.
    for (const std::wstring& call : dm.Journal()) EXPECT_NE(0u, call.rfind(L"create ", 0)) << ToUtf8(call);
  }
}

TEST(DmBinding, AClientThatStopsBetweenTwoConnectsFailsUntilTheHostIsMadeAnew) {
  TestDm dm;
  TestHost host;
  ASSERT_TRUE(LoggedInAsAlice(host, dm));
  dm.Stop();

  // The same log-in is reused without asking the DM.
  EXPECT_TRUE(host.Connect(kAlice));
  EXPECT_TRUE(dm.Journal().empty());
  host.log->lines.clear();

  // Another log-in: LogIn, ErrNumber and ErrDescription all fail on the stopped client.
  const std::wstring kStopped = L"[-2147023174] " + ServerUnavailableText();
  EXPECT_FALSE(host.Connect(kBob));
  const LogLine trapped{L"EDocs_Class.Connect: " + kTrapC + kStopped, 1};
  const LogLine recovering{L"Attempting to re-intialise Application and Session objects.", 8};
  std::vector<LogLine> expected = SecondOpening();
  // One pair of lines for each of the three failing calls.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {trapped, recovering});
  // ErrDescription failed as well, so there is no text from the DM. The trap's own text takes its
  // place as the refusal's description and as the reason in the closing lines.
  expected.push_back({kTrapC + kStopped, 4});
  for (const LogLine& line : Failed(kTrapC + kStopped)) expected.push_back(line);
  EXPECT_EQ(expected, host.log->lines);
  // The calls are listed although the client had stopped, so an entry means that a call was made
  // and not that it was answered.
  EXPECT_EQ((std::vector<std::wstring>{L"Application.LogIn(SECOND, BOB, bob-secret)", L"Application.ErrNumber()",
                                       L"Application.ErrDescription()"}),
            dm.Journal());
  host.log->lines.clear();

  // Not connected now, and the stale objects are still there: the next try ends at once.
  EXPECT_FALSE(host.Connect(kBob));
  ASSERT_FALSE(host.log->lines.empty());
  EXPECT_EQ((LogLine{L"Connect to eDocs library failed. Error = Problem connecting to eDocs DM Library, Error: "
                     L"[-2147023174]" + ServerUnavailableText(),
                     std::nullopt}),
            host.log->lines.back());
  // Empties the journal, so the create calls counted at the end belong to the new host.
  dm.Reset();

  // Not connected, a disconnect leaves the stale objects; a host made anew gets new ones from the
  // restarted client.
  EXPECT_EQ(S_OK, host.connection->IConnection_Disconnect(VARIANT_TRUE));
  EXPECT_EQ((LogLine{L"Not currently connected", 8}), host.log->lines.back());
  // The stale DM objects go with the connection that holds them. TestHost's destructor later
  // assigns an empty pointer once more, which does nothing.
  host.connection = ComPtr<::IConnection>();
  TestHost again;
  ASSERT_TRUE(again.Initialise());
  EXPECT_TRUE(again.Connect(kBob));
  const std::vector<std::wstring> journal = dm.Journal();
  // Exactly one of each: the new host made its own objects, and made them only once.
  EXPECT_EQ(1, std::count(journal.begin(), journal.end(), L"create Application"));
  EXPECT_EQ(1, std::count(journal.begin(), journal.end(), L"create Session"));
}

// The files of an import: the version's file where the DM keeps it, and the import folder.
struct ImportFiles {
  ImportFiles() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    dm_folder = std::wstring(temp) + L"plexudo-dm";
    import_folder = std::wstring(temp) + L"plexudo-import";
    missing_folder = std::wstring(temp) + L"plexudo-missing";
    fetched = dm_folder + L"\\Contract 4711.pdf";
    imported = import_folder + L"\\Contract 4711.pdf";
    // Folders left by an earlier run do no harm: CreateDirectoryW then just fails, and
    // CREATE_ALWAYS below empties a file that already exists.
    CreateDirectoryW(dm_folder.c_str(), nullptr);
    CreateDirectoryW(import_folder.c_str(), nullptr);
    // The copy into this folder has to fail, so a leftover of that name is removed.
    // RemoveDirectoryW only removes an empty folder.
    RemoveDirectoryW(missing_folder.c_str());
    HANDLE file = CreateFileW(fetched.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "pdf", 3, &written, nullptr);
    // The file was opened with share mode 0, so it has to be closed before the plug-in can copy
    // it.
    CloseHandle(file);
  }
  ~ImportFiles() {
    // Files go before their folders, because RemoveDirectoryW refuses a folder that still has
    // something in it.
    DeleteFileW(imported.c_str());
    DeleteFileW(fetched.c_str());
    RemoveDirectoryW(import_folder.c_str());
    RemoveDirectoryW(dm_folder.c_str());
  }
  bool Imported() const { return GetFileAttributesW(imported.c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::wstring dm_folder, import_folder, missing_folder, fetched, imported;
};

// The DM's answers for an operator who picks the document and a version (or, without version,
// cancels the version chooser).
std::function<void(const TestDm&)> PicksTheDocument(const std::wstring& fetched, bool version = true) {
  // The path is captured by value, since the function is stored in case tables and run later. The
  // answers form a chain: Show gives 1 for OK, Selection holds one item, that item is the Profile,
  // its ChooseVersion gives the Version, and FilePath names the file to copy.
  return [fetched, version](const TestDm& dm) {
    dm.AnswerLong(L"QuickRetrieve.Show", 1);
    dm.AnswerObject(L"QuickRetrieve.Selection", L"Selection");
    dm.AnswerLong(L"Selection.Count", 1);
    dm.AnswerObject(L"Selection.Item", L"Profile");
    // Left unscripted, ChooseVersion hands back no object, which the plug-in takes as a cancelled
    // chooser.
    if (version) dm.AnswerObject(L"Profile.ChooseVersion", L"Version");
    dm.AnswerText(L"Version.FilePath", fetched.c_str());
    dm.AnswerText(L"Profile.DocumentName", L"Contract 4711");
    dm.AnswerLong(L"Profile.DocumentNumber", 4711);
  };
}

// IImport_ImportDocument into the folder; the returned path comes back in returned.
LONG ImportInto(const TestHost& host, const std::wstring& folder_path, std::wstring& returned) {
  ComPtr<::IImport> import;
  EXPECT_EQ(S_OK, host.connection->get_IConnection_ImportHandler(import.put()));
  SAFEARRAY* parameters = MakeParameterArray({});
  BSTR path = SysAllocString(L"");
  // -2 is none of the results the tests expect (1, 0 and -1), so a slot that was never written
  // shows up.
  LONG result = -2;
  BSTR folder = SysAllocString(folder_path.c_str());
  EXPECT_EQ(S_OK, import->IImport_ImportDocument(folder, &parameters, &path, &result));
  SysFreeString(folder);
  // The path is an in/out text: the call may have replaced the BSTR, so the one now in the slot is
  // copied out and then freed.
  returned.assign(path, SysStringLen(path));
  SysFreeString(path);
  DestroyArray(parameters);
  return result;
}

// Every line of a retrieval that gets as far as the download, in order.
const std::vector<LogLine> kRetrieval = {{L"Intialising Quick Retrieve form", 8},
                                         {L"Displaying Quick Retrieve form", 8},
                                         {L"Selecting document profile", 8},
                                         {L"Attempting to get document version.", 8},
                                         {L"Attempting to download file from eDocs", 8},
                                         {L"Download completed", 16}};

// The import path: Quick Retrieve, the version chooser, the fetch and the copy into the folder.
TEST(DmBinding, AnImportFetchesTheChosenVersionAndCopiesItIntoTheImportFolder) {
  const ImportFiles files;
  struct Case {
    const char* title;
    std::function<void(const TestDm&)> arrange;
    LONG result;
    std::vector<LogLine> lines;  // after the import folder's line
    std::vector<std::wstring> journal;
  };
  // These are beginnings of journal entries, so "QuickRetrieve.Show(" matches whatever arguments
  // follow. Selection is listed twice because the plug-in reads it anew for Count and for Item.
  const std::vector<std::wstring> chosen = {L"create QuickRetrieve", L"QuickRetrieve.Show(" , L"QuickRetrieve.Selection()",
                                            L"Selection.Count()", L"QuickRetrieve.Selection()", L"Selection.Item(1)",
                                            L"Profile.ChooseVersion("};
  const Case cases[] = {
      {"the operator cancels Quick Retrieve", [](const TestDm& dm) { dm.AnswerLong(L"QuickRetrieve.Show", 0); }, 0,
       {{L"Intialising Quick Retrieve form", 8},
        {L"Displaying Quick Retrieve form", 8},
        {L"Quick retrieve form cancelled", 8}},
       {L"create QuickRetrieve", L"QuickRetrieve.Show("}},
      {"the operator cancels the version chooser", PicksTheDocument(files.fetched, false), 0,
       {{L"Intialising Quick Retrieve form", 8},
        {L"Displaying Quick Retrieve form", 8},
        {L"Selecting document profile", 8},
        {L"Attempting to get document version.", 8},
        {L"User cancelled version form", 8}},
       chosen},
      {"a version is chosen", PicksTheDocument(files.fetched), 1,
       {{L"Intialising Quick Retrieve form", 8},
        {L"Displaying Quick Retrieve form", 8},
        {L"Selecting document profile", 8},
        {L"Attempting to get document version.", 8},
        {L"Attempting to download file from eDocs", 8},
        {L"Download completed", 16},
        {L"eDocs DM file imported to " + files.import_folder, 8},
        {L"Returned document path = " + files.imported, 8}},
       chosen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Removes the copy of the case before, so that Imported() below speaks for this case alone.
    DeleteFileW(files.imported.c_str());
    TestDm dm;
    TestHost host;
    ASSERT_TRUE(LoggedInAsAlice(host, dm));
    c.arrange(dm);
    std::wstring returned;
    EXPECT_EQ(c.result, ImportInto(host, files.import_folder, returned));
    EXPECT_EQ(c.result == 1 ? files.imported : L"", returned);
    std::vector<LogLine> expected = {{L"Import folder path = " + files.import_folder, 8}};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(expected, host.log->lines);
    const std::vector<std::wstring> journal = dm.Journal();
    // Guards the index in the loop below. The journal may be longer than the list, as a chosen
    // version leads to further calls.
    ASSERT_GE(journal.size(), c.journal.size());
    // rfind with position 0 can match only at the start of the text, which makes it a test for the
    // prefix.
    for (size_t i = 0; i < c.journal.size(); ++i)
      EXPECT_EQ(0u, journal[i].rfind(c.journal[i], 0)) << ToUtf8(journal[i]);
    EXPECT_EQ(c.result == 1, files.Imported());
    if (c.result == 1) {
      // The fetch comes after the listed calls, so it is looked for on its own, wherever it stands
      // in the journal.
      EXPECT_NE(journal.end(), std::find_if(journal.begin(), journal.end(), [](const std::wstring& call) {
                  return call.rfind(L"Version.FetchFile(", 0) == 0;
                }));
    }
  }
}

// A failure at each DM call of the retrieval, a Quick Retrieve error and a failing copy: each ends
// the import with -1 and the reference platform's lines; the path is reported once it was decided.
TEST(DmBinding, AFailureAtEachStepOfAnImportEndsItWithTheReferencePlatformsLines) {
  const ImportFiles files;
  struct Case {
    const char* title;
    std::function<void(const TestDm&)> arrange;  // after the operator's picks
    size_t reached;                              // lines of the retrieval written before the failure
    LogLine failure;
    // True for failures that come after Version.FilePath has answered. The path is then returned
    // and logged even though the import ends with -1.
    bool path_decided;
    // Sends the import to the folder that does not exist, which is how the copy itself is made to
    // fail.
    bool to_missing_folder;
    const wchar_t* last_call;  // the DM's last call, "" for none
  };
  // The lambda keeps copies of the pointers, which is enough because they point at string
  // literals. A failing creation is named as the journal writes it, "create QuickRetrieve".
  const auto raise = [](const wchar_t* member, long number, const wchar_t* description) {
    return [=](const TestDm& dm) { dm.Raise(member, number, description); };
  };
  // The cases follow the order of the retrieval, so reached climbs from 1 to 6.
  const Case cases[] = {
      {"the Quick Retrieve class is not registered",
       [](const TestDm& dm) { dm.Unregister(); }, 1,
       {L"EDocs_Class.OpenFile: ActiveX component can't create object", 1}, false, false, L""},
      // The class is there but refuses: still 429, and the refusal's HRESULT stays in the text.
      {"the Quick Retrieve object cannot be made", raise(L"create QuickRetrieve", 7, L"Out of memory"), 1,
       {L"EDocs_Class.OpenFile: ActiveX component can't create object (0x800A0007)", 1}, false, false,
       L"create QuickRetrieve"},
      {"the form cannot be shown", raise(L"QuickRetrieve.Show", 1101, L"The search service is down."), 2,
       {L"EDocs_Class.OpenFile: The search service is down.", 1}, false, false, L"QuickRetrieve.Show(1)"},
      {"the form answers neither OK nor Cancel",
       [](const TestDm& dm) {
         // Show answers 1 for OK and 0 for Cancel; with another value the plug-in asks
         // ErrDescription and reports it in a line without a level.
         dm.AnswerLong(L"QuickRetrieve.Show", -1);
         dm.AnswerText(L"QuickRetrieve.ErrDescription", L"The search service is down.");
       },
       2, {L"Quick retrieve open file error: The search service is down.", std::nullopt}, false, false,
       L"QuickRetrieve.ErrDescription()"},
      {"the form's error cannot be read",
       [](const TestDm& dm) {
         // The same answer, but now reading the description raises. The line is then that of a
         // trapped error, at level 1 and with the EDocs_Class.OpenFile prefix.
         dm.AnswerLong(L"QuickRetrieve.Show", -1);
         dm.Raise(L"QuickRetrieve.ErrDescription", 1102, L"No error information.");
       },
       2, {L"EDocs_Class.OpenFile: No error information.", 1}, false, false, L"QuickRetrieve.ErrDescription()"},
      {"the selection cannot be read", raise(L"QuickRetrieve.Selection", 1103, L"The selection is gone."), 2,
       {L"EDocs_Class.OpenFile: The selection is gone.", 1}, false, false, L"QuickRetrieve.Selection()"},
      {"the selection cannot be counted", raise(L"Selection.Count", 1104, L"The selection cannot be counted."), 2,
       {L"EDocs_Class.OpenFile: The selection cannot be counted.", 1}, false, false, L"Selection.Count()"},
      {"the selected item cannot be read", raise(L"Selection.Item", 1105, L"Item 1 was not found in the collection."),
       3, {L"EDocs_Class.OpenFile: Item 1 was not found in the collection.", 1}, false, false, L"Selection.Item(1)"},
      {"asking for a version fails", raise(L"Profile.ChooseVersion", 1106, L"The version form failed."), 4,
       {L"EDocs_Class.OpenFile: The version form failed.", 1}, false, false, L"Profile.ChooseVersion(0, Versions)"},
      {"the version's file cannot be fetched", raise(L"Version.FetchFile", 1107, L"The file is not in the storage."),
       5, {L"EDocs_Class.OpenFile: The file is not in the storage.", 1}, false, false, L"Version.FetchFile(Nothing)"},
      {"the version's path cannot be read", raise(L"Version.FilePath", 1108, L"The path is unknown."), 6,
       {L"EDocs_Class.OpenFile: The path is unknown.", 1}, false, false, L"Version.FilePath()"},
      {"the import folder does not exist", [](const TestDm&) {}, 6, {L"EDocs_Class.OpenFile: Path not found", 1},
       true, true, L"Version.FilePath()"},
      {"the document's name cannot be read", raise(L"Profile.DocumentName", 1109, L"The profile is locked."), 6,
       {L"EDocs_Class.OpenFile: The profile is locked.", 1}, true, false, L"Profile.DocumentName()"},
      {"the document's number cannot be read", raise(L"Profile.DocumentNumber", 1110, L"The profile is locked."), 6,
       {L"EDocs_Class.OpenFile: The profile is locked.", 1}, true, false, L"Profile.DocumentNumber()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DeleteFileW(files.imported.c_str());
    TestDm dm;
    TestHost host;
    ASSERT_TRUE(LoggedInAsAlice(host, dm));
    // The complete set of picks comes first and the case then changes one part of it, for example
    // Show from 1 to -1. In the opposite order the picks would overwrite the case's answers.
    PicksTheDocument(files.fetched)(dm);
    c.arrange(dm);
    const std::wstring folder = c.to_missing_folder ? files.missing_folder : files.import_folder;
    const std::wstring path = folder + L"\\Contract 4711.pdf";
    std::wstring returned;
    EXPECT_EQ(-1, ImportInto(host, folder, returned));
    EXPECT_EQ(c.path_decided ? path : L"", returned);
    std::vector<LogLine> expected = {{L"Import folder path = " + folder, 8}};
    // reached counts from the start of kRetrieval. For the failing fetch it is 5, which takes the
    // lines up to the download attempt and leaves out "Download completed". It must not exceed the
    // 6 lines there are.
    expected.insert(expected.end(), kRetrieval.begin(), kRetrieval.begin() + static_cast<ptrdiff_t>(c.reached));
    expected.push_back(c.failure);
    if (c.path_decided) expected.push_back({L"Returned document path = " + path, 8});
    EXPECT_EQ(expected, host.log->lines);
    // Nothing is asked of the DM after the failure; the copy is made only when the failure came after it.
    const std::vector<std::wstring> journal = dm.Journal();
    EXPECT_EQ(std::wstring(c.last_call), journal.empty() ? L"" : journal.back());
    // The document's name and number are read after the copy, so when one of those reads fails the
    // import returns -1 and the copied file stays in the folder.
    EXPECT_EQ(c.path_decided && !c.to_missing_folder, files.Imported());
  }
}

// The texts of the controls of the first form that comes up; then the operator clicks the button
// captioned cancel_caption.
std::vector<std::wstring> ReadTheFormAndCancel(const wchar_t* cancel_caption) {
  HWND form = nullptr;
  // Looks up to 500 times with 10 ms between, about five seconds in all. A form that exists but is
  // not yet visible is forgotten and looked for again, so its controls are read only once it is
  // shown.
  for (int tries = 0; tries < 500 && !form; ++tries) {
    form = FindWindowW(L"PlexudoForm", nullptr);
    if (!form || !IsWindowVisible(form)) form = nullptr, Sleep(10);
  }
  // A named CALLBACK, not a lambda: 32-bit Windows callbacks are __stdcall.
  struct Seen {
    std::vector<std::wstring> texts;
    HWND cancel = nullptr;
    const wchar_t* cancel_caption;
    static BOOL CALLBACK Visit(HWND child, LPARAM context) {
      auto& seen = *reinterpret_cast<Seen*>(context);
      wchar_t text[256] = {};
      // The form belongs to another thread of this process, so its texts arrive through messages
      // that thread has to handle. Texts are cut at 255 characters.
      GetWindowTextW(child, text, 256);
      seen.texts.emplace_back(text);
      // Compares the raw caption, so the ampersand that marks the access key is part of it, as in
      // "&Cancel".
      if (seen.texts.back() == seen.cancel_caption) seen.cancel = child;
      // TRUE continues the enumeration; stopping at the button would lose the texts of the
      // controls after it.
      return TRUE;
    }
  } seen{{}, nullptr, cancel_caption};
  if (!form) return {};
  EnumChildWindows(form, &Seen::Visit, reinterpret_cast<LPARAM>(&seen));
  // The click is posted, not sent, so this thread does not wait while the form closes.
  if (seen.cancel)
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(seen.cancel), BN_CLICKED),
                 reinterpret_cast<LPARAM>(seen.cancel));
  return seen.texts;
}

// What an import fetched is what the output step offers as location; a later failed import leaves it.
TEST(DmBinding, AFailedImportLeavesTheDocumentTheOutputStepOffers) {
  const ImportFiles files;
  TestDm dm;
  TestHost host;
  ASSERT_TRUE(LoggedInAsAlice(host, dm));
  PicksTheDocument(files.fetched)(dm);
  std::wstring returned;
  ASSERT_EQ(1, ImportInto(host, files.import_folder, returned));

  // Another document, whose copy fails after its path was decided.
  dm.Reset();
  PicksTheDocument(files.fetched)(dm);
  dm.AnswerText(L"Profile.DocumentName", L"Other document");
  dm.AnswerLong(L"Profile.DocumentNumber", 99);
  ASSERT_EQ(-1, ImportInto(host, files.missing_folder, returned));
  // The file name comes from the version's path, which is the same for both documents, so it still
  // reads "Contract 4711.pdf" although the profile is now called "Other document".
  EXPECT_EQ(files.missing_folder + L"\\Contract 4711.pdf", returned);

  dm.Reset();
  host.log->lines.clear();
  ComPtr<::IOutput> output;
  ASSERT_EQ(S_OK, host.connection->get_IConnection_OutputHandler(output.put()));
  // This parameter makes the output step show the location form, whose boxes the test reads.
  SAFEARRAY* parameters = MakeParameterArray({{L"prompt_for_location", L"Yes"}});
  BSTR document = SysAllocString(files.imported.c_str());
  BSTR previous = SysAllocString(L"");
  LONG result = -2;
  std::vector<std::wstring> texts;
  // The output call returns only after its form is closed, so the operator has to be waiting on
  // another thread before the call starts.
  std::thread operator_thread([&texts] { texts = ReadTheFormAndCancel(L"&Cancel"); });
  EXPECT_EQ(S_OK, output->IOutput_OutputDocument(document, &parameters, previous, &result));
  // texts is filled by the other thread and may be read only after the join.
  operator_thread.join();
  SysFreeString(previous);
  SysFreeString(document);
  DestroyArray(parameters);
  EXPECT_EQ(0, result);
  const std::vector<LogLine>& lines = host.log->lines;
  for (const LogLine& line : std::vector<LogLine>{
           {L"Setting location to last imported document Id", 8},
           {L"Select location form was closed. Exiting IOutput_OutputDocument code", 8}})
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << ToUtf8(line.text);
  // The location's name and number boxes show the document of the good import.
  const auto shown = [&texts](const wchar_t* text) {
    // Compares whole control texts, so "4711" is found only in a control holding just the number,
    // not inside a longer text.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  for (const wchar_t* text : {L"Contract 4711", L"4711"}) EXPECT_TRUE(shown(text)) << ToUtf8(text);
  for (const wchar_t* text : {L"Other document", L"99"}) EXPECT_FALSE(shown(text)) << ToUtf8(text);
}

TEST(DmBinding, BlankCredentialsBringUpTheRealLoginDialogOfTheLibrary) {
  TestDm dm;
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  // The operator, at the dialog's window: Login_Form's controls in the model's order.
  std::thread operator_thread([] {
    HWND form = nullptr;
    for (int tries = 0; tries < 500 && !form; ++tries) {
      form = FindWindowW(L"PlexudoForm", nullptr);
      if (!form || !IsWindowVisible(form)) form = nullptr, Sleep(10);
    }
    // Without a form the thread ends here, so the join below is not held up by it.
    if (!form) return;
    // The two texts are sent, so they are in their boxes before the click is posted. The click
    // carries the button's id and handle, as a real one does.
    SendMessageW(GetDlgItem(form, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Jörg"));
    SendMessageW(GetDlgItem(form, 103), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"geheim"));
    HWND ok = GetDlgItem(form, 104);
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  });
  // Neither username nor password is given, so both count as blank. The call stays in the dialog
  // until the operator thread has pressed the button.
  const bool connected = host.Connect({{L"library", L"MAIN"}});
  operator_thread.join();
  EXPECT_TRUE(connected);
  const std::vector<LogLine>& lines = host.log->lines;
  for (const LogLine& line : std::vector<LogLine>{{L"UserId and Password is blank. Showing Login form.", 8},
                                                  {L"Login form returned UserId = Jörg", 8},
                                                  {L"Attempting login to library = MAIN ,Userid = Jörg", 8},
                                                  {L"Connected to library MAIN", 8}})
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << ToUtf8(line.text);
  const std::vector<std::wstring> journal = dm.Journal();
  // The journal shows what the log lines do not: the password typed into the dialog reached LogIn
  // together with the user name.
  EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), L"Application.LogIn(MAIN, Jörg, geheim)"));
}

TEST(DmBinding, AnUnregisteredDmClientGives429) {
  TestDm dm;
  // Unregistered before the first connect, so it is the making of the connection objects that
  // fails, not that of Quick Retrieve as in the import test.
  dm.Unregister();
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  EXPECT_FALSE(host.Connect(kAlice));
  ASSERT_GE(host.log->lines.size(), 4u);
  // Index 3 is where Opening has the log-in attempt. The error stands there instead, so the
  // connect never got as far as LogIn.
  EXPECT_EQ((LogLine{L"EDocs_Class.CreateConnectionObjects: ActiveX component can't create object", 1}),
            host.log->lines[3]);
  // Not even a create call is recorded, since there was no class to ask. A class that is there but
  // refuses does leave its create entry, as the import test shows.
  EXPECT_TRUE(dm.Journal().empty());
}

}  // namespace
}  // namespace plexudo::windows::test
