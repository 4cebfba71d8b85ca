#include "foundation/handled_error.h"

#include <cwctype>
#include <limits>
#include <new>
#include <stdexcept>

namespace plexudo {

HandledError::HandledError(int32_t number, std::wstring description)
    : number_(number), description_(std::move(description)), narrow_(ToUtf8(description_)) {}

namespace {

thread_local const ErrorTrap* innermost_trap = nullptr;

ErrorInfo ReadException(const std::exception_ptr& current) noexcept {
  if (!current) return {};
  try {
    std::rethrow_exception(current);
  } catch (const HandledError& error) {
    try {
      return {error.number(), error.description()};
    } catch (...) {
      return {error.number(), L""};
    }
  } catch (const std::exception& error) {
    try {
      return {error_number::kStandardLibrary, FromUtf8(error.what())};
    } catch (...) {
      return {error_number::kStandardLibrary, L""};
    }
  } catch (...) {
    return {error_number::kUnknown, L"Unknown error"};
  }
}

}  // namespace

ErrorTrap::ErrorTrap() noexcept : error_(ReadException(std::current_exception())), outer_(innermost_trap) {
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() { innermost_trap = outer_; }

ErrorInfo CurrentError() noexcept {
  if (!innermost_trap) return {};
  const ErrorInfo& error = innermost_trap->error();
  try {
    return error;
  } catch (...) {
    return {error.number, L""};
  }
}

void RaiseObjectMissing(const std::wstring& what) {
  throw HandledError(error_number::kObjectMissing, L"Object variable not set (" + what + L")");
}

void RaiseCannotCreateObject() { throw HandledError(error_number::kCannotCreateObject, error_text::kCannotCreateObject); }

int32_t ToInt32(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  const std::wstring trimmed = text.substr(begin, end - begin);
  size_t digits_start = (!trimmed.empty() && (trimmed[0] == L'-' || trimmed[0] == L'+')) ? 1 : 0;
  bool valid = trimmed.size() > digits_start;
  for (size_t i = digits_start; valid && i < trimmed.size(); ++i) valid = std::iswdigit(trimmed[i]) != 0;
  if (!valid) throw HandledError(error_number::kTypeMismatch, L"Type mismatch: '" + text + L"' is not a number");
  long long value = 0;
  for (size_t i = digits_start; i < trimmed.size(); ++i) {
    value = value * 10 + (trimmed[i] - L'0');
    if (value > static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1)
      throw HandledError(error_number::kOverflow, L"Overflow: '" + text + L"' does not fit a 32-bit number");
  }
  if (trimmed[0] == L'-') value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    throw HandledError(error_number::kOverflow, L"Overflow: '" + text + L"' does not fit a 32-bit number");
  return static_cast<int32_t>(value);
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t code = 0;
    size_t extra = 0;
    if (c < 0x80) { code = c; }
    else if ((c >> 5) == 0x6) { code = c & 0x1F; extra = 1; }
    else if ((c >> 4) == 0xE) { code = c & 0x0F; extra = 2; }
    else if ((c >> 3) == 0x1E) { code = c & 0x07; extra = 3; }
    else { out += L'\uFFFD'; ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) { ok = false; break; }
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!ok) { out += L'\uFFFD'; ++i; continue; }
    out += static_cast<wchar_t>(code);
    i += extra + 1;
  }
  return out;
}

}  // namespace plexudo
