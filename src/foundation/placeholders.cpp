// Placeholder substitution in texts an administrator configured: the host's system and field
// placeholders (expanded by asking the host) and the DM-specific "%...%" words.
#include <regex>
#include <vector>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

const wchar_t kPlaceholderPath[] = L"System\\Global\\ReplaceSystemPlaceholders";

// libstdc++'s default matcher recurses once per character that "S.+" takes in, so a long text
// would overflow the stack and take the host's process down; its breadth-first matcher gives the
// same matches for these patterns (no back-references) in bounded stack.
constexpr std::regex_constants::syntax_option_type kBoundedStack =
#ifdef __GLIBCXX__
    std::regex_constants::__polynomial;
#else
    std::regex_constants::syntax_option_type{};
#endif

// All non-overlapping matches, left to right. The pattern object lives only for this call.
std::vector<std::wstring> AllMatches(const std::wstring& text, const wchar_t* pattern) {
  const std::wregex expression(pattern,
                               std::regex_constants::ECMAScript | std::regex_constants::icase | kBoundedStack);
  std::vector<std::wstring> matches;
  for (auto it = std::wsregex_iterator(text.begin(), text.end(), expression); it != std::wsregex_iterator(); ++it)
    matches.push_back(it->str());
  return matches;
}

// Strong references, held by the caller across the host's answer.
std::shared_ptr<SystemSettings> Settings() { return Require(SharedSystemSettings, L"SharedSystemSettings"); }

std::shared_ptr<Clock> CurrentClock() { return Require(CurrentPlatform().clock, L"clock"); }

std::wstring Padded(int value, size_t width) {
  std::wstring digits = std::to_wstring(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return digits;
}

}  // namespace

std::wstring ReplaceSystemPlaceholders(const std::wstring& text) {
  if (text.empty()) return L"";
  std::wstring working = text;
  try {
    LogMessage(L"Looking for system placeholders (e.g. <<S1>>) in text: " + text, level::kDetail);
    const std::vector<std::wstring> matches = AllMatches(working, L"[<]{2}(S.+|\\([A-Z ]+\\))[>]{2}");
    for (const std::wstring& match : matches) {
      // The host knows these three names by their numbered tokens, but only written exactly so.
      std::wstring token = match;
      if (match == L"<<(Operator Name)>>") {
        token = L"<<S2>>";
      } else if (match == L"<<(Date Processed)>>") {
        token = L"<<S3>>";
      } else if (match == L"<<(Time Processed)>>") {
        token = L"<<S4>>";
      }
      LogMessage(L"Found System Placeholder regex match: " + token, level::kDetail);
      const std::wstring replacement = Settings()->ReadSystemValue(kPlaceholderPath, token);
      LogMessage(L"Replaced System Placeholder with text: " + replacement, level::kDetail);
      working = ReplaceIgnoreCase(working, match, replacement);
    }
  } catch (...) {
    const ErrorTrap trap;
    LogError(L"Shared_Code", L"ReplaceSystemPlaceholders", L"");
  }
  return working;
}

std::wstring ReplaceFieldPlaceholders(const std::wstring& text) {
  if (text.empty()) return L"";
  std::wstring working = text;
  try {
    LogMessage(L"Looking for field placeholders (e.g. <<F1>>) in text: " + text, level::kProgress);
    const std::vector<std::wstring> matches = AllMatches(working, L"[<]{2}F\\d\\d?[>]{2}");
    for (const std::wstring& match : matches) {
      const std::wstring replacement = Settings()->ReadSystemValue(kPlaceholderPath, match);
      working = ReplaceIgnoreCase(working, match, replacement);
    }
  } catch (...) {
    const ErrorTrap trap;
    LogError(L"Shared_Code", L"ReplaceFieldPlaceholders", L"");
  }
  return working;
}

std::wstring ReplaceEdocsPlaceholders(const std::wstring& text, const std::wstring& author_id,
                                      const std::wstring& file_name) {
  if (text.empty()) return L"";
  std::wstring working = text;
  try {
    if (!ContainsText(working, L"%")) {
      LogMessage(L"No '%' found in text. Not looking for eDocs specific placeholders.", level::kDetail);
      return working;
    }
    LogMessage(L"Found '%' in text: " + text, level::kProgress);
    LogMessage(L"Looking for eDocs specific placeholders.", level::kDetail);

    if (ContainsText(working, L"%AUTHOR_ID%")) working = ReplaceIgnoreCase(working, L"%AUTHOR_ID%", author_id);
    if (ContainsText(working, L"%DATE%")) {
      const std::shared_ptr<Clock> clock = CurrentClock();
      const LocalDateTime now = clock->Now();
      const std::wstring separator = clock->DateSeparator();
      working = ReplaceIgnoreCase(working, L"%DATE%",
                                  Padded(now.year, 4) + separator + Padded(now.month, 2) + separator +
                                      Padded(now.day, 2));
    }
    if (ContainsText(working, L"%TIME%")) {
      // Read again: a date and time written together need not come from one reading.
      const std::shared_ptr<Clock> clock = CurrentClock();
      const LocalDateTime now = clock->Now();
      const std::wstring separator = clock->TimeSeparator();
      working = ReplaceIgnoreCase(working, L"%TIME%",
                                  Padded(now.hour, 2) + separator + Padded(now.minute, 2) + separator +
                                      Padded(now.second, 2));
    }
    if (ContainsText(working, L"%FILENAME%")) working = ReplaceIgnoreCase(working, L"%FILENAME%", file_name);
  } catch (...) {
    const ErrorTrap trap;
    LogError(L"Shared_Code", L"ReplaceEdocsPlaceholders", L"General Error: " + CurrentError().description);
    return L"";
  }

  try {
    if (ContainsText(working, L"%BARCODE%")) {
      LogMessage(L"Attempting to replace %BARCODE% placeholder with Job BarcodeDoc1Value1 setting value.",
                 level::kProgress);
      const std::wstring barcode = Settings()->ReadSystemValue(L"System\\Job\\BarcodeDoc1Value1", L"");
      working = ReplaceIgnoreCase(working, L"%BARCODE%", barcode);
    }
    if (ContainsText(working, L"%IMPORT_DIRNAME%")) {
      LogMessage(L"Attempting to replace %IMPORT_DIRNAME% placeholder with Job ImportDirectory setting value.",
                 level::kProgress);
      const std::wstring import_directory = Settings()->ReadSystemValue(L"System\\Job\\ImportDirectory", L"");
      working = ReplaceIgnoreCase(working, L"%IMPORT_DIRNAME%", import_directory);
    }
  } catch (...) {
    const ErrorTrap trap;
    LogError(L"Shared_Code", L"ReplaceEdocsPlaceholders", L"SystemSettings Error: " + CurrentError().description);
    return L"";
  }
  return working;
}

}  // namespace plexudo
