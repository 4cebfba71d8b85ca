#pragma once
// QuorfBrowse_Class: answers the browse button of the host's data-entry fields with a DM
// look-up (column values, folders or trustees).
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"

namespace plexudo {

class QuorfBrowse_Class : public IQuorf {
 public:
  // Builds the parameter list with SharedParameterHelper, which must exist; raises otherwise.
  QuorfBrowse_Class();

  std::vector<PluginParameter> IQuorf_FieldBrowseParameters() override;
  int32_t IQuorf_FieldUsesOwnDialog(std::vector<PluginParameter>& quorf_parameters) override;
  int32_t IQuorf_FieldReturnsHiddenData(std::vector<PluginParameter>& quorf_parameters) override;
  int32_t IQuorf_BrowseField(std::vector<PluginParameter>& quorf_parameters, std::vector<std::wstring>& values_out,
                             std::vector<std::wstring>& hidden_values_out) override;
  int32_t IQuorf_EditCustomParameter(const std::wstring& parameter_id, std::vector<PluginParameter>& quorf_parameters,
                                     std::wstring& value_out) override;

 private:
  std::vector<PluginParameter> browse_parameters_;
  std::vector<std::wstring> browse_modes_;
  std::vector<std::wstring> yes_no_choices_;
};

}  // namespace plexudo
