// Placeholder substitution in texts an administrator configured: the host's system and field
// placeholders (expanded by asking the host) and the DM-specific "%...%" words.
#include "foundation/placeholders.h"
#include "foundation/placeholders_chain.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

const wchar_t kPlaceholderPath[] = L"System\\Global\\ReplaceSystemPlaceholders";

using Traits = std::char_traits<wchar_t>;

// The characters that end a line for the "." of the system pattern.
bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029'; }

// The patterns ignore letter case as their regular-expression family does: an ASCII letter
// matches its other case, and no other character matches an ASCII letter (so neither the long s
// nor the Kelvin sign is taken for "S" or "K").
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool SameLetter(wchar_t c, wchar_t letter) { return c == letter || c == (letter | 0x20); }

// The next "<<" at or after from, or npos.
size_t FindOpening(std::wstring_view text, size_t from) {
  while (from + 1 < text.size()) {
    const wchar_t* hit = Traits::find(text.data() + from, text.size() - from - 1, L'<');
    if (!hit) break;
    from = static_cast<size_t>(hit - text.data());
    if (text[from + 1] == L'<') return from;
    from += 2;  // the next character is not '<', so no "<<" starts there either
  }
  return std::wstring_view::npos;
}

// The system pattern's "S.+" branch takes everything up to the last ">>" of the line. Each line
// is measured once, however many "<<S" it holds, so a long line full of them stays linear.
class LastClosingOfLine {
 public:
  explicit LastClosingOfLine(std::wstring_view text) : text_(text) {}

  // The start of the last ">>" on the line of position, at or after position; npos for none.
  size_t At(size_t position) {
    if (position >= line_begin_ && position < line_end_) return last_ >= position ? last_ : npos;
    line_begin_ = position;
    line_end_ = position;
    while (line_end_ < text_.size() && !IsLineEnd(text_[line_end_])) ++line_end_;
    last_ = npos;
    for (size_t q = line_end_; q >= position + 2; --q) {
      if (text_[q - 1] == L'>' && text_[q - 2] == L'>') {
        last_ = q - 2;
        break;
      }
    }
    return last_;
  }

 private:
  static constexpr size_t npos = std::wstring_view::npos;
  std::wstring_view text_;
  size_t line_begin_ = 0, line_end_ = 0, last_ = npos;
};

// Strong references, held by the caller across the host's answer.
std::shared_ptr<SystemSettings> Settings() { return Require(SharedSystemSettings, L"SharedSystemSettings"); }

std::shared_ptr<Clock> CurrentClock() { return Require(CurrentPlatform().clock, L"clock"); }

std::wstring Padded(int value, size_t width) {
  std::wstring digits = std::to_wstring(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return digits;
}

// Inside a trap: the text as replaced before the failure, or the text unexpanded when it was the
// bound that stopped the chain (or the failure came before the first replacement).
std::wstring TextSoFar(const std::optional<ChainedReplacement>& working, const std::wstring& text) {
  if (!working || working->past_bound()) return text;
  std::wstring result = text;
  IgnoreErrors([&] { result = working->Result(); });
  return result;
}

}  // namespace

std::vector<PlaceholderMatch> FindSystemPlaceholders(std::wstring_view text) {
  std::vector<PlaceholderMatch> matches;
  LastClosingOfLine closing(text);
  for (size_t at = FindOpening(text, 0); at != std::wstring_view::npos;) {
    size_t end = 0;
    if (at + 2 < text.size() && SameLetter(text[at + 2], L'S')) {
      // "S", at least one character, then the line's last ">>".
      const size_t last = closing.At(at);
      if (last != std::wstring_view::npos && last >= at + 4) end = last + 2;
    } else if (at + 2 < text.size() && text[at + 2] == L'(') {
      size_t name_end = at + 3;
      while (name_end < text.size() && (text[name_end] == L' ' || IsAsciiLetter(text[name_end]))) ++name_end;
      if (name_end > at + 3 && name_end + 2 < text.size() && text[name_end] == L')' && text[name_end + 1] == L'>' &&
          text[name_end + 2] == L'>')
        end = name_end + 3;
    }
    if (end == 0) {
      at = FindOpening(text, at + 1);
    } else {
      matches.push_back({at, end - at});
      at = FindOpening(text, end);
    }
  }
  return matches;
}

std::vector<PlaceholderMatch> FindFieldPlaceholders(std::wstring_view text) {
  std::vector<PlaceholderMatch> matches;
  auto closes_at = [&](size_t at) { return at + 1 < text.size() && text[at] == L'>' && text[at + 1] == L'>'; };
  for (size_t at = FindOpening(text, 0); at != std::wstring_view::npos;) {
    size_t end = 0;
    if (at + 3 < text.size() && SameLetter(text[at + 2], L'F') && IsDecimalDigit(text[at + 3])) {
      // A second digit, when there is one, must be followed by ">>": the pattern cannot give it back.
      if (at + 4 < text.size() && IsDecimalDigit(text[at + 4])) {
        if (closes_at(at + 5)) end = at + 7;
      } else if (closes_at(at + 4)) {
        end = at + 6;
      }
    }
    if (end == 0) {
      at = FindOpening(text, at + 1);
    } else {
      matches.push_back({at, end - at});
      at = FindOpening(text, end);
    }
  }
  return matches;
}

size_t ExpansionLimit(size_t input_length) noexcept {
  const size_t grown = input_length > kGrowthCeiling / kGrowthFactor ? kGrowthCeiling : input_length * kGrowthFactor;
  return std::max(input_length, grown);
}

std::wstring ReplaceSystemPlaceholders(const std::wstring& text) {
  if (text.empty()) return L"";
  std::optional<ChainedReplacement> working;
  try {
    LogMessage(L"Looking for system placeholders (e.g. <<S1>>) in text: " + text, level::kDetail);
    working.emplace(text, FindSystemPlaceholders(text), false);
    std::wstring line;  // each log line built in the same buffer
    for (size_t i = 0; i < working->size(); ++i) {
      // The host knows these three names by their numbered tokens, but only written exactly so.
      static constexpr std::wstring_view kOperatorName = L"<<(Operator Name)>>";
      static constexpr std::wstring_view kDateProcessed = L"<<(Date Processed)>>";
      static constexpr std::wstring_view kTimeProcessed = L"<<(Time Processed)>>";
      std::wstring token = working->Match(i);
      if (token == kOperatorName) {
        token = L"<<S2>>";
      } else if (token == kDateProcessed) {
        token = L"<<S3>>";
      } else if (token == kTimeProcessed) {
        token = L"<<S4>>";
      }
      line.assign(L"Found System Placeholder regex match: ").append(token);
      LogMessage(line, level::kDetail);
      const std::wstring replacement = Settings()->ReadSystemValue(kPlaceholderPath, token);
      line.assign(L"Replaced System Placeholder with text: ").append(replacement);
      LogMessage(line, level::kDetail);
      working->Replace(i, replacement);
    }
    return working->Result();
  } catch (...) {
    const ErrorTrap trap;
    LogError(L"Shared_Code", L"ReplaceSystemPlaceholders", L"");
    return TextSoFar(working, text);
  }
}

std::wstring ReplaceFieldPlaceholders(const std::wstring& text) {
  if (text.empty()) return L"";
  std::optional<ChainedReplacement> working;
  try {
    LogMessage(L"Looking for field placeholders (e.g. <<F1>>) in text: " + text, level::kProgress);
    working.emplace(text, FindFieldPlaceholders(text), true);
    for (size_t i = 0; i < working->size(); ++i) {
      const std::wstring replacement = Settings()->ReadSystemValue(kPlaceholderPath, working->Match(i));
      working->Replace(i, replacement);
    }
    return working->Result();
  } catch (...) {
    const ErrorTrap trap;
    LogError(L"Shared_Code", L"ReplaceFieldPlaceholders", L"");
    return TextSoFar(working, text);
  }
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
