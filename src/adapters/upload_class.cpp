#include "adapters/upload_class.h"

#include <map>
#include <string>

#include "adapters/parameter_rows.h"
#include "dm/edocs_class.h"
#include "dm/security_string.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"Upload_Class";

// Indexes of the custom fields' type names in the upload field types.
constexpr size_t kStringTypeIndex = 0;
// These positions count from 0 in the list the constructor splits: String 0, Boolean 1, Currency
// 2, Date 3, Decimal 4, Integer 5, Text 6. Reordering that text means changing the indexes with
// it.
constexpr size_t kDateTypeIndex = 3;
constexpr size_t kIntegerTypeIndex = 5;

// The trustees and column value look-ups need the form.
int32_t RefuseWithoutProfileForm(const std::wstring& field_name) {
  // The caller gets the same -1 as after an exception, so the log text is what tells the two cases
  // apart.
  LogText(L"PROFILE_FORM is required to display lookup for " + field_name);
  return -1;
}

// The switches go to MakeUploadField by position: the first follows the default value, the second
// and third follow the type name, and the fourth comes last.
struct BuiltinField {
  const wchar_t* name;
  const wchar_t* default_value;
  bool first_switch, second_switch, third_switch, fourth_switch;
};

// The names are matched literally, case included, in the browse and upload calls. A name changed
// only here would be filed as a user-defined column by IUpload_UploadDocument.
constexpr BuiltinField kBuiltinFields[] = {
    {L"DOCNAME", L"", false, false, true, false},
    {L"APP_ID", L"ACROBAT", true, false, false, true},
    {L"AUTHOR_ID", L"", false, false, false, true},
    {L"Document Trustees", L"", false, false, false, true},
    {L"Parent Document Number", L"", false, false, false, true},
    {L"Parent Folder Number", L"", false, false, false, true},
    {L"PROFILE_FORM", L"DEF_PROF", true, false, false, true},
    {L"STORAGE", L"", false, false, false, true},
    {L"TYPIST_ID", L"", false, false, false, true},
    {L"TYPE_ID", L"", false, false, false, true},
    {L"VERSION_COMMENT", L"", false, false, false, false},
};

}  // namespace

Upload_Class::Upload_Class() {
  // Must come before the loop, and before string_type, which takes its single entry from element
  // 0.
  upload_field_types_ = SplitText(L"String;Boolean;Currency;Date;Decimal;Integer;Text", L";");
  // Built-in fields offer String as their one type, while the custom fields offer the whole list.
  const std::vector<std::wstring> string_type{upload_field_types_.at(0)};
  const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
  for (const BuiltinField& field : kBuiltinFields) {
    const UploadField record =
        helper->MakeUploadField(field.name, field.default_value, field.first_switch, string_type, string_type.front(),
                                field.second_switch, field.third_switch, 0, 0, field.fourth_switch);
    helper->AppendUploadField(builtin_upload_fields_, record);
  }
}

// Fits the upload, which accepts any unknown name as a user-defined column.
bool Upload_Class::IUpload_AllowArbitraryFieldNameEntry(std::vector<PluginParameter>& /*upload_parameters*/) {
  return true;
}

// Replaces what the passed list held with a copy of the built-in fields, so later edits by the
// caller do not reach the member. Gives 1, or -1 if the copying fails.
int32_t Upload_Class::IUpload_GetBuiltinUploadFields(std::vector<UploadField>& upload_fields) {
  try {
    upload_fields = builtin_upload_fields_;
  } catch (...) {
    return -1;
  }
  return 1;
}

int32_t Upload_Class::IUpload_GetUploadFieldTypes(std::vector<std::wstring>& upload_types) {
  try {
    upload_types = upload_field_types_;
  } catch (...) {
    return -1;
  }
  return 1;
}

std::vector<PluginParameter> Upload_Class::IUpload_UploadParameters() { return upload_parameters_; }

int32_t Upload_Class::IUpload_EditCustomParameter(const std::wstring& /*parameter_id*/,
                                                  std::vector<PluginParameter>& /*upload_parameters*/,
                                                  std::wstring& /*value_out*/) {
  return 0;
}

int32_t Upload_Class::IUpload_GetCustomUploadFields(std::vector<UploadField>& upload_fields,
                                                    std::vector<PluginParameter>& /*upload_parameters*/,
                                                    std::vector<UploadField>& custom_fields) {
  try {
    if (!IsSessionConnected()) return 2;
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");

    // The columns of the form the fields name, the last record of each name winning.
    std::map<std::wstring, std::wstring> values = LastValues(*helper, upload_fields, {L"PROFILE_FORM", L"APP_ID"});
    const std::wstring& profile_form = values[L"PROFILE_FORM"];
    const std::wstring& application_id = values[L"APP_ID"];
    std::vector<std::wstring> names;
    std::vector<Field_Types_Enum> types;
    std::vector<int16_t> max_lengths;
    std::vector<bool> read_only;
    if (!edocs->GetProfileFormColumns(profile_form, application_id, names, types, max_lengths, read_only)) return -1;

    // One field per column, typed by the column, its last flag set for a column that may be written.
    for (size_t i = 0; i < names.size(); ++i) {
      const Field_Types_Enum type = ElementAt(types, i);
      const std::wstring& type_name = upload_field_types_.at(type == DateType      ? kDateTypeIndex
                                                             : type == IntegerType ? kIntegerTypeIndex
                                                                                   : kStringTypeIndex);
      const UploadField record = helper->MakeUploadField(names[i], L"", false, upload_field_types_, type_name, false,
                                                         false, 0, 0, false);
      helper->AppendUploadField(custom_fields, record);
      if (custom_fields.empty()) RaiseObjectMissing(L"appended custom field");
      custom_fields.back().next_to_last_flag = kTrue16;
      custom_fields.back().last_flag = ElementAt(read_only, i) ? kFalse16 : kTrue16;
    }

    return 1;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IUpload_GetCustomUploadFields", L""); });
    IgnoreErrors([] { LogText(L"Error getting custom fields: " + CurrentError().description); });
    return -1;
  }
}

int32_t Upload_Class::IUpload_BrowseStaticFieldValue(const std::wstring& field_name, std::wstring& field_value,
                                                     std::vector<PluginParameter>& /*upload_parameters*/,
                                                     std::vector<UploadField>& upload_fields) {
  try {
    if (!IsSessionConnected()) return 2;
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
    const std::wstring profile_form = FirstValue(*helper, upload_fields, L"PROFILE_FORM");

    // The look-up of the field; the folder look-ups keep only the chosen item's number.
    std::wstring location_name;
    if (field_name == L"Document Trustees") {
      if (profile_form.empty()) return RefuseWithoutProfileForm(field_name);
      return edocs->ShowTrusteesLookup(profile_form, field_value);
    }
    if (field_name == L"Parent Document Number") return edocs->ShowFolderLookup(true, location_name, field_value);
    if (field_name == L"Parent Folder Number") return edocs->ShowFolderLookup(false, location_name, field_value);
    if (field_name == L"PROFILE_FORM") return edocs->ShowProfileFormLookup(field_value);
    if (profile_form.empty()) return RefuseWithoutProfileForm(field_name);
    return edocs->ShowProfileFormColumnValueLookup(profile_form, field_name, field_value);
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IUpload_BrowseStaticFieldValue", L""); });
    IgnoreErrors([] { LogText(L"Error browsing static field: " + CurrentError().description); });
    return -1;
  }
}

// The upload asks no connection question: without a DM wrapper the filing call fails.
bool Upload_Class::IUpload_UploadDocument(const std::wstring& document_path, const std::wstring& /*index_file_path*/,
                                          std::vector<UploadField>& upload_fields,
                                          std::vector<PluginParameter>& /*upload_parameters*/,
                                          UploadStatus* /*upload_status*/) {
  try {
    // 1.
    LogMessage(L"Gathering system and user defined field values.", level::kProgress);
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");

    // Sorted by name; any name that is not a built-in one is a user-defined column.
    std::wstring author_id, docname, application_id, profile_form, parent_document, parent_folder, storage, type_id,
        typist_id, version_comment;
    std::vector<std::wstring> trustees;
    std::vector<std::wstring> udf_names, udf_values, udf_types;
    const int32_t count = helper->UploadFieldCount(upload_fields);
    for (int32_t i = 0; i < count; ++i) {
      // A repeated built-in name overwrites the earlier value, except for a blank trustees record,
      // but repeated user-defined names are all kept.
      const UploadField& field = ElementAt(upload_fields, i);
      const std::wstring& name = field.name;
      if (name == L"AUTHOR_ID") {
        author_id = field.value;
      } else if (name == L"DOCNAME") {
        docname = field.value;
      } else if (name == L"APP_ID") {
        application_id = field.value;
      } else if (name == L"PROFILE_FORM") {
        profile_form = field.value;
      } else if (name == L"Document Trustees") {
        // A blank value is skipped rather than parsed. The list then stays empty, or keeps the
        // entries of an earlier trustees record.
        if (!field.value.empty()) trustees = SecurityStringEntries(field.value);
      } else if (name == L"Parent Document Number") {
        parent_document = field.value;
      } else if (name == L"Parent Folder Number") {
        parent_folder = field.value;
      } else if (name == L"STORAGE") {
        storage = field.value;
      } else if (name == L"TYPE_ID") {
        type_id = field.value;
      } else if (name == L"TYPIST_ID") {
        typist_id = field.value;
      } else if (name == L"VERSION_COMMENT") {
        version_comment = field.value;
      } else {
        // Upper-casing happens after the comparisons, so "docname" matches no built-in name and
        // becomes the user-defined column DOCNAME. The three lists grow together, so one index
        // describes one column. Placeholders are replaced only in these values; built-in values
        // pass unchanged.
        udf_names.push_back(ToUpperText(name));
        udf_values.push_back(ReplaceSystemPlaceholders(field.value));
        udf_types.push_back(field.type_name);
      }
    }

    // How many fields, and whether a new document or a new version is filed.
    LogMessage(L"Custom field count = " + std::to_wstring(udf_names.size()) + L", Total field count = " +
                   std::to_wstring(count),
               level::kProgress);
    LogMessage(L"Checking if we are creating a new document or new version.", level::kProgress);

    // A parent document takes the file as a new version; otherwise it is a new document.
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    std::wstring record_id;
    bool filed = false;
    // A parent document number decides for a new version. AddVersion is given no document name,
    // form, folder, trustees, storage or user-defined columns, so those values have no effect on
    // this path; the version comment, in turn, goes only to AddVersion.
    if (!parent_document.empty()) {
      filed = edocs->AddVersion(SharedEDocsBuild, document_path, parent_document, application_id, author_id, type_id,
                                typist_id, version_comment, record_id);
    } else {
      filed = edocs->UploadDocument(SharedEDocsBuild, document_path, docname, profile_form, parent_folder,
                                    application_id, author_id, trustees, type_id, typist_id, storage, udf_names,
                                    udf_values, udf_types, record_id);
    }

    // The number filed, or none.
    SharedLastSavedDocumentNumber = filed ? record_id : std::wstring();
    // A refusal without an exception also arrives here as false, after the shared number has been
    // emptied.
    return filed;
  } catch (...) {
    const ErrorTrap trap;
    // A failed attempt leaves no number of an earlier document behind.
    SharedLastSavedDocumentNumber.clear();
    IgnoreErrors([] { LogError(kSource, L"IUpload_UploadDocument", L""); });
    IgnoreErrors([] { LogText(L"Error uploading document: " + CurrentError().description); });
    return false;
  }
}

}  // namespace plexudo
