// Small text utilities. Letter case is folded with a UTF-8 locale's tables, so non-ASCII
// letters fold too ("ä" matches "Ä").
#include <locale>

#include "foundation/shared_code.h"

namespace plexudo {
namespace {
// A locale whose tables know letters beyond ASCII, used without touching the process's own
// locale (the plug-in lives inside the host's process).
const std::ctype<wchar_t>& WideLetters() {
  static const std::locale locale = [] {
    // The last name is the one the Windows runtime knows.
    for (const char* name : {"C.UTF-8", "en_US.UTF-8", "C.utf8", ".UTF-8"}) {
      try {
        return std::locale(name);
      } catch (...) {
      }
    }
    return std::locale::classic();
  }();
  return std::use_facet<std::ctype<wchar_t>>(locale);
}
}  // namespace

std::wstring ToUpperText(const std::wstring& text) {
  std::wstring out = text;
  WideLetters().toupper(out.data(), out.data() + out.size());
  return out;
}

std::wstring ToLowerText(const std::wstring& text) {
  std::wstring out = text;
  WideLetters().tolower(out.data(), out.data() + out.size());
  return out;
}

// Folds to capitals, as ToUpperText does, so every comparison that ignores case agrees.
char32_t FoldCase(char32_t code) noexcept {
  return static_cast<char32_t>(WideLetters().toupper(static_cast<wchar_t>(code)));
}

std::wstring FoldCaseText(const std::wstring& text) { return ToUpperText(text); }

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ToUpperText(a) == ToUpperText(b);
}

bool ContainsText(const std::wstring& text, const std::wstring& find) noexcept {
  try {
    if (text.empty()) return false;
    return ToUpperText(text).find(ToUpperText(find)) != std::wstring::npos;
  } catch (...) {
    return false;
  }
}

std::wstring ReplaceIgnoreCase(const std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
  if (find.empty()) return text;
  const std::wstring upper_text = ToUpperText(text);
  const std::wstring upper_find = ToUpperText(find);
  std::wstring out;
  size_t pos = 0;
  while (true) {
    size_t hit = upper_text.find(upper_find, pos);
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
  while (begin < end && (text[begin] == L' ' || text[begin] == L'\t')) ++begin;
  while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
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
