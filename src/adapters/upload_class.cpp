#include "adapters/upload_class.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"Upload_Class";

struct BuiltinField {
  const wchar_t* name;
  const wchar_t* default_value;
  bool first_switch, second_switch, third_switch, fourth_switch;
};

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
  upload_field_types_ = SplitText(L"String;Boolean;Currency;Date;Decimal;Integer;Text", L";");
  const std::vector<std::wstring> string_type{upload_field_types_.at(0)};
  const std::shared_ptr<ParameterHelper> helper = SharedParameterHelper;
  if (!helper) RaiseObjectMissing(L"SharedParameterHelper");
  for (const BuiltinField& field : kBuiltinFields) {
    const UploadField record =
        helper->MakeUploadField(field.name, field.default_value, field.first_switch, string_type, string_type.front(),
                                field.second_switch, field.third_switch, 0, 0, field.fourth_switch);
    helper->AppendUploadField(builtin_upload_fields_, record);
  }
}

bool Upload_Class::IUpload_AllowArbitraryFieldNameEntry(std::vector<PluginParameter>& /*upload_parameters*/) {
  return true;
}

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

// Not available in this build yet: answers failure.
int32_t Upload_Class::IUpload_GetCustomUploadFields(std::vector<UploadField>& /*upload_fields*/,
                                                    std::vector<PluginParameter>& /*upload_parameters*/,
                                                    std::vector<UploadField>& /*custom_fields*/) {
  try {
    if (!IsSessionConnected()) return 2;
    LogError(kSource, L"IUpload_GetCustomUploadFields",
             L"IUpload_GetCustomUploadFields is not available in this build");
  } catch (...) {
  }
  return -1;
}

// Not available in this build yet: answers failure.
int32_t Upload_Class::IUpload_BrowseStaticFieldValue(const std::wstring& /*field_name*/, std::wstring& /*field_value*/,
                                                     std::vector<PluginParameter>& /*upload_parameters*/,
                                                     std::vector<UploadField>& /*upload_fields*/) {
  try {
    if (!IsSessionConnected()) return 2;
    LogError(kSource, L"IUpload_BrowseStaticFieldValue",
             L"IUpload_BrowseStaticFieldValue is not available in this build");
  } catch (...) {
  }
  return -1;
}

// Not available in this build yet: answers failure. The upload asks no connection question.
bool Upload_Class::IUpload_UploadDocument(const std::wstring& /*document_path*/,
                                          const std::wstring& /*index_file_path*/,
                                          std::vector<UploadField>& /*upload_fields*/,
                                          std::vector<PluginParameter>& /*upload_parameters*/,
                                          UploadStatus* /*upload_status*/) {
  try {
    LogError(kSource, L"IUpload_UploadDocument", L"IUpload_UploadDocument is not available in this build");
  } catch (...) {
  }
  return false;
}

}  // namespace plexudo
