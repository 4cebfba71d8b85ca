// The chained replacement, linear in the text and the answers.
//
// Most texts are spliced: when no occurrence can differ from a match of its kind (see
// OccurrencesAreMatches), each kind's answer takes the place of its matches and the text is
// built once. From the first answer or text where that does not hold, the text is linked.
//
// Every occurrence of a match begins with "<<" and ends with ">>". What an occurrence at a "<<"
// can be is decided by the text from there up to a point fixed by the routine's token kinds (its
// "key"): for "<<(" the name up to ")>>", for "<<F" the digits up to ">>", for "<<S" the text up
// to the first ">>" after the "S". Each "<<" whose key equals a match's key is kept in that key's
// bucket, so a replacement finds its occurrences without reading the text. A replacement changes
// keys only near its occurrences: the keys that reached into an occurrence, and those that start
// in the answer put in its place; they are computed again there and nowhere else.
#include "foundation/placeholders_chain.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

using Traits = std::char_traits<wchar_t>;

bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029'; }

constexpr uint64_t kBase = 0x100000001B3ull;

// The next "<<" at or after from, or npos.
size_t FindOpening(std::wstring_view text, size_t from) {
  while (from + 1 < text.size()) {
    const wchar_t* hit = Traits::find(text.data() + from, text.size() - from - 1, L'<');
    if (!hit) break;
    from = static_cast<size_t>(hit - text.data());
    if (text[from + 1] == L'<') return from;
    from += 2;
  }
  return std::wstring_view::npos;
}

char32_t Unit(wchar_t c) { return static_cast<char32_t>(c); }

// The key of a folded token: the whole token, or for "<<S" the part up to its first ">>" after
// the "S".
std::wstring KeyOf(const std::wstring& folded) {
  if (folded.size() > 2 && folded[2] == L's') {
    const size_t close = folded.find(L">>", 3);
    if (close != std::wstring::npos) return folded.substr(0, close + 2);
  }
  return folded;
}

uint64_t HashOf(const std::wstring& folded) {
  uint64_t hash = 0;
  for (const wchar_t c : folded) hash = hash * kBase + Unit(c);
  return hash;
}

}  // namespace

// The working text as a list of characters, with the buckets of the keys of the matches still
// to replace.
class LinkedText {
 public:
  LinkedText(const std::wstring& text, const std::vector<std::wstring>& folded_matches, size_t first_step, bool field)
      : field_(field) {
    steps_.resize(folded_matches.size());
    std::unordered_map<std::wstring, uint32_t> bucket_of;
    for (size_t i = first_step; i < folded_matches.size(); ++i) {
      Step& step = steps_[i];
      step.pattern = folded_matches[i];
      const std::wstring key = KeyOf(step.pattern);
      step.simple = key.size() == step.pattern.size();
      const auto [it, added] = bucket_of.try_emplace(key, static_cast<uint32_t>(buckets_.size()));
      if (added) {
        buckets_.push_back(Bucket{key, {}, std::nullopt, 0});
        bucket_index_[Index(key.size(), HashOf(key))].push_back(it->second);
      }
      step.bucket = it->second;
      if (key.size() > 2 && key[2] == L's') {
        cap_keyed_s_ = std::max(cap_keyed_s_, key.size());
      } else {
        cap_keyed_ = std::max(cap_keyed_, key.size());
      }
    }
    walk_cap_ = std::max(cap_keyed_, cap_keyed_s_) + 3;

    // Node 0 holds the list's ends; character i of the text is node i + 1.
    const size_t n = text.size();
    ch_.reserve(n + 1);
    ch_.push_back(L'\0');
    ch_ += text;
    next_.resize(n + 1);
    prev_.resize(n + 1);
    for (size_t i = 0; i <= n; ++i) {
      next_[i] = static_cast<Node>(i + 1);
      prev_[i] = static_cast<Node>(i == 0 ? n : i - 1);
    }
    next_[n] = 0;
    if (n) KeyText(text);
  }

  // Replaces the occurrences of step i; check is told their number first and may raise.
  void Replace(size_t i, const std::wstring& answer, const std::function<void(size_t, size_t)>& check) {
    const Step& step = steps_[i];
    Bucket& bucket = buckets_[step.bucket];
    const size_t length = step.pattern.size();
    if (step.simple && FoldCaseText(answer) == step.pattern) {
      // Only the letters change and every key stays as it is. When the members are known to be
      // spelled so already (the same token asked again), nothing is written.
      check(bucket.members.size(), length);
      Respell(step.bucket, answer);
      return;
    }
    std::vector<Node> occurrences = step.simple ? std::vector<Node>(bucket.members.begin(), bucket.members.end())
                                                : LeftmostOccurrences(bucket, step.pattern);
    check(occurrences.size(), length);
    if (occurrences.empty()) return;
    struct Junction {
      Node left, first, last;  // first and last of the answer, 0 when it is empty
    };
    std::vector<Junction> junctions;
    junctions.reserve(occurrences.size());
    for (const Node start : occurrences) {
      const Node left = prev_[start];
      Node end = start;
      for (size_t k = 0;; ++k) {
        if (ch_[end] == L'<') Forget(end);
        prev_[end] = kGone;
        if (k + 1 == length) break;
        end = next_[end];
      }
      const Node right = next_[end];
      next_[left] = right;
      prev_[right] = left;
      Junction junction{left, 0, 0};
      Node at = left;
      for (const wchar_t c : answer) {
        const Node node = Insert(c, at);
        if (!junction.first) junction.first = node;
        junction.last = node;
        at = node;
      }
      junctions.push_back(junction);
    }
    for (const Junction& junction : junctions) {
      Node anchor, last;
      if (junction.first) {
        anchor = prev_[junction.first];
        last = junction.last;
      } else {
        if (junction.left == 0 || prev_[junction.left] == kGone) continue;  // nothing new starts here
        anchor = last = junction.left;
      }
      Rekey(anchor == 0 ? junction.first : WalkBack(anchor), last);
    }
  }

  std::wstring Render(size_t length) const {
    std::wstring out;
    out.reserve(length);
    // Runs of nodes that follow each other in storage are copied whole.
    for (Node x = next_[0]; x != 0;) {
      const Node start = x;
      while (next_[x] == x + 1) ++x;
      out.append(ch_, start, x - start + 1);
      x = next_[x];
    }
    return out;
  }

 private:
  using Node = uint32_t;
  static constexpr Node kGone = UINT32_MAX;  // prev_ of a node taken out of the text

  struct Step {
    std::wstring pattern;  // the match, folded
    uint32_t bucket = 0;
    bool simple = true;  // the key is the whole match
  };
  struct Bucket {
    std::wstring key;
    std::unordered_set<Node> members;  // every "<<" whose key this is
    // The letters every member has, while that is known: set when they are all written, valid
    // while no member joined since and, for an "<<S" key (which may hold other keys), while no
    // other letters were written anywhere (stamp equals letters_written_).
    std::optional<std::wstring> spelling;
    uint64_t stamp = 0;
  };
  struct Candidate {
    uint32_t bucket;
  };

  static uint64_t Index(size_t length, uint64_t hash) { return hash ^ (static_cast<uint64_t>(length) << 40); }

  Node Insert(wchar_t c, Node after) {
    const Node node = static_cast<Node>(ch_.size());
    ch_.push_back(c);
    const Node before = next_[after];
    next_.push_back(before);
    prev_.push_back(after);
    next_[after] = node;
    prev_[before] = node;
    return node;
  }

  // The folded character at x; a surrogate pair folds as one character.
  char32_t FoldAt(Node x) const {
    const char32_t c = Unit(ch_[x]);
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    if constexpr (sizeof(wchar_t) == 2) {
      auto high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
      auto low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
      if (high(c) && next_[x] != 0 && low(Unit(ch_[next_[x]]))) {
        const char32_t code = 0x10000 + ((c - 0xD800) << 10) + (Unit(ch_[next_[x]]) - 0xDC00);
        return 0xD800 + ((FoldCase(code) - 0x10000) >> 10);
      }
      if (low(c) && prev_[x] != 0 && high(Unit(ch_[prev_[x]]))) {
        const char32_t code = 0x10000 + ((Unit(ch_[prev_[x]]) - 0xD800) << 10) + (c - 0xDC00);
        return 0xDC00 + ((FoldCase(code) - 0x10000) & 0x3FF);
      }
    }
    return FoldCase(c);
  }

  bool MatchesAt(Node x, const std::wstring& folded) const {
    for (const wchar_t c : folded) {
      if (x == 0 || FoldAt(x) != Unit(c)) return false;
      x = next_[x];
    }
    return true;
  }

  // The third character of the "<<" at x, folded, or 0 when x starts no "<<".
  char32_t Kind(Node x) const {
    if (ch_[x] != L'<') return 0;
    const Node second = next_[x];
    if (second == 0 || ch_[second] != L'<' || next_[second] == 0) return 0;
    return FoldAt(next_[second]);
  }

  // Takes x out of its bucket.
  void Forget(Node x) {
    const auto it = candidates_.find(x);
    if (it == candidates_.end()) return;
    buckets_[it->second.bucket].members.erase(x);
    candidates_.erase(it);
  }

  // Writes answer, which folds to the bucket's key, over every member. A member's letters may
  // lie inside an "<<S" key or hold other keys, so those buckets no longer know their letters.
  void Respell(uint32_t id, const std::wstring& answer) {
    Bucket& bucket = buckets_[id];
    const bool holds_keys = bucket.key[2] == L's';
    if (bucket.spelling == answer && (!holds_keys || bucket.stamp == letters_written_)) return;
    ++letters_written_;
    for (const Node x : bucket.members) {
      Node y = x;
      for (size_t k = 0; k < answer.size(); ++k, y = next_[y]) {
        if (k > 0 && ch_[y] == L'<') {
          const auto it = candidates_.find(y);
          if (it != candidates_.end()) buckets_[it->second.bucket].spelling.reset();
        }
        ch_[y] = answer[k];
      }
    }
    bucket.spelling = answer;
    bucket.stamp = letters_written_;
  }

  // Puts x in the bucket of the key of that length and hash, if x's text is that key.
  void Keyed(Node x, size_t length, uint64_t hash) {
    const auto it = bucket_index_.find(Index(length, hash));
    if (it == bucket_index_.end()) return;
    for (const uint32_t id : it->second) {
      Bucket& bucket = buckets_[id];
      if (bucket.key.size() != length || !MatchesAt(x, bucket.key)) continue;
      bucket.members.insert(x);
      candidates_[x] = Candidate{id};
      bucket.spelling.reset();
      return;
    }
  }

  // The first node whose key may reach past anchor: keys hold no line end, and a key starting
  // before a ">>" that lies wholly at or before anchor ends there.
  Node WalkBack(Node anchor) const {
    Node start = anchor;
    for (size_t walked = 0; start != 0 && walked < walk_cap_; ++walked) {
      const Node before = prev_[start];
      if (before == 0 || IsLineEnd(ch_[before])) break;
      if (ch_[before] == L'>' && ch_[start] == L'>') break;
      start = before;
    }
    return start;
  }

  // The keys of the text as first linked, found from its "<<" alone. An "<<S" key is read
  // directly when the keys together are not much longer than the text; otherwise (many "<<S"
  // before one far ">>") in one pass from right to left.
  void KeyText(const std::wstring& text) {
    const size_t n = text.size();
    std::vector<size_t> s_starts;
    for (size_t p = FindOpening(text, 0); p != std::wstring_view::npos && p + 2 < n; p = FindOpening(text, p + 1)) {
      const Node x = static_cast<Node>(p + 1);
      const char32_t kind = Kind(x);
      if (field_ ? kind == U'f' : kind == U'(') {
        KeyForward(x, kind);
      } else if (!field_ && kind == U's' && cap_keyed_s_) {
        s_starts.push_back(p);
      }
    }
    if (s_starts.empty()) return;
    // The first ">>" at or after a position, and the first line end: asked for positions that
    // only grow, so each part of the text is read once.
    size_t close = 0, line_end = 0;
    bool have_close = false, have_line_end = false;
    auto first_close = [&](size_t from) {
      if (!have_close || from > close) {
        size_t j = from;
        while (j + 1 < n && !(text[j] == L'>' && text[j + 1] == L'>')) ++j;
        close = j + 1 < n ? j : n;
        have_close = true;
      }
      return close;
    };
    auto first_line_end = [&](size_t from) {
      if (!have_line_end || from > line_end) {
        size_t j = from;
        while (j < n && !IsLineEnd(text[j])) ++j;
        line_end = j;
        have_line_end = true;
      }
      return line_end;
    };
    struct Key {
      size_t start, length;
    };
    std::vector<Key> keys;
    size_t cost = 0;
    for (const size_t p : s_starts) {
      const size_t c = first_close(p + 3);
      if (c == n || first_line_end(p) < c + 2) continue;
      const size_t length = c + 2 - p;
      if (length > cap_keyed_s_) continue;
      keys.push_back({p, length});
      cost += length;
      if (cost > 4 * n + 64) {
        KeysOfS(next_[0], prev_[0]);
        return;
      }
    }
    for (const Key& key : keys) {
      uint64_t hash = 0;
      Node y = static_cast<Node>(key.start + 1);
      for (size_t k = 0; k < key.length; ++k, y = next_[y]) hash = hash * kBase + FoldAt(y);
      Keyed(static_cast<Node>(key.start + 1), key.length, hash);
    }
  }

  // Computes again the keys of every "<<" from first to last.
  void Rekey(Node first, Node last) {
    for (Node x = first;; x = next_[x]) {
      if (ch_[x] == L'<') Forget(x);
      if (x == last) break;
    }
    for (Node x = first;; x = next_[x]) {
      const char32_t kind = Kind(x);
      if (field_ ? kind == U'f' : kind == U'(') KeyForward(x, kind);
      if (x == last) break;
    }
    if (!field_ && cap_keyed_s_) KeysOfS(first, last);
  }

  // "<<(" and a name of letters and spaces up to ")>>"; "<<F", one or two digits, ">>".
  void KeyForward(Node x, char32_t kind) {
    uint64_t hash = 0;
    size_t length = 0;
    Node y = x;
    auto take = [&] {
      hash = hash * kBase + FoldAt(y);
      ++length;
      y = next_[y];
    };
    take();
    take();
    take();
    auto is = [&](wchar_t c) { return y != 0 && ch_[y] == c; };
    if (kind == U'(') {
      while (y != 0 && length < cap_keyed_) {
        const char32_t c = FoldAt(y);
        if (c != U' ' && (c < U'a' || c > U'z')) break;
        take();
      }
      if (length == 3 || length + 3 > cap_keyed_ || !is(L')')) return;
      take();
    } else {
      auto digit = [&] { return y != 0 && ch_[y] >= L'0' && ch_[y] <= L'9'; };
      if (!digit()) return;
      take();
      if (digit()) take();
    }
    if (!is(L'>')) return;
    take();
    if (!is(L'>')) return;
    take();
    Keyed(x, length, hash);
  }

  // "<<S" up to the first ">>" after the "S": one pass from right to left, so that many "<<S"
  // before one ">>" cost one reading of the text between.
  void KeysOfS(Node first, Node last) {
    Node end = last;
    for (size_t k = 0; k < cap_keyed_s_ + 2 && next_[end] != 0 && !IsLineEnd(ch_[next_[end]]); ++k) end = next_[end];
    struct Sum {
      uint64_t hash, power;
      size_t length;
    };
    std::vector<Sum> sums;  // one per ">>" that may end a key, the nearest last
    bool in_range = false;
    for (Node x = end;; x = prev_[x]) {
      if (x == last) in_range = true;
      if (IsLineEnd(ch_[x])) {
        sums.clear();
      } else {
        const uint64_t c = FoldAt(x);
        for (Sum& sum : sums) {
          sum.hash += c * sum.power;
          sum.power *= kBase;
          ++sum.length;
        }
        if (x != end && ch_[x] == L'>' && ch_[next_[x]] == L'>') sums.push_back({c * kBase + U'>', kBase * kBase, 2});
        // A key's ">>" starts three or more after its "<<": the nearest such ">>" ends it, and
        // those farther away end no key from here on.
        auto ending = std::find_if(sums.rbegin(), sums.rend(), [](const Sum& s) { return s.length >= 5; });
        if (ending != sums.rend()) sums.erase(sums.begin(), ending.base() - 1);
        while (!sums.empty() && sums.front().length > cap_keyed_s_) sums.erase(sums.begin());
        if (in_range && !sums.empty() && sums.front().length >= 5 && Kind(x) == U's')
          Keyed(x, sums.front().length, sums.front().hash);
      }
      if (x == first) break;
    }
  }

  // The occurrences of a match whose key is only its beginning, left to right without overlaps.
  std::vector<Node> LeftmostOccurrences(const Bucket& bucket, const std::wstring& pattern) const {
    std::unordered_set<Node> starts;
    for (const Node x : bucket.members)
      if (MatchesAt(x, pattern)) starts.insert(x);
    std::unordered_set<Node> covered;
    for (const Node x : starts) {
      Node y = x;
      for (size_t k = 1; k < pattern.size(); ++k) {
        y = next_[y];
        if (starts.count(y)) covered.insert(y);
      }
    }
    std::vector<Node> chosen;
    for (const Node head : starts) {
      if (covered.count(head)) continue;
      size_t chosen_left = 0, union_left = 0;
      for (Node y = head;; y = next_[y]) {
        if (starts.count(y)) {
          if (chosen_left == 0) {
            chosen.push_back(y);
            chosen_left = pattern.size();
          }
          union_left = std::max(union_left, pattern.size());
        }
        if (chosen_left) --chosen_left;
        if (--union_left == 0) break;
      }
    }
    return chosen;
  }

  const bool field_;
  std::wstring ch_;
  std::vector<Node> next_, prev_;
  std::vector<Step> steps_;
  std::vector<Bucket> buckets_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> bucket_index_;
  std::unordered_map<Node, Candidate> candidates_;
  size_t cap_keyed_ = 0, cap_keyed_s_ = 0, walk_cap_ = 0;
  uint64_t letters_written_ = 0;
};

ChainedReplacement::ChainedReplacement(const std::wstring& text, std::vector<PlaceholderMatch> matches, bool field)
    : text_(text),
      matches_(std::move(matches)),
      field_(field),
      limit_(ExpansionLimit(text.size())),
      length_(text.size()) {
  if (matches_.empty()) return;
  spliced_ = OccurrencesAreMatches();
  if (!spliced_) {
    StartLinked(0);
    return;
  }
  // The first match of each kind (equal ignoring case) and how many there are of it.
  first_of_kind_.resize(matches_.size());
  kind_count_.assign(matches_.size(), 0);
  folded_kind_.resize(matches_.size());
  between_openings_.assign(matches_.size(), false);
  kind_answer_.resize(matches_.size());
  kind_in_place_again_.assign(matches_.size(), false);
  std::unordered_map<std::wstring, size_t> kinds;
  for (size_t i = 0; i < matches_.size(); ++i) {
    std::wstring folded = FoldCaseText(Match(i));
    const auto [it, added] = kinds.try_emplace(folded, i);
    const size_t first = it->second;
    if (added) folded_kind_[i] = std::move(folded);
    first_of_kind_[i] = first;
    ++kind_count_[first];
    const size_t end = matches_[i].position + matches_[i].length;
    if (matches_[i].position > 0 && text_[matches_[i].position - 1] == L'<' && end < text_.size() && text_[end] == L'<')
      between_openings_[first] = true;
  }
}

ChainedReplacement::~ChainedReplacement() = default;

void ChainedReplacement::StartLinked(size_t first_step) {
  std::vector<std::wstring> folded(matches_.size());
  for (size_t i = first_step; i < matches_.size(); ++i) folded[i] = FoldCaseText(Match(i));
  const std::wstring working = first_step == 0 ? text_ : Result();
  linked_ = std::make_unique<LinkedText>(working, folded, first_step, field_);
  spliced_ = false;
}

// True when answer is the kind's match in other letters; the answer in its place is asked first,
// as the same answer tends to come again.
bool ChainedReplacement::IsKindAgain(size_t first, const std::wstring& answer) const {
  const std::optional<std::wstring>& in_place = kind_answer_[first];
  if (in_place && *in_place == answer) return kind_in_place_again_[first];
  return answer.size() == folded_kind_[first].size() && FoldCaseText(answer) == folded_kind_[first];
}

void ChainedReplacement::Replace(size_t i, const std::wstring& answer) {
  if (spliced_) {
    // An answer that may start an occurrence of its own, or whose removal may join two "<",
    // ends the splicing: the rest is replaced on the linked text.
    const size_t first = first_of_kind_[i];
    if (answer.empty() ? static_cast<bool>(between_openings_[first])
                       : answer.find(L'<') != std::wstring::npos && !IsKindAgain(first, answer))
      StartLinked(i);
  }
  if (linked_) {
    linked_->Replace(i, answer, [&](size_t occurrences, size_t length) {
      if (occurrences) CheckLength(occurrences, length, answer.size());
    });
    return;
  }
  // The matches of the kind are its occurrences the first time; later only when the answer in
  // their place is the match again in other letters.
  const size_t first = first_of_kind_[i];
  std::optional<std::wstring>& in_place = kind_answer_[first];
  if (in_place && !kind_in_place_again_[first]) return;
  CheckLength(kind_count_[first], in_place ? in_place->size() : matches_[i].length, answer.size());
  const bool again = IsKindAgain(first, answer);
  in_place = answer;
  kind_in_place_again_[first] = again;
}

std::wstring ChainedReplacement::Result() const {
  if (linked_) return linked_->Render(length_);
  if (!spliced_) return text_;
  std::wstring out;
  out.reserve(length_);
  size_t from = 0;
  for (size_t j = 0; j < matches_.size(); ++j) {
    const std::optional<std::wstring>& in_place = kind_answer_[first_of_kind_[j]];
    if (!in_place) continue;  // its kind is not replaced yet
    out.append(text_, from, matches_[j].position - from);
    out += *in_place;
    from = matches_[j].position + matches_[j].length;
  }
  out.append(text_, from, std::wstring::npos);
  return out;
}

// True when an occurrence of a match can only be a match of its kind, as long as no answer holds
// a "<" (other than the match itself in other letters) and no removed match leaves two "<"
// side by side. An occurrence begins with "<<" and the character that starts a token, in the
// letters the replacement folds; every such "<<" of the text must start a match. Matches do not
// overlap, so each stays as it was until its kind is replaced, and a name or field token is
// decided by its own characters. An "<<S" token runs to the last ">>" of its line; when it holds
// no ">>" before its end, no other "<<S" token can be found in its place.
bool ChainedReplacement::OccurrencesAreMatches() const {
  const std::wstring_view text(text_);
  size_t next = 0;
  for (size_t at = FindOpening(text, 0); at != std::wstring_view::npos; at = FindOpening(text, at + 1)) {
    if (at + 2 >= text.size()) break;
    const wchar_t c = text[at + 2];
    const char32_t folded = FoldCase(Unit(c));
    const bool starts_token = field_ ? folded == U'f' : (c == L'(' || folded == U's');
    if (!starts_token) continue;
    while (next < matches_.size() && matches_[next].position < at) ++next;
    if (next == matches_.size() || matches_[next].position != at) return false;
  }
  if (!field_) {
    for (const PlaceholderMatch& m : matches_) {
      if (text[m.position + 2] == L'(') continue;
      const std::wstring_view inside = text.substr(m.position + 2, m.length - 3);  // up to the last ">" but one
      if (inside.find(L">>") != std::wstring_view::npos) return false;
    }
  }
  return true;
}

// Every length here stays within the bound, so nothing below can overflow.
void ChainedReplacement::CheckLength(size_t occurrences, size_t match_length, size_t answer_length) {
  const size_t kept = length_ - occurrences * match_length;
  if (answer_length != 0 && occurrences > (limit_ - kept) / answer_length) {
    past_bound_ = true;
    throw HandledError(error_number::kOutOfStringSpace, error_text::kOutOfStringSpace);
  }
  length_ = kept + occurrences * answer_length;
}

}  // namespace plexudo
