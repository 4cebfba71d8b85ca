#pragma once
// The host's parameter helper where the host's records are plain data: it fills a record from
// the maker's arguments and appends it. The reference host and the Windows shell both hand this
// one out, so the records are made in one place.
#include "host/host_contract.h"

namespace plexudo {

class RecordParameterHelper : public ParameterHelper {
 public:
  PluginParameter MakeParameter(const std::wstring& identifier, const std::wstring& display_name, int32_t kind,
                                const std::wstring& default_value, const std::wstring& description,
                                bool flag) override;
  PluginParameter MakeListParameter(const std::wstring& identifier, const std::wstring& display_name, int32_t kind,
                                    const std::wstring& default_value, const std::wstring& description,
                                    const std::vector<std::wstring>& choices, bool flag) override;
  void AppendParameter(std::vector<PluginParameter>& parameters, const PluginParameter& record) override;
  int32_t ParameterCount(const std::vector<PluginParameter>& parameters) override;
  UploadField MakeUploadField(const std::wstring& name, const std::wstring& value, bool first_switch,
                              const std::vector<std::wstring>& type_list, const std::wstring& type_name,
                              bool second_switch, bool third_switch, int32_t number_1, int32_t number_2,
                              bool fourth_switch) override;
  void AppendUploadField(std::vector<UploadField>& fields, const UploadField& record) override;
  int32_t UploadFieldCount(const std::vector<UploadField>& fields) override;
};

}  // namespace plexudo
