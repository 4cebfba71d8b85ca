#pragma once
// The chained replacement of the system and field routines: each match in turn replaces every
// occurrence of its own letters, letter case ignored (Unicode simple folding), in the text as the
// previous replacements left it. Declared here so the tests and benchmarks reach it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/placeholders.h"

namespace plexudo {

class LinkedText;

class ChainedReplacement {
 public:
  // matches: the routine's matches in text, left to right; field tells which routine's tokens
  // they are ("<<F..>>", or the system routine's "<<S..>>" and "<<(..)>>").
  ChainedReplacement(const std::wstring& text, std::vector<PlaceholderMatch> matches, bool field);
  ~ChainedReplacement();
  ChainedReplacement(const ChainedReplacement&) = delete;
  ChainedReplacement& operator=(const ChainedReplacement&) = delete;

  size_t size() const { return matches_.size(); }
  std::wstring Match(size_t i) const { return text_.substr(matches_[i].position, matches_[i].length); }
  std::wstring_view MatchView(size_t i) const {
    return std::wstring_view(text_).substr(matches_[i].position, matches_[i].length);
  }

  // Replaces every occurrence of match i by answer; i runs 0, 1, ... in turn. Raises "Out of
  // string space" when the text would grow past its bound, leaving the text as it was.
  void Replace(size_t i, const std::wstring& answer);

  bool past_bound() const { return past_bound_; }

  // The text as replaced so far.
  std::wstring Result() const;

 private:
  // The matches equal ignoring case, each kind once.
  struct Kind {
    std::wstring folded;  // its match, folded
    size_t count = 0;     // its matches
    size_t last = 0;      // its last match
    bool after_opening = false;       // some match of it follows a "<"
    bool after_two_openings = false;  // some match of it follows "<<"
    bool joins_opening = false;       // some match of it has "<" before it, and "<" or a token's start after
    std::optional<std::wstring> answer;  // the answer in its place
    bool answer_again = false;           // that answer is the match again
  };
  bool OccurrencesAreMatches() const;
  static constexpr uint32_t kNoKind = UINT32_MAX;
  static constexpr size_t kFewKinds = 8;
  uint32_t KindOf(const std::wstring& folded) const;
  bool IsKindAgain(const Kind& kind, const std::wstring& answer) const;
  bool StartsToken(wchar_t c) const;
  bool MayFormOccurrence(size_t i, const std::wstring& answer) const;
  void CheckLength(size_t occurrences, size_t match_length, size_t answer_length);
  void StartLinked(size_t first_step);

  const std::wstring& text_;
  const std::vector<PlaceholderMatch> matches_;
  const bool field_;
  const size_t limit_;
  size_t length_;
  bool past_bound_ = false;
  // While no occurrence can differ from a match of its kind, each answer takes the place of the
  // matches of its kind when the text is built; otherwise the text is linked character by
  // character and each replacement touches only its occurrences.
  bool spliced_ = false;
  std::vector<uint32_t> kind_of_match_;
  std::vector<Kind> kinds_;
  std::unordered_map<std::wstring, uint32_t> kind_of_;  // a match folded: its kind, once there are more than a few
  std::unique_ptr<LinkedText> linked_;
};

}  // namespace plexudo
