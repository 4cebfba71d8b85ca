#include "reference/dm/dm_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "foundation/handled_error.h"
#include "reference/dm/reference_dm.h"
#include "reference/dm/sha256.h"
#include "reference/dm/sqlite_util.h"

namespace plexudo::reference {
namespace {

// Runs at each open, so every statement has to tolerate a table that is already there. A column
// added to the text here therefore does not reach a database file created earlier. The integer id
// keys also record the order of insertion, which the readers rely on when they sort by id. No
// foreign keys are declared: the links between tables hold only as far as the methods below keep
// them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY, salt TEXT NOT NULL, hash TEXT NOT NULL,
  default_library TEXT NOT NULL, full_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS user_groups(name TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS group_members(group_name TEXT NOT NULL, user_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS libraries(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS forms(id INTEGER PRIMARY KEY, library_id INTEGER NOT NULL, name TEXT NOT NULL,
  type_code INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS form_columns(id INTEGER PRIMARY KEY, form_id INTEGER NOT NULL, name TEXT NOT NULL,
  type_code INTEGER NOT NULL, read_only INTEGER NOT NULL, default_value TEXT NOT NULL, required INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS lookup_values(column_id INTEGER NOT NULL, row_no INTEGER NOT NULL,
  position INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS applications(library_id INTEGER NOT NULL, app_id TEXT NOT NULL, extension TEXT NOT NULL,
  default_form TEXT NOT NULL, PRIMARY KEY(library_id, app_id));
CREATE TABLE IF NOT EXISTS settings(id INTEGER PRIMARY KEY, library_id INTEGER NOT NULL, section_name TEXT,
  name TEXT, setting TEXT);
CREATE TABLE IF NOT EXISTS documents(number INTEGER PRIMARY KEY, library_id INTEGER NOT NULL,
  form_name TEXT NOT NULL, selected_for_editing INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS document_columns(number INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY(number, name));
CREATE TABLE IF NOT EXISTS parents(id INTEGER PRIMARY KEY, number INTEGER NOT NULL, parent_number INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS trustees(id INTEGER PRIMARY KEY, number INTEGER NOT NULL, name TEXT NOT NULL,
  is_group INTEGER NOT NULL, rights INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS versions(number INTEGER NOT NULL, version_number INTEGER NOT NULL, label TEXT NOT NULL,
  comment TEXT NOT NULL, author_id TEXT NOT NULL, typist_id TEXT NOT NULL, file_name TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0, upload_complete INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(number, version_number));
)sql";

// Rounds of SHA-256 over salt and password: slows guessing from a stolen file a little.
constexpr int kHashRounds = 1000;

// GCC 12 at -O3 inlines the vector inserts below and warns of copies past the 32-byte digest
// and out of an empty text; neither happens (a known false positive of its vector::insert).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// The salt goes in as its hex text, not as raw bytes, both here and in CheckPassword. With a
// 16-byte salt (32 hex characters) and the password "abc", the first round hashes 32 + 3 = 35
// bytes; each later round hashes the 32-byte digest followed by the 32 salt characters. Changing
// the order, the encoding or the number of rounds makes every stored hash stop matching.
std::string HashPassword(const std::string& salt_hex, const std::wstring& password) {
  const std::string utf8 = ToUtf8(password);
  std::vector<uint8_t> data(salt_hex.begin(), salt_hex.end());
  data.insert(data.end(), utf8.begin(), utf8.end());
  auto digest = Sha256(data);
  // Starts at 1 because the digest above already counts as the first round: 1 + 999 = 1000.
  for (int i = 1; i < kHashRounds; ++i) {
    std::vector<uint8_t> next(digest.begin(), digest.end());
    next.insert(next.end(), salt_hex.begin(), salt_hex.end());
    digest = Sha256(next);
  }
  return ToHex(digest.data(), digest.size());
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Compares without stopping at the first difference.
bool SameText(const std::string& a, const std::string& b) {
  // Leaving early here tells only that the lengths differ, nothing about the content; two hashes
  // from HashPassword have the same length.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Each differing character leaves at least one bit set in diff, and no later character can clear
  // it again.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Library names become folder names: keep letters, digits and a few marks.
std::wstring FolderName(const std::wstring& library) {
  std::wstring out;
  for (wchar_t c : library) {
    const bool keep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                      c == L'_' || c == L'-' || c == L'.';
    // Each character outside the list becomes one underscore, so "Main Lib" gives "Main_Lib". Two
    // library names may share a folder this way, but their files do not clash, since each file
    // name begins with a document number that is unique across libraries.
    out.push_back(keep ? c : L'_');
  }
  // An empty name would give the storage folder itself, and "." or ".." would point at it or its
  // parent; the prefix turns them into "_", "_." and "_..", which are ordinary folder names.
  if (out.empty() || out == L"." || out == L"..") out = L"_" + out;
  return out;
}

// Undoes its changes on destruction unless Commit was reached, so an exception or early return
// leaves nothing half written. It uses a savepoint rather than BEGIN because SQLite does not nest
// BEGIN. An inner Transaction may reuse the name, as SQLite takes the most recent savepoint that
// matches. Releasing an inner one only merges its changes into the outer one; the outermost
// release writes them to the database.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "SAVEPOINT store_change"); }
  ~Transaction() {
    if (!done_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE after it is
      // needed to take it off the stack. Both go straight to sqlite3_exec with the result ignored,
      // because a destructor must not throw while another exception is unwinding.
      sqlite3_exec(db_, "ROLLBACK TO store_change", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "RELEASE store_change", nullptr, nullptr, nullptr);
    }
  }
  void Commit() {
    Exec(db_, "RELEASE store_change");
    // Set only after the release went through: if Exec throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

}  // namespace

// A folder is an ordinary document whose APP_ID column holds exactly "FOLDER". Without that column
// the answer is false.
bool DocumentInfo::is_folder() const {
  auto it = columns.find(L"APP_ID");
  return it != columns.end() && it->second == L"FOLDER";
}

std::wstring DocumentInfo::document_name() const {
  auto it = columns.find(L"DOCNAME");
  return it == columns.end() ? L"" : it->second;
}

std::shared_ptr<DmStore> DmStore::OpenFile(const std::filesystem::path& db_file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw HandledError(dm_error::kSqlFailed, FromUtf8("Cannot open library database " + db_file.string() + ": " + message));
  }
  // Each commit is one append to the write-ahead log and one sync of it; a process killed at any
  // moment leaves the last commit whole.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db);
      sqlite3_close(db);
      throw HandledError(dm_error::kSqlFailed, FromUtf8("Cannot open library database " + db_file.string() + ": " + message));
    }
  }
  std::filesystem::path storage = std::filesystem::absolute(db_file);
  storage += ".files";
  return std::shared_ptr<DmStore>(new DmStore(db, storage));
}

// Only the tables live in memory and vanish with the connection; version files still belong on
// disk, in the folder the caller names. Each call gets a separate, empty database.
std::shared_ptr<DmStore> DmStore::InMemory(const std::filesystem::path& storage_folder) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw HandledError(dm_error::kSqlFailed, L"Cannot open an in-memory library database");
  }
  return std::shared_ptr<DmStore>(new DmStore(db, std::filesystem::absolute(storage_folder)));
}

DmStore::DmStore(sqlite3* db, std::filesystem::path storage_folder)
    : db_(db), statements_(std::make_unique<StatementCache>(db)), storage_folder_(std::move(storage_folder)) {
  // The destructor does not run for an object whose constructor throws, so the connection is
  // closed here by hand.
  try {
    // Set before the schema is created, so that this first write already waits up to 5000
    // milliseconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    CreateSchema();
    std::filesystem::create_directories(storage_folder_);
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

DmStore::~DmStore() {
  statements_.reset();  // a connection with statements left does not close
  sqlite3_close(db_);
}

// Store calls made by build open their savepoints inside this one, so even those that committed
// are undone if build throws later. Folders made on disk meanwhile stay.
void DmStore::InOneTransaction(const std::function<void()>& build) {
  Transaction t(db_);
  build();
  t.Commit();
}

// One transaction, so a new file is synced once for all its tables.
void DmStore::CreateSchema() {
  Transaction t(db_);
  Exec(db_, kSchema);
  t.Commit();
}

std::error_code DmStore::CopyIntoStorage(const std::filesystem::path& source,
                                         const std::filesystem::path& target) const {
  std::string name(1, '.');
  name += target.filename().string();
  name += ".partial";
  const std::filesystem::path partial = target.parent_path() / name;
  std::error_code ec;
  std::filesystem::copy_file(source, partial, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) {
    // The content is on the disk before the name points at it.
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) ec = std::error_code(errno, std::generic_category());
    if (fd >= 0) ::close(fd);
  }
  if (!ec) std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
  }
  return ec;
}

std::filesystem::path DmStore::LibraryFolder(const std::wstring& library) const {
  return storage_folder_ / FolderName(library);
}

// The common check for library names: the match is exact, including case, and an unknown name
// raises kUnknownLibrary rather than giving an empty result.
int64_t DmStore::LibraryId(const std::wstring& name) const {
  Statement s(*statements_, "SELECT id FROM libraries WHERE name = ?");
  s.Bind(1, name);
  if (!s.Step()) throw HandledError(dm_error::kUnknownLibrary, L"The library '" + name + L"' is not available.");
  return s.Int(0);
}

// ---- Users ----

void DmStore::AddUser(const std::wstring& user_id, const std::wstring& password,
                      const std::wstring& default_library, const std::wstring& full_name) {
  // A fresh salt for each call, so equal passwords give different hashes. Adding an existing
  // user_id replaces the whole row, password included, and the replaced user moves to the end of
  // Users(), which sorts by rowid.
  const auto salt = RandomBytes(16);
  const std::string salt_hex = ToHex(salt.data(), salt.size());
  Statement s(*statements_, "INSERT OR REPLACE INTO users(user_id, salt, hash, default_library, full_name) VALUES(?,?,?,?,?)");
  s.Bind(1, user_id).Bind(2, FromUtf8(salt_hex)).Bind(3, FromUtf8(HashPassword(salt_hex, password)));
  s.Bind(4, default_library).Bind(5, full_name);
  s.Run();
}

std::optional<UserInfo> DmStore::User(const std::wstring& user_id) const {
  Statement s(*statements_, "SELECT user_id, default_library, full_name FROM users WHERE user_id = ?");
  s.Bind(1, user_id);
  if (!s.Step()) return std::nullopt;
  return UserInfo{s.Text(0), s.Text(1), s.Text(2)};
}

std::vector<UserInfo> DmStore::Users() const {
  std::vector<UserInfo> out;
  Statement s(*statements_, "SELECT user_id, default_library, full_name FROM users ORDER BY rowid");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2)});
  return out;
}

// Answers false both for an unknown user and for a wrong password, so a caller who must tell them
// apart has to ask User() as well.
bool DmStore::CheckPassword(const std::wstring& user_id, const std::wstring& password) const {
  Statement s(*statements_, "SELECT salt, hash FROM users WHERE user_id = ?");
  s.Bind(1, user_id);
  if (!s.Step()) return false;
  const std::string salt_hex = ToUtf8(s.Text(0));
  return SameText(HashPassword(salt_hex, password), ToUtf8(s.Text(1)));
}

// Naming an existing group is not an error: the group row stays as it is and the members are added
// to those already there.
void DmStore::AddGroup(const std::wstring& group_name, const std::vector<std::wstring>& members) {
  Transaction t(db_);
  Statement g(*statements_, "INSERT OR IGNORE INTO user_groups(name) VALUES(?)");
  g.Bind(1, group_name).Run();
  for (const auto& member : members) {
    Statement m(*statements_, "INSERT INTO group_members(group_name, user_id) VALUES(?,?)");
    m.Bind(1, group_name).Bind(2, member).Run();
  }
  t.Commit();
}

std::vector<std::wstring> DmStore::Groups() const {
  std::vector<std::wstring> out;
  Statement s(*statements_, "SELECT name FROM user_groups ORDER BY rowid");
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

// ---- Libraries, forms, applications, settings ----

void DmStore::AddLibrary(const std::wstring& name) {
  Statement s(*statements_, "INSERT OR IGNORE INTO libraries(name) VALUES(?)");
  s.Bind(1, name).Run();
  std::filesystem::create_directories(LibraryFolder(name));
}

bool DmStore::HasLibrary(const std::wstring& name) const {
  Statement s(*statements_, "SELECT 1 FROM libraries WHERE name = ?");
  s.Bind(1, name);
  return s.Step();
}

std::vector<std::wstring> DmStore::LibraryNames() const {
  std::vector<std::wstring> out;
  Statement s(*statements_, "SELECT name FROM libraries ORDER BY id");
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

void DmStore::AddForm(const std::wstring& library, const FormInfo& form) {
  const int64_t library_id = LibraryId(library);
  Transaction t(db_);
  Statement f(*statements_, "INSERT INTO forms(library_id, name, type_code) VALUES(?,?,?)");
  f.Bind(1, library_id).Bind(2, form.name).Bind(3, int64_t{form.type_code}).Run();
  // Has to be read right after the insert into forms, since the column inserts below change the
  // connection's last row id. The same holds for column_id and the look-up inserts.
  const int64_t form_id = sqlite3_last_insert_rowid(db_);
  for (const auto& column : form.columns) {
    Statement c(*statements_,
                "INSERT INTO form_columns(form_id, name, type_code, read_only, default_value, required) "
                "VALUES(?,?,?,?,?,?)");
    c.Bind(1, form_id).Bind(2, column.name).Bind(3, int64_t{column.type_code});
    c.Bind(4, int64_t{column.read_only}).Bind(5, column.default_value).Bind(6, int64_t{column.required}).Run();
    const int64_t column_id = sqlite3_last_insert_rowid(db_);
    // A look-up list is a table of name and value pairs, flattened to one database row per pair.
    // row_no and position keep both orders so that Forms can rebuild the rows.
    for (size_t row = 0; row < column.lookup.size(); ++row) {
      for (size_t i = 0; i < column.lookup[row].size(); ++i) {
        Statement l(*statements_, "INSERT INTO lookup_values(column_id, row_no, position, name, value) VALUES(?,?,?,?,?)");
        l.Bind(1, column_id).Bind(2, static_cast<int64_t>(row)).Bind(3, static_cast<int64_t>(i));
        l.Bind(4, column.lookup[row][i].first).Bind(5, column.lookup[row][i].second).Run();
      }
    }
  }
  t.Commit();
}

std::vector<FormInfo> DmStore::Forms(const std::wstring& library) const {
  const int64_t library_id = LibraryId(library);
  std::vector<FormInfo> out;
  // Runs parallel to out: ids[f] is the database id of out[f]. FormInfo is filled without its id
  // here, so the second pass needs this list to find each form's columns.
  std::vector<int64_t> ids;
  {
    Statement s(*statements_, "SELECT id, name, type_code FROM forms WHERE library_id = ? ORDER BY id");
    s.Bind(1, library_id);
    while (s.Step()) {
      ids.push_back(s.Int(0));
      FormInfo form;
      form.name = s.Text(1);
      form.type_code = static_cast<int16_t>(s.Int(2));
      out.push_back(std::move(form));
    }
  }
  for (size_t f = 0; f < out.size(); ++f) {
    std::vector<int64_t> column_ids;
    Statement c(*statements_,
                "SELECT id, name, type_code, read_only, default_value, required FROM form_columns "
                "WHERE form_id = ? ORDER BY id");
    c.Bind(1, ids[f]);
    while (c.Step()) {
      column_ids.push_back(c.Int(0));
      ColumnSpec column;
      column.name = c.Text(1);
      column.type_code = static_cast<int16_t>(c.Int(2));
      column.read_only = c.Int(3) != 0;
      column.default_value = c.Text(4);
      column.required = c.Int(5) != 0;
      out[f].columns.push_back(std::move(column));
    }
    for (size_t i = 0; i < column_ids.size(); ++i) {
      Statement l(*statements_, "SELECT row_no, name, value FROM lookup_values WHERE column_id = ? ORDER BY row_no, position");
      l.Bind(1, column_ids[i]);
      // Row numbers are stored from 0, so -1 makes the first pair open a row. Pairs stored with
      // row_no 0, 0, 1 give two rows, the first holding two pairs and the second one; this works
      // only because the query sorts by row_no first.
      int64_t current_row = -1;
      auto& rows = out[f].columns[i].lookup;
      while (l.Step()) {
        if (l.Int(0) != current_row) {
          current_row = l.Int(0);
          rows.emplace_back();
        }
        rows.back().emplace_back(l.Text(1), l.Text(2));
      }
    }
  }
  return out;
}

// Reads all forms of the library with their columns and look-up rows at each call. Form names are
// not unique in the table, so the form added first wins when two share a name.
std::optional<FormInfo> DmStore::Form(const std::wstring& library, const std::wstring& form_name) const {
  for (auto& form : Forms(library))
    if (form.name == form_name) return form;
  return std::nullopt;
}

void DmStore::AddApplication(const std::wstring& library, const ApplicationInfo& application) {
  Statement s(*statements_, "INSERT OR REPLACE INTO applications(library_id, app_id, extension, default_form) VALUES(?,?,?,?)");
  s.Bind(1, LibraryId(library)).Bind(2, application.app_id).Bind(3, application.extension);
  s.Bind(4, application.default_form).Run();
}

std::optional<ApplicationInfo> DmStore::Application(const std::wstring& library, const std::wstring& app_id) const {
  Statement s(*statements_, "SELECT app_id, extension, default_form FROM applications WHERE library_id = ? AND app_id = ?");
  s.Bind(1, LibraryId(library)).Bind(2, app_id);
  if (!s.Step()) return std::nullopt;
  return ApplicationInfo{s.Text(0), s.Text(1), s.Text(2)};
}

std::vector<ApplicationInfo> DmStore::Applications(const std::wstring& library) const {
  std::vector<ApplicationInfo> out;
  Statement s(*statements_, "SELECT app_id, extension, default_form FROM applications WHERE library_id = ? ORDER BY rowid");
  s.Bind(1, LibraryId(library));
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2)});
  return out;
}

void DmStore::SetSetting(const std::wstring& library, const std::wstring& section, const std::wstring& name,
                         const std::optional<std::wstring>& value) {
  const int64_t library_id = LibraryId(library);
  Transaction t(db_);
  // The table has no unique key for section and name, so deleting first keeps one row per pair. A
  // value of nothing is still inserted, as a row with a null setting: Settings() then lists the
  // name without a value, which differs from not listing it. A changed setting moves to the end of
  // that list.
  Statement d(*statements_, "DELETE FROM settings WHERE library_id = ? AND section_name = ? AND name = ?");
  d.Bind(1, library_id).Bind(2, section).Bind(3, name).Run();
  Statement s(*statements_, "INSERT INTO settings(library_id, section_name, name, setting) VALUES(?,?,?,?)");
  s.Bind(1, library_id).Bind(2, section).Bind(3, name).Bind(4, value).Run();
  t.Commit();
}

std::vector<DmStore::SettingRow> DmStore::Settings(const std::wstring& library) const {
  std::vector<SettingRow> out;
  Statement s(*statements_, "SELECT section_name, name, setting FROM settings WHERE library_id = ? ORDER BY id");
  s.Bind(1, LibraryId(library));
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.OptionalText(2)});
  return out;
}

// ---- Documents ----

int32_t DmStore::AddDocument(const std::wstring& library, const std::wstring& form_name,
                             const std::map<std::wstring, std::wstring>& columns, std::optional<int32_t> number) {
  const int64_t library_id = LibraryId(library);
  Transaction t(db_);
  int64_t chosen = 0;
  if (number) {
    if (Document(*number))
      throw HandledError(dm_error::kInvalidArgument, L"Document number " + std::to_wstring(*number) + L" is in use.");
    chosen = *number;
  } else {
    Statement m(*statements_, "SELECT COALESCE(MAX(number), 0) + 1 FROM documents");
    m.Step();
    chosen = m.Int(0);
  }
  if (chosen <= 0 || chosen > INT32_MAX)
    throw HandledError(dm_error::kInvalidArgument, L"Document number " + std::to_wstring(chosen) + L" is out of range.");
  Statement s(*statements_, "INSERT INTO documents(number, library_id, form_name) VALUES(?,?,?)");
  s.Bind(1, chosen).Bind(2, library_id).Bind(3, form_name).Run();
  UpdateColumns(static_cast<int32_t>(chosen), columns);
  t.Commit();
  return static_cast<int32_t>(chosen);
}

// Merges rather than replaces: named columns are added or overwritten, and columns missing from
// the map keep their values. The document's existence is not checked.
void DmStore::UpdateColumns(int32_t number, const std::map<std::wstring, std::wstring>& columns) {
  Transaction t(db_);
  for (const auto& [name, value] : columns) {
    Statement s(*statements_, "INSERT OR REPLACE INTO document_columns(number, name, value) VALUES(?,?,?)");
    s.Bind(1, int64_t{number}).Bind(2, name).Bind(3, value).Run();
  }
  t.Commit();
}

// An unknown number matches no row and passes silently.
void DmStore::SetSelectedForEditing(int32_t number, bool selected) {
  Statement s(*statements_, "UPDATE documents SET selected_for_editing = ? WHERE number = ?");
  s.Bind(1, int64_t{selected}).Bind(2, int64_t{number}).Run();
}

// Folders count as well, since they are documents too; the same goes for DocumentNumbers.
int32_t DmStore::DocumentCount(const std::wstring& library) const {
  Statement s(*statements_, "SELECT COUNT(*) FROM documents WHERE library_id = ?");
  s.Bind(1, LibraryId(library));
  s.Step();
  return static_cast<int32_t>(s.Int(0));
}

std::vector<int32_t> DmStore::DocumentNumbers(const std::wstring& library) const {
  std::vector<int32_t> out;
  Statement s(*statements_, "SELECT number FROM documents WHERE library_id = ? ORDER BY number");
  s.Bind(1, LibraryId(library));
  while (s.Step()) out.push_back(static_cast<int32_t>(s.Int(0)));
  return out;
}

// The column values come from a second query, so a document without any still yields a result,
// with an empty map. Nothing is returned only when the number is unknown.
std::optional<DocumentInfo> DmStore::Document(int32_t number) const {
  DocumentInfo info;
  {
    Statement s(*statements_,
                "SELECT d.number, l.name, d.form_name, d.selected_for_editing FROM documents d "
                "JOIN libraries l ON l.id = d.library_id WHERE d.number = ?");
    s.Bind(1, int64_t{number});
    if (!s.Step()) return std::nullopt;
    info.number = static_cast<int32_t>(s.Int(0));
    info.library = s.Text(1);
    info.form_name = s.Text(2);
    info.selected_for_editing = s.Int(3) != 0;
  }
  Statement c(*statements_, "SELECT name, value FROM document_columns WHERE number = ?");
  c.Bind(1, int64_t{number});
  while (c.Step()) info.columns[c.Text(0)] = c.Text(1);
  return info;
}

// Numbers are global, so a number alone could reach into another library. A document that exists
// elsewhere is answered just like one that does not exist.
std::optional<DocumentInfo> DmStore::Document(const std::wstring& library, int32_t number) const {
  auto info = Document(number);
  if (!info || info->library != library) return std::nullopt;
  return info;
}

// One row serves both directions: Parents looks it up by number and Children by parent_number.
// Neither number is checked here.
void DmStore::AddParent(int32_t number, int32_t parent_number) {
  Statement s(*statements_, "INSERT INTO parents(number, parent_number) VALUES(?,?)");
  s.Bind(1, int64_t{number}).Bind(2, int64_t{parent_number}).Run();
}

std::vector<int32_t> DmStore::Parents(int32_t number) const {
  std::vector<int32_t> out;
  Statement s(*statements_, "SELECT parent_number FROM parents WHERE number = ? ORDER BY id");
  s.Bind(1, int64_t{number});
  while (s.Step()) out.push_back(static_cast<int32_t>(s.Int(0)));
  return out;
}

std::vector<int32_t> DmStore::Children(int32_t parent_number) const {
  std::vector<int32_t> out;
  Statement s(*statements_, "SELECT number FROM parents WHERE parent_number = ? ORDER BY id");
  s.Bind(1, int64_t{parent_number});
  while (s.Step()) out.push_back(static_cast<int32_t>(s.Int(0)));
  return out;
}

// Replaces the whole list, so callers pass all trustees and not just the changed ones; an empty
// list removes them all. The order of the vector becomes the order Trustees() returns.
void DmStore::SetTrustees(int32_t number, const std::vector<TrusteeInfo>& trustees) {
  Transaction t(db_);
  Statement d(*statements_, "DELETE FROM trustees WHERE number = ?");
  d.Bind(1, int64_t{number}).Run();
  for (const auto& trustee : trustees) {
    Statement s(*statements_, "INSERT INTO trustees(number, name, is_group, rights) VALUES(?,?,?,?)");
    s.Bind(1, int64_t{number}).Bind(2, trustee.name).Bind(3, int64_t{trustee.is_group});
    s.Bind(4, int64_t{trustee.rights}).Run();
  }
  t.Commit();
}

std::vector<TrusteeInfo> DmStore::Trustees(int32_t number) const {
  std::vector<TrusteeInfo> out;
  Statement s(*statements_, "SELECT name, is_group, rights FROM trustees WHERE number = ? ORDER BY id");
  s.Bind(1, int64_t{number});
  while (s.Step()) out.push_back({s.Text(0), s.Int(1) != 0, static_cast<int32_t>(s.Int(2))});
  return out;
}

// ---- Versions ----

VersionInfo DmStore::AddVersion(int32_t number, const std::wstring& author_id, const std::wstring& typist_id,
                                const std::wstring& comment, const std::wstring& extension) {
  // Read first because the library's name is needed for the file path, and so that no version row
  // is made for a document that does not exist.
  auto document = Document(number);
  if (!document)
    throw HandledError(dm_error::kCollection, L"Document " + std::to_wstring(number) + L" is not in the library.");
  Transaction t(db_);
  // Versions are counted per document, from 1, always one above the highest.
  Statement m(*statements_, "SELECT COALESCE(MAX(version_number), 0) + 1 FROM versions WHERE number = ?");
  m.Bind(1, int64_t{number});
  m.Step();
  const int64_t version_number = m.Int(0);
  std::wstring file_name = std::to_wstring(number) + L"_v" + std::to_wstring(version_number);
  if (!extension.empty()) file_name += L"." + extension;
  // The path is stored relative to the storage folder, and ReadVersion joins the two. The third
  // version of document 12 in the library "Main Lib" with the extension "doc" gets
  // "Main_Lib/12_v3.doc"; without an extension the dot is left out too. Only the row and the
  // folder are made here, not the file itself.
  const std::wstring relative = FolderName(document->library) + L"/" + file_name;
  Statement s(*statements_,
              "INSERT INTO versions(number, version_number, label, comment, author_id, typist_id, file_name) "
              "VALUES(?,?,?,?,?,?,?)");
  s.Bind(1, int64_t{number}).Bind(2, version_number).Bind(3, std::to_wstring(version_number));
  s.Bind(4, comment).Bind(5, author_id).Bind(6, typist_id).Bind(7, relative).Run();
  t.Commit();
  std::filesystem::create_directories(LibraryFolder(document->library));
  // Read back rather than built by hand, so the result carries the full path and the column
  // defaults: not locked, upload not complete.
  return *Version(number, static_cast<int32_t>(version_number));
}

namespace {
// Reads by position, so the indexes 0 to 7 must follow the order of the columns in
// kVersionColumns; a column added in the middle there shifts all later ones here. It expects a
// statement that stands on a row.
VersionInfo ReadVersion(const Statement& s, const std::filesystem::path& storage) {
  VersionInfo v;
  v.version_number = static_cast<int32_t>(s.Int(0));
  v.label = s.Text(1);
  v.comment = s.Text(2);
  v.author_id = s.Text(3);
  v.typist_id = s.Text(4);
  v.file = storage / std::filesystem::path(s.Text(5));
  v.locked = s.Int(6) != 0;
  v.upload_complete = s.Int(7) != 0;
  return v;
}
// Ends with a space because the callers append their WHERE clause directly to it.
constexpr const char* kVersionColumns =
    "SELECT version_number, label, comment, author_id, typist_id, file_name, locked, upload_complete FROM versions ";
}  // namespace

std::vector<VersionInfo> DmStore::Versions(int32_t number) const {
  std::vector<VersionInfo> out;
  static const std::string sql = std::string(kVersionColumns) + "WHERE number = ? ORDER BY version_number";
  Statement s(*statements_, sql.c_str());
  s.Bind(1, int64_t{number});
  while (s.Step()) out.push_back(ReadVersion(s, storage_folder_));
  return out;
}

std::optional<VersionInfo> DmStore::Version(int32_t number, int32_t version_number) const {
  static const std::string sql = std::string(kVersionColumns) + "WHERE number = ? AND version_number = ?";
  Statement s(*statements_, sql.c_str());
  s.Bind(1, int64_t{number}).Bind(2, int64_t{version_number});
  if (!s.Step()) return std::nullopt;
  return ReadVersion(s, storage_folder_);
}

// Just writes the flag: it neither looks at the present state nor reports a version that does not
// exist, so a caller who needs to know whether the version was already locked must read it first.
void DmStore::SetLocked(int32_t number, int32_t version_number, bool locked) {
  Statement s(*statements_, "UPDATE versions SET locked = ? WHERE number = ? AND version_number = ?");
  s.Bind(1, int64_t{locked}).Bind(2, int64_t{number}).Bind(3, int64_t{version_number}).Run();
}

// Goes one way only: a version starts at 0 through the column default, and nothing else in the
// store's code writes this column.
void DmStore::SetUploadComplete(int32_t number, int32_t version_number) {
  Statement s(*statements_, "UPDATE versions SET upload_complete = 1 WHERE number = ? AND version_number = ?");
  s.Bind(1, int64_t{number}).Bind(2, int64_t{version_number}).Run();
}

}  // namespace plexudo::reference
