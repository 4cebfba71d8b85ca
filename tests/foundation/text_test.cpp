// Small utilities: ContainsText, ArrayCount, ToInt32, the case-folding helpers and SecretText.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <stdexcept>
#include <string>

#include "foundation/handled_error.h"
#include "foundation/secret_text.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

// An empty text contains nothing, not even an empty search text, while any other text contains the
// empty one. The check for an empty text therefore has to come before the search.
TEST(ContainsTextTest, IgnoresLetterCaseAndFindsNothingInAnEmptyText) {
  struct Case {
    std::wstring text, find;
    bool expected;
  };
  // "%DAT" guards against accepting a partial match at the end of the text. The German and Swedish
  // words need case folding beyond ASCII.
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

// The result has the range of a signed 16-bit number. 32,767 elements are still counted, and one
// more gives 0 instead of a wrapped or negative value.
TEST(ArrayCountTest, CountsElementsAndGivesZeroWhenTheCountDoesNotFit) {
  EXPECT_EQ(ArrayCount(std::vector<std::wstring>{}), 0);
  EXPECT_EQ(ArrayCount(std::vector<std::wstring>(4)), 4);  // dimensioned 0 to 3
  EXPECT_EQ(ArrayCount(std::vector<int>(32767)), 32767);
  EXPECT_EQ(ArrayCount(std::vector<char>(32768)), 0);
}

// Two kinds of failure are kept apart by number: 13 for a text that is no whole number and 6 for a
// number outside the 32-bit range.
TEST(ToInt32Test, AcceptsTrimmedDecimalsAndRaisesOtherwise) {
  struct Good {
    std::wstring text;
    int32_t value;
  };
  // Both ends of the range are included. The lower one has no positive counterpart in 32 bits, so
  // negating after parsing the digits in that width would overflow.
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
  // Blanks are cut at the ends only, so "1 2" is malformed. The last entry does not fit 64 bits
  // either and must still count as an overflow, not as a malformed text.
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
      // Reached only if the call returns, so a silently accepted text fails the test.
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
  // After a hit the search goes on behind it in the source text. In "aaa" the hit at 0 uses two
  // characters and leaves a single "a". In "abab" both hits are replaced once, giving eight
  // characters and no endless growth.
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
  // ß has no single capital letter in the simple mapping and stays as it is, so the text keeps its
  // length.
  EXPECT_EQ(ToUpperText(L"straße äöü"), L"STRAßE ÄÖÜ");
  EXPECT_EQ(ToLowerText(L"ÄÖÜ ABC"), L"äöü abc");
  EXPECT_TRUE(EqualsIgnoreCase(L"Ärger", L"äRGER"));
  EXPECT_FALSE(EqualsIgnoreCase(L"abc", L"abcd"));
  EXPECT_EQ(TrimText(L" \t a b \t "), L"a b");
  // Empty parts between separators are kept, so positions stay meaningful to a caller that reads
  // parts by index.
  EXPECT_EQ(SplitText(L"a;b;;c", L";"), (std::vector<std::wstring>{L"a", L"b", L"", L"c"}));
  // An empty text gives one empty part, not an empty list, so the first part can be read.
  EXPECT_EQ(SplitText(L"", L";"), (std::vector<std::wstring>{L""}));
  EXPECT_EQ(BoolText(true), L"True");
  EXPECT_EQ(BoolText(false), L"False");
}

// Letter case comes from the Unicode table whatever the process locale says: the host may run
// under any locale, and the C library's tables differ between systems.
TEST(CaseFoldingTest, FollowsUnicodeSimpleCaseFoldingUnderAnyProcessLocale) {
  struct Case {
    std::wstring a, b;
    bool equal;
  };
  // Each pair is also a probe for a shortcut that would fail: ASCII-only folding, whole-word rules
  // such as ß to ss, or folding by 16-bit units, which would miss the Deseret pair where wchar_t
  // has 16 bits and each letter takes two.
  const std::vector<Case> cases = {
      {L"Ärger", L"äRGER", true},
      {L"STRAẞE", L"straße", true},      // capital sharp s folds to ß
      {L"\u212A", L"k", true},          // the Kelvin sign folds to k
      {L"ΣΟΦΟΣ", L"σοφος", true},        // final sigma and sigma fold alike
      {L"Ǆ", L"ǆ", true},                // a title-case pair
      {L"Ⰰ", L"ⰰ", true},                // Glagolitic
      {L"\U00010400", L"\U00010428", true},  // Deseret, beyond the 16-bit range
      {L"ß", L"ss", false},              // simple folding only: one character stays one
      {L"ı", L"i", false},               // no Turkish special casing
      {L"a", L"b", false},
  };
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    // A locale that is not installed makes setlocale return null and is skipped, so the test runs
    // on systems without C.UTF-8.
    if (!std::setlocale(LC_ALL, locale)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + ToUtf8(c.a + L" / " + c.b));
      // The three helpers must agree on each pair. The brackets below put the match inside a
      // longer text, so comparing whole strings is not enough.
      EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal);
      EXPECT_EQ(ContainsText(L"[" + c.a + L"]", c.b), c.equal);
      // Compares two truth values: the text must become "<x>" exactly when the pair is equal, and
      // must not do so otherwise.
      EXPECT_EQ(ReplaceIgnoreCase(L"<" + c.a + L">", c.b, L"x") == L"<x>", c.equal);
    }
  }
  // The locale belongs to the whole process, so it is set back for the tests that run later.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(FoldCase(U'Ä'), U'ä');
  EXPECT_EQ(FoldCase(U'1'), U'1');
  EXPECT_EQ(ToUpperText(L"ǆ straße"), L"Ǆ STRAßE");
  // Lowering is no mirror of raising: capital ẞ goes down to ß, but ß does not go up again. The
  // title-case ǅ has the same small form as Ǆ.
  EXPECT_EQ(ToLowerText(L"ǅ ẞ"), L"ǆ ß");
}

// One definition each: a blank is a space or a tab, a digit an ASCII digit, whatever the locale.
TEST(TextDefinitionsTest, BlanksAreSpacesAndTabsAndDigitsAreAscii) {
  // Under a Unicode locale the C library may class further characters as blanks or digits, so this
  // is where a helper relying on it would differ.
  std::setlocale(LC_ALL, "C.UTF-8");
  struct Trim {
    std::wstring text, trimmed;
  };
  // Line breaks are not blanks either, so "\na\r" comes back whole.
  for (const Trim& c : std::vector<Trim>{{L" \t a b \t ", L"a b"},
                                         {L"\u00A0a\u00A0", L"\u00A0a\u00A0"},  // no-break space
                                         {L"\u2003a", L"\u2003a"},                // em space
                                         {L"\na\r", L"\na\r"},
                                         {L" \t ", L""}}) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(TrimText(c.text), c.trimmed);
  }
  EXPECT_EQ(ToInt32(L"\t42 "), 42);
  // Unicode blanks before the digits, full-width and Arabic digits, a superscript, and an ASCII
  // digit followed by an Arabic one. The last must be refused as a whole instead of being read as
  // 4.
  for (const std::wstring text : {L"\u200342", L"\u00A042", L"\n42", L"４２", L"٤٢", L"²", L"4\u0662"}) {
    SCOPED_TRACE(ToUtf8(text));
    try {
      ToInt32(text);
      ADD_FAILURE() << "no error raised";
    } catch (const HandledError& error) {
      // A type mismatch, because the characters are not recognised as digits at all.
      EXPECT_EQ(error.number(), error_number::kTypeMismatch);
    }
  }
  std::setlocale(LC_ALL, "C");
}

TEST(ToInt64Test, TakesWholeNumbersOfSixtyFourBits) {
  EXPECT_EQ(ToInt64(L" 9000000000 "), 9000000000LL);
  EXPECT_EQ(ToInt64(L"9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ToInt64(L"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  // Each is one past an end of the range, so the overflow has to be noticed before the value
  // wraps.
  for (const std::wstring text : {L"9223372036854775808", L"-9223372036854775809"}) {
    try {
      ToInt64(text);
      ADD_FAILURE() << "no error raised for " << ToUtf8(text);
    } catch (const HandledError& error) {
      EXPECT_EQ(error.number(), error_number::kOverflow);
    }
  }
}

TEST(Utf8Test, EncodesEveryCharacterAndOnlyCharacters) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  // U+00E4 splits into the bits 00011 and 100100, which gives C3 A4. A surrogate without its
  // partner becomes U+FFFD, three bytes EF BF BD, and the x after it is kept instead of being
  // taken as the missing half.
  const std::vector<Case> cases = {
      {u"abc", "abc"},
      {u"\u00E4", "\xC3\xA4"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair in, four bytes out
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},  // a lone high surrogate
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},          // a lone low surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
  // The literal is one wide character or a surrogate pair depending on the platform; the bytes
  // must be the same.
  EXPECT_EQ(ToUtf8(std::wstring(L"\U0001F600")), "\xF0\x9F\x98\x80");
  // A 32-bit wchar_t can hold a lone surrogate or a value past U+10FFFF, neither of which is a
  // character, so both become U+FFFD.
  if constexpr (sizeof(wchar_t) == 4) {
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
  }
}

TEST(Utf8Test, DecodesStrictlyAndReplacesWhatIsNoCharacter) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const std::u16string bad(1, char16_t(0xFFFD));
  // A byte that cannot continue a sequence starts afresh, so E0 80 AF gives three replacements: E0
  // does not allow 80 as its second byte, and neither 80 nor AF can start a character. E2 82 is a
  // valid beginning that merely ends too soon and gives one.
  const std::vector<Case> cases = {
      {"a\xC3\xA4", u"a\u00E4"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},    // a surrogate pair out
      {"\xC0\x80", bad + bad},                  // overlong NUL
      {"\xC1\xBF", bad + bad},                  // overlong
      {"\xE0\x80\xAF", bad + bad + bad},        // overlong "/"
      {"\xF0\x8F\xBF\xBF", bad + bad + bad + bad},  // overlong below U+10000
      {"\xED\xA0\x80", bad + bad + bad},        // an encoded surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
      {"\xF5\x80", bad + bad},
      {"\xE2\x82", bad},                        // cut short: one replacement
      {"\xE2\x82x", bad + u"x"},
      {"\x80x", bad + u"x"},                     // a stray continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    // Checks the wide-character route against the UTF-16 one. Both are turned back into UTF-8
    // first, so the comparison holds for either width of wchar_t.
    EXPECT_EQ(ToUtf8(FromUtf8(c.utf8)), ToUtf8(c.utf16));
  }
}

// A standard library's what() text need not be UTF-8 (a Windows runtime writes its code page).
TEST(Utf8Test, AStandardLibraryTextIsReadAsItIs) {
  struct Case {
    const char* what;
    std::wstring description;
  };
  // The literals are split before "er" because a hex escape takes all hex digits that follow, and
  // e is one. The bytes F6 DF are not valid UTF-8 and are therefore read one by one as U+00F6 and
  // U+00DF, giving the same word.
  for (const Case& c : std::vector<Case>{{"Datei gr\xC3\xB6\xC3\x9F" "er", L"Datei größer"},
                                         {"Datei gr\xF6\xDF" "er", L"Datei größer"},
                                         {"plain", L"plain"}}) {
    try {
      throw std::runtime_error(c.what);
    } catch (...) {
      const ErrorTrap trap;
      EXPECT_EQ(CurrentError().number, error_number::kStandardLibrary);
      EXPECT_EQ(CurrentError().description, c.description);
    }
  }
}

// The second value is shorter than the first, so a leftover tail of the old one would show. After
// clearing, the value is readable and empty.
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
