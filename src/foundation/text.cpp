// Small text utilities, each with one definition of what it looks at: a blank is a space or a
// tab, a digit is an ASCII decimal digit, and letter case comes from the Unicode table in
// case_table.cpp, whatever the process locale or the C library say.
#include <algorithm>
#include <limits>

#include "foundation/case_table.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

enum class Mapping { Upper, Lower, Fold };

char32_t Map(char32_t code, Mapping mapping) noexcept {
  if (code < 0x80) {
    if (mapping == Mapping::Upper) return code >= U'a' && code <= U'z' ? code - 0x20 : code;
    return code >= U'A' && code <= U'Z' ? code + 0x20 : code;
  }
  const case_table::Entry* begin = case_table::kEntries;
  const case_table::Entry* end = begin + case_table::kEntryCount;
  const case_table::Entry* found =
      std::lower_bound(begin, end, code, [](const case_table::Entry& entry, char32_t c) { return entry.code < c; });
  if (found == end || found->code != code) return code;
  switch (mapping) {
    case Mapping::Upper:
      return found->upper;
    case Mapping::Lower:
      return found->lower;
    case Mapping::Fold:
      return found->fold;
  }
  return code;
}

[[maybe_unused]] bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
[[maybe_unused]] bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Maps every character of the text. Where wchar_t is 16 bits wide, a surrogate pair is one
// character; the table keeps every character in its plane, so the text keeps its length and
// positions found in the mapped text hold in the original.
std::wstring MapText(const std::wstring& text, Mapping mapping) {
  std::wstring out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const char32_t unit = static_cast<char32_t>(out[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (IsHighSurrogate(unit) && i + 1 < out.size() && IsLowSurrogate(static_cast<char32_t>(out[i + 1]))) {
        const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(out[i + 1]) - 0xDC00);
        const char32_t mapped = Map(code, mapping) - 0x10000;
        out[i] = static_cast<wchar_t>(0xD800 + (mapped >> 10));
        out[i + 1] = static_cast<wchar_t>(0xDC00 + (mapped & 0x3FF));
        ++i;
        continue;
      }
    }
    out[i] = static_cast<wchar_t>(Map(unit, mapping));
  }
  return out;
}

// A whole decimal number: blanks around it, an optional sign, then ASCII digits only. Raises
// the type mismatch for anything else and the overflow past [minimum, maximum].
int64_t ToWholeNumber(const std::wstring& text, int64_t minimum, uint64_t maximum, const wchar_t* width) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const bool negative = begin < end && text[begin] == L'-';
  const size_t digits = begin < end && (text[begin] == L'-' || text[begin] == L'+') ? begin + 1 : begin;
  bool valid = digits < end;
  for (size_t i = digits; valid && i < end; ++i) valid = IsDecimalDigit(text[i]);
  if (!valid) throw HandledError(error_number::kTypeMismatch, L"Type mismatch: '" + text + L"' is not a number");
  // The magnitude, up to one past the largest value so that the smallest negative one fits.
  const uint64_t limit = negative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : maximum;
  uint64_t magnitude = 0;
  for (size_t i = digits; i < end; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - L'0');
    if (magnitude > (limit - digit) / 10)
      throw HandledError(error_number::kOverflow,
                         L"Overflow: '" + text + L"' does not fit a " + width + L" number");
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
}

}  // namespace

bool IsBlank(wchar_t c) noexcept { return c == L' ' || c == L'\t'; }

bool IsDecimalDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

bool IsDecimalNumeral(const std::wstring& text) noexcept {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDecimalDigit);
}

int32_t ToInt32(const std::wstring& text) {
  return static_cast<int32_t>(ToWholeNumber(text, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max(), L"32-bit"));
}

int64_t ToInt64(const std::wstring& text) {
  return ToWholeNumber(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), L"64-bit");
}

char32_t FoldCase(char32_t code) noexcept { return Map(code, Mapping::Fold); }

std::wstring FoldCaseText(const std::wstring& text) { return MapText(text, Mapping::Fold); }

std::wstring ToUpperText(const std::wstring& text) { return MapText(text, Mapping::Upper); }

std::wstring ToLowerText(const std::wstring& text) { return MapText(text, Mapping::Lower); }

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && FoldCaseText(a) == FoldCaseText(b);
}

bool ContainsText(const std::wstring& text, const std::wstring& find) noexcept {
  try {
    if (text.empty()) return false;
    return FoldCaseText(text).find(FoldCaseText(find)) != std::wstring::npos;
  } catch (...) {
    return false;
  }
}

std::wstring ReplaceIgnoreCase(const std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
  if (find.empty()) return text;
  const std::wstring folded_text = FoldCaseText(text);
  const std::wstring folded_find = FoldCaseText(find);
  std::wstring out;
  size_t pos = 0;
  while (true) {
    size_t hit = folded_text.find(folded_find, pos);
    if (hit == std::wstring::npos) break;
    out.append(text, pos, hit - pos);
    out += replacement;
    pos = hit + find.size();
  }
  out.append(text, pos, std::wstring::npos);
  return out;
}

std::wstring TrimText(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& separator) {
  std::vector<std::wstring> parts;
  if (separator.empty()) return {text};
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(separator, pos);
    if (hit == std::wstring::npos) break;
    parts.push_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  parts.push_back(text.substr(pos));
  return parts;
}

std::wstring BoolText(bool value) { return value ? L"True" : L"False"; }

}  // namespace plexudo
