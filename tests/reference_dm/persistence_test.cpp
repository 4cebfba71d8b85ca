// A library written through one store is read back by another store on the same file, and by
// another process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

// Writes a small library through one store and checks what a store opened later on the same path
// finds there, in this process or in a forked one. WriteLibrary files a folder and a document with
// two versions and leaves the folder's number in folder_number_, so it has to run before a test
// uses that number. Facts flattens a document and its library's settings into texts, which lets
// two readers be compared as plain vectors. The later tests break off a transaction, a file copy
// and a whole process, then look at what stayed in the file.
class PersistenceTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so folder_ must stay declared before
  // db_file_, whose path is built from it.
  PersistenceTest() : folder_(FreshFolder()), db_file_(folder_ / "library.db") {}
  ~PersistenceTest() override {
    // The error_code overload keeps a failed removal from throwing, which in a destructor would
    // end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Files a document through the object model of a client on a fresh store of the file.
  int32_t WriteLibrary() {
    auto store = DmStore::OpenFile(db_file_);
    FixtureBuilder f(*store);
    f.Library(L"LIB").User(L"ALICE", L"pw", L"LIB").User(L"BOB", L"pw2", L"LIB").Group(L"STAFF", {L"ALICE"});
    f.StandardProfileForm(L"LIB", L"DEF_PROF");
    f.Application(L"LIB", L"ACROBAT", L"pdf", L"DEF_PROF");
    f.Setting(L"LIB", L"Library", L"RequireRecordInFile", L"Y");
    folder_number_ = f.Folder(L"LIB", L"DEF_PROF", L"Invoices");

    auto op = std::make_shared<ScriptedOperator>();
    ReferenceDmClient client(store, std::make_shared<ReferenceScreen>(op));
    auto app = client.CreateApplication();
    // The empty library name relies on ALICE having been added with LIB as her library;
    // CurrentLibrary then gives LIB.
    app->LogIn(L"", L"ALICE", L"pw");
    auto library = app->CurrentLibrary();
    auto profile = library->NewProfileByApplicationId(0, L"ACROBAT");
    // Defaults are applied before DOCNAME is set, so they cannot replace the name the tests look
    // for.
    profile->Columns()->ApplyFormDefaults();
    profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"Scan 7");
    profile->Parents()->AddParent(library->GetProject(folder_number_));
    auto trustees = profile->Trustees();
    trustees->BeginEdit();
    // The rights come back as numbers in Facts: these two flags together are 5, and kAll below is
    // 255.
    trustees->AddPersonTrustee(L"BOB", rights::kCanViewProfile | rights::kCanViewDocument);
    trustees->AddGroupTrustee(L"STAFF", rights::kAll);
    trustees->EndEdit(true);
    // EXPECT rather than ASSERT, because a gtest ASSERT needs a function returning void and this
    // one returns the document number.
    EXPECT_TRUE(profile->Save(0));
    auto version = profile->CurrentVersion();
    // The first version's content is written straight to its path between Lock and Unlock; the
    // notice of the finished upload belongs in between. Readers expect locked=0 and complete=1
    // afterwards.
    version->Lock(0);
    WriteFile(version->FilePath(), "first");
    version->NotifyUploadComplete({});
    version->Unlock(0);
    const auto second = folder_ / "second.pdf";
    WriteFile(second, "second");
    // BOB is the author and ALICE the typist, which Facts prints as "version 2 BOB/ALICE
    // 'signed'".
    EXPECT_NE(profile->CreateVersionFromFile(1, second.wstring(), L"BOB", L"ALICE", L"", L"signed"), nullptr);
    profile->ReleaseDocument();
    return profile->DocumentNumber();
  }

  // What a second reader finds, as one text per fact, so both readers are compared alike.
  static std::vector<std::string> Facts(DmStore& store, int32_t number) {
    std::vector<std::string> facts;
    auto document = store.Document(number);
    // A missing document gives one fact, so the comparison fails readably instead of dereferencing
    // an empty result.
    if (!document) return {"missing"};
    facts.push_back("library " + ToUtf8(document->library) + " form " + ToUtf8(document->form_name));
    for (const auto& [name, value] : document->columns) facts.push_back(ToUtf8(name) + "=" + ToUtf8(value));
    for (int32_t parent : store.Parents(number)) facts.push_back("parent " + std::to_string(parent));
    for (const auto& t : store.Trustees(number))
      facts.push_back("trustee " + ToUtf8(t.name) + (t.is_group ? " G " : " P ") + std::to_string(t.rights));
    for (const auto& v : store.Versions(number))
      facts.push_back("version " + ToUtf8(v.label) + " " + ToUtf8(v.author_id) + "/" + ToUtf8(v.typist_id) + " '" +
                      ToUtf8(v.comment) + "' locked=" + std::to_string(v.locked) +
                      " complete=" + std::to_string(v.upload_complete) + " content=" + ReadFile(v.file));
    // A null setting is printed as <null>, which keeps it apart from an empty one.
    for (const auto& s : store.Settings(L"LIB"))
      facts.push_back("setting " + ToUtf8(s.section) + "/" + ToUtf8(s.name) + "=" + ToUtf8(s.value.value_or(L"<null>")));
    facts.push_back(std::string("password ") + (store.CheckPassword(L"ALICE", L"pw") ? "ok" : "refused"));
    return facts;
  }

  std::filesystem::path folder_;
  std::filesystem::path db_file_;
  int32_t folder_number_ = 0;
};

TEST_F(PersistenceTest, ASecondStoreReadsTheLibraryBack) {
  const int32_t number = WriteLibrary();
  auto reader = DmStore::OpenFile(db_file_);
  // The vectors are compared element by element, so the order counts as well: columns, parents,
  // trustees, versions, settings, then the password.
  const std::vector<std::string> expected = {
      "library LIB form DEF_PROF",
      "$DEFAULT_RIGHTS=0",
      "APP_ID=ACROBAT",
      "AUTHOR_ID=ALICE",
      "DOCNAME=Scan 7",
      "ITEM_TYPE=",
      "STORAGE=A",
      "TYPE_ID=DEFAULT",
      "TYPIST_ID=ALICE",
      "parent " + std::to_string(folder_number_),
      "trustee BOB P 5",
      "trustee STAFF G 255",
      "version 1 ALICE/ALICE '' locked=0 complete=1 content=first",
      "version 2 BOB/ALICE 'signed' locked=0 complete=1 content=second",
      "setting Library/RequireRecordInFile=Y",
      "password ok",
  };
  EXPECT_EQ(Facts(*reader, number), expected);
  // The count is 2 because the Invoices folder counts as a document too, while the second version
  // adds nothing.
  EXPECT_EQ(reader->DocumentCount(L"LIB"), 2);
  EXPECT_EQ(reader->Children(folder_number_), std::vector<int32_t>{number});
  EXPECT_EQ(reader->storage_folder(), std::filesystem::absolute(db_file_).string() + ".files");
}

TEST_F(PersistenceTest, AnotherProcessReadsTheLibraryBack) {
  const int32_t number = WriteLibrary();
  // The temporary store is released at the end of this statement, before the fork; an SQLite
  // connection must not be carried into a child process.
  const auto expected = Facts(*DmStore::OpenFile(db_file_), number);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the file afresh and writes what it finds, one fact a line.
    close(pipe_fds[0]);
    std::string out;
    for (const auto& fact : Facts(*DmStore::OpenFile(db_file_), number)) out += fact + "\n";
    ssize_t written = write(pipe_fds[1], out.data(), out.size());
    // _exit skips the fixture's destructor, which would otherwise delete the folder the parent
    // still needs. A short write counts as a failure.
    _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  // While the parent holds its own copy of the write end, read never reports end of file and the
  // loop below would hang.
  close(pipe_fds[1]);
  std::string received;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after the reading: a child blocked on a full pipe could not exit if the parent
  // waited first.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string joined;
  for (const auto& fact : expected) joined += fact + "\n";
  EXPECT_EQ(received, joined);
}

TEST_F(PersistenceTest, ALogInWorksOnTheReopenedLibrary) {
  const int32_t number = WriteLibrary();
  auto store = DmStore::OpenFile(db_file_);
  ReferenceDmClient client(store, std::make_shared<ReferenceScreen>(std::make_shared<ScriptedOperator>()));
  auto app = client.CreateApplication();
  app->LogIn(L"LIB", L"ALICE", L"pw");
  ASSERT_EQ(app->ErrNumber(), 0);
  auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->DocumentName(), L"Scan 7");
  // The current version is the latest one, so the content is "second" and not "first".
  EXPECT_EQ(ReadFile(profile->CurrentVersion()->FilePath()), "second");
  ASSERT_EQ(profile->Trustees()->Count(), 2);
  // Items count from 1, so Item(2) is STAFF, the second trustee added.
  EXPECT_EQ(profile->Trustees()->Item(2)->Property(L"Name").AsText(), L"STAFF");
}

// A library built in one transaction is there whole for the next reader, or, when the build
// fails part way, not at all; statements kept prepared read the same before and after.
TEST_F(PersistenceTest, ALibraryBuiltInOneTransactionIsThereWholeOrNotAtAll) {
  {
    auto store = DmStore::OpenFile(db_file_);
    store->InOneTransaction([&] {
      FixtureBuilder f(*store);
      f.Library(L"LIB").User(L"ALICE", L"pw", L"LIB").StandardProfileForm(L"LIB", L"DEF_PROF");
      EXPECT_TRUE(store->HasLibrary(L"LIB"));  // seen inside the transaction
    });
    // The rows for HALF and BOB are written before the throw, so the checks below prove they were
    // rolled back. The error itself still reaches the caller.
    EXPECT_THROW(store->InOneTransaction([&] {
      FixtureBuilder f(*store);
      f.Library(L"HALF").User(L"BOB", L"pw", L"HALF");
      throw HandledError(7, L"build stopped");
    }),
                 HandledError);
    EXPECT_FALSE(store->HasLibrary(L"HALF"));
    EXPECT_TRUE(store->HasLibrary(L"LIB"));
  }
  auto reader = DmStore::OpenFile(db_file_);
  EXPECT_EQ(reader->LibraryNames(), std::vector<std::wstring>{L"LIB"});
  EXPECT_TRUE(reader->CheckPassword(L"ALICE", L"pw"));
  EXPECT_FALSE(reader->User(L"BOB").has_value());
  ASSERT_TRUE(reader->Form(L"LIB", L"DEF_PROF").has_value());
  EXPECT_EQ(reader->Forms(L"LIB").size(), 1u);
}

// A copy into the storage that fails takes its new version row away, and leaves no file.
TEST_F(PersistenceTest, AFailedCopyIntoTheStorageLeavesNoVersion) {
  const int32_t number = WriteLibrary();
  auto store = DmStore::OpenFile(db_file_);
  ReferenceDmClient client(store, std::make_shared<ReferenceScreen>(std::make_shared<ScriptedOperator>()));
  auto app = client.CreateApplication();
  app->LogIn(L"LIB", L"ALICE", L"pw");
  auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
  const auto source = folder_ / "third.pdf";
  WriteFile(source, "third");
  // The hidden partial file's name is taken by a folder, so the copy cannot be made.
  const auto blocker = store->LibraryFolder(L"LIB") / ("." + std::to_string(number) + "_v3.pdf.partial");
  // The inner folder makes the blocker non-empty, so a plain remove cannot clear it out of the
  // way. The name says v3 because two versions exist already.
  std::filesystem::create_directories(blocker / "inside");
  EXPECT_EQ(profile->CreateVersionFromFile(1, source.wstring(), L"BOB", L"ALICE", L"", L"third"), nullptr);
  EXPECT_EQ(profile->ErrNumber(), dm_error::kVersionFailed);
  EXPECT_EQ(store->Versions(number).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(store->LibraryFolder(L"LIB") / (std::to_string(number) + "_v3.pdf")));
  std::filesystem::remove_all(blocker);
  // With the blocker gone the same call succeeds, which shows that the failure left nothing behind
  // to hinder a retry.
  ASSERT_NE(profile->CreateVersionFromFile(1, source.wstring(), L"BOB", L"ALICE", L"", L"third"), nullptr);
  EXPECT_EQ(ReadFile(store->Versions(number).back().file), "third");
  EXPECT_FALSE(std::filesystem::exists(blocker));
}

// A process killed while it adds versions leaves a library that passes SQLite's integrity check,
// and every version it committed has its whole file.
TEST_F(PersistenceTest, AKillDuringAddVersionLeavesNoCutFile) {
  const int32_t number = WriteLibrary();
  const auto source = folder_ / "large.pdf";
  // 4 << 20 is 4,194,304 bytes, large enough that a kill has a fair chance of landing in the
  // middle of a copy.
  const std::string content(std::size_t{4} << 20, 'x');
  WriteFile(source, content);
  std::mt19937 random(20270104);
  // The counter hides the function of the same name, hence the ::kill below.
  for (int kill = 0; kill < 4; ++kill) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child opens its own store after the fork; the parent's store from the previous round
      // is already out of scope.
      auto store = DmStore::OpenFile(db_file_);
      ReferenceDmClient client(store, std::make_shared<ReferenceScreen>(std::make_shared<ScriptedOperator>()));
      auto app = client.CreateApplication();
      app->LogIn(L"LIB", L"ALICE", L"pw");
      auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
      // The loop has no exit, so only the signal ends the child.
      for (;;) profile->CreateVersionFromFile(1, source.wstring(), L"BOB", L"ALICE", L"", L"large");
    }
    // The delay runs from 30,000 to 149,999 microseconds; a remainder of 45,000, for example,
    // waits 75 ms. The fixed seed repeats the delays, though not the exact point where the kill
    // lands.
    usleep(static_cast<useconds_t>(30000 + random() % 120000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first makes sure it is gone before the file is opened and checked.
    waitpid(child, &status, 0);
    auto store = DmStore::OpenFile(db_file_);
    Statement check(store->db(), "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), L"ok");
    const auto versions = store->Versions(number);
    // Indexes 0 and 1 are the short versions from WriteLibrary. Versions from earlier rounds are
    // checked again, and if none was committed the loop does nothing.
    for (size_t v = 2; v < versions.size(); ++v)
      EXPECT_EQ(std::filesystem::file_size(versions[v].file), content.size()) << versions[v].label;
  }
}

}  // namespace
}  // namespace plexudo::reference::testing
