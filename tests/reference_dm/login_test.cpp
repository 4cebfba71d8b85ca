// Log-in: users and passwords, the library chosen, primary and current library, sessions.
#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

using LogInTest = DmTest;

// One row of the log-in table. The label names the row in a failure message, and current and
// primary are compared only when err_number is 0, so refused rows leave them empty.
struct LogInCase {
  const char* label;
  std::wstring library, user, password;
  int32_t err_number;
  std::wstring err_description;
  std::wstring current, primary;  // when accepted
};

TEST_F(LogInTest, AcceptsOrRefusesAndSelectsTheLibrary) {
  // The rows fix how letter case counts: lib_b finds LIB_B and the stored name is what comes back,
  // while user id and password must match exactly. Naming a library changes only the current one:
  // ALICE logging in to LIB_B still has LIB_A as primary. An unknown library has its own error
  // number, even with a valid user and password.
  const std::vector<LogInCase> cases = {
      {"default library", L"", L"ALICE", L"alice-pw", 0, L"", L"LIB_A", L"LIB_A"},
      {"named library", L"LIB_B", L"ALICE", L"alice-pw", 0, L"", L"LIB_B", L"LIB_A"},
      {"library name in other letters", L"lib_b", L"ALICE", L"alice-pw", 0, L"", L"LIB_B", L"LIB_A"},
      {"other user's default", L"", L"BOB", L"bob-pw", 0, L"", L"LIB_B", L"LIB_B"},
      {"wrong password", L"LIB_A", L"ALICE", L"bob-pw", dm_error::kLogInRefused, L"Invalid user name or password.", L"", L""},
      {"password in other letters", L"", L"ALICE", L"ALICE-PW", dm_error::kLogInRefused, L"Invalid user name or password.", L"", L""},
      {"empty password", L"", L"ALICE", L"", dm_error::kLogInRefused, L"Invalid user name or password.", L"", L""},
      {"unknown user", L"", L"MALLORY", L"alice-pw", dm_error::kLogInRefused, L"Invalid user name or password.", L"", L""},
      {"user id in other letters", L"", L"alice", L"alice-pw", dm_error::kLogInRefused, L"Invalid user name or password.", L"", L""},
      {"empty user and password", L"", L"", L"", dm_error::kLogInRefused, L"Invalid user name or password.", L"", L""},
      {"unknown library", L"LIB_X", L"ALICE", L"alice-pw", dm_error::kUnknownLibrary, L"The library 'LIB_X' is not available.", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row gets its own application, so the null libraries expected after a refusal cannot be
    // hidden or caused by the log-in of an earlier row.
    auto app = client->CreateApplication();
    EXPECT_NO_THROW(app->LogIn(c.library, c.user, c.password));  // a refusal is reported, not raised
    EXPECT_EQ(app->ErrNumber(), c.err_number);
    EXPECT_EQ(app->ErrDescription(), c.err_description);
    if (c.err_number == 0) {
      EXPECT_EQ(app->CurrentLibrary()->Name(), c.current);
      EXPECT_EQ(app->PrimaryLibrary()->Name(), c.primary);
    } else {
      EXPECT_EQ(app->CurrentLibrary(), nullptr);
      EXPECT_EQ(app->PrimaryLibrary(), nullptr);
      // LogIn itself only sets the error fields, but a call that needs a log-in raises its error,
      // so it is caught here through RaisedBy.
      EXPECT_EQ(RaisedBy([&] { app->LibraryCount(); }).number, dm_error::kNotLoggedIn);
    }
  }
}

TEST_F(LogInTest, ARefusedLogInEndsTheOneBeforeAndAGoodOneClearsTheError) {
  auto app = LoggedIn();
  // Taken before the refused log-in and kept, to show that a library object already handed out
  // stops answering once its log-in has ended.
  auto library = app->CurrentLibrary();
  app->LogIn(L"", L"ALICE", L"wrong");
  EXPECT_EQ(app->ErrNumber(), dm_error::kLogInRefused);
  EXPECT_EQ(RaisedBy([&] { library->FormCount(); }).number, dm_error::kNotLoggedIn);
  app->LogIn(L"LIB_B", L"ALICE", L"alice-pw");
  EXPECT_EQ(app->ErrNumber(), 0);
  EXPECT_EQ(app->ErrDescription(), L"");
  EXPECT_EQ(app->CurrentLibrary()->Name(), L"LIB_B");
}

TEST_F(LogInTest, LibrariesAndFormsAfterLogIn) {
  auto app = LoggedIn();
  ASSERT_EQ(app->LibraryCount(), 2);
  EXPECT_EQ(app->LibraryItem(1)->Name(), L"LIB_A");
  EXPECT_EQ(app->LibraryItem(2)->Name(), L"LIB_B");
  // Items count from 1, so with two libraries both 3 and 0 lie outside the range.
  EXPECT_EQ(RaisedBy([&] { app->LibraryItem(3); }).number, dm_error::kCollection);
  EXPECT_EQ(RaisedBy([&] { app->LibraryItem(0); }).number, dm_error::kCollection);
  auto library = app->CurrentLibrary();
  ASSERT_EQ(library->FormCount(), 2);
  EXPECT_EQ(library->Form(1)->Name(), L"DEF_PROF");
  EXPECT_EQ(library->Form(1)->FormTypeCode(), 1);
  EXPECT_EQ(library->Form(2)->Name(), L"SEARCH_FORM");
  EXPECT_EQ(library->Form(2)->FormTypeCode(), 2);
}

TEST_F(LogInTest, SessionStartsOnlyAfterALogIn) {
  // The session is made before the log-in and the same object is started after it, so what matters
  // is the state when StartSession runs, not when the session was created.
  auto session = client->CreateSession();
  EXPECT_EQ(RaisedBy([&] { session->StartSession(); }).number, dm_error::kNotLoggedIn);
  auto app = LoggedIn();
  EXPECT_NO_THROW(session->StartSession());
}

TEST_F(LogInTest, PasswordsAreStoredOnlyAsSaltedHashes) {
  const auto db_file = folder() / "lib.db";
  {
    auto file_store = DmStore::OpenFile(db_file);
    // Both users get the same password on purpose, so the hash comparison at the end can differ
    // only through something particular to each user.
    FixtureBuilder(*file_store).Library(L"L").User(L"U1", L"same-secret", L"L").User(L"U2", L"same-secret", L"L");
    EXPECT_TRUE(file_store->CheckPassword(L"U1", L"same-secret"));
    EXPECT_FALSE(file_store->CheckPassword(L"U1", L"same-secreT"));
  }
  // The block above has given up its store handle by now, so the raw bytes are read after the
  // writer is done with the file.
  const std::string bytes = ReadFile(db_file);
  EXPECT_EQ(bytes.find("same-secret"), std::string::npos);
  // Equal passwords give different hashes: the salt is the user's own.
  auto reopened = DmStore::OpenFile(db_file);
  Statement hashes(reopened->db(), "SELECT hash FROM users ORDER BY user_id");
  ASSERT_TRUE(hashes.Step());
  // Copied into a string of its own before the next Step, which moves the statement on to the
  // second user's row.
  const std::wstring first = hashes.Text(0);
  ASSERT_TRUE(hashes.Step());
  EXPECT_NE(first, hashes.Text(0));
  EXPECT_EQ(first.size(), 64u);
}

}  // namespace
}  // namespace plexudo::reference::testing
