// The placeholder scanners and routines against std::wregex, the engine the two patterns were
// first written for: on random texts that lean to the hard cases (nested and unbalanced "<<" and
// ">>", every kind of line break, letters beyond ASCII, long lines) the matches must be the same,
// and the routines must give what the chain gives when written out step by step with the
// regular expression's matches: each match in turn replaces every occurrence in the text as it
// is by then, ignoring case.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <map>
#include <random>
#include <regex>

#include "foundation/handled_error.h"
#include "foundation/placeholders.h"
#include "foundation/shared_code.h"
#include "shared_state_fixture.h"

namespace plexudo {
namespace {

using reference::kPlaceholderPath;
using reference::TableSettings;

const wchar_t kSystemPattern[] = L"[<]{2}(S.+|\\([A-Z ]+\\))[>]{2}";
const wchar_t kFieldPattern[] = L"[<]{2}F\\d\\d?[>]{2}";

// std::regex's matcher recurses once per character a "S.+" takes in; the oracle gets a stack
// large enough for the longest texts here.
void WithLargeStack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t{64} << 20);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

std::vector<PlaceholderMatch> RegexMatches(const wchar_t* pattern, const std::wstring& text) {
  static std::map<const wchar_t*, std::wregex> compiled;
  auto it = compiled.find(pattern);
  if (it == compiled.end())
    it = compiled.emplace(pattern, std::wregex(pattern, std::regex_constants::ECMAScript | std::regex_constants::icase))
             .first;
  const std::wregex& expression = it->second;
  std::vector<PlaceholderMatch> matches;
  auto collect = [&] {
    for (auto m = std::wsregex_iterator(text.begin(), text.end(), expression); m != std::wsregex_iterator(); ++m)
      matches.push_back({static_cast<size_t>(m->position()), static_cast<size_t>(m->length())});
  };
  if (text.size() > 500) {
    WithLargeStack(collect);
  } else {
    collect();
  }
  return matches;
}

// Fragments that make up the random texts. Characters whose case partner is an ASCII letter
// (long s, Kelvin sign, dotless i) are left out: for them the regular expression follows the C
// library's case tables and the plug-in its own, and placeholders_test covers them.
const std::vector<std::wstring>& Fragments() {
  static const std::vector<std::wstring> fragments = {
      L"<<", L">>", L"<", L">", L"<<<", L">>>", L"<<S", L"<<s", L"<<(", L")>>", L"<<F", L"<<f", L"S", L"s", L"F",
      L"f", L"1", L"12", L"123", L"(", L")", L" ", L"x", L"Ab", L"(Operator Name)", L"(operator name)",
      L"(Date Processed)", L"(A b)", L"(\u00c4rger)", L"(\u00e4)", L"\u00e4", L"\u00c4", L"\u00df", L"\u03a3",
      L"\u03c2", L"\u0416", L"\u0436", L"\u0663", L"\uff21", L"\U0001F600",
      // every line break, and characters that are no line break for the pattern
      L"\n", L"\r", L"\r\n", L"\u2028", L"\u2029", L"\u0085", L"\v", L"\f", L"\t", std::wstring(1, L'\0'),
      // whole tokens, so that texts hold several
      L"<<S1>>", L"<<s2>>", L"<<(Operator Name)>>", L"<<(OPERATOR NAME)>>", L"<<(Time Processed)>>", L"<<F1>>",
      L"<<f12>>", L"<<F123>>", L"<<S\u00e4>>", L"<<(\u00e4)>>"};
  return fragments;
}

std::wstring RandomText(std::mt19937& random, size_t fragments) {
  std::wstring text;
  for (size_t i = 0; i < fragments; ++i) text += Fragments()[random() % Fragments().size()];
  return text;
}

// Texts of tokens and words alone, where no occurrence can differ from a match.
std::wstring RandomCleanText(std::mt19937& random) {
  static const std::vector<std::wstring> parts = {
      L"<<S1>>\n", L"<<s1>>\n", L"<<S2 b>>\n", L"<<(Operator Name)>>", L"<<(OPERATOR NAME)>>", L"<<(Date Processed)>>",
      L"<<(A b)>>", L"<<F1>>", L"<<f1>>", L"<<F12>>", L"<<F2>>", L" word ", L"\u00e4\u00c4", L"\n", L"-"};
  std::wstring text;
  const size_t count = random() % 12;
  for (size_t i = 0; i < count; ++i) text += parts[random() % parts.size()];
  return text;
}

std::string Shown(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

TEST(PlaceholderScannerTest, MatchesAgreeWithStdRegexOnRandomTexts) {
  struct Pattern {
    const char* name;
    const wchar_t* regex;
    std::vector<PlaceholderMatch> (*find)(std::wstring_view);
  };
  const std::vector<Pattern> patterns = {{"system", kSystemPattern, &FindSystemPlaceholders},
                                         {"field", kFieldPattern, &FindFieldPlaceholders}};
  for (const Pattern& pattern : patterns) {
    std::mt19937 random(4711);
    int with_matches = 0, with_several = 0;
    for (int round = 0; round < 3000; ++round) {
      // Now and then a long text, where lines run to thousands of characters.
      const size_t fragments = round % 150 == 0 ? 2000 : random() % 20;
      const std::wstring text = RandomText(random, fragments);
      const std::vector<PlaceholderMatch> expected = RegexMatches(pattern.regex, text);
      const std::vector<PlaceholderMatch> actual = pattern.find(text);
      with_matches += !expected.empty();
      with_several += expected.size() > 1;
      ASSERT_EQ(actual.size(), expected.size()) << pattern.name << " text: " << Shown(text);
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].position, expected[i].position) << pattern.name << " match " << i << ": " << Shown(text);
        EXPECT_EQ(actual[i].length, expected[i].length) << pattern.name << " match " << i << ": " << Shown(text);
      }
    }
    // The texts exercise the patterns, not only their absence.
    EXPECT_GT(with_matches, 600) << pattern.name;
    EXPECT_GT(with_several, 100) << pattern.name;
  }
}

class PlaceholderChainTest : public testing::SharedStateTest {
 public:
  // Answers that keep the texts short, that hold a later match's text or its own, that hold
  // "<" or ">", and that are empty.
  static void FillHost(TableSettings& table) {
    table.SetPlaceholder(L"<<S1>>", L"one");
    table.SetPlaceholder(L"<<S2>>", L"Operator <<s1>>");
    table.SetPlaceholder(L"<<S3>>", L"");
    table.SetPlaceholder(L"<<F1>>", L"F-one");
    table.SetPlaceholder(L"<<F12>>", L"<<f1>><");
    table.SetPlaceholder(L"<<f2>>", L"");
    table.Set(kPlaceholderPath, L"<<(A b)>>", L"a > b");
    table.Set(kPlaceholderPath, L"<<(OPERATOR NAME)>>", L"<<(operator name)>>");
  }
};

// The chain written out as it reads: the regular expression's matches, each in turn replacing
// every occurrence in the working text, ignoring case, by the host's answer.
struct Chain {
  std::wstring result;
  std::vector<TableSettings::Question> questions;
};

Chain WrittenOut(const wchar_t* pattern, bool maps_named_tokens, const std::wstring& text) {
  TableSettings host;
  PlaceholderChainTest::FillHost(host);
  Chain chain{text, {}};
  for (const PlaceholderMatch& m : RegexMatches(pattern, text)) {
    const std::wstring match = text.substr(m.position, m.length);
    std::wstring token = match;
    if (maps_named_tokens && match == L"<<(Operator Name)>>") token = L"<<S2>>";
    if (maps_named_tokens && match == L"<<(Date Processed)>>") token = L"<<S3>>";
    if (maps_named_tokens && match == L"<<(Time Processed)>>") token = L"<<S4>>";
    chain.questions.emplace_back(kPlaceholderPath, token);
    chain.result = ReplaceIgnoreCase(chain.result, match, host.ReadSystemValue(kPlaceholderPath, token));
  }
  return chain;
}

TEST_F(PlaceholderChainTest, RoutinesGiveWhatTheChainWrittenOutGives) {
  struct Routine {
    const char* name;
    const wchar_t* regex;
    std::wstring (*replace)(const std::wstring&);
    bool maps_named_tokens;
  };
  const std::vector<Routine> routines = {{"system", kSystemPattern, &ReplaceSystemPlaceholders, true},
                                         {"field", kFieldPattern, &ReplaceFieldPlaceholders, false}};
  for (const Routine& routine : routines) {
    std::mt19937 random(1812);
    int changed = 0;
    for (int round = 0; round < 1500; ++round) {
      const std::wstring text = round % 2 ? RandomCleanText(random) : RandomText(random, random() % 16);
      settings = std::make_shared<TableSettings>();
      FillHost(*settings);
      SharedSystemSettings = settings;
      const Chain expected = WrittenOut(routine.regex, routine.maps_named_tokens, text);
      const std::wstring actual = routine.replace(text);
      changed += actual != text;
      EXPECT_EQ(actual, expected.result) << routine.name << " text: " << Shown(text);
      EXPECT_EQ(settings->questions(), expected.questions) << routine.name << " text: " << Shown(text);
    }
    EXPECT_GT(changed, 400) << routine.name;
  }
  // Nothing was trapped.
  for (const reference::LogLine& line : log->lines()) EXPECT_NE(line.level, std::optional<int32_t>(1));
}

}  // namespace
}  // namespace plexudo
