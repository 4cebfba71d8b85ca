#include "adapters/output_class.h"

#include <initializer_list>
#include <memory>

#include "adapters/parameter_rows.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"Output_Class";

// 16-bit Booleans handed to the filing operations.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

bool IsOneOf(const std::wstring& text, std::initializer_list<const wchar_t*> candidates) {
  for (const wchar_t* candidate : candidates)
    if (text == candidate) return true;
  return false;
}

int32_t ProfileNameRequired() {
  LogText(L"PROFILE_NAME is required to display this lookup!");
  return -1;
}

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
  const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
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

int32_t Output_Class::IOutput_EditCustomParameter(const std::wstring& parameter_id,
                                                  std::vector<PluginParameter>& output_parameters,
                                                  std::wstring& value_out) {
  try {
    // 1.
    if (!IsSessionConnected()) return 2;
    // Held for the call: the look-ups show modal forms, which run the host's message loop.
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");

    // 2.
    std::wstring profile_form;
    const int32_t count = helper->ParameterCount(output_parameters);
    for (int32_t i = 0; i < count; ++i) {
      const PluginParameter& record = ElementAt(output_parameters, i);
      if (record.identifier == L"profile_form") {
        profile_form = record.value;
        break;
      }
    }

    // 3. and 4.
    if (parameter_id == L"profile_form") return edocs->ShowProfileFormLookup(value_out);
    if (IsOneOf(parameter_id, {L"udf_name_1", L"udf_name_2", L"udf_name_3", L"udf_name_4"})) {
      if (profile_form.empty()) return ProfileNameRequired();
      return edocs->ShowProfileFormColumnsLookup(profile_form, L"", value_out);
    }
    // "storage" is answered like the look-up parameters although the host shows it as free text.
    if (IsOneOf(parameter_id, {L"app_id", L"author_id", L"type_id", L"typist_id", L"storage"})) {
      if (profile_form.empty()) return ProfileNameRequired();
      return edocs->ShowProfileFormColumnValueLookup(profile_form, parameter_id, value_out);
    }
    return 0;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IOutput_EditCustomParameter", L""); });
    IgnoreErrors([] { LogText(L"Edit Custom Parameter error: " + CurrentError().description); });
    return -1;
  }
}

int32_t Output_Class::IOutput_OutputDocument(const std::wstring& document_path,
                                             std::vector<PluginParameter>& output_parameters,
                                             const std::wstring& /*previous_document_reference*/) {
  try {
    // 1.
    if (!IsSessionConnected()) return 2;
    // Held for the call: the dialog and the DM's forms run the host's message loop, and the host
    // may release Connection_Class meanwhile.
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");

    // 2.
    SharedLastSavedDocumentNumber.clear();

    // 3.
    std::vector<std::wstring> udf_names(4);
    std::vector<std::wstring> udf_values(4);

    // 4.
    std::wstring app_id, author_id, docname, profile_form, storage, type_id, typist_id;
    bool hide_profile = false;
    bool prompt_for_location = false;
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
    const int32_t count = helper->ParameterCount(output_parameters);
    for (int32_t i = 0; i < count; ++i) {
      const PluginParameter& record = ElementAt(output_parameters, i);
      const std::wstring& id = record.identifier;
      if (id == L"app_id") {
        app_id = record.value;
      } else if (id == L"author_id") {
        author_id = record.value;
      } else if (id == L"docname") {
        docname = record.value;
      } else if (id == L"profile_form") {
        profile_form = record.value;
      } else if (id == L"storage") {
        storage = record.value;
      } else if (id == L"type_id") {
        type_id = record.value;
      } else if (id == L"typist_id") {
        typist_id = record.value;
      } else if (id == L"hide_profile") {
        hide_profile = record.value == L"Yes";
      } else if (id == L"prompt_for_location") {
        prompt_for_location = record.value == L"Yes";
      } else {
        for (size_t n = 0; n < 4; ++n) {
          if (id == L"udf_name_" + std::to_wstring(n + 1)) udf_names[n] = record.value;
          if (id == L"udf_value_" + std::to_wstring(n + 1)) udf_values[n] = record.value;
        }
      }
    }

    // 5. Only the final "." and extension go: "report.pdfx.pdf" keeps "report.pdfx".
    const std::shared_ptr<FileSystem> file_system = Require(SharedFileSystem, L"SharedFileSystem");
    const std::wstring file_name = file_system->GetFileName(document_path);
    const std::wstring base_name = BaseNameOf(file_name, file_system->GetExtensionName(document_path));

    // 6.
    const std::wstring user_id = edocs->LastUserID();

    // 7.
    docname = ReplaceEdocsPlaceholders(docname, user_id, base_name);
    author_id = ReplaceEdocsPlaceholders(author_id, user_id, base_name);
    typist_id = ReplaceEdocsPlaceholders(typist_id, user_id, base_name);

    // 8.
    const int16_t udf_count = ArrayCount(udf_values);
    for (int16_t i = 0; i < udf_count; ++i) {
      udf_values[static_cast<size_t>(i)] = ReplaceSystemPlaceholders(udf_values[static_cast<size_t>(i)]);
    }

    // 9.
    if (docname.empty()) docname = base_name;

    const int16_t hide_form = hide_profile ? kTrue : kFalse;
    auto new_document = [&](const std::wstring& parent_id, std::wstring& new_number) -> int32_t {
      return edocs->SaveDocumentUsingProfileForm(SharedEDocsBuild, document_path, hide_form, parent_id, docname,
                                                 profile_form, app_id, author_id, type_id, typist_id, storage,
                                                 udf_names, udf_values, new_number);
    };

    int32_t result = 0;
    std::wstring new_number;
    if (!prompt_for_location) {
      // 10.
      LogMessage(L"Not prompting for location", level::kProgress);
      result = new_document(L"", new_number);
    } else {
      // 11.
      LogMessage(L"Prompting for location.", level::kProgress);
      if (SavedLibrary.empty()) SavedLibrary = edocs->LastLibrary();
      if (SavedProfileForm.empty()) SavedProfileForm = profile_form;
      if (!SharedLastImportedRecordID.empty() && !SharedLastImportedDocumentName.empty()) {
        LogMessage(L"Setting location to last imported document Id", level::kProgress);
        SavedLocationID = SharedLastImportedRecordID;
        SavedLocationName = SharedLastImportedDocumentName;
      }
      const int32_t dialog_result =
          edocs->ShowSelectLocationForm(SavedLocationName, SavedLocationID, SavedLibrary, SavedProfileForm);
      if (dialog_result == 1) {
        LogMessage(L"Save last Library, ProfileForm, LocationName, and LocationID selected in the SelectLocation_Form",
                   level::kAll);
        edocs->ChangeCurrentLibrary(SavedLibrary);
        profile_form = SavedProfileForm;
        if (SavedLocationID == SharedLastImportedRecordID) {
          // 12.2. The version belongs to the imported document, whose number is the one filed.
          const std::wstring record_id = SharedLastImportedRecordID;
          const std::wstring document_name = SharedLastImportedDocumentName;
          result = edocs->SaveVersionUsingProfileForm(SharedEDocsBuild, document_path, hide_form, record_id,
                                                      document_name, profile_form, app_id, author_id, typist_id);
          new_number = record_id;
        } else {
          // 12.1.
          result = new_document(SavedLocationID, new_number);
        }
      } else if (dialog_result == 0) {
        LogMessage(L"Select location form was closed. Exiting IOutput_OutputDocument code", level::kProgress);
        result = 0;
      } else {
        // The dialog has written its own failure; no error is being handled here, so the line
        // ends with an empty description and the number 0.
        LogError(kSource, L"IOutput_OutputDocument", CurrentError().description);
        result = dialog_result;
      }
    }

    // 13.
    if (result == 1) {
      SharedLastImportedRecordID.clear();
      SharedLastImportedDocumentName.clear();
      SharedLastSavedDocumentNumber = new_number;
    }
    // 14.
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the host.
    IgnoreErrors([] { LogError(kSource, L"IOutput_OutputDocument", CurrentError().description); });
    return -1;
  }
}

}  // namespace plexudo
