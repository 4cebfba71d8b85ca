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

// Text helpers, letter case folded for non-ASCII letters too.
std::wstring ToUpperText(const std::wstring& text);
std::wstring ToLowerText(const std::wstring& text);
// The letter-case class of one character, and of every character of a text (the same length):
// two characters are equal ignoring case exactly when their folds are equal.
char32_t FoldCase(char32_t code) noexcept;
std::wstring FoldCaseText(const std::wstring& text);
bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);
// Replaces every occurrence of find in text, letter case ignored.
std::wstring ReplaceIgnoreCase(const std::wstring& text, const std::wstring& find, const std::wstring& replacement);
// Leading and trailing blanks removed.
std::wstring TrimText(const std::wstring& text);
// Splits text at every occurrence of separator ("a;b" -> {"a","b"}; "" -> {""}).
std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& separator);
std::wstring BoolText(bool value);  // "True" / "False"

}  // namespace plexudo
