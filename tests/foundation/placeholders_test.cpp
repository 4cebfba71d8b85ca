// Placeholder substitution: the host's system and field placeholders and the DM's "%...%"
// words, with the host questions, the log lines and the failure traps.
#include <gtest/gtest.h>

#include "foundation/handled_error.h"
#include "foundation/placeholders.h"
#include "foundation/shared_code.h"
#include "shared_state_fixture.h"

namespace plexudo {
namespace {

using reference::kPlaceholderPath;
using reference::LogLine;
using Question = reference::TableSettings::Question;
using testing::SharedStateTest;

// The expected log lines are built from these prefixes and compared whole, so a changed word or
// space in a routine's message fails the tests. The system routine writes its three messages at
// level 16, while the field routine writes its search message at level 8 and has no message per
// match.
const std::wstring kSearch = L"Looking for system placeholders (e.g. <<S1>>) in text: ";
const std::wstring kFound = L"Found System Placeholder regex match: ";
const std::wstring kReplaced = L"Replaced System Placeholder with text: ";
const std::wstring kFieldSearch = L"Looking for field placeholders (e.g. <<F1>>) in text: ";

// Pairs each token with the one path under which placeholders are asked, keeping order and
// repeats. Comparing the result with the recorded questions therefore also catches a question left
// out, doubled or asked in the wrong order.
std::vector<Question> PlaceholderQuestions(const std::vector<std::wstring>& tokens) {
  std::vector<Question> questions;
  for (const std::wstring& token : tokens) questions.emplace_back(kPlaceholderPath, token);
  return questions;
}

// Fills the host's table on top of the shared fixture. The expected results rely on the difference
// between its two kinds of entry: SetPlaceholder values are also filled in inside a longer token,
// so "<<S1>>-<<S2>>" is answered "Batch7-Jane", while Set gives the answer for one whole text.
class PlaceholderTest : public SharedStateTest {
 public:
  void SetUp() override {
    SharedStateTest::SetUp();
    settings->SetPlaceholder(L"<<S1>>", L"Batch7");
    settings->SetPlaceholder(L"<<S2>>", L"Jane");
    settings->SetPlaceholder(L"<<S3>>", L"2026-03-07");
    settings->SetPlaceholder(L"<<S4>>", L"09:05");
    settings->SetPlaceholder(L"<<F1>>", L"Field one");
    settings->SetPlaceholder(L"<<F12>>", L"Field twelve");
    // What the host makes of texts it does not know as a whole.
    settings->Set(kPlaceholderPath, L"<<(operator name)>>", L"lower");
    // These answers belong to texts that go to the host unmapped. The names are mapped to an S
    // token in their exact spelling only, so "<<(Operator Name)>>" is asked as "<<S2>>", but
    // "<<(operator name)>>" is asked as it stands and gets "lower".
    settings->Set(kPlaceholderPath, L"<<(Other Name)>>", L"Other");
    settings->Set(kPlaceholderPath, L"<<f12>>", L"small f twelve");
  }
};

struct SystemCase {
  const char* name;
  std::wstring text;
  std::vector<std::wstring> asked;                      // tokens handed to the host, in order
  // The token is the one handed to the host, after mapping, because that is what the log shows:
  // "<<(Operator Name)>>" in the text is logged as a match of "<<S2>>".
  std::vector<std::pair<std::wstring, std::wstring>> found;  // (token, replacement) per match
  std::wstring expected;
};

TEST_F(PlaceholderTest, SystemPlaceholdersAskTheHostPerMatchAndReplaceEveryOccurrence) {
  // The matches come from the text as it was given, and each one is asked and logged even when an
  // earlier replacement has already removed it. In "<<(Operator Name)>>/<<(Operator Name)>>" the
  // first match turns both into "Jane", yet "<<S2>>" is asked twice. In "<<S>>>" the first ">"
  // counts as the character after the S and the last two close the token.
  const std::vector<SystemCase> cases = {
      {"no token", L"Plain <text> >> <<", {}, {}, L"Plain <text> >> <<"},
      {"operator name alone", L"<<(Operator Name)>>", {L"<<S2>>"}, {{L"<<S2>>", L"Jane"}}, L"Jane"},
      {"date and time processed", L"<<(Date Processed)>> at <<(Time Processed)>>", {L"<<S3>>", L"<<S4>>"},
       {{L"<<S3>>", L"2026-03-07"}, {L"<<S4>>", L"09:05"}}, L"2026-03-07 at 09:05"},
      {"two S tokens form one greedy span", L"<<S1>>-<<S2>>", {L"<<S1>>-<<S2>>"},
       {{L"<<S1>>-<<S2>>", L"Batch7-Jane"}}, L"Batch7-Jane"},
      {"S token up to the last >> of the line", L"Doc <<S1>> of <<(Operator Name)>> end", {L"<<S1>> of <<(Operator Name)>>"},
       {{L"<<S1>> of <<(Operator Name)>>", L"Batch7 of <<(Operator Name)>>"}}, L"Doc Batch7 of <<(Operator Name)>> end"},
      {"S token and a later stray >>", L"<<S1>> x >>", {L"<<S1>> x >>"}, {{L"<<S1>> x >>", L"Batch7 x >>"}},
       L"Batch7 x >>"},
      {"operator name in small letters is handed over unchanged", L"By <<(operator name)>>",
       {L"<<(operator name)>>"}, {{L"<<(operator name)>>", L"lower"}}, L"By lower"},
      {"operator name in capitals is handed over unchanged", L"<<(OPERATOR NAME)>>", {L"<<(OPERATOR NAME)>>"},
       {{L"<<(OPERATOR NAME)>>", L"<<(OPERATOR NAME)>>"}}, L"<<(OPERATOR NAME)>>"},
      {"other name in parentheses", L"<<(Other Name)>>", {L"<<(Other Name)>>"}, {{L"<<(Other Name)>>", L"Other"}},
       L"Other"},
      {"operator name twice: the first match replaces both", L"<<(Operator Name)>>/<<(Operator Name)>>",
       {L"<<S2>>", L"<<S2>>"}, {{L"<<S2>>", L"Jane"}, {L"<<S2>>", L"Jane"}}, L"Jane/Jane"},
      {"replacement ignores letter case", L"<<(Operator Name)>> / <<(OPERATOR NAME)>>",
       {L"<<S2>>", L"<<(OPERATOR NAME)>>"},
       {{L"<<S2>>", L"Jane"}, {L"<<(OPERATOR NAME)>>", L"<<(OPERATOR NAME)>>"}}, L"Jane / Jane"},
      {"small s starts an S token", L"<<(Operator Name)>> <<s1>>", {L"<<S2>>", L"<<s1>>"},
       {{L"<<S2>>", L"Jane"}, {L"<<s1>>", L"<<s1>>"}}, L"Jane <<s1>>"},
      {"the greedy span stops at the end of a line", L"<<S1>>\n<<S2>>", {L"<<S1>>", L"<<S2>>"},
       {{L"<<S1>>", L"Batch7"}, {L"<<S2>>", L"Jane"}}, L"Batch7\nJane"},
      {"not a token", L"<<>> <<()>> <<(Name1)>> <S1>> <<X1>> <<S>>", {}, {},
       L"<<>> <<()>> <<(Name1)>> <S1>> <<X1>> <<S>>"},
      {"an S token needs one character before its >>", L"<<S>>>", {L"<<S>>>"}, {{L"<<S>>>", L"<<S>>>"}},
       L"<<S>>>"},
      {"a third < before the token", L"<<<S1>>", {L"<<S1>>"}, {{L"<<S1>>", L"Batch7"}}, L"<Batch7"},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run on one fixture, so the log and the recorded questions must be emptied here, or
    // the exact comparisons below would also see the previous case's entries.
    log->Clear();
    settings->ClearQuestions();
    EXPECT_EQ(ReplaceSystemPlaceholders(c.text), c.expected);
    EXPECT_EQ(settings->questions(), PlaceholderQuestions(c.asked));
    // The search message is expected even for a text without a token, and it carries the text
    // before any replacement.
    std::vector<LogLine> lines = {{kSearch + c.text, 16}};
    // Each match adds a pair of lines, and the second shows the host's answer, not the working
    // text. An answer equal to its token, such as "<<s1>>", is still logged as a replacement.
    for (const auto& [token, replacement] : c.found) {
      lines.push_back({kFound + token, 16});
      lines.push_back({kReplaced + replacement, 16});
    }
    EXPECT_EQ(log->lines(), lines);
  }
}

TEST_F(PlaceholderTest, LongTextsAreMatchedWithoutExhaustingTheStack) {
  // A matcher that recurses once per character could run out of stack on a span this long. The
  // system text puts the filler inside one greedy span, and the field text puts it on both sides
  // of the token, so both the matching and the skipping are tried at length.
  const std::wstring filler(60000, L'x');
  settings->Set(kPlaceholderPath, L"<<S1>>" + filler + L">>", L"long span");
  EXPECT_EQ(ReplaceSystemPlaceholders(L"a <<S1>>" + filler + L">> b"), L"a long span b");
  EXPECT_EQ(ReplaceFieldPlaceholders(filler + L"<<F1>>" + filler), filler + L"Field one" + filler);
  // Nothing clears the questions between the two calls, so two in total means one question from
  // each routine.
  EXPECT_EQ(settings->questions().size(), 2u);
}

// The patterns ignore case as their regular-expression family does: an ASCII letter matches its
// other case and nothing else does, so the long s, the Kelvin sign and the dotted and dotless i
// start no token. The replacement that follows still folds with Unicode's simple folding, so an
// occurrence written with them is replaced once its ASCII spelling was asked for.
TEST_F(PlaceholderTest, PatternLettersAreAsciiLettersInEitherCase) {
  struct Case {
    std::wstring text;
    // An empty list means that the pattern found no match and the host was never asked.
    std::vector<std::wstring> asked;
    std::wstring result;
  };
  settings->Set(kPlaceholderPath, L"<<s1>>", L"one");
  settings->Set(kPlaceholderPath, L"<<(k)>>", L"kay");
  settings->Set(kPlaceholderPath, L"<<f1>>", L"f-one");
  const std::vector<Case> cases = {
      {L"<<s1>>", {L"<<s1>>"}, L"one"},
      {L"<<(k)>>", {L"<<(k)>>"}, L"kay"},
      {L"<<\u017f1>>", {}, L"<<\u017f1>>"},
      {L"<<(\u212a)>>", {}, L"<<(\u212a)>>"},
      {L"<<(\u0131)>> <<(\u0130)>> <<(\u00e4)>>", {}, L"<<(\u0131)>> <<(\u0130)>> <<(\u00e4)>>"},
      {L"<<(k)>> <<(\u212a)>>", {L"<<(k)>>"}, L"kay kay"},
      {L"<<s1>>\n<<\u017f1>>", {L"<<s1>>"}, L"one\none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    // The log is not checked in this test, so only the questions have to start empty for each
    // text.
    settings->ClearQuestions();
    EXPECT_EQ(ReplaceSystemPlaceholders(c.text), c.result);
    EXPECT_EQ(settings->questions(), PlaceholderQuestions(c.asked));
  }
  // The field pattern's "F" likewise: U+0192 and the fullwidth F start no field token.
  settings->ClearQuestions();
  EXPECT_EQ(ReplaceFieldPlaceholders(L"<<\u0192" L"1>><<\uff26" L"1>><<f1>>"), L"<<\u0192" L"1>><<\uff26" L"1>>f-one");
  EXPECT_EQ(settings->questions(), PlaceholderQuestions({L"<<f1>>"}));
}

TEST(PlaceholderGrowthTest, TheWorkingTextMayGrowSixtyFourFoldUpToSixteenMebiCharacters) {
  // Each pair is an input length and its limit. 262144 is the largest input that still gets the
  // full factor, as 262144 * 64 = 16777216; 300000 * 64 would be 19200000 and is cut to the cap.
  // An input already above the cap, like 20000000, keeps its own length as the limit, so it may
  // stay as long as it is but not grow.
  const std::vector<std::pair<size_t, size_t>> cases = {
      {0, 0}, {1, 64}, {1000, 64000}, {262144, 16777216}, {300000, 16777216}, {20000000, 20000000}};
  for (const auto& [input, limit] : cases) EXPECT_EQ(ExpansionLimit(input), limit) << input;
}

std::wstring Repeated(const std::wstring& part, size_t times) {
  std::wstring out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// An answer that holds its own match doubles the text at every further match of it.
TEST_F(PlaceholderTest, GrowthPastTheBoundStopsWithTheTextUnexpanded) {
  // The answer contains the token itself, but one replacement pass does not look again at what it
  // has just inserted, so each match doubles the tokens once instead of looping without end.
  settings->Set(kPlaceholderPath, L"<<(Loop)>>", L"<<(Loop)>><<(Loop)>>");
  settings->SetPlaceholder(L"<<F1>>", L"<<F1>><<F1>>");
  // Running past the limit is trapped inside the routine and logged at level 1 with error number
  // 14; the caller sees only the returned text.
  const LogLine out_of_space{L"Shared_Code.ReplaceSystemPlaceholders: Out of string space: 14", 1};
  struct Case {
    const char* name;
    size_t lines;
    bool expands;
  };
  // Six lines of 11 characters may grow to 4,224 and take 3,846; twenty may grow to 14,080, and
  // the seventh match would take them to 25,620.
  for (const Case& c : {Case{"six lines stay below the bound", 6, true}, Case{"twenty lines pass it", 20, false}}) {
    SCOPED_TRACE(c.name);
    log->Clear();
    settings->ClearQuestions();
    const std::wstring text = Repeated(L"<<(Loop)>>\n", c.lines);
    // With six lines there are six matches, so each line ends up with 2^6 = 64 tokens. With twenty
    // lines, six steps give 20 * 641 = 12820 characters, still within 14080, and the seventh step
    // is the one refused, so thirteen of the matches are never asked.
    const size_t steps = c.expands ? c.lines : 7;
    std::vector<LogLine> lines = {{kSearch + text, 16}};
    for (size_t step = 1; step <= steps; ++step) {
      lines.push_back({kFound + L"<<(Loop)>>", 16});
      // This line is also expected for the refused seventh match: the answer is logged before the
      // replacement that would break the limit is carried out.
      lines.push_back({kReplaced + L"<<(Loop)>><<(Loop)>>", 16});
    }
    if (!c.expands) lines.push_back(out_of_space);
    // When the limit is passed, the text comes back as it was given and the six completed steps
    // are dropped. A failed host read differs, since it keeps the replacements made so far.
    EXPECT_EQ(ReplaceSystemPlaceholders(text), c.expands ? Repeated(Repeated(L"<<(Loop)>>", 64) + L"\n", 6) : text);
    EXPECT_EQ(log->lines(), lines);
    EXPECT_EQ(settings->questions(), PlaceholderQuestions(std::vector<std::wstring>(steps, L"<<(Loop)>>")));
  }

  // One answer alone may take the text to the bound, not past it.
  for (const size_t answer_length : {size_t{384}, size_t{385}}) {
    log->Clear();
    const std::wstring answer(answer_length, L'x');
    settings->SetPlaceholder(L"<<S1>>", answer);
    EXPECT_EQ(ReplaceSystemPlaceholders(L"<<S1>>"), answer_length == 384 ? answer : L"<<S1>>");
    // The last line tells the two outcomes apart: on success nothing follows the replacement
    // message, and on refusal the error comes after it.
    EXPECT_EQ(log->lines().back(), answer_length == 384 ? LogLine({kReplaced + answer, 16}) : out_of_space);
  }

  log->Clear();
  // The text has 20 * 7 = 140 characters and may grow to 8960. Six doublings give 20 * 385 = 7700,
  // and the seventh would give 15380, so the field routine stops there too and returns the
  // original text.
  const std::wstring fields = Repeated(L"<<F1>>;", 20);
  EXPECT_EQ(ReplaceFieldPlaceholders(fields), fields);
  EXPECT_EQ(log->lines(), (std::vector<LogLine>{{kFieldSearch + fields, 8},
                                                {L"Shared_Code.ReplaceFieldPlaceholders: Out of string space: 14", 1}}));
}

TEST_F(PlaceholderTest, EmptyTextComesBackAtOnce) {
  // Without a settings object a question to the host would end in a logged error, so the empty log
  // below also shows that an empty text returns before the settings are needed.
  SharedSystemSettings.reset();
  EXPECT_EQ(ReplaceSystemPlaceholders(L""), L"");
  EXPECT_EQ(ReplaceFieldPlaceholders(L""), L"");
  EXPECT_EQ(ReplaceEdocsPlaceholders(L"", L"JSMITH", L"scan"), L"");
  EXPECT_TRUE(log->lines().empty());
  EXPECT_EQ(clock->reads(), 0);
}

// A failure at one match ends the run: later matches are not handled, but replacements already
// made stay in the result. So "<<(Operator Name)>> <<s9>>" comes back as "Jane <<s9>>" when the
// second read fails. A missing settings object matters only once there is something to ask.
TEST_F(PlaceholderTest, SystemFailuresAreLoggedAndTheTextSoFarReturned) {
  struct Case {
    const char* name;
    std::function<void(PlaceholderTest&)> arrange;
    std::wstring text;
    std::wstring expected;
    std::vector<LogLine> lines;
  };
  const std::vector<Case> cases = {
      {"no settings object", [](PlaceholderTest&) { SharedSystemSettings.reset(); }, L"<<S1>> x",
       L"<<S1>> x",
       {{kSearch + L"<<S1>> x", 16},
        {kFound + L"<<S1>>", 16},
        {L"Shared_Code.ReplaceSystemPlaceholders: Object variable not set (SharedSystemSettings): 91", 1}}},
      {"no settings object and nothing to ask", [](PlaceholderTest&) { SharedSystemSettings.reset(); },
       L"no token", L"no token", {{kSearch + L"no token", 16}}},
      {"the host's read fails",
       [](PlaceholderTest& t) { t.settings->RaiseFor(kPlaceholderPath, -2147467259, L"Settings store offline"); },
       L"<<(Operator Name)>>", L"<<(Operator Name)>>",
       {{kSearch + L"<<(Operator Name)>>", 16},
        {kFound + L"<<S2>>", 16},
        {L"Shared_Code.ReplaceSystemPlaceholders: Settings store offline: -2147467259", 1}}},
      {"the second read fails after the first replacement",
       [](PlaceholderTest& t) { t.settings->RaiseForText(kPlaceholderPath, L"<<s9>>", 5, L"Bad token"); },
       L"<<(Operator Name)>> <<s9>>", L"Jane <<s9>>",
       {{kSearch + L"<<(Operator Name)>> <<s9>>", 16},
        {kFound + L"<<S2>>", 16},
        {kReplaced + L"Jane", 16},
        {kFound + L"<<s9>>", 16},
        {L"Shared_Code.ReplaceSystemPlaceholders: Bad token: 5", 1}}},
      {"the log fails once", [](PlaceholderTest& t) { t.log->RaiseOnWrite(321, L"Log full", 1, 1); },
       L"<<S1>>", L"<<S1>>",
       {{kSearch + L"<<S1>>", 16}, {L"Shared_Code.ReplaceSystemPlaceholders: Log full: 321", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arrange steps drop the settings object or leave it or the log set to fail, so each case
    // needs a freshly built fixture. TearDown comes first because the test framework has already
    // run SetUp once before the body.
    TearDown();
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(ReplaceSystemPlaceholders(c.text), c.expected);
    // The lines show how far the routine got. When the log itself fails, the message for the match
    // is missing and no question follows, but the error line can still be written because only one
    // write fails.
    EXPECT_EQ(log->lines(), c.lines);
  }
}

TEST_F(PlaceholderTest, FieldPlaceholdersHaveOneOrTwoDigitsInEitherLetterCase) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> asked;
    std::wstring expected;
  };
  // Field tokens have a fixed shape, so neighbours stay separate: "<<F1>><<F12>>" gives two
  // matches where two S tokens would form one span. In "<<F1>> and <<f1>>" the first answer
  // replaces both spellings, and the question for "<<f1>>" is still asked although nothing is left
  // for it to replace.
  const std::vector<Case> cases = {
      {L"<<F1>>", {L"<<F1>>"}, L"Field one"},
      {L"<<F12>>", {L"<<F12>>"}, L"Field twelve"},
      {L"<<f12>>", {L"<<f12>>"}, L"small f twelve"},
      {L"<<F123>>", {}, L"<<F123>>"},
      {L"<<F>> <<FA>> <<F1 >> <F1>>", {}, L"<<F>> <<FA>> <<F1 >> <F1>>"},
      {L"<<F1>><<F12>>", {L"<<F1>>", L"<<F12>>"}, L"Field oneField twelve"},
      {L"<<F1>> and <<f1>>", {L"<<F1>>", L"<<f1>>"}, L"Field one and Field one"},
      {L"<<F3>>", {L"<<F3>>"}, L"<<F3>>"},  // unknown to the host: left as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    log->Clear();
    settings->ClearQuestions();
    EXPECT_EQ(ReplaceFieldPlaceholders(c.text), c.expected);
    EXPECT_EQ(settings->questions(), PlaceholderQuestions(c.asked));
    // Just the search message is expected, however many matches the text holds.
    EXPECT_EQ(log->lines(), (std::vector<LogLine>{{kFieldSearch + c.text, 8}}));
  }
}

TEST_F(PlaceholderTest, FieldFailuresAreLoggedAndTheTextSoFarReturned) {
  // The failure is tied to one token, so "<<F1>>" is answered and replaced before the read of
  // "<<F2>>" fails, and that first replacement is kept.
  settings->RaiseForText(kPlaceholderPath, L"<<F2>>", 440, L"Field read failed");
  EXPECT_EQ(ReplaceFieldPlaceholders(L"<<F1>>+<<F2>>"), L"Field one+<<F2>>");
  EXPECT_EQ(log->lines(), (std::vector<LogLine>{{kFieldSearch + L"<<F1>>+<<F2>>", 8},
                                                {L"Shared_Code.ReplaceFieldPlaceholders: Field read failed: 440", 1}}));
  log->Clear();
  SharedSystemSettings.reset();
  EXPECT_EQ(ReplaceFieldPlaceholders(L"<<F1>>"), L"<<F1>>");
  EXPECT_EQ(log->lines().back(),
            (LogLine{L"Shared_Code.ReplaceFieldPlaceholders: Object variable not set (SharedSystemSettings): 91", 1}));
}

// ---- the DM's "%...%" placeholders ----

LogLine FoundPercent(const std::wstring& text) { return {L"Found '%' in text: " + text, 8}; }
const LogLine kLookingEdocs{L"Looking for eDocs specific placeholders.", 16};
const LogLine kNoPercent{L"No '%' found in text. Not looking for eDocs specific placeholders.", 16};
// This message and the next announce an attempt and are written before the setting is read, so
// they also appear in the log when that read fails.
const LogLine kBarcodeLine{L"Attempting to replace %BARCODE% placeholder with Job BarcodeDoc1Value1 setting value.", 8};
const LogLine kImportLine{
    L"Attempting to replace %IMPORT_DIRNAME% placeholder with Job ImportDirectory setting value.", 8};
// Job settings are asked by a path of their own, one for each setting, whereas the "<<...>>"
// questions share a path and differ in the token.
const Question kBarcodeQuestion{L"System\\Job\\BarcodeDoc1Value1", L""};
const Question kImportQuestion{L"System\\Job\\ImportDirectory", L""};

class EdocsPlaceholderTest : public SharedStateTest {
 public:
  void SetUp() override {
    SharedStateTest::SetUp();
    // SetJob takes the short name, while the questions are recorded under the full path beginning
    // with "System\\Job\\".
    settings->SetJob(L"BarcodeDoc1Value1", L"BC-0042");
    settings->SetJob(L"ImportDirectory", L"/imports/batch 7");
  }
};

struct EdocsCase {
  const char* name;
  std::wstring text, author_id, file_name;
  std::wstring expected;
  // The clock is read once for each kind of placeholder present, not once per occurrence:
  // "%DATE%|%date%" costs one read, and a text with both date and time costs two.
  int clock_reads;
  std::vector<Question> asked;
  std::vector<LogLine> extra_lines;  // after the two opening messages
  // It stands last and has a default, so that a case can leave it out unless it needs another
  // barcode.
  std::wstring barcode = L"BC-0042";  // the job's barcode setting
};

TEST_F(EdocsPlaceholderTest, ReplacesEachPlaceholderInItsOrder) {
  // The order of the steps is part of the result, because each step works on what the earlier ones
  // inserted. An author id of "%FILENAME%-%barcode%" is expanded further, since file name and
  // barcode come later, but a file name of "%AUTHOR_ID% %DATE%" stays as it is, since those steps
  // are over. A setting is read only if its placeholder is in the text by the time its step is
  // reached.
  const std::vector<EdocsCase> cases = {
      {"all placeholders", L"%AUTHOR_ID%_%DATE%_%TIME%_%FILENAME%_%BARCODE%_%IMPORT_DIRNAME%", L"JSMITH", L"scan01",
       L"JSMITH_2026/03/07_09:05:04_scan01_BC-0042_/imports/batch 7", 2, {kBarcodeQuestion, kImportQuestion},
       {kBarcodeLine, kImportLine}},
      {"small and mixed letters", L"%date% %Time% %author_id% %FileName%", L"JSMITH", L"scan01",
       L"2026/03/07 09:05:04 JSMITH scan01", 2, {}, {}},
      {"every occurrence", L"%DATE%|%date%", L"", L"", L"2026/03/07|2026/03/07", 1, {}, {}},
      {"empty author id removes the placeholder", L"[%AUTHOR_ID%]", L"", L"x", L"[]", 0, {}, {}},
      {"percent without a known placeholder", L"100% %NOPE% done", L"JSMITH", L"x", L"100% %NOPE% done", 0, {},
       {}},
      {"an inserted value is expanded by a later step", L"%AUTHOR_ID%", L"%FILENAME%-%barcode%", L"scan01",
       L"scan01-BC-0042", 0, {kBarcodeQuestion}, {kBarcodeLine}},
      {"an inserted value is not expanded by an earlier step", L"%FILENAME%", L"JSMITH", L"%AUTHOR_ID% %DATE%",
       L"%AUTHOR_ID% %DATE%", 0, {}, {}},
      {"the barcode answer may bring the import folder", L"%BARCODE%", L"", L"", L"/imports/batch 7", 0,
       {kBarcodeQuestion, kImportQuestion}, {kBarcodeLine, kImportLine}, L"%IMPORT_DIRNAME%"},
  };
  for (const EdocsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // This has to follow SetUp, which would otherwise put the standard barcode back.
    settings->SetJob(L"BarcodeDoc1Value1", c.barcode);
    EXPECT_EQ(ReplaceEdocsPlaceholders(c.text, c.author_id, c.file_name), c.expected);
    EXPECT_EQ(clock->reads(), c.clock_reads);
    EXPECT_EQ(settings->questions(), c.asked);
    // Any "%" at all brings both opening messages, even in "100% %NOPE% done", where nothing is
    // replaced.
    std::vector<LogLine> lines = {FoundPercent(c.text), kLookingEdocs};
    lines.insert(lines.end(), c.extra_lines.begin(), c.extra_lines.end());
    EXPECT_EQ(log->lines(), lines);
  }
}

TEST_F(EdocsPlaceholderTest, TextWithoutPercentPassesWithOneMessageAndNoHostCall) {
  // With no "%" the routine must return before it needs the settings, so taking them away must
  // change neither the result nor the log.
  SharedSystemSettings.reset();
  EXPECT_EQ(ReplaceEdocsPlaceholders(L"Invoice DATE", L"JSMITH", L"scan"), L"Invoice DATE");
  EXPECT_EQ(log->lines(), (std::vector<LogLine>{kNoPercent}));
  EXPECT_EQ(clock->reads(), 0);
}

TEST_F(EdocsPlaceholderTest, DateAndTimeUseTheSystemSeparatorsAndSeparateReads) {
  auto local = std::make_shared<reference::FixedClock>(LocalDateTime{2026, 12, 31, 23, 59, 59}, L"-", L".");
  // Each read moves the clock on by one second. The date step reads 23:59:59 on 31 December, and
  // the time step then reads midnight of the next day, so the result joins the old date to the new
  // time.
  local->AdvanceOnRead(1);
  Platform platform;
  platform.clock = local;
  // The new clock replaces the fixture's, and with it the separators: "-" and "." now appear where
  // the fixture's clock gives "/" and ":".
  InstallPlatform(platform);
  // Read for the date just before midnight, and again for the time just after it.
  EXPECT_EQ(ReplaceEdocsPlaceholders(L"%DATE% %TIME%", L"", L""), L"2026-12-31 00.00.00");
  EXPECT_EQ(local->reads(), 2);

  // A year below 1000 and single-digit parts show the padding: the year is filled to four digits
  // and the others to two. The clock stands still from here on, so the number of reads cannot
  // affect the result.
  local->Set(LocalDateTime{987, 1, 2, 3, 4, 5});
  local->AdvanceOnRead(0);
  EXPECT_EQ(ReplaceEdocsPlaceholders(L"%TIME%/%DATE%", L"", L""), L"03.04.05/0987-01-02");
}

// Unlike the "<<...>>" routines, this one gives up the whole text on failure: in
// "%FILENAME%_%BARCODE%" the file name is already in place when the barcode read fails, and the
// result is still empty.
TEST_F(EdocsPlaceholderTest, FailuresReturnAnEmptyText) {
  struct Case {
    const char* name;
    std::function<void(EdocsPlaceholderTest&)> arrange;
    std::wstring text;
    std::vector<LogLine> lines;
  };
  // A failed setting read, including one without a settings object, is logged as "SystemSettings
  // Error", and a missing clock or a failing log as "General Error". Neither line ends with the
  // error number that the other two routines append.
  const std::vector<Case> cases = {
      {"barcode read fails",
       [](EdocsPlaceholderTest& t) {
         t.settings->RaiseFor(L"System\\Job\\BarcodeDoc1Value1", -2147467259, L"Job not running");
       },
       L"%FILENAME%_%BARCODE%",
       {FoundPercent(L"%FILENAME%_%BARCODE%"), kLookingEdocs, kBarcodeLine,
        {L"Shared_Code.ReplaceEdocsPlaceholders: SystemSettings Error: Job not running", 1}}},
      {"import folder read fails",
       [](EdocsPlaceholderTest& t) { t.settings->RaiseFor(L"System\\Job\\ImportDirectory", 17, L"No folder"); },
       L"%BARCODE%%IMPORT_DIRNAME%",
       {FoundPercent(L"%BARCODE%%IMPORT_DIRNAME%"), kLookingEdocs, kBarcodeLine, kImportLine,
        {L"Shared_Code.ReplaceEdocsPlaceholders: SystemSettings Error: No folder", 1}}},
      {"no settings object", [](EdocsPlaceholderTest&) { SharedSystemSettings.reset(); }, L"%IMPORT_DIRNAME%",
       {FoundPercent(L"%IMPORT_DIRNAME%"), kLookingEdocs, kImportLine,
        {L"Shared_Code.ReplaceEdocsPlaceholders: SystemSettings Error: Object variable not set "
         L"(SharedSystemSettings)",
         1}}},
      {"no clock", [](EdocsPlaceholderTest&) { InstallPlatform(Platform{}); }, L"%AUTHOR_ID% %DATE%",
       {FoundPercent(L"%AUTHOR_ID% %DATE%"), kLookingEdocs,
        {L"Shared_Code.ReplaceEdocsPlaceholders: General Error: Object variable not set (clock)", 1}}},
      {"the log fails once", [](EdocsPlaceholderTest& t) { t.log->RaiseOnWrite(7, L"Log full", 1, 1); },
       L"%DATE%",
       {FoundPercent(L"%DATE%"), {L"Shared_Code.ReplaceEdocsPlaceholders: General Error: Log full", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding the fixture brings back the settings, the clock and a working log after a case
    // that took one of them away.
    TearDown();
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(ReplaceEdocsPlaceholders(c.text, L"JSMITH", L"scan01"), L"");
    EXPECT_EQ(log->lines(), c.lines);
  }
}

}  // namespace
}  // namespace plexudo
