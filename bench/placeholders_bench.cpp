// The placeholder routines against a plain hand-written scanner that finds the same matches in
// the same texts: matching alone, and matching with replacing, at 100 B to 10 MB with none, one
// and many tokens; a long line full of "<<S" without ">>"; the peak heap for a 10 MB text.
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_table.h"
#include "foundation/placeholders.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo::bench {
namespace {

// The host's side, as cheap as it can be: the plug-in's own costs are what is measured. The
// answer is chosen per row.
class SilentLog : public PluginLog {
 public:
  void WriteLog(const std::wstring&, int32_t) override {}
  void WriteText(const std::wstring&) override {}
};

using Answer = std::function<std::wstring(const std::wstring& token)>;

class AnsweringSettings : public SystemSettings {
 public:
  explicit AnsweringSettings(Answer answer) : answer_(std::move(answer)) {}
  // Ignores the first argument and works the answer out anew on each call, so a row's answer
  // function is part of what that row measures.
  std::wstring ReadSystemValue(const std::wstring&, const std::wstring& text) override { return answer_(text); }

 private:
  Answer answer_;
};

// An answer shorter than most tokens, made without formatting a number, so the host stays cheap.
std::wstring ShortAnswer(const std::wstring& text) { return std::wstring(L"value ") + static_cast<wchar_t>(L'0' + text.size() % 10); }

// The same four characters that "." does not match in an ECMAScript regular expression, which
// keeps the scanner in step with the "S.+" pattern used for comparison below.
bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029'; }
bool IsPlainLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The baseline: what one would write to find these tokens in one tight pass, ASCII only. A line
// is measured forward once, from its first "<<S", for its last ">>"; nothing is searched twice.
std::vector<PlaceholderMatch> PlainScanSystem(std::wstring_view text) {
  std::vector<PlaceholderMatch> found;
  const size_t n = text.size();
  // line_end is where the line measured last stops, and last_close is the position of its last
  // ">>", or npos if it has none. Starting line_end at 0 makes the first "<<S" measure its line.
  size_t line_end = 0, last_close = std::wstring_view::npos;
  // The bound keeps text[i + 2] in range. The search resumes at i + 1, so a branch that takes a
  // match leaves i on the match's last character; a branch that takes none leaves i alone, and
  // "<<<(A)>>" is still found from its second "<".
  for (size_t i = text.find(L'<'); i != std::wstring_view::npos && i + 2 < n; i = text.find(L'<', i + 1)) {
    if (text[i + 1] != L'<') continue;
    if (text[i + 2] == L'S' || text[i + 2] == L's') {
      // Measures only when this opening lies beyond the line already measured. Without the test, a
      // line holding nothing but "<<S" would be walked again from each opening, and the time would
      // grow with the square of its length.
      if (i >= line_end) {
        last_close = std::wstring_view::npos;
        size_t j = i;
        // Overwrites last_close at each ">>", so the match reaches as far as the line allows:
        // "<<S1>> <<S2>>" is one match of 13 characters, and "<<S1>>>" takes in all three closing
        // signs.
        for (; j < n && !IsLineEnd(text[j]); ++j)
          if (text[j] == L'>' && j + 1 < n && text[j + 1] == L'>') last_close = j;
        line_end = j;
      }
      // At least one character must stand between the S and the ">>". "<<S>>" has its close at i +
      // 3 and is refused, while "<<S1>>" has it at i + 4 and gives length 6. The same test refuses
      // an opening that comes after the line's last close.
      if (last_close != std::wstring_view::npos && last_close >= i + 4) {
        found.push_back({i, last_close + 2 - i});
        i = last_close + 1;
      }
    } else if (text[i + 2] == L'(') {
      // Walks over the name, which may hold only ASCII letters and spaces, so a digit or a line
      // end inside the parentheses rules the match out.
      size_t j = i + 3;
      while (j < n && (IsPlainLetter(text[j]) || text[j] == L' ')) ++j;
      // The name must not be empty. For "<<(A)>>" at 0, j stops at 4 and the length is 7. Near the
      // end of the text substr returns fewer than three characters, which simply compare unequal.
      if (j > i + 3 && text.substr(j, 3) == L")>>") {
        found.push_back({i, j + 3 - i});
        i = j + 2;
      }
    }
  }
  return found;
}

std::vector<PlaceholderMatch> PlainScanField(std::wstring_view text) {
  std::vector<PlaceholderMatch> found;
  const size_t n = text.size();
  // Checks the bound itself, so callers may ask about positions past the end.
  auto digit = [&](size_t at) { return at < n && text[at] >= L'0' && text[at] <= L'9'; };
  // The shortest field token, "<<F1>>", has six characters, so an opening with fewer than that
  // left cannot match and the loop may stop.
  for (size_t i = text.find(L'<'); i != std::wstring_view::npos && i + 5 < n; i = text.find(L'<', i + 1)) {
    if (text[i + 1] != L'<' || (text[i + 2] != L'F' && text[i + 2] != L'f') || !digit(i + 3)) continue;
    // One or two digits are allowed. "<<F7>>" closes at 4 and has length 6, "<<F12>>" closes at 5
    // and has length 7. In "<<F123>>" position 5 holds the 3, so there is no match.
    const size_t close = digit(i + 4) ? i + 5 : i + 4;
    if (text.substr(close, 2) == L">>") {
      found.push_back({i, close + 2 - i});
      i = close + 1;
    }
  }
  return found;
}

// Lines of words about 70 characters long, with a stray "<" or ">" now and then, and `tokens`
// tokens spread evenly, each in a line of its own words. System tokens alternate between
// "<<S...>>" and a name in parentheses, all distinct; field tokens run through F0 to F99.
std::wstring MakeText(size_t length, size_t tokens, bool field) {
  static const std::wstring words[] = {L"lorem", L"ipsum", L"dolor", L"sit", L"amet", L"a<b", L"consectetur",
                                       L"x>y", L"adipiscing", L"elit", L"sed", L"do", L"eiusmod", L"tempor"};
  std::vector<std::wstring> lines;
  std::wstring text;
  // Runs on from line to line and is not reset, so successive lines start at different words.
  size_t word = 0;
  const size_t line_count = std::max<size_t>(1, length / 72);
  // The distance in lines between tokens: 1,000,000 characters with 1,000 tokens give 13,888 lines
  // and a token on every 13th. The lower bound of 1 keeps the modulo below from dividing by zero
  // when tokens outnumber lines.
  const size_t every = tokens ? std::max<size_t>(1, line_count / tokens) : 0;
  size_t placed = 0;
  for (size_t line = 0; text.size() < length; ++line) {
    std::wstring row;
    while (row.size() < 64) row += words[word++ % std::size(words)] + L" ";
    if (tokens && placed < tokens && line % every == 0) {
      std::wstring token;
      if (field) {
        token = L"<<F" + std::to_wstring(placed % 100) + L">>";
      } else if (placed % 2 == 0) {
        token = L"<<S" + std::to_wstring(placed) + L">>";
      } else {
        std::wstring name;
        // Writes the counter in base 26 with letters as digits, lowest first, because a name in
        // parentheses may not hold numerals. A counter of 29 gives "DB", so the token is "<<(Name
        // DB)>>". Only odd counters come here, so the name has at least one letter.
        for (size_t k = placed; k; k /= 26) name += static_cast<wchar_t>(L'A' + k % 26);
        token = L"<<(Name " + name + L")>>";
      }
      row.insert(row.size() / 2, token + L" ");
      ++placed;
    }
    text += row + L"\n";
  }
  // Cuts the last line so the text has exactly the length asked for; rows that compare a text with
  // one 4 times as long rely on that. The newline then replaces the last character and is not
  // added after it.
  text.resize(length);
  if (!text.empty()) text.back() = L'\n';
  return text;
}

struct Size {
  const char* name;
  size_t length;
};
const Size kSizes[] = {{"100 B", 100}, {"10 KB", 10'000}, {"1 MB", 1'000'000}, {"10 MB", 10'000'000}};

// One token per 1,000 characters and never fewer than three, so this case stays distinct from the
// rows with none and with one: 100 gives 3 and 10,000 gives 10.
size_t Many(size_t length) { return std::max<size_t>(3, length / 1000); }

// Replaces both shared objects and leaves them in place. The timed rows do not use it; Replace
// makes its own pair and installs that on each run.
void InstallHost(const Answer& answer) {
  SharedPluginLog = std::make_shared<SilentLog>();
  SharedSystemSettings = std::make_shared<AnsweringSettings>(answer);
}

using Text = std::shared_ptr<const std::wstring>;

// The text is held through a shared pointer, so both sides of a row read the same characters and
// the text lives as long as either side does. DoNotOptimize keeps the compiler from dropping a
// result that nobody reads.
Side Scan(Text text, bool field) {
  return {[text, field] { benchmark::DoNotOptimize(field ? PlainScanField(*text) : PlainScanSystem(*text)); }, {}};
}
Side Match(Text text, bool field) {
  return {[text, field] {
            benchmark::DoNotOptimize(field ? FindFieldPlaceholders(*text) : FindSystemPlaceholders(*text));
          },
          {}};
}
// The host is installed before each run: another row may have put its own in meanwhile.
Side Replace(Text text, bool field, Answer answer) {
  // The host objects are built once, outside the timing. Each timed run then only assigns two
  // shared pointers before it calls the routine.
  auto settings = std::make_shared<AnsweringSettings>(std::move(answer));
  auto log = std::make_shared<SilentLog>();
  return {[text, field, settings, log] {
            SharedPluginLog = log;
            SharedSystemSettings = settings;
            benchmark::DoNotOptimize(field ? ReplaceFieldPlaceholders(*text) : ReplaceSystemPlaceholders(*text));
          },
          {}};
}

std::wstring Repeated(const std::wstring& unit, size_t length) {
  std::wstring text;
  // Whole units are appended, so the result can pass the length by up to one unit less a
  // character, and the reserve covers that: "<<S" asked for at 100,000 gives 100,002 characters.
  // The unit must not be empty, or the loop would not end.
  text.reserve(length + unit.size());
  while (text.size() < length) text += unit;
  return text;
}

// A text with `tokens` tokens and a stray "<<x" on every eighth line.
std::wstring WithStrayOpenings(size_t length, size_t tokens) {
  std::wstring text = MakeText(length, tokens, false);
  size_t line = 0;
  // Three characters are overwritten with three, so the length and the line ends stay where they
  // are and the position just found remains good for the next search. The test on the position
  // keeps the subtraction from going below the start of the text.
  for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1))
    if (++line % 8 == 0 && at > 8) text.replace(at - 4, 3, L"<<x");
  return text;
}

struct Hostile {
  std::string name;
  // A function and not a finished text, since each entry is needed at two lengths and should take
  // up memory only while its row runs.
  std::function<std::wstring(size_t length)> make;
  size_t length;  // of the row's text; the scaling row compares 4 times this
  Answer answer;
  bool field = false;
};

std::vector<Hostile> HostileTexts() {
  auto token_itself = [](const std::wstring& token) { return token; };
  // Any other token comes back unchanged. The unit this goes with has nine characters, so a length
  // of 36,000 holds 4,000 of them.
  auto x_for_a = [](const std::wstring& token) { return token == L"<<(A)>>" ? std::wstring(L"X") : token; };
  return {
      {"1,000 tokens in 1 MB, a stray \"<<x\" every 8th line",
       [](size_t n) { return WithStrayOpenings(n, n / 1000); }, 1'000'000, ShortAnswer},
      {"nested \"<<<<<<(A)>>>>>>\", 384 K", [](size_t n) { return Repeated(L"<<<<<<(A)>>>>>>", n); }, 384'000,
       ShortAnswer},
      {"\"<<(A)>><<\" x 4,000, host answers X for \"<<(A)>>\"",
       [](size_t n) { return Repeated(L"<<(A)>><<", n); }, 36'000, x_for_a},
      {"1,000 tokens in 1 MB, answers holding < > and a token",
       [](size_t n) { return MakeText(n, n / 1000, false); }, 1'000'000,
       [](const std::wstring& token) { return L"<" + token + L"> <<(B)>>"; }},
      {"1,000 tokens in 1 MB, each answer its own token",
       [](size_t n) { return MakeText(n, n / 1000, false); }, 1'000'000, token_itself},
      {"one token repeated through 1 MB, with a stray \"<<\"",
       [](size_t n) { return L"<< " + Repeated(L"<<(Same Name)>> words\n", n); }, 1'000'000, token_itself},
      {"1,000 tokens in 1 MB, empty answers", [](size_t n) { return WithStrayOpenings(n, n / 1000); }, 1'000'000,
       [](const std::wstring&) { return std::wstring(); }},
      {"1,000 tokens in 1 MB, answers of 200 characters",
       [](size_t n) { return WithStrayOpenings(n, n / 1000); }, 1'000'000,
       [](const std::wstring&) { return std::wstring(200, L'v'); }},
      {"field \"<<F1>><<\" through 1 MB", [](size_t n) { return Repeated(L"<<F1>><<", n); }, 1'000'000, token_itself,
       true},
  };
}

}  // namespace

void RegisterPlaceholderBenchmarks() {
  // Field and system placeholders go through the same sizes and token counts, so their rows can be
  // compared line by line.
  for (const bool field : {false, true}) {
    const std::string kind = field ? "field" : "system";
    for (const Size& size : kSizes) {
      for (const size_t tokens : {size_t{0}, size_t{1}, Many(size.length)}) {
        const std::string label = std::string(size.name) + ", " +
                                  (tokens == 0 ? "no token" : tokens == 1 ? "1 token" : std::to_string(tokens) + " tokens");
        const size_t length = size.length;
        // Captures plain values and builds the text only when a row's prepare calls it.
        // Registering stays cheap, and a 10 MB text, 40 MB in memory with four-byte characters,
        // exists only while its own row runs.
        auto make = [length, tokens, field] { return std::make_shared<const std::wstring>(MakeText(length, tokens, field)); };
        Rows().push_back({kind + " match, " + label, 3, [make, field] {
                            const Text text = make();
                            // An untimed check that both sides do the same work. It compares the
                            // number of matches, not their positions, and a difference is reported
                            // on stderr while the row still runs.
                            if ((field ? FindFieldPlaceholders(*text) : FindSystemPlaceholders(*text)).size() !=
                                (field ? PlainScanField(*text) : PlainScanSystem(*text)).size())
                              std::fprintf(stderr, "scanner and engine disagree\n");
                            return Pair{Match(text, field), Scan(text, field)};
                          }});
        Rows().push_back({kind + " match+replace, " + label, 10, [make, field] {
                            const Text text = make();
                            return Pair{Replace(text, field, ShortAnswer), Scan(text, field)};
                          }});
        // Leaves the 100 B and 10 KB texts with several tokens, which makes two of these rows for
        // each kind.
        if (size.length <= 10'000 && tokens > 1) {
          // The regular expression the routines once compiled on every call, for comparison.
          Rows().push_back({"(std::wregex match, " + kind + " " + label + ")", 0, [make, field] {
                              const Text text = make();
                              // Describes the same tokens as the scanners: F with one or two
                              // digits, or S with the rest of the line up to its last ">>", or
                              // letters and spaces in parentheses. The capitals cover small
                              // letters too through the icase flag.
                              const std::wstring pattern =
                                  field ? L"[<]{2}F\\d\\d?[>]{2}" : L"[<]{2}(S.+|\\([A-Z ]+\\))[>]{2}";
                              Side regex{[text, pattern] {
                                           // Built inside the timed run on purpose: moved out, the
                                           // row would show the matching alone and leave out the
                                           // cost of compiling.
                                           const std::wregex expression(
                                               pattern, std::regex_constants::ECMAScript | std::regex_constants::icase);
                                           size_t count = 0;
                                           for (auto it = std::wsregex_iterator(text->begin(), text->end(), expression);
                                                it != std::wsregex_iterator(); ++it)
                                             ++count;
                                           // Uses the count, so the loop that only walks the
                                           // matches cannot be optimised away.
                                           benchmark::DoNotOptimize(count);
                                         },
                                         {}};
                              return Pair{regex, Scan(text, field)};
                            }});
        }
      }
    }
  }

  // A long line full of "<<S" and no ">>".
  for (const Size& size : {Size{"100 KB", 100'000}, Size{"1 MB", 1'000'000}}) {
    const size_t length = size.length;
    // The text is a single line with more than 33,000 openings even at the smaller size. A search
    // that ran to the end of the line from each of them would grow with the square of the length,
    // while the scanner measures the line once and finds nothing.
    auto make = [length] { return std::make_shared<const std::wstring>(Repeated(L"<<S", length)); };
    Rows().push_back({std::string("system match, ") + size.name + " of \"<<S\"", 3, [make] {
                        const Text text = make();
                        return Pair{Match(text, false), Scan(text, false)};
                      }});
    Rows().push_back({std::string("system match+replace, ") + size.name + " of \"<<S\"", 10, [make] {
                        const Text text = make();
                        return Pair{Replace(text, false, ShortAnswer), Scan(text, false)};
                      }});
  }

  // The texts and answers that once left the replacement's fast path, each against the scanner,
  // and at 4 times its length against itself.
  for (const Hostile& hostile : HostileTexts()) {
    // Captures the entry by copy. The list is a temporary that ends with this loop, and prepare
    // runs only later from main, so a reference would dangle.
    Rows().push_back({"replace, " + hostile.name, 10, [hostile] {
                        const Text text = std::make_shared<const std::wstring>(hostile.make(hostile.length));
                        return Pair{Replace(text, hostile.field, hostile.answer), Scan(text, hostile.field)};
                      }});
    // The same routine on both sides, so the ratio shows growth and not speed. Time in proportion
    // to the length gives about 4, which the target allows with some room; time growing with the
    // square would give about 16.
    Rows().push_back({"replace, 4 times the text: " + hostile.name, 4.5, [hostile] {
                        const Text large = std::make_shared<const std::wstring>(hostile.make(4 * hostile.length));
                        const Text text = std::make_shared<const std::wstring>(hostile.make(hostile.length));
                        return Pair{Replace(large, hostile.field, hostile.answer),
                                    Replace(text, hostile.field, hostile.answer)};
                      }});
  }
  // The ordinary text under the same growth test, with the token count raised along with the
  // length so that the density stays at one per 1,000 characters.
  Rows().push_back({"replace, 4 times the text: 1,000 tokens per 1 MB", 4.5, [] {
                      const Text large = std::make_shared<const std::wstring>(MakeText(4'000'000, 4'000, false));
                      const Text text = std::make_shared<const std::wstring>(MakeText(1'000'000, 1'000, false));
                      return Pair{Replace(large, false, ShortAnswer), Replace(text, false, ShortAnswer)};
                    }});

  // For comparison: what 4 times the text costs the plain scanner and a plain copy of the text,
  // where the text no longer fits the processor's caches as it did.
  Rows().push_back({"(scanner, 4 times the text: 1,000 tokens per 1 MB)", 0, [] {
                      const Text large = std::make_shared<const std::wstring>(MakeText(4'000'000, 4'000, false));
                      const Text text = std::make_shared<const std::wstring>(MakeText(1'000'000, 1'000, false));
                      return Pair{Scan(large, false), Scan(text, false)};
                    }});
  Rows().push_back({"(two copies of the text, 4 times the text: 1 MB)", 0, [] {
                      const Text large = std::make_shared<const std::wstring>(MakeText(4'000'000, 4'000, false));
                      const Text text = std::make_shared<const std::wstring>(MakeText(1'000'000, 1'000, false));
                      // Makes one copy behind a prefix and one plain, both allocated and freed
                      // within the run. Each passes through DoNotOptimize so that neither copy is
                      // dropped.
                      auto copies = [](Text t) {
                        return Side{[t] {
                                      std::wstring line = L"Looking for system placeholders: " + *t;
                                      benchmark::DoNotOptimize(line);
                                      std::wstring result = *t;
                                      benchmark::DoNotOptimize(result);
                                    },
                                    {}};
                      };
                      return Pair{copies(large), copies(text)};
                    }});

  MemoryRows().push_back({"peak heap, system placeholders in 10 MB with 10,000 tokens", [] {
                            // Rows that ran earlier may have left their own host in place, so this
                            // one is installed first, ahead of the starting figure, which keeps
                            // its allocations out of the result.
                            InstallHost(ShortAnswer);
                            const std::wstring text = MakeText(10'000'000, 10'000, false);
                            // Taken after the text is built, so the text itself does not count
                            // towards the peak. ResetPeak then starts from this same figure, which
                            // keeps the unsigned subtraction below from wrapping.
                            const size_t before = LiveHeap();
                            ResetPeak();
                            benchmark::DoNotOptimize(ReplaceSystemPlaceholders(text));
                            const double peak = static_cast<double>(PeakHeap() - before);
                            // Counted in bytes, not characters: 10,000,000 characters of four
                            // bytes are 40,000,000. A peak of 80,000,000 would print as "76.3 MiB
                            // (2.00x the text)".
                            const double text_bytes = static_cast<double>(text.size() * sizeof(wchar_t));
                            char ratio[32];
                            std::snprintf(ratio, sizeof ratio, " (%.2fx the text)", peak / text_bytes);
                            return Bytes(peak) + ratio;
                          }});
}

}  // namespace plexudo::bench
