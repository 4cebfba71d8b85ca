/*
 * Reads a variant's held value as text, truth value or whole number. Each reader settles empty
 * first with a neutral result, raises for null, and tests for text last, because the closing
 * std::get relies on text being the only kind left.
 */
#include "dm/dm_client.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo::dm {
namespace {
[[noreturn]] void InvalidUseOfNull() { throw HandledError(error_number::kInvalidUseOfNull, error_text::kInvalidUseOfNull); }
}  // namespace

std::wstring Variant::AsText() const {
  if (is_empty()) return L"";
  if (is_null()) InvalidUseOfNull();
  if (is_bool()) return BoolText(std::get<bool>(value_));
  if (is_integer()) return std::to_wstring(std::get<int64_t>(value_));
  return std::get<std::wstring>(value_);
}

bool Variant::AsBool() const {
  if (is_empty()) return false;
  if (is_null()) InvalidUseOfNull();
  if (is_bool()) return std::get<bool>(value_);
  if (is_integer()) return std::get<int64_t>(value_) != 0;
  const std::wstring& text = std::get<std::wstring>(value_);
  if (EqualsIgnoreCase(text, L"true")) return true;
  if (EqualsIgnoreCase(text, L"false")) return false;
  // ToInt64 takes whole numbers only, and its overflow error is caught here too, so both kinds of
  // failure surface as a type mismatch.
  try {
    return ToInt64(text) != 0;
  } catch (const HandledError&) {
    throw HandledError(error_number::kTypeMismatch, L"Type mismatch: '" + text + L"' is not a truth value");
  }
}

int64_t Variant::AsInteger() const {
  if (is_empty()) return 0;
  if (is_null()) InvalidUseOfNull();
  // True reads as -1, so comparing the result with 1 misses it.
  if (is_bool()) return std::get<bool>(value_) ? -1 : 0;
  if (is_integer()) return std::get<int64_t>(value_);
  return ToInt64(std::get<std::wstring>(value_));
}

}  // namespace plexudo::dm
