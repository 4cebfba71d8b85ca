// Small utilities: ContainsText, ArrayCount, ToInt32, the case-folding helpers and SecretText.
#include <gtest/gtest.h>

#include <limits>

#include "foundation/handled_error.h"
#include "foundation/secret_text.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

TEST(ContainsTextTest, IgnoresLetterCaseAndFindsNothingInAnEmptyText) {
  struct Case {
    std::wstring text, find;
    bool expected;
  };
  const std::vector<Case> cases = {
      {L"Invoice %DATE%", L"%date%", true},
      {L"invoice %date%", L"%DATE%", true},
      {L"100%", L"%", true},
      {L"Invoice", L"%", false},
      {L"%DAT", L"%DATE%", false},
      {L"", L"", false},
      {L"", L"%", false},
      {L"abc", L"", true},
      {L"Straße GRÜN", L"grün", true},
      {L"ÄRGER", L"ärger", true},
      {L"Åsa", L"åSA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text + L" / " + c.find));
    EXPECT_EQ(ContainsText(c.text, c.find), c.expected);
  }
}

TEST(ArrayCountTest, CountsElementsAndGivesZeroWhenTheCountDoesNotFit) {
  EXPECT_EQ(ArrayCount(std::vector<std::wstring>{}), 0);
  EXPECT_EQ(ArrayCount(std::vector<std::wstring>(4)), 4);  // dimensioned 0 to 3
  EXPECT_EQ(ArrayCount(std::vector<int>(32767)), 32767);
  EXPECT_EQ(ArrayCount(std::vector<char>(32768)), 0);
}

TEST(ToInt32Test, AcceptsTrimmedDecimalsAndRaisesOtherwise) {
  struct Good {
    std::wstring text;
    int32_t value;
  };
  for (const Good& c : std::vector<Good>{{L"0", 0},
                                         {L" 42 ", 42},
                                         {L"-17", -17},
                                         {L"+8", 8},
                                         {L"2147483647", std::numeric_limits<int32_t>::max()},
                                         {L"-2147483648", std::numeric_limits<int32_t>::min()},
                                         {L"007", 7}}) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(ToInt32(c.text), c.value);
  }
  struct Bad {
    std::wstring text;
    int32_t number;
  };
  for (const Bad& c : std::vector<Bad>{{L"", 13},
                                       {L"  ", 13},
                                       {L"-", 13},
                                       {L"12a", 13},
                                       {L"1 2", 13},
                                       {L"3.5", 13},
                                       {L"2147483648", 6},
                                       {L"-2147483649", 6},
                                       {L"99999999999999999999", 6}}) {
    SCOPED_TRACE(ToUtf8(c.text));
    try {
      ToInt32(c.text);
      ADD_FAILURE() << "no error raised";
    } catch (const HandledError& error) {
      EXPECT_EQ(error.number(), c.number);
    }
  }
}

TEST(ReplaceIgnoreCaseTest, ReplacesEveryOccurrenceInAnyLetterCase) {
  struct Case {
    std::wstring text, find, replacement, expected;
  };
  const std::vector<Case> cases = {
      {L"%date%-%DATE%-%Date%", L"%DATE%", L"2026", L"2026-2026-2026"},
      {L"<<S1>>x<<s1>>", L"<<S1>>", L"", L"x"},
      {L"aaa", L"aa", L"b", L"ba"},           // left to right, without overlaps
      {L"abc", L"", L"x", L"abc"},            // nothing to find
      {L"GRÜN grün", L"grün", L"rot", L"rot rot"},
      {L"abab", L"ab", L"abab", L"abababab"},  // the replacement is not searched again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(ReplaceIgnoreCase(c.text, c.find, c.replacement), c.expected);
  }
}

TEST(TextHelpersTest, FoldTrimSplitAndBool) {
  EXPECT_EQ(ToUpperText(L"straße äöü"), L"STRAßE ÄÖÜ");
  EXPECT_EQ(ToLowerText(L"ÄÖÜ ABC"), L"äöü abc");
  EXPECT_TRUE(EqualsIgnoreCase(L"Ärger", L"äRGER"));
  EXPECT_FALSE(EqualsIgnoreCase(L"abc", L"abcd"));
  EXPECT_EQ(TrimText(L" \t a b \t "), L"a b");
  EXPECT_EQ(SplitText(L"a;b;;c", L";"), (std::vector<std::wstring>{L"a", L"b", L"", L"c"}));
  EXPECT_EQ(SplitText(L"", L";"), (std::vector<std::wstring>{L""}));
  EXPECT_EQ(BoolText(true), L"True");
  EXPECT_EQ(BoolText(false), L"False");
}

TEST(SecretTextTest, ReplacingAndClearingDropTheValue) {
  SecretText secret(L"first password");
  EXPECT_EQ(secret.value(), L"first password");
  secret.Set(L"pw2");
  EXPECT_EQ(secret.value(), L"pw2");
  secret.Clear();
  EXPECT_EQ(secret.value(), L"");
}

}  // namespace
}  // namespace plexudo
