#pragma once
// Output_Class: the handler of the host's output step, which files each finished document into
// the DM library.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"

namespace plexudo {

class Output_Class : public IOutput {
 public:
  // Builds the parameter list with SharedParameterHelper, which must exist; raises otherwise.
  Output_Class();

  std::vector<PluginParameter> IOutput_OutputParameters() override;
  int32_t IOutput_EditCustomParameter(const std::wstring& parameter_id, std::vector<PluginParameter>& output_parameters,
                                      std::wstring& value_out) override;
  int32_t IOutput_OutputDocument(const std::wstring& document_path, std::vector<PluginParameter>& output_parameters,
                                 const std::wstring& previous_document_reference) override;

 private:
  std::vector<PluginParameter> OutputParameterList;
  std::vector<std::wstring> YesNoChoices;
  // The select location dialog's last accepted choices, carried from one output call to the next.
  std::wstring SavedLocationName;
  std::wstring SavedLocationID;
  std::wstring SavedLibrary;
  std::wstring SavedProfileForm;
};

}  // namespace plexudo
