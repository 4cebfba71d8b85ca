#include "adapters/quorf_browse_class.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {
constexpr wchar_t kSource[] = L"QuorfBrowse_Class";
}  // namespace

QuorfBrowse_Class::QuorfBrowse_Class() {
  browse_modes_ = SplitText(L"Column Values;Folders;Trustees", L";");
  yes_no_choices_ = SplitText(L"Yes;No", L";");
  const std::shared_ptr<ParameterHelper> helper = SharedParameterHelper;
  if (!helper) RaiseObjectMissing(L"SharedParameterHelper");
  helper->AppendParameter(
      browse_parameters_,
      helper->MakeListParameter(L"browse_mode", L"Browse Mode", parameter_kind::kChoice, browse_modes_.at(1),
                                L"Choose the browse mode (e.g. Folders to browse folders).", browse_modes_, false));
  helper->AppendParameter(
      browse_parameters_,
      helper->MakeListParameter(L"display_documents", L"Display Documents", parameter_kind::kChoice, L"No",
                                L"Choose Yes to display documents in Folder browse mode.", yes_no_choices_, false));
  helper->AppendParameter(
      browse_parameters_,
      helper->MakeParameter(L"profile_form_name", L"Profile Form Name", parameter_kind::kCustom, L"DEF_PROF",
                            L"Choose the Profile Form to use when browsing Column Values (e.g. DEF_PROF), use the "
                            L"lookup button to display avaliable Profile Forms.",
                            false));
  helper->AppendParameter(
      browse_parameters_,
      helper->MakeParameter(L"column_name", L"Column Name", parameter_kind::kCustom, L"AUTHOR_ID",
                            L"Choose the Column to use when browsing Column Values (e.g. AUTHOR_ID), use the lookup "
                            L"button to display available Column Names.",
                            false));
}

std::vector<PluginParameter> QuorfBrowse_Class::IQuorf_FieldBrowseParameters() {
  try {
    return browse_parameters_;
  } catch (...) {
    return {};
  }
}

int32_t QuorfBrowse_Class::IQuorf_FieldUsesOwnDialog(std::vector<PluginParameter>& /*quorf_parameters*/) { return 1; }

int32_t QuorfBrowse_Class::IQuorf_FieldReturnsHiddenData(std::vector<PluginParameter>& /*quorf_parameters*/) {
  return 0;
}

// Not available in this build yet: answers failure.
int32_t QuorfBrowse_Class::IQuorf_BrowseField(std::vector<PluginParameter>& /*quorf_parameters*/,
                                              std::vector<std::wstring>& /*values_out*/,
                                              std::vector<std::wstring>& /*hidden_values_out*/) {
  try {
    if (!IsSessionConnected()) return 2;
    LogError(kSource, L"IQuorf_BrowseField", L"IQuorf_BrowseField is not available in this build");
  } catch (...) {
  }
  return -1;
}

// Not available in this build yet: answers failure.
int32_t QuorfBrowse_Class::IQuorf_EditCustomParameter(const std::wstring& /*parameter_id*/,
                                                      std::vector<PluginParameter>& /*quorf_parameters*/,
                                                      std::wstring& /*value_out*/) {
  try {
    if (!IsSessionConnected()) return 2;
    LogError(kSource, L"IQuorf_EditCustomParameter", L"IQuorf_EditCustomParameter is not available in this build");
  } catch (...) {
  }
  return -1;
}

}  // namespace plexudo
