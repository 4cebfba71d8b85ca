// Placeholder substitution in texts an administrator configured: the host's system and field
// placeholders (expanded by asking the host) and the DM-specific "%...%" words.
#include "foundation/placeholders.h"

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

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

char32_t Fold(wchar_t c) { return FoldCase(static_cast<char32_t>(c)); }

// Folded only where a token may start, so texts without one never reach the case tables.
bool SameLetter(wchar_t c, wchar_t letter) { return c == letter || Fold(c) == Fold(letter); }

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

// The working text of one call, replaced match by match. Each match in turn replaces every
// occurrence of its own letters, letter case ignored, in the text as it is by then.
//
// When the text holds "<<" only where a match starts and ">>" only where one ends, and no answer
// holds a "<" or ">", the only occurrences of a match are the matches equal to it ignoring case:
// an occurrence must begin at a "<<" and end at the next ">>". Each match's answer then simply
// takes the place of every match of its kind, and the text is built once at the end. Anything
// else is replaced step by step, as the chain is written.
class ChainedReplacement {
 public:
  ChainedReplacement(const std::wstring& text, std::vector<PlaceholderMatch> matches)
      : text_(text), matches_(std::move(matches)), limit_(ExpansionLimit(text.size())), length_(text.size()) {
    spliced_ = OnlyAtMatches();
    if (!spliced_) {
      working_ = text_;
      return;
    }
    // The first match of each kind (equal ignoring case) and how many there are of it.
    first_of_kind_.resize(matches_.size());
    kind_count_.assign(matches_.size(), 0);
    std::unordered_map<std::wstring, size_t> kinds;
    for (size_t i = 0; i < matches_.size(); ++i) {
      const size_t first = kinds.try_emplace(FoldCaseText(Match(i)), i).first->second;
      first_of_kind_[i] = first;
      ++kind_count_[first];
    }
  }

  size_t size() const { return matches_.size(); }
  std::wstring Match(size_t i) const { return text_.substr(matches_[i].position, matches_[i].length); }

  // Replaces every occurrence of match i by answer. Raises "Out of string space" when the text
  // would grow past its bound, leaving the text as it was.
  void Replace(size_t i, const std::wstring& answer) {
    if (spliced_ && answer.find_first_of(L"<>") != std::wstring::npos) {
      working_ = Result();
      spliced_ = false;
    }
    if (!spliced_) {
      ReplaceStep(Match(i), answer);
      return;
    }
    if (first_of_kind_[i] == i) CheckLength(kind_count_[i], matches_[i].length, answer.size());
    answers_.push_back(answer);
  }

  bool past_bound() const { return past_bound_; }

  // The finished text; the object is done with.
  std::wstring Take() {
    if (!spliced_) return std::move(working_);
    return Result();
  }

  // The text as replaced so far.
  std::wstring Result() const {
    if (!spliced_) return working_;
    std::wstring out;
    out.reserve(length_);
    size_t from = 0;
    for (size_t j = 0; j < matches_.size(); ++j) {
      const size_t first = first_of_kind_[j];
      if (first >= answers_.size()) continue;  // its kind is not replaced yet
      out.append(text_, from, matches_[j].position - from);
      out += answers_[first];
      from = matches_[j].position + matches_[j].length;
    }
    out.append(text_, from, std::wstring::npos);
    return out;
  }

 private:
  // True when every "<<" of the text starts a match and every ">>" ends one.
  bool OnlyAtMatches() const {
    const std::wstring_view text(text_);
    size_t next = 0;
    for (size_t at = FindOpening(text, 0); at != std::wstring_view::npos; at = FindOpening(text, at + 1)) {
      while (next < matches_.size() && matches_[next].position < at) ++next;
      if (next == matches_.size() || matches_[next].position != at) return false;
    }
    next = 0;
    for (size_t from = 0; from + 1 < text.size();) {
      const wchar_t* hit = Traits::find(text.data() + from, text.size() - from - 1, L'>');
      if (!hit) break;
      const size_t at = static_cast<size_t>(hit - text.data());
      from = at + 1;
      if (text[at + 1] != L'>') continue;
      while (next < matches_.size() && matches_[next].position + matches_[next].length - 2 < at) ++next;
      if (next == matches_.size() || matches_[next].position + matches_[next].length - 2 != at) return false;
    }
    return true;
  }

  // Every length here stays within the bound, so nothing below can overflow.
  void CheckLength(size_t occurrences, size_t match_length, size_t answer_length) {
    const size_t kept = length_ - occurrences * match_length;
    if (answer_length != 0 && occurrences > (limit_ - kept) / answer_length) {
      past_bound_ = true;
      throw HandledError(error_number::kOutOfStringSpace, error_text::kOutOfStringSpace);
    }
    length_ = kept + occurrences * answer_length;
  }

  void ReplaceStep(const std::wstring& match, const std::wstring& answer) {
    const std::wstring folded_text = FoldCaseText(working_);
    const std::wstring folded_match = FoldCaseText(match);
    std::vector<size_t> hits;
    for (size_t hit = folded_text.find(folded_match); hit != std::wstring::npos;
         hit = folded_text.find(folded_match, hit + match.size()))
      hits.push_back(hit);
    if (hits.empty()) return;
    CheckLength(hits.size(), match.size(), answer.size());
    std::wstring out;
    out.reserve(length_);
    size_t from = 0;
    for (const size_t hit : hits) {
      out.append(working_, from, hit - from);
      out += answer;
      from = hit + match.size();
    }
    out.append(working_, from, std::wstring::npos);
    working_ = std::move(out);
  }

  const std::wstring& text_;
  const std::vector<PlaceholderMatch> matches_;
  const size_t limit_;
  size_t length_;
  bool spliced_ = false;
  bool past_bound_ = false;
  std::vector<size_t> first_of_kind_, kind_count_;
  std::vector<std::wstring> answers_;  // the answer of each match so far
  std::wstring working_;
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
      while (name_end < text.size() && (text[name_end] == L' ' || IsAsciiLetter(Fold(text[name_end])))) ++name_end;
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
    working.emplace(text, FindSystemPlaceholders(text));
    for (size_t i = 0; i < working->size(); ++i) {
      const std::wstring match = working->Match(i);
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
      working->Replace(i, replacement);
    }
    return working->Take();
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
    working.emplace(text, FindFieldPlaceholders(text));
    for (size_t i = 0; i < working->size(); ++i) {
      const std::wstring replacement = Settings()->ReadSystemValue(kPlaceholderPath, working->Match(i));
      working->Replace(i, replacement);
    }
    return working->Take();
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
