// The DM SQL object. A statement runs verbatim on a private copy of the library's database
// that holds DOCSADM.SETTINGS (SECTION_NAME, NAME, SETTING) and nothing else, and only if it
// is one read-only query: the authorizer refuses everything but reading. A statement that runs
// too long or yields too much stops with an SQL error (the limits below, docs/reference-dm.md).
#include <sqlite3.h>

#include <chrono>
#include <cwctype>

#include "reference/dm/dm_objects.h"
#include "reference/dm/sqlite_util.h"

namespace plexudo::reference::detail {
namespace {

// How far one statement may go.
constexpr int kStepsPerCheck = 1000;                 // virtual machine steps between two checks
// The messages in WatchBudget and Run spell these limits out as text, so a changed value needs its
// message changed too.
constexpr int64_t kStepLimit = 10'000'000;           // virtual machine steps in all
constexpr size_t kRowLimit = 10'000;                 // rows of the result
constexpr int kValueLimit = 1 << 20;                 // bytes of one text or blob
constexpr int64_t kMemoryLimit = int64_t{64} << 20;  // SQLite heap the statement may add
// Counts the UTF-8 bytes of values stored as text; integers and nulls add nothing.
constexpr size_t kResultLimit = size_t{16} << 20;    // bytes of the result's texts
constexpr auto kTimeLimit = std::chrono::seconds(5);   // for functions that take long per step

// What the progress handler watches; reason says which limit stopped the statement.
struct Budget {
  int64_t steps = 0;
  int64_t memory_at_start = 0;
  std::chrono::steady_clock::time_point deadline;
  // Stays null while the statement is within its limits; Run reads it after the last step to tell
  // a stopped statement from an ordinary SQL error.
  const wchar_t* reason = nullptr;
};

// SQLite calls this after about every kStepsPerCheck steps, and a nonzero answer interrupts the
// running sqlite3_step. The step total is therefore a multiple of 1,000: at 10,000,000 the
// statement still runs, at 10,001,000 it stops.
int WatchBudget(void* argument) {
  auto& budget = *static_cast<Budget*>(argument);
  budget.steps += kStepsPerCheck;
  if (budget.steps > kStepLimit) {
    // SQLite's memory figure covers the whole process, so only the growth since the statement
    // began is compared.
    budget.reason = L"it ran past 10,000,000 steps";
  } else if (sqlite3_memory_used() - budget.memory_at_start > kMemoryLimit) {
    budget.reason = L"it needed more than 64 MiB of memory";
  } else if (std::chrono::steady_clock::now() > budget.deadline) {
    budget.reason = L"it ran longer than 5 seconds";
  }
  return budget.reason ? 1 : 0;
}

// SQLite asks this while it compiles a statement, so a refused action makes sqlite3_prepare_v2
// fail before anything runs.
int ReadOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

class Connection {
 public:
  Connection() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) {
      // sqlite3_open can hand back a handle even when it fails, and the destructor does not run
      // for a constructor that raises, so the handle is closed here.
      sqlite3_close(db_);
      db_ = nullptr;
      Raise(dm_error::kSqlFailed, L"Cannot open the library database.");
    }
  }
  ~Connection() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Keeps the library, the token and the copied rows between calls; the database itself exists only
// during Run.
class SqlQueryImpl : public dm::SqlQuery, ObjectBase {
 public:
  explicit SqlQueryImpl(std::shared_ptr<ClientState> state)
      : ObjectBase(std::move(state), std::make_shared<ErrorState>()) {}

  void SetLibrary(const std::wstring& library_name) override {
    Call(L"SqlQuery.SetLibrary", {library_name}, Reset::Keep, [&] { library_ = library_name; });
  }
  // The token is only stored here and is checked at each Execute; the journal gets "***" in its
  // place.
  void SetSecurityToken(const std::wstring& token) override {
    Call(L"SqlQuery.SetSecurityToken", {L"***"}, Reset::Keep, [&] { token_ = token; });
  }
  // Answers 0 on success, otherwise the error number that Fail has also recorded in the object's
  // error state.
  int32_t Execute(const std::wstring& statement) override {
    return Call(L"SqlQuery.Execute", {statement}, Reset::Clear, [&] { return Run(statement); });
  }
  int32_t RowCount() override {
    return Call(L"SqlQuery.RowCount", {}, Reset::Keep, [&] {
      if (AnswerNone(L"SqlQuery.RowCount")) return int32_t{0};
      return static_cast<int32_t>(rows_.size());
    });
  }
  // Reads the first row of the result, with columns counted from 1: for a row of three values, 1
  // to 3 are valid, while 0 and 4 raise kCollection.
  dm::Variant ColumnValue(int32_t index) override {
    return Call(L"SqlQuery.ColumnValue", {std::to_wstring(index)}, Reset::Keep, [&]() -> dm::Variant {
      if (rows_.empty()) Raise(dm_error::kCollection, L"The query has no current row.");
      const auto& row = rows_.front();
      if (index < 1 || index > static_cast<int32_t>(row.size()))
        Raise(dm_error::kCollection, L"Item " + std::to_wstring(index) + L" was not found in the collection.");
      return row[static_cast<size_t>(index - 1)];
    });
  }
  void ReleaseResults() override {
    Call(L"SqlQuery.ReleaseResults", {}, Reset::Keep, [&] { rows_.clear(); });
  }

 private:
  int32_t Fail(int32_t number, const std::wstring& description) {
    error_->Set(number, description);
    return number;
  }

  int32_t Run(const std::wstring& statement) {
    // Clearing first means that a run refused below leaves no rows of an earlier query behind.
    rows_.clear();
    auto user = state_->tokens.find(token_);
    // A token that is still in the map is refused once its user is no longer logged in.
    if (token_.empty() || user == state_->tokens.end() || !state_->IsLoggedIn(user->second))
      return Fail(dm_error::kNotLoggedIn, L"The security token is not valid.");
    DmStore& store = *state_->store;
    if (!store.HasLibrary(library_)) return Fail(dm_error::kUnknownLibrary, L"The library '" + library_ + L"' is not available.");

    // Closes the database on every way out of Run. sqlite3_close refuses while a statement is
    // open, which is why each return below finalizes stmt first.
    Connection connection;
    sqlite3* db = connection.get();
    // Attaching a second in-memory database under this name lets statements that say
    // DOCSADM.SETTINGS run unchanged.
    Exec(db, "ATTACH DATABASE ':memory:' AS DOCSADM");
    Exec(db, "CREATE TABLE DOCSADM.SETTINGS(SECTION_NAME TEXT, NAME TEXT, SETTING TEXT)");
    for (const auto& row : store.Settings(library_)) {
      Statement insert(db, "INSERT INTO DOCSADM.SETTINGS(SECTION_NAME, NAME, SETTING) VALUES(?,?,?)");
      insert.Bind(1, row.section).Bind(2, row.name).Bind(3, row.value).Run();
    }
    // Sorting and temporary tables stay in memory, where the memory limit sees them.
    Exec(db, "PRAGMA temp_store = MEMORY");
    sqlite3_set_authorizer(db, ReadOnlyAuthorizer, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kValueLimit);
    Budget budget;
    // Memory and time are measured from here, so loading the settings does not count against the
    // statement.
    budget.memory_at_start = sqlite3_memory_used();
    budget.deadline = std::chrono::steady_clock::now() + kTimeLimit;
    sqlite3_progress_handler(db, kStepsPerCheck, WatchBudget, &budget);

    const std::string sql = ToUtf8(statement);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Empty text or a lone comment compiles without an error but gives no statement, so a null
    // stmt is refused as well.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK || !stmt) {
      // The message is copied before sqlite3_finalize, which may change the connection's error
      // text.
      const std::wstring message = FromUtf8(sqlite3_errmsg(db));
      sqlite3_finalize(stmt);
      return Fail(dm_error::kSqlFailed, L"The statement cannot run: " + message);
    }
    // The tail is what follows the first statement. "SELECT 1; " passes because only blanks
    // remain, while "SELECT 1; SELECT 2" is refused at the second S.
    for (const char* p = tail; p && *p; ++p) {
      if (*p != ';' && !std::iswspace(static_cast<wint_t>(static_cast<unsigned char>(*p)))) {
        sqlite3_finalize(stmt);
        return Fail(dm_error::kSqlFailed, L"Only one statement can run at a time.");
      }
    }
    if (!sqlite3_stmt_readonly(stmt)) {
      sqlite3_finalize(stmt);
      return Fail(dm_error::kSqlFailed, L"Only queries can run.");
    }
    int rc;
    size_t result_bytes = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Checked before the new row is added, so a result of exactly 10,000 rows passes and row
      // 10,001 stops the statement.
      if (rows_.size() == kRowLimit || result_bytes > kResultLimit) {
        const std::wstring reason = rows_.size() == kRowLimit ? L"it yields more than 10,000 rows"
                                                              : L"its result is larger than 16 MiB";
        sqlite3_finalize(stmt);
        // A stopped statement leaves no partial result for RowCount or ColumnValue.
        rows_.clear();
        return Fail(dm_error::kSqlFailed, L"The statement failed: it was stopped: " + reason);
      }
      std::vector<dm::Variant> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_NULL: row.push_back(dm::Variant::MakeNull()); break;
          case SQLITE_INTEGER: row.push_back(dm::Variant(static_cast<int64_t>(sqlite3_column_int64(stmt, i)))); break;
          // Reals and blobs come here along with texts, so a real 1.5 is stored as the text "1.5".
          default: {
            // The text is fetched before its size, because the fetch may convert the value and
            // sqlite3_column_bytes then reports the converted length.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            result_bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
            row.push_back(dm::Variant(FromUtf8(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))))));
          }
        }
      }
      rows_.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      // After a stop by WatchBudget, SQLite itself reports only an interruption, so the recorded
      // reason takes precedence.
      const std::wstring message = budget.reason ? std::wstring(L"it was stopped: ") + budget.reason
                                                 : FromUtf8(sqlite3_errmsg(db));
      sqlite3_finalize(stmt);
      rows_.clear();
      return Fail(dm_error::kSqlFailed, L"The statement failed: " + message);
    }
    sqlite3_finalize(stmt);
    return 0;
  }

  std::wstring library_;
  std::wstring token_;
  // Holds copies of all values, so they remain readable after Run has closed its database.
  std::vector<std::vector<dm::Variant>> rows_;
};

}  // namespace

// A new query has no token, so Execute answers kNotLoggedIn until SetSecurityToken has supplied a
// valid one.
std::shared_ptr<dm::SqlQuery> MakeSqlQuery(std::shared_ptr<ClientState> state) {
  return std::make_shared<SqlQueryImpl>(std::move(state));
}

}  // namespace plexudo::reference::detail
