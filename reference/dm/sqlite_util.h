#pragma once
// A thin wrapper over SQLite statements for the reference store: texts cross as UTF-8, every
// failure raises HandledError with SQLite's message.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace plexudo::reference {

// Prepared statements kept for as long as the connection lives, one for each SQL text (a text
// is known by its address: the store's statements are literals). A statement still running when
// the same text is asked for again is not shared; the second use prepares a statement of its own.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache();  // finalizes every kept statement; before the connection closes
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  sqlite3* db() const { return db_; }
  // A kept statement ready to bind, or nullptr when the kept one is in use.
  sqlite3_stmt* Take(const char* sql);
  // Hands back a statement Take gave: reset, its bindings cleared, ready for the next use.
  void Give(const char* sql, sqlite3_stmt* statement);

 private:
  struct Kept {
    sqlite3_stmt* statement = nullptr;
    bool in_use = false;
  };
  sqlite3* db_;
  std::unordered_map<const char*, Kept> kept_;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  // One of the cache's kept statements (or a new one when it is in use).
  Statement(StatementCache& cache, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, const std::wstring& value);
  Statement& Bind(int index, const std::optional<std::wstring>& value);  // nullopt binds NULL
  Statement& BindBlob(int index, const std::string& bytes);
  // Steps once: true while a row is there.
  bool Step();
  // Runs a statement that answers no rows.
  void Run() { Step(); }
  int64_t Int(int column) const;
  std::wstring Text(int column) const;
  std::optional<std::wstring> OptionalText(int column) const;
  std::string Blob(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache* cache_ = nullptr;  // set when stmt_ is the cache's
  const char* sql_ = nullptr;
};

// Runs statements that take no parameters.
void Exec(sqlite3* db, const char* sql);
[[noreturn]] void RaiseSqlite(sqlite3* db, const std::string& what);

}  // namespace plexudo::reference
