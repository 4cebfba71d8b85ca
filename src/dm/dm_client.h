#pragma once
// The eDocs DM client object model as the plug-in uses it. Every operation may raise
// HandledError (number and description); the calling routine traps it. Collections count from 1.
// An operation that answers an object answers nullptr for "none".
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace plexudo::dm {

// A value read by property name at run time (trustee items, look-up rows, SQL columns). Every
// constructor is explicit and takes exactly its kind: a narrow text, a pointer or a character
// does not quietly become a truth value or a number.
class Variant {
 public:
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct Null {
    bool operator==(const Null&) const = default;
  };
  Variant() = default;
  static Variant MakeNull() { Variant v; v.value_ = Null{}; return v; }
  template <typename B>
    requires std::same_as<B, bool>
  explicit Variant(B b) : value_(b) {}
  // Any integer type up to 64 bits whose values all fit a signed 64-bit number ("long" too,
  // whether it has 32 or 64 bits), but no character type.
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, wchar_t> &&
             !std::same_as<I, char8_t> && !std::same_as<I, char16_t> && !std::same_as<I, char32_t> &&
             (std::is_signed_v<I> || sizeof(I) < sizeof(int64_t)))
  explicit Variant(I i) : value_(static_cast<int64_t>(i)) {}
  explicit Variant(std::wstring s) : value_(std::move(s)) {}
  explicit Variant(const wchar_t* s) : value_(std::wstring(s)) {}
  Variant(const char*) = delete;
  Variant(std::nullptr_t) = delete;

  bool is_empty() const { return std::holds_alternative<Empty>(value_); }
  bool is_null() const { return std::holds_alternative<Null>(value_); }
  bool is_bool() const { return std::holds_alternative<bool>(value_); }
  bool is_integer() const { return std::holds_alternative<int64_t>(value_); }
  bool is_text() const { return std::holds_alternative<std::wstring>(value_); }

  // Conversions in the manner of the DM's automation values: Empty reads as "" / false / 0;
  // Null cannot be read as text (raises "Invalid use of Null"); a text reads as a truth value
  // when it is "true"/"false" in any letter case or a whole number, and as a number when it is
  // a whole decimal number (blanks around it, an optional sign, ASCII digits) that fits 64 bits.
  std::wstring AsText() const;
  bool AsBool() const;
  // Null reads as false (the trustee rights flags).
  bool AsBoolNullFalse() const { return is_null() ? false : AsBool(); }
  int64_t AsInteger() const;

  bool operator==(const Variant& other) const { return value_ == other.value_; }

 private:
  std::variant<Empty, Null, bool, int64_t, std::wstring> value_;
};

// An object reference handed to the DM where the plug-in passes "an empty object".
struct ObjectRef {
  std::shared_ptr<void> object;
  bool empty() const { return object == nullptr; }
};

class LookupRow {
 public:
  virtual ~LookupRow() = default;
  virtual Variant ColumnValue(const std::wstring& column_name) = 0;
};

class Column {
 public:
  virtual ~Column() = default;
  virtual std::wstring Name() = 0;
  virtual int16_t TypeCode() = 0;  // 0 text, 1 date, 4 integer, others exist
  virtual std::wstring Value() = 0;
  virtual void SetValue(const std::wstring& value) = 0;
  virtual bool ReadOnly() = 0;
  // Shows the DM's look-up list for the column; the chosen row or nullptr.
  virtual std::shared_ptr<LookupRow> ShowLookup(int16_t first, int16_t second) = 0;
};

class ColumnCollection {
 public:
  virtual ~ColumnCollection() = default;
  virtual int32_t Count() = 0;
  // Raises the DM's collection error for a column that the form lacks.
  virtual std::shared_ptr<Column> ItemByName(const std::wstring& name) = 0;
  virtual std::shared_ptr<Column> ItemByIndex(int32_t index) = 0;
  virtual void ApplyFormDefaults() = 0;
};

class Project {
 public:
  virtual ~Project() = default;
  virtual std::wstring Name() = 0;
};

class ParentProjects {
 public:
  virtual ~ParentProjects() = default;
  virtual void AddParent(const std::shared_ptr<Project>& project) = 0;
};

class TrusteeItem {
 public:
  virtual ~TrusteeItem() = default;
  // "Name", "IsGroup", "CanViewProfile", ... ; raises for a property the object lacks.
  virtual Variant Property(const std::wstring& property_name) = 0;
};

class TrusteeList {
 public:
  virtual ~TrusteeList() = default;
  virtual void BeginEdit() = 0;
  virtual void AddPersonTrustee(const std::wstring& name, int32_t rights) = 0;
  virtual void AddGroupTrustee(const std::wstring& name, int32_t rights) = 0;
  virtual void EndEdit(bool keep) = 0;
  virtual int32_t Count() = 0;
  virtual std::shared_ptr<TrusteeItem> Item(int32_t index) = 0;
};

class Version {
 public:
  virtual ~Version() = default;
  virtual int32_t Lock(int32_t mode) = 0;
  virtual int32_t Unlock(int32_t mode) = 0;
  virtual std::wstring FilePath() = 0;
  virtual int32_t NotifyUploadComplete(const ObjectRef& status) = 0;
  virtual void Fetch(const ObjectRef& status) = 0;
};

class Profile {
 public:
  virtual ~Profile() = default;
  virtual std::wstring DocumentName() = 0;
  virtual std::wstring ProfileName() = 0;
  virtual int32_t DocumentNumber() = 0;
  virtual std::shared_ptr<ColumnCollection> Columns() = 0;
  virtual std::shared_ptr<TrusteeList> Trustees() = 0;
  virtual std::shared_ptr<ParentProjects> Parents() = 0;
  virtual void SelectForEditing(int32_t mode) = 0;
  virtual bool Save(int32_t mode) = 0;
  virtual int16_t ShowProfileForm(int16_t mode) = 0;
  virtual int16_t ShowAccessForm(bool modal) = 0;
  virtual std::shared_ptr<Version> CurrentVersion() = 0;
  // The two optional texts are absent where the plug-in leaves them out.
  virtual std::shared_ptr<Version> CreateVersionFromFile(int32_t mode, const std::wstring& path,
                                                         const std::wstring& author_id,
                                                         const std::wstring& typist_id,
                                                         const std::optional<std::wstring>& first_optional,
                                                         const std::optional<std::wstring>& second_optional) = 0;
  virtual std::shared_ptr<Version> ChooseVersion(int16_t mode, const std::wstring& caption) = 0;
  virtual void ReleaseDocument() = 0;
  virtual int32_t ErrNumber() = 0;
  virtual std::wstring ErrDescription() = 0;
};

class FormDescription {
 public:
  virtual ~FormDescription() = default;
  virtual std::wstring Name() = 0;
  virtual int16_t FormTypeCode() = 0;
};

class Library {
 public:
  virtual ~Library() = default;
  virtual std::wstring Name() = 0;
  virtual int32_t FormCount() = 0;
  virtual std::shared_ptr<FormDescription> Form(int32_t index) = 0;
  virtual std::shared_ptr<Profile> NewProfileByFormName(const std::wstring& form_name) = 0;
  virtual std::shared_ptr<Profile> NewProfileByApplicationId(int32_t first, const std::wstring& application_id) = 0;
  virtual std::shared_ptr<Profile> GetDocumentProfile(int32_t document_number) = 0;
  virtual std::shared_ptr<Project> GetProject(int32_t document_number) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual void LogIn(const std::wstring& library_name, const std::wstring& user_id,
                     const std::wstring& password) = 0;
  virtual int32_t ErrNumber() = 0;
  virtual std::wstring ErrDescription() = 0;
  virtual int32_t LibraryCount() = 0;
  virtual std::shared_ptr<Library> LibraryItem(int32_t index) = 0;
  virtual std::shared_ptr<Library> CurrentLibrary() = 0;
  virtual std::shared_ptr<Library> PrimaryLibrary() = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  virtual void StartSession() = 0;
};

class QuickRetrieve {
 public:
  virtual ~QuickRetrieve() = default;
  // Answers 1 OK, 0 cancelled, any other value an error.
  virtual int16_t Show(int16_t flags) = 0;
  virtual int32_t SelectionCount() = 0;
  virtual std::shared_ptr<Profile> SelectionItem(int32_t index) = 0;
  virtual std::wstring ErrDescription() = 0;
};

class SqlQuery {
 public:
  virtual ~SqlQuery() = default;
  virtual void SetLibrary(const std::wstring& library_name) = 0;
  virtual void SetSecurityToken(const std::wstring& token) = 0;
  virtual int32_t Execute(const std::wstring& statement) = 0;  // 0 = success
  virtual int32_t RowCount() = 0;
  virtual Variant ColumnValue(int32_t index) = 0;  // of the current row, 1-based
  virtual void ReleaseResults() = 0;
};

// Creates the four objects the plug-in makes itself. Creation raises HandledError when the DM
// client is not installed.
class ClientFactory {
 public:
  virtual ~ClientFactory() = default;
  virtual std::shared_ptr<Application> CreateApplication() = 0;
  virtual std::shared_ptr<Session> CreateSession() = 0;
  virtual std::shared_ptr<QuickRetrieve> CreateQuickRetrieve() = 0;
  virtual std::shared_ptr<SqlQuery> CreateSqlQuery() = 0;
};

}  // namespace plexudo::dm
