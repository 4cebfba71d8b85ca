#pragma once
// The reference DM library database: users, libraries, profile forms, documents and folders
// with their profile values, versions, locks, trustees and the library settings, kept in
// SQLite (a file or memory). Version files live in the store's storage folder, one sub-folder
// per library. The reference DM client works on it; tests read its state back through the
// query members below. Every member raises HandledError on a database failure.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

struct sqlite3;

namespace plexudo::reference {

class StatementCache;

// One row of a column's look-up list: the values of the row by column name, in order.
using LookupRowSpec = std::vector<std::pair<std::wstring, std::wstring>>;

// A column of a profile form.
struct ColumnSpec {
  std::wstring name;                  // "DOCNAME", "AUTHOR_ID", ...
  int16_t type_code = 0;              // 0 text, 1 date, 4 integer; others exist
  bool read_only = false;
  std::wstring default_value;         // the form default, applied by ApplyFormDefaults
  bool required = false;              // a save with this column empty is refused
  std::vector<LookupRowSpec> lookup;  // rows of the column's look-up list; empty = none
};

struct FormInfo {
  std::wstring name;
  int16_t type_code = 1;  // 1 and 33 are profile forms
  std::vector<ColumnSpec> columns;
};

struct ApplicationInfo {
  std::wstring app_id;        // "ACROBAT", "MS WORD", "FOLDER", ...
  std::wstring extension;     // of the version files, without the dot; "" none
  std::wstring default_form;  // the form a profile by application id uses
};

struct TrusteeInfo {
  std::wstring name;
  bool is_group = false;
  int32_t rights = 0;  // bits: 1 view profile .. 128 control access
  bool operator==(const TrusteeInfo&) const = default;
};

// The eight rights bits of a trustee.
namespace rights {
inline constexpr int32_t kCanViewProfile = 1;
inline constexpr int32_t kCanEditProfile = 2;
inline constexpr int32_t kCanViewDocument = 4;
inline constexpr int32_t kCanRetrieve = 8;
inline constexpr int32_t kCanEditDocument = 16;
inline constexpr int32_t kCanCopy = 32;
inline constexpr int32_t kCanDelete = 64;
inline constexpr int32_t kCanControlAccess = 128;
inline constexpr int32_t kAll = 255;
}  // namespace rights

struct VersionInfo {
  int32_t version_number = 1;   // 1, 2, ... in order of creation
  std::wstring label;           // "1", "2", ...
  std::wstring comment;         // typed in the new-version form
  std::wstring author_id, typist_id;
  std::filesystem::path file;   // in the storage folder
  bool locked = false;
  bool upload_complete = false;
};

struct DocumentInfo {
  int32_t number = 0;
  std::wstring library;
  std::wstring form_name;
  std::map<std::wstring, std::wstring> columns;  // profile values by column name
  bool is_folder() const;                         // "APP_ID" is "FOLDER"
  std::wstring document_name() const;             // "DOCNAME"
  bool selected_for_editing = false;              // between SelectForEditing and ReleaseDocument
};

struct UserInfo {
  std::wstring user_id;
  std::wstring default_library;
  std::wstring full_name;
};

class DmStore {
 public:
  // Creates the schema when the file is new; the storage folder is "<db_file>.files".
  static std::shared_ptr<DmStore> OpenFile(const std::filesystem::path& db_file);
  // A library in memory whose version files go to storage_folder (created when missing).
  static std::shared_ptr<DmStore> InMemory(const std::filesystem::path& storage_folder);
  ~DmStore();
  DmStore(const DmStore&) = delete;
  DmStore& operator=(const DmStore&) = delete;

  const std::filesystem::path& storage_folder() const { return storage_folder_; }
  // Runs build with every change it makes in one transaction, so a library written to a file
  // is synced once rather than once a statement; when build raises, none of its changes stay.
  void InOneTransaction(const std::function<void()>& build);
  // Copies source to target in the storage: to a hidden partial file beside target, synced, then
  // renamed, so target is never a cut file. On failure the partial file is removed and target
  // is as it was.
  std::error_code CopyIntoStorage(const std::filesystem::path& source, const std::filesystem::path& target) const;
  // The folder that holds one library's version files.
  std::filesystem::path LibraryFolder(const std::wstring& library) const;

  // ---- Users (passwords are kept only as salted SHA-256 hashes) ----
  void AddUser(const std::wstring& user_id, const std::wstring& password,
               const std::wstring& default_library, const std::wstring& full_name = L"");
  std::optional<UserInfo> User(const std::wstring& user_id) const;  // exact, case significant
  std::vector<UserInfo> Users() const;
  bool CheckPassword(const std::wstring& user_id, const std::wstring& password) const;
  void AddGroup(const std::wstring& group_name, const std::vector<std::wstring>& members);
  std::vector<std::wstring> Groups() const;

  // ---- Libraries, forms, applications, settings ----
  void AddLibrary(const std::wstring& name);
  bool HasLibrary(const std::wstring& name) const;  // exact
  std::vector<std::wstring> LibraryNames() const;   // in order of creation
  void AddForm(const std::wstring& library, const FormInfo& form);
  std::vector<FormInfo> Forms(const std::wstring& library) const;  // in order of creation
  std::optional<FormInfo> Form(const std::wstring& library, const std::wstring& form_name) const;
  void AddApplication(const std::wstring& library, const ApplicationInfo& application);
  std::optional<ApplicationInfo> Application(const std::wstring& library, const std::wstring& app_id) const;
  std::vector<ApplicationInfo> Applications(const std::wstring& library) const;  // in order of creation
  // A value of the library's settings table; std::nullopt stores SQL NULL.
  void SetSetting(const std::wstring& library, const std::wstring& section, const std::wstring& name,
                  const std::optional<std::wstring>& value);
  // Each row: section, name, value (nullopt = NULL).
  struct SettingRow {
    std::wstring section, name;
    std::optional<std::wstring> value;
  };
  std::vector<SettingRow> Settings(const std::wstring& library) const;

  // ---- Documents and folders ----
  // Adds a document with its profile values and answers its number: `number` when given
  // (must be unused), else one above the highest in the store.
  int32_t AddDocument(const std::wstring& library, const std::wstring& form_name,
                      const std::map<std::wstring, std::wstring>& columns,
                      std::optional<int32_t> number = std::nullopt);
  void UpdateColumns(int32_t number, const std::map<std::wstring, std::wstring>& columns);
  void SetSelectedForEditing(int32_t number, bool selected);
  int32_t DocumentCount(const std::wstring& library) const;
  std::vector<int32_t> DocumentNumbers(const std::wstring& library) const;  // ascending
  std::optional<DocumentInfo> Document(int32_t number) const;
  std::optional<DocumentInfo> Document(const std::wstring& library, int32_t number) const;

  // Parents: the folders a document is filed in, in order of filing.
  void AddParent(int32_t number, int32_t parent_number);
  std::vector<int32_t> Parents(int32_t number) const;
  std::vector<int32_t> Children(int32_t parent_number) const;

  // Trustees: replaced as a whole.
  void SetTrustees(int32_t number, const std::vector<TrusteeInfo>& trustees);
  std::vector<TrusteeInfo> Trustees(int32_t number) const;

  // Versions: AddVersion reserves the next version and its file path (no file is written);
  // the caller or the DM writes the file. The file is named "<number>_v<version>" plus
  // "." and the extension when one is given.
  VersionInfo AddVersion(int32_t number, const std::wstring& author_id, const std::wstring& typist_id,
                         const std::wstring& comment = L"", const std::wstring& extension = L"");
  std::vector<VersionInfo> Versions(int32_t number) const;  // in order of creation
  std::optional<VersionInfo> Version(int32_t number, int32_t version_number) const;
  void SetLocked(int32_t number, int32_t version_number, bool locked);
  void SetUploadComplete(int32_t number, int32_t version_number);

  // The raw database, for tests that look beneath the members above.
  sqlite3* db() const { return db_; }

 private:
  DmStore(sqlite3* db, std::filesystem::path storage_folder);
  void CreateSchema();
  int64_t LibraryId(const std::wstring& name) const;  // raises for an unknown library
  sqlite3* db_;
  std::unique_ptr<StatementCache> statements_;  // kept prepared, finalized before the connection closes
  std::filesystem::path storage_folder_;
};

}  // namespace plexudo::reference
