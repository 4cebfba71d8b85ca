#include "adapters/quorf_browse_class.h"

#include <map>
#include <string>

#include "adapters/parameter_rows.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"QuorfBrowse_Class";

// Which list a choice row offers.
enum class Choices { None, BrowseModes, YesNo };
// The choice lists are members filled at run time, so the constant table holds only a tag that the
// constructor resolves.
struct QuorfParameterRow {
  ParameterRow row;
  Choices choices;
};

// Rows are appended in this order. The identifiers are compared literally in IQuorf_BrowseField
// and IQuorf_EditCustomParameter, so a renamed row must be renamed there too.
constexpr QuorfParameterRow kQuorfParameters[] = {
    // The default is entry 1 of the browse modes.
    {{L"browse_mode", L"Browse Mode", parameter_kind::kChoice, L"Folders",
      L"Choose the browse mode (e.g. Folders to browse folders).", false},
     Choices::BrowseModes},
    {{L"display_documents", L"Display Documents", parameter_kind::kChoice, L"No",
      L"Choose Yes to display documents in Folder browse mode.", false},
     Choices::YesNo},
    {{L"profile_form_name", L"Profile Form Name", parameter_kind::kCustom, L"DEF_PROF",
      L"Choose the Profile Form to use when browsing Column Values (e.g. DEF_PROF), use the lookup button to display "
      L"avaliable Profile Forms.",
      false},
     Choices::None},
    {{L"column_name", L"Column Name", parameter_kind::kCustom, L"AUTHOR_ID",
      L"Choose the Column to use when browsing Column Values (e.g. AUTHOR_ID), use the lookup button to display "
      L"available Column Names.",
      false},
     Choices::None},
};

}  // namespace

QuorfBrowse_Class::QuorfBrowse_Class() {
  // IQuorf_BrowseField compares against these exact texts; a mode renamed only here would open no
  // look-up. Both lists must be filled before the loop below reads them.
  browse_modes_ = SplitText(L"Column Values;Folders;Trustees", L";");
  yes_no_choices_ = SplitText(L"Yes;No", L";");
  const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
  const std::vector<std::wstring> no_choices;
  for (const QuorfParameterRow& row : kQuorfParameters) {
    // All three operands are named vectors, so this binds a reference and copies no list. For
    // example, display_documents is tagged YesNo and gets Yes and No, while column_name gets the
    // empty list, which AppendParameterRow reads only for choice rows.
    const std::vector<std::wstring>& choices = row.choices == Choices::BrowseModes ? browse_modes_
                                               : row.choices == Choices::YesNo     ? yes_no_choices_
                                                                                   : no_choices;
    AppendParameterRow(*helper, browse_parameters_, row.row, choices);
  }
}

std::vector<PluginParameter> QuorfBrowse_Class::IQuorf_FieldBrowseParameters() {
  try {
    // Returned by value, so changes made to the result leave the member as built.
    return browse_parameters_;
  } catch (...) {
    return {};
  }
}

int32_t QuorfBrowse_Class::IQuorf_FieldUsesOwnDialog(std::vector<PluginParameter>& /*quorf_parameters*/) { return 1; }

// Matches IQuorf_BrowseField, which leaves its hidden values untouched.
int32_t QuorfBrowse_Class::IQuorf_FieldReturnsHiddenData(std::vector<PluginParameter>& /*quorf_parameters*/) {
  return 0;
}

int32_t QuorfBrowse_Class::IQuorf_BrowseField(std::vector<PluginParameter>& quorf_parameters,
                                              std::vector<std::wstring>& values_out,
                                              std::vector<std::wstring>& /*hidden_values_out*/) {
  try {
    if (!IsSessionConnected()) return 2;
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    values_out.assign(1, std::wstring());
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");

    // A later record of the same identifier wins.
    std::map<std::wstring, std::wstring> values = LastValues(
        *helper, quorf_parameters, {L"browse_mode", L"display_documents", L"profile_form_name", L"column_name"});
    const std::wstring& mode = values[L"browse_mode"];
    const bool show_documents = values[L"display_documents"] == L"Yes";
    const std::wstring& form_name = values[L"profile_form_name"];
    const std::wstring& column_name = values[L"column_name"];

    // The chosen value lands in element 0; of a folder only its number is kept.
    if (mode == L"Column Values") return edocs->ShowProfileFormColumnValueLookup(form_name, column_name, values_out[0]);
    if (mode == L"Folders") {
      std::wstring location_name;
      return edocs->ShowFolderLookup(show_documents, location_name, values_out[0]);
    }
    if (mode == L"Trustees") return edocs->ShowTrusteesLookup(form_name, values_out[0]);
    return 0;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IQuorf_BrowseField", CurrentError().description); });
    IgnoreErrors([] { LogText(L"Error browsing field: " + CurrentError().description); });
    return -1;
  }
}

int32_t QuorfBrowse_Class::IQuorf_EditCustomParameter(const std::wstring& parameter_id,
                                                      std::vector<PluginParameter>& quorf_parameters,
                                                      std::wstring& value_out) {
  try {
    if (!IsSessionConnected()) return 2;
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    const std::shared_ptr<ParameterHelper> helper = Require(SharedParameterHelper, L"SharedParameterHelper");
    const std::wstring form_name = FirstValue(*helper, quorf_parameters, L"profile_form_name");

    // The look-up of the parameter.
    if (parameter_id == L"profile_form_name") return edocs->ShowProfileFormLookup(value_out);
    if (parameter_id == L"column_name") return edocs->ShowProfileFormColumnsLookup(form_name, L"", value_out);
    return 0;
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, L"IQuorf_EditCustomParameter", CurrentError().description); });
    return -1;
  }
}

}  // namespace plexudo
