#pragma once
// Connection_Class: the object the host creates first. Its construction creates the plug-in's
// shared objects and the four handlers; it logs in to the DM library with the configured values,
// keeps or drops that log-in, reports the last document filed, and hands out the handlers. Its
// end releases the shared objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_contract.h"

namespace plexudo {

class Import_Class;
class Output_Class;
class QuorfBrowse_Class;
class Upload_Class;

class Connection_Class : public IConnection {
 public:
  Connection_Class();
  ~Connection_Class() override;
  Connection_Class(const Connection_Class&) = delete;
  Connection_Class& operator=(const Connection_Class&) = delete;

  bool IConnection_Initialise(const std::shared_ptr<SystemSettings>& system_settings,
                              const std::shared_ptr<PluginLog>& plugin_log) override;
  std::vector<PluginParameter> IConnection_ConnectionParameters() override;
  bool IConnection_Connect(std::vector<PluginParameter>& connection_parameters) override;
  void IConnection_Disconnect(bool full_disconnect) override;
  int32_t IConnection_RecentDocumentProperty(int32_t property_id, std::wstring& value_out) override;
  int32_t IConnection_EditCustomParameter(const std::wstring& parameter_id,
                                          std::vector<PluginParameter>& connection_parameters,
                                          std::wstring& value_out) override;
  // The handler made at construction, the same object on every call; absent when its creation
  // failed.
  std::shared_ptr<IOutput> IConnection_OutputHandler() override;
  std::shared_ptr<IImport> IConnection_ImportHandler() override;
  std::shared_ptr<IQuorf> IConnection_QuorfHandler() override;
  std::shared_ptr<IUpload> IConnection_UploadHandler() override;

 private:
  std::shared_ptr<Output_Class> output_handler_;
  std::shared_ptr<Import_Class> import_handler_;
  std::shared_ptr<QuorfBrowse_Class> quorf_handler_;
  std::shared_ptr<Upload_Class> upload_handler_;
  std::vector<PluginParameter> connection_parameters_;
};

}  // namespace plexudo
