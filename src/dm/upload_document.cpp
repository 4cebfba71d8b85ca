// Upload of a new document without any DM form: a profile from a form, its system and
// user-defined columns, an optional folder, the trustee list, and the file as the first
// version's content.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "dm/acrobat_rule.h"
#include "dm/held_document.h"
#include "dm/security_string.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";
constexpr wchar_t kProcedure[] = L"UploadDocument";

void Progress(const std::wstring& text) { LogMessage(text, level::kProgress); }

// A trustee entry read before anything is done in the DM: its fields, or none for an entry
// that does not have exactly three of them.
struct TrusteeEntry {
  std::optional<SecurityEntryFields> fields;
  int32_t rights = 0;
};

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
  if (!IsDecimalNumeral(year_text) || !IsDecimalNumeral(month_text) || !IsDecimalNumeral(day_text)) throw mismatch();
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

// The profile being filled. A failed tolerant step drops it, and each later step that needs
// it then fails with the missing-object error.
struct UploadProfile {
  std::shared_ptr<dm::Profile> profile;

  dm::Profile& Get() const { return *Require(profile, L"profile"); }
  void SetColumn(const std::wstring& name, const std::wstring& value) const {
    Require(Require(Get().Columns(), L"columns")->ItemByName(name), L"column")->SetValue(value);
  }
};

// The system columns as they are handed in, and the document name and author already chosen.
struct SystemColumns {
  const std::wstring& name;
  const std::wstring& author;
  const std::wstring& application_id;
  const std::wstring& type_id;
  const std::wstring& typist_id;
  const std::wstring& storage;
};

// The trustee entries read before anything is done in the DM, so that an entry whose rights
// are no number refuses the upload instead of leaving a saved profile without content. False,
// with the operator's line, for such an entry.
bool ReadTrusteeEntries(const std::vector<std::wstring>& document_trustees, std::vector<TrusteeEntry>& trustees) {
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
  return true;
}

// Choosing the form: by name, else by application id, in the library of the rule. None, with
// the reason written for the operator, when the DM gives no profile.
std::shared_ptr<dm::Profile> ChooseProfile(dm::Library& library, const std::wstring& profile_form,
                                           const std::wstring& application_id) {
  std::shared_ptr<dm::Profile> profile;
  std::wstring reason;
  if (!profile_form.empty()) {
    Progress(L"Selecting Profile Form for DOCS Profile_Form = " + profile_form);
    profile = library.NewProfileByFormName(profile_form);
    if (!profile) reason = L"Invalid Profile Name = " + profile_form;
  } else if (!application_id.empty()) {
    Progress(L"Selecting Profile Form for DOCS Application_ID = " + application_id);
    profile = library.NewProfileByApplicationId(0, application_id);
    if (!profile) reason = L"Unable To Select Profile Form From DOCS Application ID = " + application_id;
  }
  if (!profile) LogText(reason);
  return profile;
}

// Reading the new profile, each step tolerant: a failure is written, the profile is dropped,
// and the next step runs, so the first later step that needs the profile ends the upload.
void ReadNewProfile(UploadProfile& upload) {
  const auto tolerant = [&upload](auto&& body) {
    try {
      body();
    } catch (...) {
      const ErrorTrap trap;
      IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
      upload.profile.reset();
    }
  };
  tolerant([&] { Progress(L"Selected Profile name = " + upload.Get().ProfileName()); });
  tolerant([&] { Require(upload.Get().Columns(), L"columns")->ApplyFormDefaults(); });
  tolerant([&] { Progress(L"Profile form defaults applied"); });
  tolerant([&] {
    Progress(L"Profile column count = " + std::to_wstring(Require(upload.Get().Columns(), L"columns")->Count()));
  });
}

// The system columns, each only when it has a value but the name, which is always set; without
// trustee entries the document is given restricted security before its only save.
void SetSystemColumns(const UploadProfile& upload, const SystemColumns& columns, bool without_trustees) {
  Progress(L"Setting profile form system and user defined attributes");
  Progress(L"Setting DOCNAME = " + columns.name);
  upload.SetColumn(L"DOCNAME", columns.name);
  const std::pair<const wchar_t*, const std::wstring*> optional_columns[] = {{L"AUTHOR_ID", &columns.author},
                                                                             {L"APP_ID", &columns.application_id},
                                                                             {L"TYPE_ID", &columns.type_id},
                                                                             {L"TYPIST_ID", &columns.typist_id},
                                                                             {L"STORAGE", &columns.storage}};
  for (const auto& [column, value] : optional_columns) {
    if (value->empty()) continue;
    Progress(std::wstring(L"Setting  ") + column + L" = " + *value);
    upload.SetColumn(column, *value);
  }
  if (without_trustees) {
    Progress(L"Enabling restricted security on this document profile");
    upload.SetColumn(L"$DEFAULT_RIGHTS", L"1");
  }
}

// The user-defined columns: a blank value is skipped, a "Boolean" or "Date" one converted.
void SetUserColumns(const UploadProfile& upload, const std::vector<std::wstring>& udf_names,
                    const std::vector<std::wstring>& udf_values, const std::vector<std::wstring>& udf_types) {
  if (udf_names.empty()) return;
  Progress(L"New file, processing eDocs index fields");
  Progress(L"If you get a collection error, make sure you are mapping using the name, not the SQL Column");
  for (size_t i = 0; i < udf_names.size(); ++i) {
    std::wstring value = ElementAt(udf_values, i);
    if (TrimText(value).empty()) continue;
    const std::wstring type = ToUpperText(ElementAt(udf_types, i));
    if (type == L"BOOLEAN") {
      value = ConvertBooleanValue(value);
    } else if (type == L"DATE") {
      value = ConvertDateValue(value);
    }
    Progress(L"Setting " + udf_names[i] + L" = " + value);
    upload.SetColumn(udf_names[i], value);
  }
}

// The folder the document is filed into; "" or 0 means none.
void FileIntoFolder(dm::Library& library, const UploadProfile& upload, const std::wstring& parent_folder) {
  if (parent_folder.empty()) return;
  const int32_t folder_number = ToInt32(parent_folder);
  if (folder_number == 0) return;
  Progress(L"Creating a project (i.e.Folder) object for Parent Folder Number = " + std::to_wstring(folder_number));
  const std::shared_ptr<dm::Project> project = Require(library.GetProject(folder_number), L"project");
  Progress(L"Setting parent as project/folder name = " + project->Name());
  Require(upload.Get().Parents(), L"parent projects")->AddParent(project);
}

// The trustee list of the saved document, with restricted security and a second save. The
// document is selected for editing from here on, and so released should the upload fail.
void ApplyTrustees(const UploadProfile& upload, const std::vector<TrusteeEntry>& trustees, HeldDocument& held) {
  Progress(L"Select and edit the profile to set trustees");
  upload.Get().SelectForEditing(0);
  held.Selected(upload.profile);
  Progress(L"Enabling restricted security on this document profile");
  upload.SetColumn(L"$DEFAULT_RIGHTS", L"1");
  Progress(L"Instantiating trustees object from profile");
  const std::shared_ptr<dm::TrusteeList> trustee_list = Require(upload.Get().Trustees(), L"trustees");
  Progress(L"Begin editing trustees onject");
  trustee_list->BeginEdit();
  Progress(L"Parsing document security values");
  for (size_t i = 0; i < trustees.size(); ++i) {
    Progress(L"trustee index = " + std::to_wstring(i + 1));
    const std::optional<SecurityEntryFields>& fields = trustees[i].fields;
    if (!fields) {
      Progress(L"invalid document security parameters, should be in format DMADMIN||P||1|||TEST GROUP||G|3");
      continue;
    }
    const std::wstring kind = fields->is_person() ? L"person" : L"group";
    Progress(L"Applying " + kind + L" trustee name = " + fields->name + L",rights = " + fields->rights_text);
    if (fields->is_person())
      trustee_list->AddPersonTrustee(fields->name, trustees[i].rights);
    else
      trustee_list->AddGroupTrustee(fields->name, trustees[i].rights);
    Progress(L"Processing next trustee");
  }
  Progress(L"Finish up editing the trustees object");
  trustee_list->EndEdit(true);
  Progress(L"Resaving the profile object with the trustee changes");
  upload.Get().Save(0);
}

// The file as the first version's content, between the lock and the unlock, then the document
// released. Should a step fail, the trap gives back the lock and the document.
void StoreContent(FileSystem& file_system, const UploadProfile& upload, const std::wstring& document_path,
                  HeldDocument& held) {
  const std::shared_ptr<dm::Version> version = Require(upload.Get().CurrentVersion(), L"current version");
  version->Lock(0);
  held.Selected(upload.profile);
  held.Locked(version);
  Progress(L"Uploading Document");
  file_system.CopyFile(document_path, version->FilePath(), true);
  LogMessage(L"Document Uploaded", level::kDetail);
  version->NotifyUploadComplete(dm::ObjectRef{});
  Progress(L"Unlocking Document");
  version->Unlock(0);
  held.Unlocked();
  LogMessage(L"Document Unlocked", level::kDetail);
  Progress(L"Releasing Document");
  upload.Get().ReleaseDocument();
  held.Released();
  LogMessage(L"Document Released", level::kDetail);
}

}  // namespace

bool EDocs_Class::UploadDocument(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                                 const std::wstring& docname, const std::wstring& profile_form,
                                 const std::wstring& parent_folder, const std::wstring& application_id,
                                 const std::wstring& author_id, std::vector<std::wstring>& document_trustees,
                                 const std::wstring& type_id, const std::wstring& typist_id,
                                 const std::wstring& storage, std::vector<std::wstring>& udf_names,
                                 std::vector<std::wstring>& udf_values, std::vector<std::wstring>& udf_types,
                                 std::wstring& profiled_record_id) {
  // Declared before the try so that the trap can give back what the DM holds for the document.
  HeldDocument held(kSource, kProcedure);
  try {
    const std::shared_ptr<FileSystem> file_system = Require(SharedFileSystem, L"SharedFileSystem");
    // Refusals before any DM call: a file that is not there, and a trustee entry whose rights
    // are no number, would otherwise leave a saved profile without content.
    if (!file_system->FileExists(document_path)) {
      LogText(L"Missing upload file " + document_path);
      return false;
    }
    std::vector<TrusteeEntry> trustees;
    if (!ReadTrusteeEntries(document_trustees, trustees)) return false;

    LogRuleLibrary();
    const std::shared_ptr<dm::Library> library = RuleLibrary();
    if (IsRefusedByAcrobatRule(*file_system, application_id, document_path)) return false;
    UploadProfile upload{ChooseProfile(*library, profile_form, application_id)};
    if (!upload.profile) return false;
    ReadNewProfile(upload);

    const std::wstring name = TrimText(docname).empty() ? file_system->BaseName(document_path) : docname;
    const std::wstring author = author_id.empty() ? last_user_id_ : author_id;
    SetSystemColumns(upload, {name, author, application_id, type_id, typist_id, storage}, trustees.empty());
    SetUserColumns(upload, udf_names, udf_values, udf_types);
    FileIntoFolder(*library, upload, parent_folder);
    // The build's item type goes in just before the save.
    if (edocs_build == V_6X) upload.SetColumn(L"ITEM_TYPE", L"D");

    Progress(L"Saving Profile");
    // A save the DM refuses leaves nothing to add trustees or content to, and says nothing.
    if (upload.Get().Save(0)) {
      if (!trustees.empty()) ApplyTrustees(upload, trustees, held);
      StoreContent(*file_system, upload, document_path, held);
    }

    // The answer: filed when the DM reports a current version.
    if (!upload.Get().CurrentVersion()) return false;
    profiled_record_id = ToLowerText(TrimText(std::to_wstring(upload.Get().DocumentNumber())));
    Progress(L"(Document Number = " + profiled_record_id + L")");
    return true;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the caller.
    IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
    held.Undo();
    return false;
  }
}

}  // namespace plexudo
