#include "adapters/output_class.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/parameter_rows.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/file_system.h"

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

// The output parameters as the host hands them in; the last record of each identifier wins.
struct OutputRequest {
  std::wstring app_id, author_id, docname, profile_form, storage, type_id, typist_id;
  bool hide_profile = false;
  bool prompt_for_location = false;
  std::vector<std::wstring> udf_names = std::vector<std::wstring>(4);
  std::vector<std::wstring> udf_values = std::vector<std::wstring>(4);
};

OutputRequest ReadRequest(const std::vector<PluginParameter>& output_parameters) {
  const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
  std::map<std::wstring, std::wstring> values =
      LastValues(*helper, output_parameters,
                 {L"app_id", L"author_id", L"docname", L"profile_form", L"storage", L"type_id", L"typist_id",
                  L"hide_profile", L"prompt_for_location", L"udf_name_1", L"udf_value_1", L"udf_name_2",
                  L"udf_value_2", L"udf_name_3", L"udf_value_3", L"udf_name_4", L"udf_value_4"});
  OutputRequest request;
  request.app_id = values[L"app_id"];
  request.author_id = values[L"author_id"];
  request.docname = values[L"docname"];
  request.profile_form = values[L"profile_form"];
  request.storage = values[L"storage"];
  request.type_id = values[L"type_id"];
  request.typist_id = values[L"typist_id"];
  request.hide_profile = values[L"hide_profile"] == L"Yes";
  request.prompt_for_location = values[L"prompt_for_location"] == L"Yes";
  for (size_t n = 0; n < 4; ++n) {
    request.udf_names[n] = values[L"udf_name_" + std::to_wstring(n + 1)];
    request.udf_values[n] = values[L"udf_value_" + std::to_wstring(n + 1)];
  }
  return request;
}

// The placeholders of the document's name, author and typist, and of the user-defined values;
// a name that stays empty is the file's base name.
void ReplacePlaceholders(OutputRequest& request, const std::wstring& user_id, const std::wstring& base_name) {
  request.docname = ReplaceEdocsPlaceholders(request.docname, user_id, base_name);
  request.author_id = ReplaceEdocsPlaceholders(request.author_id, user_id, base_name);
  request.typist_id = ReplaceEdocsPlaceholders(request.typist_id, user_id, base_name);
  const int16_t udf_count = ArrayCount(request.udf_values);
  for (int16_t i = 0; i < udf_count; ++i) {
    request.udf_values[static_cast<size_t>(i)] = ReplaceSystemPlaceholders(request.udf_values[static_cast<size_t>(i)]);
  }
  if (request.docname.empty()) request.docname = base_name;
}

int16_t HideForm(const OutputRequest& request) { return request.hide_profile ? kTrue : kFalse; }

// The file as a new document, inside the folder parent_id names ("" for none).
int32_t FileNewDocument(EDocs_Class& edocs, const std::wstring& document_path, OutputRequest& request,
                        const std::wstring& parent_id, std::wstring& new_number) {
  return edocs.SaveDocumentUsingProfileForm(SharedEDocsBuild, document_path, HideForm(request), parent_id,
                                            request.docname, request.profile_form, request.app_id,
                                            request.author_id, request.type_id, request.typist_id, request.storage,
                                            request.udf_names, request.udf_values, new_number);
}

// The select location dialog's last accepted choices, carried from one output call to the next.
struct SavedLocation {
  std::wstring& name;
  std::wstring& id;
  std::wstring& library;
  std::wstring& profile_form;
};

// The operator chooses where the file goes, starting from the last choices or the document just
// imported. The imported document itself takes the file as a new version; any other location a
// new document.
int32_t FileAtChosenLocation(EDocs_Class& edocs, const std::wstring& document_path, OutputRequest& request,
                             SavedLocation& saved, std::wstring& new_number) {
  if (saved.library.empty()) saved.library = edocs.LastLibrary();
  if (saved.profile_form.empty()) saved.profile_form = request.profile_form;
  if (!SharedLastImportedRecordID.empty() && !SharedLastImportedDocumentName.empty()) {
    LogMessage(L"Setting location to last imported document Id", level::kProgress);
    saved.id = SharedLastImportedRecordID;
    saved.name = SharedLastImportedDocumentName;
  }
  const int32_t dialog_result = edocs.ShowSelectLocationForm(saved.name, saved.id, saved.library, saved.profile_form);
  if (dialog_result == 0) {
    LogMessage(L"Select location form was closed. Exiting IOutput_OutputDocument code", level::kProgress);
    return 0;
  }
  if (dialog_result != 1) {
    // The dialog has written its own failure; no error is being handled here, so the line
    // ends with an empty description and the number 0.
    LogError(kSource, L"IOutput_OutputDocument", CurrentError().description);
    return dialog_result;
  }
  LogMessage(L"Save last Library, ProfileForm, LocationName, and LocationID selected in the SelectLocation_Form",
             level::kAll);
  edocs.ChangeCurrentLibrary(saved.library);
  request.profile_form = saved.profile_form;
  if (saved.id != SharedLastImportedRecordID)
    return FileNewDocument(edocs, document_path, request, saved.id, new_number);
  // The version belongs to the imported document, whose number is the one filed.
  const std::wstring record_id = SharedLastImportedRecordID;
  const std::wstring document_name = SharedLastImportedDocumentName;
  const int32_t result =
      edocs.SaveVersionUsingProfileForm(SharedEDocsBuild, document_path, HideForm(request), record_id, document_name,
                                        request.profile_form, request.app_id, request.author_id, request.typist_id);
  new_number = record_id;
  return result;
}

}  // namespace

// Needs SharedParameterHelper, which Connection_Class sets before it makes the handlers; without
// it Require raises and no output handler comes into being.
Output_Class::Output_Class() {
  // The choices are split before the loop, which offers them to each row. IOutput_OutputDocument
  // tests for the text "Yes", so the two must stay in step.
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
    if (!IsSessionConnected()) return 2;
    // Held for the call: the look-ups show modal forms, which run the host's message loop.
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
    const std::wstring profile_form = FirstValue(*helper, output_parameters, L"profile_form");

    // The look-up of the parameter; the column look-ups need the profile form.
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
    if (!IsSessionConnected()) return 2;
    // Held for the call: the dialog and the DM's forms run the host's message loop, and the host
    // may release Connection_Class meanwhile.
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    SharedLastSavedDocumentNumber.clear();

    OutputRequest request = ReadRequest(output_parameters);
    const std::shared_ptr<FileSystem> file_system = Require(SharedFileSystem, L"SharedFileSystem");
    const std::wstring base_name = file_system->BaseName(document_path);
    ReplacePlaceholders(request, edocs->LastUserID(), base_name);

    int32_t result = 0;
    std::wstring new_number;
    if (!request.prompt_for_location) {
      LogMessage(L"Not prompting for location", level::kProgress);
      result = FileNewDocument(*edocs, document_path, request, L"", new_number);
    } else {
      LogMessage(L"Prompting for location.", level::kProgress);
      SavedLocation saved{SavedLocationName, SavedLocationID, SavedLibrary, SavedProfileForm};
      result = FileAtChosenLocation(*edocs, document_path, request, saved, new_number);
    }

    // A document filed: the import it continued is done, and its number is the one saved.
    if (result == 1) {
      SharedLastImportedRecordID.clear();
      SharedLastImportedDocumentName.clear();
      SharedLastSavedDocumentNumber = new_number;
    }
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the host.
    IgnoreErrors([] { LogError(kSource, L"IOutput_OutputDocument", CurrentError().description); });
    return -1;
  }
}

}  // namespace plexudo
