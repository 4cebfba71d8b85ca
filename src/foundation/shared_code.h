#pragma once
// The routines every class shares: logging, small utilities and placeholder substitution.
#include <cstdint>
#include <string>
#include <vector>

namespace plexudo {

// Log levels (single bits; -1 has every bit set).
namespace level {
inline constexpr int32_t kError = 1;
inline constexpr int32_t kFailed = 2;
inline constexpr int32_t kDmCondition = 4;
inline constexpr int32_t kProgress = 8;
inline constexpr int32_t kDetail = 16;
inline constexpr int32_t kAll = -1;
}  // namespace level

void LogMessage(const std::wstring& text, int32_t level);
void LogText(const std::wstring& text);
// source "." procedure ": " then description, or, when it is "", the handled error's
// description ": " number. Written at level 1.
void LogError(const std::wstring& source, const std::wstring& procedure, const std::wstring& description);

// Asks SharedEDocs; defined with the session code in dm/.
bool IsSessionConnected();

bool ContainsText(const std::wstring& text, const std::wstring& find) noexcept;

template <typename T>
int16_t ArrayCount(const std::vector<T>& array) noexcept {
  return array.size() > 32767 ? 0 : static_cast<int16_t>(array.size());
}

std::wstring ReplaceSystemPlaceholders(const std::wstring& text);
std::wstring ReplaceFieldPlaceholders(const std::wstring& text);
std::wstring ReplaceEdocsPlaceholders(const std::wstring& text, const std::wstring& author_id,
                                      const std::wstring& file_name);

// Text helpers. Letter case comes from one table generated from the Unicode Character Database
// (simple case mappings and simple case folding), whatever the process locale or the C library
// say, so an "ä" matches an "Ä". Every comparison that ignores letter case folds both sides.
std::wstring ToUpperText(const std::wstring& text);
std::wstring ToLowerText(const std::wstring& text);
// The simple case folding of one character, and of every character of a text. A text keeps its
// length: where wchar_t is 16 bits wide a surrogate pair folds to a pair.
char32_t FoldCase(char32_t code) noexcept;
std::wstring FoldCaseText(const std::wstring& text);
bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);
// Replaces every occurrence of find in text, letter case ignored.
std::wstring ReplaceIgnoreCase(const std::wstring& text, const std::wstring& find, const std::wstring& replacement);
// A blank is a space or a horizontal tab; nothing else (no line break, no other Unicode space).
bool IsBlank(wchar_t c) noexcept;
// A decimal digit is one of the ASCII digits 0 to 9, whatever the process locale.
bool IsDecimalDigit(wchar_t c) noexcept;
// A text of one or more decimal digits and nothing else.
bool IsDecimalNumeral(const std::wstring& text) noexcept;
// Converts a whole decimal number to a signed integer the way the DM wrapper's conversions do:
// blanks (spaces and tabs) around it, an optional sign, ASCII digits. Anything else raises the
// type mismatch (13); a number past the type's range raises the overflow (6).
int32_t ToInt32(const std::wstring& text);
int64_t ToInt64(const std::wstring& text);
// Leading and trailing blanks removed.
std::wstring TrimText(const std::wstring& text);
// Splits text at every occurrence of separator ("a;b" -> {"a","b"}; "" -> {""}).
std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& separator);
std::wstring BoolText(bool value);  // "True" / "False"

}  // namespace plexudo
