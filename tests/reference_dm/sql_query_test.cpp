// The DM SQL object: the settings table, security tokens, and what may run.
#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

// The statement names no library, so the library given to the query object decides whose settings
// answer.
const std::wstring kRequireRecordInFile =
    L"SELECT SETTING FROM DOCSADM.SETTINGS WHERE SECTION_NAME = 'Library' AND NAME = 'RequireRecordInFile'";

class SqlQueryTest : public DmTest {
 protected:
  // Members are initialised in the order of their declaration, app before token, so the log-in
  // exists when the token is issued. Swapped, the issue would be refused as it is for BOB below.
  SqlQueryTest() : app(LoggedIn()), token(client->IssueSecurityToken(L"ALICE")) {}
  std::shared_ptr<dm::SqlQuery> Query(const std::wstring& library = L"LIB_A") {
    auto query = client->CreateSqlQuery();
    query->SetLibrary(library);
    query->SetSecurityToken(token);
    return query;
  }
  // Holds the log-in open; letting go of it ends the token too, while the token's text stays in
  // the fixture.
  std::shared_ptr<dm::Application> app;
  std::wstring token;
};

TEST_F(SqlQueryTest, TheSettingsQueryRunsVerbatim) {
  struct Case {
    const char* label;
    bool present;
    // Without a value the row exists and holds NULL, which differs both from an empty text and
    // from no row at all.
    std::optional<std::wstring> stored;
  };
  const std::vector<Case> cases = {
      {"Y", true, L"Y"},   {"N", true, L"N"},   {"n", true, L"n"},          {"blank and N", true, L" N"},
      {"empty", true, L""}, {"null", true, std::nullopt}, {"missing row", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Works on the store's own database, since the SQL object refuses a DELETE. Without it the
    // missing-row case would find the row of the case before.
    Statement clear(store->db(), "DELETE FROM settings");
    clear.Run();
    // Settings of other sections, names and libraries must not answer.
    store->SetSetting(L"LIB_B", L"Library", L"RequireRecordInFile", L"Y");
    store->SetSetting(L"LIB_A", L"Other", L"RequireRecordInFile", L"Y");
    store->SetSetting(L"LIB_A", L"Library", L"RequireRecordInFileToo", L"Y");
    if (c.present) store->SetSetting(L"LIB_A", L"Library", L"RequireRecordInFile", c.stored);

    auto query = Query();
    // A query that finds no row still answers 0; just the row count tells the missing setting.
    ASSERT_EQ(query->Execute(kRequireRecordInFile), 0);
    if (!c.present) {
      EXPECT_EQ(query->RowCount(), 0);
      EXPECT_EQ(RaisedBy([&] { query->ColumnValue(1); }).number, dm_error::kCollection);
    } else {
      ASSERT_EQ(query->RowCount(), 1);
      const dm::Variant value = query->ColumnValue(1);
      // The text must come back untouched: " N" keeps its blank, "n" its small letter, and "" does
      // not turn into NULL.
      if (c.stored) {
        EXPECT_EQ(value, dm::Variant(*c.stored));
      } else {
        EXPECT_TRUE(value.is_null());
      }
      // Columns count from 1 and the statement selects one, so 2 is already past the end.
      EXPECT_EQ(RaisedBy([&] { query->ColumnValue(2); }).number, dm_error::kCollection);
    }
    query->ReleaseResults();
    EXPECT_EQ(query->RowCount(), 0);
  }
}

TEST_F(SqlQueryTest, OnlyATokenIssuedToALoggedInUserIsAccepted) {
  store->SetSetting(L"LIB_A", L"Library", L"RequireRecordInFile", L"Y");
  struct Case {
    const char* label;
    std::function<std::wstring()> token;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"issued token", [&] { return token; }, 0},
      {"no token", [] { return std::wstring(); }, dm_error::kNotLoggedIn},
      {"made-up token", [] { return std::wstring(L"0123456789abcdef"); }, dm_error::kNotLoggedIn},
      {"token in other letters", [&] { return ToUpperText(token); }, dm_error::kNotLoggedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto query = client->CreateSqlQuery();
    query->SetLibrary(L"LIB_A");
    query->SetSecurityToken(c.token());
    EXPECT_EQ(query->Execute(kRequireRecordInFile), c.result);
    // A refused Execute leaves no rows behind, so a caller that overlooks the result code still
    // reads nothing.
    EXPECT_EQ(query->RowCount(), c.result == 0 ? 1 : 0);
  }
  // Issuing reports the missing log-in by raising, whereas Execute returns the same number as its
  // result.
  EXPECT_EQ(RaisedBy([&] { client->IssueSecurityToken(L"BOB"); }).number, dm_error::kNotLoggedIn);
  // The token dies with its user's log-in.
  app.reset();
  // The token text is the one accepted above; what has changed is the log-in behind it.
  EXPECT_EQ(Query()->Execute(kRequireRecordInFile), dm_error::kNotLoggedIn);
}

TEST_F(SqlQueryTest, AnythingButOneReadingStatementIsRefused) {
  store->SetSetting(L"LIB_A", L"Library", L"RequireRecordInFile", L"N");
  struct Case {
    const char* label;
    std::wstring statement;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"query with trailing semicolon", kRequireRecordInFile + L";", 0},
      {"count", L"SELECT COUNT(*) FROM DOCSADM.SETTINGS", 0},
      {"update", L"UPDATE DOCSADM.SETTINGS SET SETTING = 'Y'", dm_error::kSqlFailed},
      {"delete", L"DELETE FROM DOCSADM.SETTINGS", dm_error::kSqlFailed},
      {"two statements", kRequireRecordInFile + L"; DELETE FROM DOCSADM.SETTINGS", dm_error::kSqlFailed},
      {"attach a file", L"ATTACH DATABASE '/tmp/plexudo-sql-attach.db' AS X", dm_error::kSqlFailed},
      {"pragma", L"PRAGMA DOCSADM.table_info(SETTINGS)", dm_error::kSqlFailed},
      {"the users' hashes are not there", L"SELECT hash FROM users", dm_error::kSqlFailed},
      {"syntax error", L"SELEC SETTING FROM DOCSADM.SETTINGS", dm_error::kSqlFailed},
      {"unknown table", L"SELECT * FROM DOCSADM.PROFILE", dm_error::kSqlFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each statement keeps a refusal from touching the next case.
    EXPECT_EQ(Query()->Execute(c.statement), c.result);
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/plexudo-sql-attach.db"));
  // Nothing was changed by the refused statements.
  auto query = Query();
  ASSERT_EQ(query->Execute(kRequireRecordInFile), 0);
  // The seeded "N" tells the outcomes apart: the update would have left "Y", and either delete no
  // row at all.
  EXPECT_EQ(query->ColumnValue(1), dm::Variant(L"N"));
  // An unknown library is accepted by SetLibrary and reported when the statement runs, with a code
  // of its own.
  EXPECT_EQ(Query(L"LIB_X")->Execute(kRequireRecordInFile), dm_error::kUnknownLibrary);
}

// Statements that would run without end or yield too much stop with an SQL error after the
// documented limits, and the next statement runs as usual.
TEST_F(SqlQueryTest, RunawayStatementsStopAtTheirLimits) {
  // Yields 1, 2, 3 and so on with no end condition; each case adds the outer SELECT that decides
  // which limit is met.
  const std::wstring endless = L"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
  struct Case {
    const char* label;
    std::wstring statement;
  };
  // The last case stays far below the row limit: hex doubles 500,000 bytes to 1,000,000
  // characters, and 40 such rows make 40 million, over the 16,777,216 bytes of 16 MiB. The sort
  // must take in its whole input before it can give a first row.
  const std::vector<Case> cases = {
      {"recursion without end", endless + L"SELECT COUNT(*) FROM c"},
      {"a huge blob", L"SELECT randomblob(900000000)"},
      {"too many rows", endless + L"SELECT x FROM c LIMIT 10001"},
      {"a sort past the memory limit", endless + L"SELECT zeroblob(500000) || x AS b FROM c ORDER BY b"},
      {"a result past 16 MiB", endless + L"SELECT hex(zeroblob(500000)) FROM c LIMIT 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto query = Query();
    EXPECT_EQ(query->Execute(c.statement), dm_error::kSqlFailed);
    // Rows gathered before the stop are dropped, so a partial result cannot pass for a whole one.
    EXPECT_EQ(query->RowCount(), 0);
  }
  auto query = Query();
  // The row limit is inclusive: 10,000 rows pass, while 10,001 failed above.
  ASSERT_EQ(query->Execute(endless + L"SELECT x FROM c LIMIT 10000"), 0);
  EXPECT_EQ(query->RowCount(), 10000);
}

TEST_F(SqlQueryTest, ValuesKeepTheirKinds) {
  auto query = Query();
  ASSERT_EQ(query->Execute(L"SELECT 7, 'text', NULL, 2.5"), 0);
  EXPECT_EQ(query->ColumnValue(1), dm::Variant(int64_t{7}));
  EXPECT_EQ(query->ColumnValue(2), dm::Variant(L"text"));
  EXPECT_TRUE(query->ColumnValue(3).is_null());
  // A fraction comes back as text, unlike the whole number 7, which stays an integer.
  EXPECT_EQ(query->ColumnValue(4), dm::Variant(L"2.5"));
  EXPECT_EQ(RaisedBy([&] { query->ColumnValue(0); }).number, dm_error::kCollection);
}

}  // namespace
}  // namespace plexudo::reference::testing
