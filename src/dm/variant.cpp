#include <cwctype>

#include "dm/dm_client.h"
#include "foundation/handled_error.h"

namespace plexudo::dm {
namespace {
[[noreturn]] void InvalidUseOfNull() { throw HandledError(error_number::kInvalidUseOfNull, error_text::kInvalidUseOfNull); }

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}
}  // namespace

std::wstring Variant::AsText() const {
  if (is_empty()) return L"";
  if (is_null()) InvalidUseOfNull();
  if (is_bool()) return std::get<bool>(value_) ? L"True" : L"False";
  if (is_integer()) return std::to_wstring(std::get<int64_t>(value_));
  return std::get<std::wstring>(value_);
}

bool Variant::AsBool() const {
  if (is_empty()) return false;
  if (is_null()) InvalidUseOfNull();
  if (is_bool()) return std::get<bool>(value_);
  if (is_integer()) return std::get<int64_t>(value_) != 0;
  const std::wstring text = Lower(std::get<std::wstring>(value_));
  if (text == L"true") return true;
  if (text == L"false") return false;
  try {
    return ToInt32(text) != 0;
  } catch (const HandledError&) {
    throw HandledError(error_number::kTypeMismatch, L"Type mismatch: '" + std::get<std::wstring>(value_) + L"' is not a truth value");
  }
}

int64_t Variant::AsInteger() const {
  if (is_empty()) return 0;
  if (is_null()) InvalidUseOfNull();
  if (is_bool()) return std::get<bool>(value_) ? -1 : 0;
  if (is_integer()) return std::get<int64_t>(value_);
  return ToInt32(std::get<std::wstring>(value_));
}

}  // namespace plexudo::dm
