#pragma once
// A published parameter as a table row, and its making through the host's parameter helper.
#include <vector>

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

}  // namespace plexudo
