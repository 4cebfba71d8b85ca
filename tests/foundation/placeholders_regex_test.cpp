// The placeholder scanners and routines against std::wregex, the engine the two patterns were
// first written for: on random texts that lean to the hard cases (nested and unbalanced "<<" and
// ">>", every kind of line break, letters beyond ASCII, long lines) the matches must be the same,
// and the routines must give what the chain gives when written out step by step with the
// regular expression's matches: each match in turn replaces every occurrence in the text as it
// is by then, ignoring case.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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

// The same family's own engine: JavaScript's regular expressions, whose letter case is ignored
// the way the patterns' family ignores it (an ASCII letter matches its other case, and no other
// character matches an ASCII letter). The texts here include the letters that Unicode folding
// would take for ASCII ones: the long s, the Kelvin sign, the dotted and dotless i.
std::vector<size_t> Utf16Offsets(const std::wstring& text) {
  std::vector<size_t> offsets(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) offsets[i + 1] = offsets[i] + (static_cast<uint32_t>(text[i]) > 0xFFFF ? 2 : 1);
  return offsets;
}

std::string JsonUtf16(const std::wstring& text) {
  std::string out = "\"";
  auto unit = [&](uint32_t u) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", u);
    out += code;
  };
  for (const wchar_t c : text) {
    const uint32_t code = static_cast<uint32_t>(c);
    if (code > 0xFFFF) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out + "\"";
}

TEST(PlaceholderScannerTest, MatchesAgreeWithJavaScriptRegularExpressions) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const char* source = std::getenv("PLEXUDO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path script = std::filesystem::path(source) / "tests/foundation/data/ecmascript_matches.js";
  std::vector<std::wstring> texts;
  std::mt19937 random(2718);
  const std::vector<std::wstring> letters = {L"\u017f", L"\u212a", L"\u0131", L"\u0130", L"<<\u017f1>>",
                                             L"<<(\u212a)>>", L"<<\u017f", L"(\u212a)", L"<<\u0192" L"1>>"};
  for (int round = 0; round < 4000; ++round) {
    std::wstring text = RandomText(random, round % 200 == 0 ? 400 : random() % 20);
    for (int k = random() % 3; k > 0; --k) text.insert(random() % (text.size() + 1), letters[random() % letters.size()]);
    texts.push_back(text);
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("plexudo-regex-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ofstream input(folder / "texts.json");
    input << "[";
    for (size_t i = 0; i < texts.size(); ++i) input << (i ? "," : "") << JsonUtf16(texts[i]);
    input << "]";
  }
  const std::string command = "node '" + script.string() + "' '" + (folder / "texts.json").string() + "' '" +
                              (folder / "matches.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream output(folder / "matches.txt");
  int differing = 0, with_matches = 0;
  for (const std::wstring& text : texts) {
    const std::vector<size_t> offsets = Utf16Offsets(text);
    for (auto find : {&FindSystemPlaceholders, &FindFieldPlaceholders}) {
      std::string line;
      ASSERT_TRUE(std::getline(output, line));
      std::string ours;
      for (const PlaceholderMatch& m : find(text))
        ours += (ours.empty() ? "" : " ") + std::to_string(offsets[m.position]) + " " +
                std::to_string(offsets[m.position + m.length] - offsets[m.position]);
      with_matches += !line.empty();
      if (ours != line) {
        ++differing;
        ADD_FAILURE() << "text: " << Shown(text) << "\n  JavaScript: " << line << "\n  ours: " << ours;
      }
    }
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(differing, 0);
  EXPECT_GT(with_matches, 1000);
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
