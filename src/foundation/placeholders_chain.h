#pragma once
// The chained replacement of the system and field routines: each match in turn replaces every
// occurrence of its own letters, letter case ignored (Unicode simple folding), in the text as the
// previous replacements left it. Declared here so the tests and benchmarks reach it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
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

  // Replaces every occurrence of match i by answer; i runs 0, 1, ... in turn. Raises "Out of
  // string space" when the text would grow past its bound, leaving the text as it was.
  void Replace(size_t i, const std::wstring& answer);

  bool past_bound() const { return past_bound_; }

  // The text as replaced so far.
  std::wstring Result() const;

 private:
  bool OccurrencesAreMatches() const;
  bool IsKindAgain(size_t first, const std::wstring& answer) const;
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
  std::vector<size_t> first_of_kind_, kind_count_;
  std::vector<std::wstring> folded_kind_;      // by first of kind: its match, folded
  std::vector<bool> between_openings_;         // by first of kind: some match of it has "<" on both sides
  std::vector<std::optional<std::wstring>> kind_answer_;  // by first of kind: the answer in its place
  std::vector<bool> kind_in_place_again_;                 // by first of kind: that answer is the match again
  std::unique_ptr<LinkedText> linked_;
};

}  // namespace plexudo
