/*
 * Builds parameter and upload field records by copying the arguments field by field, and appends
 * copies of them to vectors the caller owns. The class keeps no state, so calls do not depend on
 * one another. Fields without an argument keep the defaults of their struct.
 */
#include "host/record_parameter_helper.h"

namespace plexudo {

PluginParameter RecordParameterHelper::MakeParameter(const std::wstring& identifier, const std::wstring& display_name,
                                                     int32_t kind, const std::wstring& default_value,
                                                     const std::wstring& description, bool flag) {
  // choices and further_text are not set here and stay empty.
  PluginParameter record;
  record.identifier = identifier;
  record.display_name = display_name;
  record.value = default_value;
  record.kind = kind;
  record.description = description;
  record.flag = flag;
  return record;
}

PluginParameter RecordParameterHelper::MakeListParameter(const std::wstring& identifier,
                                                         const std::wstring& display_name, int32_t kind,
                                                         const std::wstring& default_value,
                                                         const std::wstring& description,
                                                         const std::vector<std::wstring>& choices, bool flag) {
  // This call is virtual, so a subclass that overrides MakeParameter changes list parameters too.
  // default_value is not compared with choices and is kept even when the list lacks it.
  PluginParameter record = MakeParameter(identifier, display_name, kind, default_value, description, flag);
  record.choices = choices;
  return record;
}

void RecordParameterHelper::AppendParameter(std::vector<PluginParameter>& parameters, const PluginParameter& record) {
  // Stores a copy, so later changes to record do not reach the list. Growth can invalidate
  // references into the vector.
  parameters.push_back(record);
}

int32_t RecordParameterHelper::ParameterCount(const std::vector<PluginParameter>& parameters) {
  // The interface counts in int32_t, hence the narrowing from size_t; the number is exact up to
  // 2147483647.
  return static_cast<int32_t>(parameters.size());
}

UploadField RecordParameterHelper::MakeUploadField(const std::wstring& name, const std::wstring& value,
                                                   bool first_switch, const std::vector<std::wstring>& type_list,
                                                   const std::wstring& type_name, bool second_switch, bool third_switch,
                                                   int32_t number_1, int32_t number_2, bool fourth_switch) {
  UploadField record;
  record.name = name;
  record.value = value;
  record.type_list = type_list;
  record.type_name = type_name;
  // Packs four Booleans into one number: true, false, true, false gives 1 | 0 | 4 | 0 = 5.
  record.switches = (first_switch ? upload_switch::kFirst : 0) | (second_switch ? upload_switch::kSecond : 0) |
                    (third_switch ? upload_switch::kThird : 0) | (fourth_switch ? upload_switch::kFourth : 0);
  record.number_1 = number_1;
  record.number_2 = number_2;
  return record;
}

void RecordParameterHelper::AppendUploadField(std::vector<UploadField>& fields, const UploadField& record) {
  fields.push_back(record);
}

int32_t RecordParameterHelper::UploadFieldCount(const std::vector<UploadField>& fields) {
  return static_cast<int32_t>(fields.size());
}

}  // namespace plexudo
