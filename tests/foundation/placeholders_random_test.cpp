// The placeholder routines against an independent regular-expression engine (POSIX <regex.h>,
// leftmost-longest, which gives the same matches for these two patterns as a greedy
// backtracking engine): on random texts the matches, the questions to the host and the results
// must agree.
#include <gtest/gtest.h>
#include <regex.h>

#include <cctype>
#include <random>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "shared_state_fixture.h"

namespace plexudo {
namespace {

using reference::kPlaceholderPath;
using reference::TableSettings;

// All non-overlapping matches, left to right, of an extended POSIX pattern, letter case ignored.
// REG_NEWLINE keeps "." within a line, as the ECMAScript "." is.
std::vector<std::string> PosixMatches(const std::string& pattern, const std::string& text) {
  regex_t expression;
  if (regcomp(&expression, pattern.c_str(), REG_EXTENDED | REG_ICASE | REG_NEWLINE) != 0) {
    ADD_FAILURE() << "regcomp failed for " << pattern;
    return {};
  }
  std::vector<std::string> matches;
  size_t offset = 0;
  regmatch_t match;
  while (offset <= text.size() &&
         regexec(&expression, text.c_str() + offset, 1, &match, offset == 0 ? 0 : REG_NOTBOL) == 0) {
    if (match.rm_eo == match.rm_so) break;  // neither pattern matches empty
    matches.push_back(text.substr(offset + match.rm_so, match.rm_eo - match.rm_so));
    offset += match.rm_eo;
  }
  regfree(&expression);
  return matches;
}

// Every occurrence of find, ASCII letter case ignored, left to right.
std::string ReplaceAllAscii(const std::string& text, const std::string& find, const std::string& replacement) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string folded_text = lower(text), folded_find = lower(find);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = folded_text.find(folded_find, pos)) != std::string::npos; pos = hit + find.size())
    out += text.substr(pos, hit - pos) + replacement;
  return out + text.substr(pos);
}

void FillHostTable(TableSettings& table) {
  table.SetPlaceholder(L"<<S1>>", L"one");
  table.SetPlaceholder(L"<<S2>>", L"Operator s1");
  table.SetPlaceholder(L"<<S3>>", L"<<s1>>");  // an answer that holds a later match's text
  table.SetPlaceholder(L"<<F1>>", L"F-one");
  table.SetPlaceholder(L"<<F12>>", L"f12 value");
  table.SetPlaceholder(L"<<f2>>", L"");
}

std::string RandomText(std::mt19937& random) {
  static const std::vector<std::string> fragments = {
      "<<", ">>", "<", ">", "S1", "s1", "S", "s", "(Operator Name)", "(operator name)", "(Date Processed)",
      "(Time Processed)", "(A b)", "(", ")", "F1", "f2", "F12", "F123", "F", "x", "-", " ", "Ab", "zZ", "9", "\n",
      // whole tokens, so that texts hold several
      "<<S1>>", "<<(Operator Name)>>", "<<(OPERATOR NAME)>>", "<<(Date Processed)>>", "<<F1>>", "<<f12>>",
      "<<F123>>", "<<", ">>"};
  std::string text;
  const size_t count = random() % 14;
  for (size_t i = 0; i < count; ++i) text += fragments[random() % fragments.size()];
  return text;
}

struct Routine {
  const char* name;
  std::string posix_pattern;
  std::wstring (*replace)(const std::wstring&);
  bool maps_named_tokens;
};

class PlaceholderRandomTest : public testing::SharedStateTest {};

TEST_F(PlaceholderRandomTest, MatchesQuestionsAndResultsAgreeWithPosixRegex) {
  const std::vector<Routine> routines = {
      {"system", "[<]{2}(S.+|\\([A-Z ]+\\))[>]{2}", &ReplaceSystemPlaceholders, true},
      {"field", "[<]{2}F[0-9][0-9]?[>]{2}", &ReplaceFieldPlaceholders, false},
  };
  TableSettings reference_table;  // answers the expected questions without recording the routine's
  FillHostTable(reference_table);
  for (const Routine& routine : routines) {
    std::mt19937 random(20261218);
    int texts_with_matches = 0, texts_with_several = 0;
    for (int round = 0; round < 400; ++round) {
      const std::string text = RandomText(random);
      SCOPED_TRACE(std::string(routine.name) + " text: \"" + text + "\"");
      settings = std::make_shared<TableSettings>();
      FillHostTable(*settings);
      SharedSystemSettings = settings;

      const std::vector<std::string> matches = PosixMatches(routine.posix_pattern, text);
      texts_with_matches += !matches.empty();
      texts_with_several += matches.size() > 1;
      std::vector<TableSettings::Question> questions;
      std::string expected = text;
      for (const std::string& match : matches) {
        std::wstring token = FromUtf8(match);
        if (routine.maps_named_tokens) {
          if (match == "<<(Operator Name)>>") token = L"<<S2>>";
          if (match == "<<(Date Processed)>>") token = L"<<S3>>";
          if (match == "<<(Time Processed)>>") token = L"<<S4>>";
        }
        questions.emplace_back(kPlaceholderPath, token);
        expected = ReplaceAllAscii(expected, match, ToUtf8(reference_table.ReadSystemValue(kPlaceholderPath, token)));
      }

      EXPECT_EQ(ToUtf8(routine.replace(FromUtf8(text))), text.empty() ? "" : expected);
      EXPECT_EQ(settings->questions(), questions);
    }
    // The texts exercise the patterns, not only their absence.
    EXPECT_GT(texts_with_matches, 80) << routine.name;
    EXPECT_GT(texts_with_several, 10) << routine.name;
  }
  // Nothing was trapped.
  for (const reference::LogLine& line : log->lines()) EXPECT_NE(line.level, std::optional<int32_t>(1));
}

}  // namespace
}  // namespace plexudo
