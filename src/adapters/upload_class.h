#pragma once
// Upload_Class: the handler of the host's upload step, which files a document with its index
// fields, or adds it as a version of a document named by number, without any DM form.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"

namespace plexudo {

class Upload_Class : public IUpload {
 public:
  // Builds the built-in upload fields with SharedParameterHelper, which must exist; raises
  // otherwise.
  Upload_Class();

  bool IUpload_AllowArbitraryFieldNameEntry(std::vector<PluginParameter>& upload_parameters) override;
  int32_t IUpload_GetBuiltinUploadFields(std::vector<UploadField>& upload_fields) override;
  int32_t IUpload_GetUploadFieldTypes(std::vector<std::wstring>& upload_types) override;
  std::vector<PluginParameter> IUpload_UploadParameters() override;
  int32_t IUpload_EditCustomParameter(const std::wstring& parameter_id, std::vector<PluginParameter>& upload_parameters,
                                      std::wstring& value_out) override;
  int32_t IUpload_GetCustomUploadFields(std::vector<UploadField>& upload_fields,
                                        std::vector<PluginParameter>& upload_parameters,
                                        std::vector<UploadField>& custom_fields) override;
  int32_t IUpload_BrowseStaticFieldValue(const std::wstring& field_name, std::wstring& field_value,
                                         std::vector<PluginParameter>& upload_parameters,
                                         std::vector<UploadField>& upload_fields) override;
  bool IUpload_UploadDocument(const std::wstring& document_path, const std::wstring& index_file_path,
                              std::vector<UploadField>& upload_fields, std::vector<PluginParameter>& upload_parameters,
                              UploadStatus* upload_status) override;

 private:
  std::vector<UploadField> builtin_upload_fields_;
  std::vector<PluginParameter> upload_parameters_;  // the adapter has no parameters of its own
  std::vector<std::wstring> upload_field_types_;
};

}  // namespace plexudo
