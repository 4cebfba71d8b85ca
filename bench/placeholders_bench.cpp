// The placeholder routines against a plain hand-written scanner that finds the same matches in
// the same texts: matching alone, and matching with replacing, at 100 B to 10 MB with none, one
// and many tokens; a long line full of "<<S" without ">>"; the peak heap for a 10 MB text.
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

// The host's side, as cheap as it can be: the plug-in's own costs are what is measured.
class SilentLog : public PluginLog {
 public:
  void WriteLog(const std::wstring&, int32_t) override {}
  void WriteText(const std::wstring&) override {}
};

class AnsweringSettings : public SystemSettings {
 public:
  // The answer depends only on the text's length, so a text of four characters gives "value 4"
  // without any look-up.
  std::wstring ReadSystemValue(const std::wstring&, const std::wstring& text) override {
    return L"value " + std::to_wstring(text.size());
  }
};

// These are the four characters that "." does not match in an ECMAScript expression, so a "<<S"
// token ends where the regular expression's would.
bool IsLineEnd(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029'; }
bool IsPlainLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The baseline: what one would write to find these tokens, line by line, ASCII only.
std::vector<PlaceholderMatch> PlainScanSystem(std::wstring_view text) {
  // A "<<S" token reaches to the last ">>" of its line, as the greedy ".+" does: "<<Sa>> b>>" is
  // one match of 10 characters, not one of 6. A token in parentheses ends at its own ")>>".
  std::vector<PlaceholderMatch> found;
  const size_t n = text.size();
  size_t line_end = 0, last_close = std::wstring_view::npos;
  for (size_t i = text.find(L'<'); i != std::wstring_view::npos && i + 2 < n; i = text.find(L'<', i + 1)) {
    if (text[i + 1] != L'<') continue;
    if (text[i + 2] == L'S' || text[i + 2] == L's') {
      // The line's end and its last ">>" are looked up once per line and kept for further "<<S" in
      // it. Searching again for each would make a long unclosed line take quadratic time.
      if (i >= line_end) {
        line_end = i;
        while (line_end < n && !IsLineEnd(text[line_end])) ++line_end;
        last_close = text.substr(0, line_end).rfind(L">>");
      }
      // At least one character must stand between the S and the ">>", so "<<S>>" is no match. The
      // comparison also rejects a ">>" before i, which rfind may answer from an earlier line.
      if (last_close != std::wstring_view::npos && last_close >= i + 4) {
        found.push_back({i, last_close + 2 - i});
        // This is the token's last character, and the loop goes on searching one further, so
        // matches never overlap.
        i = last_close + 1;
      }
    } else if (text[i + 2] == L'(') {
      size_t j = i + 3;
      while (j < n && (IsPlainLetter(text[j]) || text[j] == L' ')) ++j;
      // Requires at least one letter or space in the name. For "<<(Name B)>>" at 0, j stops at 9
      // and the length is 12.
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
  auto digit = [&](size_t at) { return at < n && text[at] >= L'0' && text[at] <= L'9'; };
  // The shortest token, "<<F1>>", has six characters, so i + 5 must still lie inside the text.
  // This also keeps the substr below within range.
  for (size_t i = text.find(L'<'); i != std::wstring_view::npos && i + 5 < n; i = text.find(L'<', i + 1)) {
    if (text[i + 1] != L'<' || (text[i + 2] != L'F' && text[i + 2] != L'f') || !digit(i + 3)) continue;
    // One or two digits are accepted: "<<F12>>" closes at i + 5 and is 7 long, while in "<<F123>>"
    // a digit stands there and nothing matches.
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
  size_t word = 0;
  const size_t line_count = std::max<size_t>(1, length / 72);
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
        // Writes the number in base 26 with letters as digits, lowest first, so 1 gives "B" and 27
        // gives "BB". Only odd numbers get here, so the name is never empty.
        for (size_t k = placed; k; k /= 26) name += static_cast<wchar_t>(L'A' + k % 26);
        token = L"<<(Name " + name + L")>>";
      }
      // One token per line matters for the system kind: two in a line would be read as one match
      // reaching to the last ">>".
      row.insert(row.size() / 2, token + L" ");
      ++placed;
    }
    text += row + L"\n";
  }
  // The last line usually runs past the length, so the text is cut to the exact size and its last
  // character turned into a line end.
  text.resize(length);
  if (!text.empty()) text.back() = L'\n';
  return text;
}

struct Size {
  const char* name;
  size_t length;
};
const Size kSizes[] = {{"100 B", 100}, {"10 KB", 10'000}, {"1 MB", 1'000'000}, {"10 MB", 10'000'000}};

// One token per 1,000 characters, which gives 10,000 for the 10 MB text. The minimum of three
// keeps "many" apart from the cases with none and one.
size_t Many(size_t length) { return std::max<size_t>(3, length / 1000); }

void InstallHost() {
  // These replace whatever a connection bed had installed, and Bed::Reinstall does the reverse
  // when a bed is used again.
  SharedPluginLog = std::make_shared<SilentLog>();
  SharedSystemSettings = std::make_shared<AnsweringSettings>();
}

// The host installed before each run, then body timed.
std::function<std::function<void()>()> Prepared(std::function<void()> body) {
  return [body] {
    InstallHost();
    return body;
  };
}

}  // namespace

void RegisterPlaceholderBenchmarks() {
  for (const bool field : {false, true}) {
    const std::string kind = field ? "field" : "system";
    for (const Size& size : kSizes) {
      for (const size_t tokens : {size_t{0}, size_t{1}, Many(size.length)}) {
        const std::string tokens_name = tokens == 0 ? "0" : tokens == 1 ? "1" : "many";
        const std::string suffix = kind + "/" + size.name + "/" + tokens_name;
        // The closures registered below share ownership of the text, as they run long after this
        // loop has ended.
        auto text = std::make_shared<const std::wstring>(MakeText(size.length, tokens, field));
        // Compares only the number of matches, once per text and outside any timing. A difference
        // is reported on stderr and the benchmarks are registered all the same.
        if ((field ? FindFieldPlaceholders(*text) : FindSystemPlaceholders(*text)).size() !=
            (field ? PlainScanField(*text) : PlainScanSystem(*text)).size())
          std::fprintf(stderr, "scanner and engine disagree on %s\n", suffix.c_str());
        Register("scan/" + suffix, Prepared([text, field] {
                   benchmark::DoNotOptimize(field ? PlainScanField(*text) : PlainScanSystem(*text));
                 }));
        Register("match/" + suffix, Prepared([text, field] {
                   benchmark::DoNotOptimize(field ? FindFieldPlaceholders(*text) : FindSystemPlaceholders(*text));
                 }));
        Register("replace/" + suffix, Prepared([text, field] {
                   benchmark::DoNotOptimize(field ? ReplaceFieldPlaceholders(*text) : ReplaceSystemPlaceholders(*text));
                 }));
        const std::string label = kind + " " + size.name + ", " +
                                  (tokens == 0 ? "no token" : tokens == 1 ? "1 token" : std::to_string(tokens) + " tokens");
        // The substr drops the kind from the label so that the operation can follow it: "system 1
        // MB, 1000 tokens" becomes "system match, 1 MB, 1000 tokens".
        Rows().push_back({kind + " match, " + label.substr(kind.size() + 1), "match/" + suffix, "scan/" + suffix, "<= 3x"});
        // The target for replacing applies to a single case, the system tokens in 1 MB with 1,000
        // of them.
        const bool targeted = !field && size.length == 1'000'000 && tokens > 1;
        Rows().push_back({kind + " match+replace, " + label.substr(kind.size() + 1), "replace/" + suffix,
                          "scan/" + suffix, targeted ? "<= 10x" : ""});
        if (size.length <= 10'000 && tokens > 1) {
          // The regular expression the routines used to compile on every call, for comparison.
          const std::wstring pattern = field ? L"[<]{2}F\\d\\d?[>]{2}" : L"[<]{2}(S.+|\\([A-Z ]+\\))[>]{2}";
          Register("regex/" + suffix, Prepared([text, pattern] {
            // Compiled inside the timed body, so each iteration pays for it as each call once did.
            const std::wregex expression(pattern, std::regex_constants::ECMAScript | std::regex_constants::icase);
            size_t count = 0;
            // Matches are found only as the iterator advances, so walking through all of them is
            // what makes the search run.
            for (auto it = std::wsregex_iterator(text->begin(), text->end(), expression); it != std::wsregex_iterator();
                 ++it)
              ++count;
            benchmark::DoNotOptimize(count);
          }));
          Rows().push_back({"(std::wregex match, " + label.substr(kind.size() + 1) + ")", "regex/" + suffix,
                            "scan/" + suffix, ""});
        }
      }
    }
  }

  // A long line full of "<<S" and no ">>".
  for (const Size& size : {Size{"100 KB", 100'000}, Size{"1 MB", 1'000'000}}) {
    // Each "<<S" could start a token and none can close. For 100 KB that is 33,334 candidates, so
    // a routine that looked to the line's end from each would show up here at once.
    std::wstring line;
    while (line.size() < size.length) line += L"<<S";
    auto text = std::make_shared<const std::wstring>(line);
    const std::string suffix = std::string("system/unclosed ") + size.name;
    Register("scan/" + suffix, Prepared([text] { benchmark::DoNotOptimize(PlainScanSystem(*text)); }));
    Register("match/" + suffix, Prepared([text] { benchmark::DoNotOptimize(FindSystemPlaceholders(*text)); }));
    Register("replace/" + suffix, Prepared([text] { benchmark::DoNotOptimize(ReplaceSystemPlaceholders(*text)); }));
    Rows().push_back({std::string("system match, ") + size.name + " of \"<<S\"", "match/" + suffix, "scan/" + suffix,
                      "<= 3x"});
    Rows().push_back({std::string("system match+replace, ") + size.name + " of \"<<S\"", "replace/" + suffix,
                      "scan/" + suffix, ""});
  }

  MemoryRows().push_back({"peak heap, system placeholders in 10 MB with 10,000 tokens", [] {
                            // The memory rows run last, when a connection bed's log and settings
                            // may still be installed.
                            InstallHost();
                            const std::wstring text = MakeText(10'000'000, 10'000, false);
                            // Read after the text exists, so the text itself is not part of the
                            // result. As ResetPeak follows directly, the peak starts at this
                            // figure and the difference starts at zero.
                            const size_t before = LiveHeap();
                            ResetPeak();
                            benchmark::DoNotOptimize(ReplaceSystemPlaceholders(text));
                            const double peak = static_cast<double>(PeakHeap() - before);
                            // Measured in bytes, not characters: with a wchar_t of 4 bytes the
                            // text takes 40,000,000, and a ratio of 1.00x means room for one more
                            // copy of it.
                            const double text_bytes = static_cast<double>(text.size() * sizeof(wchar_t));
                            char ratio[32];
                            std::snprintf(ratio, sizeof ratio, " (%.2fx the text)", peak / text_bytes);
                            return Bytes(peak) + ratio;
                          }});
}

}  // namespace plexudo::bench
