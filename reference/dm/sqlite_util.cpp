/*
 * Wraps SQLite calls so that a failed prepare, step or Exec becomes a HandledError. A Statement
 * either borrows a prepared statement from a StatementCache or owns one, and its destructor hands
 * it back or finalizes it accordingly. Callers bind, then step, then read columns of the current
 * row. A cache must outlive the statements borrowed from it.
 */
#include "reference/dm/sqlite_util.h"

#include "foundation/handled_error.h"
#include "reference/dm/reference_dm.h"

namespace plexudo::reference {

// Reads the connection's latest error, so call it before another SQLite call on that connection
// replaces the message.
void RaiseSqlite(sqlite3* db, const std::string& what) {
  throw HandledError(dm_error::kSqlFailed, FromUtf8(what + ": " + sqlite3_errmsg(db)));
}

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is SQLite's allocation; it is copied and freed before the throw.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw HandledError(dm_error::kSqlFailed, FromUtf8("Library database: " + text));
  }
}

StatementCache::~StatementCache() {
  for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.statement);
}

sqlite3_stmt* StatementCache::Take(const char* sql) {
  Kept& kept = kept_[sql];
  if (kept.in_use) return nullptr;
  // Compiled on first use only. If that fails, the entry stays empty and not in use, so a later
  // Take tries again.
  if (!kept.statement && sqlite3_prepare_v2(db_, sql, -1, &kept.statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(kept.statement);
    kept.statement = nullptr;
    RaiseSqlite(db_, "Library database");
  }
  kept.in_use = true;
  return kept.statement;
}

void StatementCache::Give(const char* sql, sqlite3_stmt* statement) {
  sqlite3_reset(statement);
  // A reset keeps the bound values, so they are cleared separately; otherwise a parameter left
  // unbound next time would reuse the old value.
  sqlite3_clear_bindings(statement);
  kept_[sql].in_use = false;
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) RaiseSqlite(db, "Library database");
}

Statement::Statement(StatementCache& cache, const char* sql) : db_(cache.db()) {
  stmt_ = cache.Take(sql);
  // cache_ is set only for a borrowed statement, since the destructor decides by it between giving
  // back and finalizing.
  if (stmt_) {
    cache_ = &cache;
    sql_ = sql;
  } else if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    RaiseSqlite(db_, "Library database");
  }
}

Statement::~Statement() {
  if (cache_) {
    cache_->Give(sql_, stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, const std::wstring& value) {
  const std::string utf8 = ToUtf8(value);
  // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone when this returns.
  sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::wstring>& value) {
  if (!value) {
    sqlite3_bind_null(stmt_, index);
    return *this;
  }
  return Bind(index, *value);
}

Statement& Statement::BindBlob(int index, const std::string& bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  RaiseSqlite(db_, "Library database");
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::wstring Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // NULL and empty text both read as ""; OptionalText tells them apart.
  if (!text) return L"";
  return FromUtf8(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))));
}

std::optional<std::wstring> Statement::OptionalText(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return Text(column);
}

std::string Statement::Blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both answer empty.
  if (!data) return {};
  return std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

}  // namespace plexudo::reference
