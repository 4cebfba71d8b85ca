#pragma once
// A published parameter as a table row, and its making through the host's parameter helper;
// the value of a parameter or upload field named in the records the host hands in.
#include <map>
#include <string>
#include <vector>

#include "foundation/handled_error.h"
#include "host/host_contract.h"

namespace plexudo {

struct ParameterRow {
  const wchar_t* identifier;
  const wchar_t* display_name;
  int32_t kind;
  const wchar_t* default_value;
  const wchar_t* description;
  bool flag;
};

// Makes the record with the helper, a choice row (kind 3) as a list parameter offering
// `choices`, and appends it to `list`.
inline void AppendParameterRow(ParameterHelper& helper, std::vector<PluginParameter>& list, const ParameterRow& row,
                               const std::vector<std::wstring>& choices = {}) {
  const PluginParameter record =
      row.kind == parameter_kind::kChoice
          ? helper.MakeListParameter(row.identifier, row.display_name, row.kind, row.default_value, row.description,
                                     choices, row.flag)
          : helper.MakeParameter(row.identifier, row.display_name, row.kind, row.default_value, row.description,
                                 row.flag);
  helper.AppendParameter(list, record);
}

// The records the host hands in, counted through the helper as the host counts them, and the
// identifier of each: a parameter's identifier, an upload field's name.
inline int32_t RecordCount(ParameterHelper& helper, const std::vector<PluginParameter>& records) {
  return helper.ParameterCount(records);
}
inline int32_t RecordCount(ParameterHelper& helper, const std::vector<UploadField>& records) {
  return helper.UploadFieldCount(records);
}
inline const std::wstring& RecordKey(const PluginParameter& record) { return record.identifier; }
inline const std::wstring& RecordKey(const UploadField& record) { return record.name; }

// The value of the first record with the identifier; "" when none has it.
template <typename Record>
std::wstring FirstValue(ParameterHelper& helper, const std::vector<Record>& records, const std::wstring& key) {
  const int32_t count = RecordCount(helper, records);
  for (int32_t i = 0; i < count; ++i) {
    const Record& record = ElementAt(records, i);
    if (RecordKey(record) == key) return record.value;
  }
  return L"";
}

// The value of each identifier from the last record that has it ("" when none has it), read
// in one pass over the records.
template <typename Record>
std::map<std::wstring, std::wstring> LastValues(ParameterHelper& helper, const std::vector<Record>& records,
                                                const std::vector<std::wstring>& keys) {
  std::map<std::wstring, std::wstring> values;
  for (const std::wstring& key : keys) values[key];
  const int32_t count = RecordCount(helper, records);
  for (int32_t i = 0; i < count; ++i) {
    const Record& record = ElementAt(records, i);
    if (const auto found = values.find(RecordKey(record)); found != values.end()) found->second = record.value;
  }
  return values;
}

}  // namespace plexudo
