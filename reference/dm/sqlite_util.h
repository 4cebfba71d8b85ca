#pragma once
// A thin wrapper over SQLite statements for the reference store: texts cross as UTF-8, every
// failure raises HandledError with SQLite's message.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace plexudo::reference {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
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
};

// Runs statements that take no parameters.
void Exec(sqlite3* db, const char* sql);
[[noreturn]] void RaiseSqlite(sqlite3* db, const std::string& what);

}  // namespace plexudo::reference
