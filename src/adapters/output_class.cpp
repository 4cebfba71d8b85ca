#include "adapters/output_class.h"

#include "adapters/parameter_rows.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"Output_Class";

// Kind 3 rows are choices from YesNoChoices.
constexpr ParameterRow kOutputParameters[] = {
    {L"app_id", L"APP_ID", parameter_kind::kCustom, L"ACROBAT",
     L"Enter the name of the eDocs application (e.g. Corvane) that displays TIF documents.", true},
    {L"profile_form", L"PROFILE_FORM", parameter_kind::kCustom, L"DEF_PROF",
     L"Enter the name of the eDocs Profile Form to use to save this document.", true},
    {L"hide_profile", L"Hide Profile", parameter_kind::kChoice, L"No",
     L"Choose Yes to hide the eDocs profile form when saving this document.", false},
    {L"prompt_for_location", L"Prompt For Location", parameter_kind::kChoice, L"No",
     L"Choose Yes to desiplay the Select Location form when saving this document.", false},
    {L"docname", L"DOCNAME", parameter_kind::kText, L"",
     L"Enter a default DOCNAME, or use any of %AUTHOR_ID% %BARCODE% %DATE% %FILENAME% %TIME%, or leave blank.", false},
    {L"author_id", L"AUTHOR_ID", parameter_kind::kCustom, L"%AUTHOR_ID%",
     L"Enter a valid AUHTOR_ID (e.g. ADMINISTRATOR), or use %AUTHOR_ID%, or use %IMPORT_DIRNAME%, or leave blank.",
     false},
    {L"type_id", L"TYPE_ID", parameter_kind::kCustom, L"",
     L"Enter a valid document TYPE_ID (e.g. DEFAULT), or leave blank.", false},
    {L"typist_id", L"TYPIST_ID", parameter_kind::kCustom, L"",
     L"Enter a valid TYPIST_ID (e.g. ADMINISTRATOR), or use %AUTHOR_ID%, or use %IMPORT_DIRNAME%, or leave blank.",
     false},
    {L"storage", L"STORAGE", parameter_kind::kText, L"", L"Enter a valid STORAGE type (e.g. KEEP), or leave blank.",
     false},
    {L"udf_name_1", L"UDF Name 1", parameter_kind::kCustom, L"", L"Enter a valid User Defined Field name.", false},
    {L"udf_value_1", L"UDF Value 1", parameter_kind::kText, L"", L"Enter the User Defined Field value.", false},
    {L"udf_name_2", L"UDF Name 2", parameter_kind::kCustom, L"", L"Enter a valid User Defined Field name.", false},
    {L"udf_value_2", L"UDF Value 2", parameter_kind::kText, L"", L"Enter the User Defined Field value.", false},
    {L"udf_name_3", L"UDF Name 3", parameter_kind::kCustom, L"", L"Enter a valid User Defined Field name.", false},
    {L"udf_value_3", L"UDF Value 3", parameter_kind::kText, L"", L"Enter the User Defined Field value.", false},
    {L"udf_name_4", L"UDF Name 4", parameter_kind::kCustom, L"", L"Enter a valid User Defined Field name.", false},
    {L"udf_value_4", L"UDF Value 4", parameter_kind::kText, L"", L"Enter the User Defined Field value.", false},
};

}  // namespace

Output_Class::Output_Class() {
  YesNoChoices = SplitText(L"Yes;No", L";");
  const std::shared_ptr<ParameterHelper> helper = SharedParameterHelper;
  if (!helper) RaiseObjectMissing(L"SharedParameterHelper");
  for (const ParameterRow& row : kOutputParameters) {
    AppendParameterRow(*helper, OutputParameterList, row, YesNoChoices);
  }
}

std::vector<PluginParameter> Output_Class::IOutput_OutputParameters() {
  try {
    return OutputParameterList;
  } catch (...) {
    return {};
  }
}

// Not available in this build yet: answers failure.
int32_t Output_Class::IOutput_EditCustomParameter(const std::wstring& /*parameter_id*/,
                                                  std::vector<PluginParameter>& /*output_parameters*/,
                                                  std::wstring& /*value_out*/) {
  try {
    if (!IsSessionConnected()) return 2;
    LogError(kSource, L"IOutput_EditCustomParameter", L"IOutput_EditCustomParameter is not available in this build");
  } catch (...) {
  }
  return -1;
}

// Not available in this build yet: answers failure.
int32_t Output_Class::IOutput_OutputDocument(const std::wstring& /*document_path*/,
                                             std::vector<PluginParameter>& /*output_parameters*/,
                                             const std::wstring& /*previous_document_reference*/) {
  try {
    if (!IsSessionConnected()) return 2;
    LogError(kSource, L"IOutput_OutputDocument", L"IOutput_OutputDocument is not available in this build");
  } catch (...) {
  }
  return -1;
}

}  // namespace plexudo
