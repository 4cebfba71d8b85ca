// Upload of a new document without any DM form: a profile from a form, its system and
// user-defined columns, an optional folder, the trustee list, and the file as the first
// version's content.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "dm/security_string.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";
constexpr wchar_t kProcedure[] = L"UploadDocument";

// A trustee entry read before anything is done in the DM: its fields, or none for an entry
// that does not have exactly three of them.
struct TrusteeEntry {
  std::optional<SecurityEntryFields> fields;
  int32_t rights = 0;
};

bool IsAsciiDigits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads year-first text "year/month/day" as a date: a four-digit year as written, a two-digit
// year in 1930 to 2029. Anything else is a type mismatch.
LocalDateTime ReadYearFirstDate(const std::wstring& text) {
  const auto mismatch = [&text]() {
    return HandledError(error_number::kTypeMismatch, L"Type mismatch: '" + text + L"' is not a date");
  };
  const std::vector<std::wstring> pieces = SplitText(text, L"/");
  if (pieces.size() != 3) throw mismatch();
  const std::wstring year_text = TrimText(pieces[0]);
  const std::wstring month_text = TrimText(pieces[1]);
  const std::wstring day_text = TrimText(pieces[2]);
  if (!IsAsciiDigits(year_text) || !IsAsciiDigits(month_text) || !IsAsciiDigits(day_text)) throw mismatch();
  if (year_text.size() != 4 && year_text.size() != 2) throw mismatch();
  if (month_text.size() > 2 || day_text.size() > 2) throw mismatch();
  LocalDateTime date;
  date.year = std::stoi(year_text);
  if (year_text.size() == 2) date.year += date.year < 30 ? 2000 : 1900;
  date.month = std::stoi(month_text);
  date.day = std::stoi(day_text);
  if (date.year < 100 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month))
    throw mismatch();
  return date;
}

// A "Date" value of 10 (day first, four-digit year) or 8 (day first, two-digit year)
// characters, turned into the system's short date format; other lengths stay as they are.
std::wstring ConvertDateValue(const std::wstring& value) {
  std::wstring year_first;
  if (value.size() == 10) {
    year_first = value.substr(6, 4) + L"/" + value.substr(3, 2) + L"/" + value.substr(0, 2);
  } else if (value.size() == 8) {
    year_first = value.substr(6, 2) + L"/" + value.substr(3, 2) + L"/" + value.substr(0, 2);
  } else {
    return value;
  }
  const LocalDateTime date = ReadYearFirstDate(year_first);
  const std::shared_ptr<Clock> clock = Require(CurrentPlatform().clock, L"clock");
  return clock->FormatShortDate(date.year, date.month, date.day);
}

// Whether a text is a decimal number with a fraction or an exponent ("0.5", "-2.", "1e3"), and
// whether that number is 0. Whole numbers are read by the variant itself.
std::optional<bool> DecimalIsZero(const std::wstring& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  bool digits = false, nonzero = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) digits = true, nonzero |= text[i] != L'0';
  if (i < text.size() && text[i] == L'.')
    for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) digits = true, nonzero |= text[i] != L'0';
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    bool exponent = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) exponent = true;
    if (!exponent) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return !nonzero;
}

// A "Boolean" value: "1" for true, "0" for false; the words true and false, or a number, where
// only 0 is false. Blanks around it do not count. Raises for a text that is no truth value.
std::wstring ConvertBooleanValue(const std::wstring& value) {
  const std::wstring text = TrimText(value);
  if (const std::optional<bool> zero = DecimalIsZero(text); zero && text.find_first_of(L".eE") != std::wstring::npos)
    return *zero ? L"0" : L"1";
  return dm::Variant(text).AsBool() ? L"1" : L"0";
}

// The file's name without its final "." and extension.
std::wstring DerivedDocumentName(FileSystem& file_system, const std::wstring& document_path) {
  std::wstring name = file_system.GetFileName(document_path);
  const std::wstring suffix = L"." + file_system.GetExtensionName(document_path);
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.erase(name.size() - suffix.size());
  return name;
}

// Once the version is locked, a failure before the unlock and the release still makes both,
// so no version is left locked behind a failed upload.
class LockedVersion {
 public:
  LockedVersion(std::shared_ptr<dm::Version> version, std::shared_ptr<dm::Profile> profile)
      : version_(std::move(version)), profile_(std::move(profile)) {}
  LockedVersion(const LockedVersion&) = delete;
  LockedVersion& operator=(const LockedVersion&) = delete;
  ~LockedVersion() {
    if (version_) IgnoreErrors([this] { version_->Unlock(0); });
    if (profile_) IgnoreErrors([this] { profile_->ReleaseDocument(); });
  }
  void Unlocked() { version_.reset(); }
  void Released() { profile_.reset(); }

 private:
  std::shared_ptr<dm::Version> version_;
  std::shared_ptr<dm::Profile> profile_;
};

}  // namespace

bool EDocs_Class::UploadDocument(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                                 const std::wstring& docname, const std::wstring& profile_form,
                                 const std::wstring& parent_folder, const std::wstring& application_id,
                                 const std::wstring& author_id, std::vector<std::wstring>& document_trustees,
                                 const std::wstring& type_id, const std::wstring& typist_id,
                                 const std::wstring& storage, std::vector<std::wstring>& udf_names,
                                 std::vector<std::wstring>& udf_values, std::vector<std::wstring>& udf_types,
                                 std::wstring& profiled_record_id) {
  try {
    const std::shared_ptr<FileSystem> file_system = Require(SharedFileSystem, L"SharedFileSystem");
    std::shared_ptr<dm::Profile> profile;
    std::shared_ptr<dm::Version> version;
    auto the_profile = [&]() -> dm::Profile& { return *Require(profile, L"profile"); };
    auto set_column = [&](const std::wstring& name, const std::wstring& value) {
      Require(Require(the_profile().Columns(), L"columns")->ItemByName(name), L"column")->SetValue(value);
    };

    // Refusals before any DM call: a file that is not there, and a trustee entry whose rights
    // are no number, would otherwise leave a saved profile without content.
    if (!file_system->FileExists(document_path)) {
      LogText(L"Missing upload file " + document_path);
      return false;
    }
    std::vector<TrusteeEntry> trustees;
    for (const std::wstring& entry : document_trustees) {
      TrusteeEntry read{ReadSecurityEntry(entry)};
      if (read.fields) {
        try {
          read.rights = read.fields->rights();
        } catch (...) {
          const ErrorTrap trap;
          LogText(L"Invalid trustee rights in document security entry " + entry);
          return false;
        }
      }
      trustees.push_back(std::move(read));
    }

    // 1. The library.
    std::shared_ptr<dm::Library> library;
    if (last_library_.empty()) {
      LogMessage(L"Using Primary Library ", level::kProgress);
    } else {
      LogMessage(L"Using " + last_library_ + L" Library ", level::kProgress);
    }
    library = RuleLibrary();

    // 2. Acrobat rule.
    if (ToUpperText(application_id) == L"ACROBAT" &&
        ToUpperText(file_system->GetExtensionName(document_path)) != L"PDF") {
      LogText(document_path + L" is not a PDF and Application ID is set to 'ACROBAT'");
      return false;
    }

    // 3. The profile form: by name, else by application id.
    std::wstring reason;
    if (!profile_form.empty()) {
      LogMessage(L"Selecting Profile Form for DOCS Profile_Form = " + profile_form, level::kProgress);
      profile = library->NewProfileByFormName(profile_form);
      if (!profile) reason = L"Invalid Profile Name = " + profile_form;
    } else if (!application_id.empty()) {
      LogMessage(L"Selecting Profile Form for DOCS Application_ID = " + application_id, level::kProgress);
      profile = library->NewProfileByApplicationId(0, application_id);
      if (!profile) reason = L"Unable To Select Profile Form From DOCS Application ID = " + application_id;
    }
    if (!profile) {
      LogText(reason);
      return false;
    }

    // 4 to 6. Tolerant: a failure is logged, the profile is dropped, and the next step runs,
    // so the first later step that needs the profile ends the upload.
    auto tolerant = [&](auto&& body) {
      try {
        body();
      } catch (...) {
        const ErrorTrap trap;
        IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
        profile.reset();
        version.reset();
      }
    };
    tolerant([&] { LogMessage(L"Selected Profile name = " + the_profile().ProfileName(), level::kProgress); });
    tolerant([&] { Require(the_profile().Columns(), L"columns")->ApplyFormDefaults(); });
    tolerant([&] { LogMessage(L"Profile form defaults applied", level::kProgress); });
    tolerant([&] {
      LogMessage(L"Profile column count = " + std::to_wstring(Require(the_profile().Columns(), L"columns")->Count()),
                 level::kProgress);
    });

    // 7. System columns.
    LogMessage(L"Setting profile form system and user defined attributes", level::kProgress);

    // 8.
    const std::wstring name = TrimText(docname).empty() ? DerivedDocumentName(*file_system, document_path) : docname;
    LogMessage(L"Setting DOCNAME = " + name, level::kProgress);
    set_column(L"DOCNAME", name);

    // 9.
    const std::wstring author = author_id.empty() ? last_user_id_ : author_id;
    if (!author.empty()) {
      LogMessage(L"Setting  AUTHOR_ID = " + author, level::kProgress);
      set_column(L"AUTHOR_ID", author);
    }

    // 10 and 11.
    const std::pair<const wchar_t*, const std::wstring*> system_columns[] = {
        {L"APP_ID", &application_id}, {L"TYPE_ID", &type_id}, {L"TYPIST_ID", &typist_id}, {L"STORAGE", &storage}};
    for (const auto& [column, value] : system_columns) {
      if (value->empty()) continue;
      LogMessage(std::wstring(L"Setting  ") + column + L" = " + *value, level::kProgress);
      set_column(column, *value);
    }

    // 12.
    if (ArrayCount(document_trustees) == 0) {
      LogMessage(L"Enabling restricted security on this document profile", level::kProgress);
      set_column(L"$DEFAULT_RIGHTS", L"1");
    }

    // 13. User-defined columns.
    if (ArrayCount(udf_names) > 0) {
      LogMessage(L"New file, processing eDocs index fields", level::kProgress);
      LogMessage(L"If you get a collection error, make sure you are mapping using the name, not the SQL Column",
                 level::kProgress);
      for (size_t i = 0; i < udf_names.size(); ++i) {
        const std::wstring& udf_name = udf_names[i];
        std::wstring value = ElementAt(udf_values, i);
        if (TrimText(value).empty()) continue;
        const std::wstring type = ToUpperText(ElementAt(udf_types, i));
        if (type == L"BOOLEAN") {
          value = ConvertBooleanValue(value);
        } else if (type == L"DATE") {
          value = ConvertDateValue(value);
        }
        LogMessage(L"Setting " + udf_name + L" = " + value, level::kProgress);
        set_column(udf_name, value);
      }
    }

    // 14. Folder.
    if (!parent_folder.empty()) {
      const int32_t folder_number = ToInt32(parent_folder);
      if (folder_number != 0) {
        LogMessage(L"Creating a project (i.e.Folder) object for Parent Folder Number = " + std::to_wstring(folder_number),
                   level::kProgress);
        const std::shared_ptr<dm::Project> project = Require(library->GetProject(folder_number), L"project");
        LogMessage(L"Setting parent as project/folder name = " + project->Name(), level::kProgress);
        Require(the_profile().Parents(), L"parent projects")->AddParent(project);
      }
    }

    // 15.
    if (edocs_build == V_6X) set_column(L"ITEM_TYPE", L"D");

    // 16.
    LogMessage(L"Saving Profile", level::kProgress);
    const bool saved = the_profile().Save(0);

    if (saved) {
      // 17. Trustees, with a second save.
      if (ArrayCount(document_trustees) > 0) {
        LogMessage(L"Select and edit the profile to set trustees", level::kProgress);
        the_profile().SelectForEditing(0);
        LogMessage(L"Enabling restricted security on this document profile", level::kProgress);
        set_column(L"$DEFAULT_RIGHTS", L"1");
        LogMessage(L"Instantiating trustees object from profile", level::kProgress);
        const std::shared_ptr<dm::TrusteeList> trustee_list = Require(the_profile().Trustees(), L"trustees");
        LogMessage(L"Begin editing trustees onject", level::kProgress);
        trustee_list->BeginEdit();
        LogMessage(L"Parsing document security values", level::kProgress);
        for (size_t i = 0; i < trustees.size(); ++i) {
          LogMessage(L"trustee index = " + std::to_wstring(i + 1), level::kProgress);
          const TrusteeEntry& trustee = trustees[i];
          if (!trustee.fields) {
            LogMessage(L"invalid document security parameters, should be in format DMADMIN||P||1|||TEST GROUP||G|3",
                       level::kProgress);
            continue;
          }
          if (trustee.fields->is_person()) {
            LogMessage(L"Applying person trustee name = " + trustee.fields->name + L",rights = " +
                           trustee.fields->rights_text,
                       level::kProgress);
            trustee_list->AddPersonTrustee(trustee.fields->name, trustee.rights);
          } else {
            LogMessage(L"Applying group trustee name = " + trustee.fields->name + L",rights = " +
                           trustee.fields->rights_text,
                       level::kProgress);
            trustee_list->AddGroupTrustee(trustee.fields->name, trustee.rights);
          }
          LogMessage(L"Processing next trustee", level::kProgress);
        }
        LogMessage(L"Finish up editing the trustees object", level::kProgress);
        trustee_list->EndEdit(true);
        LogMessage(L"Resaving the profile object with the trustee changes", level::kProgress);
        the_profile().Save(0);
      }

      // 18. The file content.
      version = Require(the_profile().CurrentVersion(), L"current version");
      version->Lock(0);
      LockedVersion locked(version, profile);
      LogMessage(L"Uploading Document", level::kProgress);
      file_system->CopyFile(document_path, version->FilePath(), true);
      LogMessage(L"Document Uploaded", level::kDetail);
      version->NotifyUploadComplete(dm::ObjectRef{});
      LogMessage(L"Unlocking Document", level::kProgress);
      version->Unlock(0);
      locked.Unlocked();
      LogMessage(L"Document Unlocked", level::kDetail);
      LogMessage(L"Releasing Document", level::kProgress);
      the_profile().ReleaseDocument();
      locked.Released();
      LogMessage(L"Document Released", level::kDetail);
    }

    // 19. The answer.
    if (the_profile().CurrentVersion()) {
      profiled_record_id = ToLowerText(TrimText(std::to_wstring(the_profile().DocumentNumber())));
      LogMessage(L"(Document Number = " + profiled_record_id + L")", level::kProgress);
      return true;
    }
    return false;
    // 20. The profile and the version are dropped on every way out.
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the caller.
    IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
    return false;
  }
}

}  // namespace plexudo
