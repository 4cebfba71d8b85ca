#pragma once
// Import_Class: the host's import handler. It publishes no parameters of its own; its work is
// fetching one DM document into the host's import folder through the shared DM wrapper, and
// remembering which document it was for a later save as a new version.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"

namespace plexudo {

class Import_Class : public IImport {
 public:
  Import_Class() = default;
  ~Import_Class() override = default;

  std::vector<PluginParameter> IImport_ImportParameters() override;
  int32_t IImport_EditCustomParameter(const std::wstring& parameter_id,
                                      std::vector<PluginParameter>& import_parameters,
                                      std::wstring& value_out) override;
  int32_t IImport_ImportDocument(const std::wstring& import_folder,
                                 std::vector<PluginParameter>& import_parameters,
                                 std::wstring& returned_document_path) override;

 private:
  // Never filled: the host always receives an empty list.
  std::vector<PluginParameter> import_parameters_;
};

}  // namespace plexudo
