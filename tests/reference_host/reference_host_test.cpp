// The reference host: the recording log, the settings table with the host's placeholder
// expansion, and the parameter helper.
#include <gtest/gtest.h>

#include "foundation/handled_error.h"
#include "reference/host/reference_host.h"

namespace plexudo::reference {
namespace {

TEST(RecordingLogTest, RecordsEveryLineWithItsLevelOrNone) {
  RecordingLog log;
  // The three writes separate a level that is given, no level, and the level -1. WriteText has to
  // store nullopt, because -1 is a level a caller can pass and would otherwise look the same.
  log.WriteLog(L"a", 16);
  log.WriteText(L"b");
  log.WriteLog(L"c", -1);
  EXPECT_EQ(log.lines(), (std::vector<LogLine>{{L"a", 16}, {L"b", std::nullopt}, {L"c", -1}}));
  log.Clear();
  EXPECT_TRUE(log.lines().empty());
}

TEST(RecordingLogTest, RaisesFromTheChosenWriteOn) {
  struct Case {
    const char* name;
    // after_writes is how many writes succeed before the first raise, and times is how many writes
    // then raise, with 0 meaning until stopped. With 1 and 1, write 0 passes, write 1 raises, and
    // writes 2 and 3 pass again.
    int after_writes, times;
    std::vector<bool> raised;  // per write, in order
  };
  const std::vector<Case> cases = {
      {"at once, until stopped", 0, 0, {true, true, true, true}},
      {"after two writes", 2, 0, {false, false, true, true}},
      {"once after one write", 1, 1, {false, true, false, false}},
      {"twice at once", 0, 2, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    log.RaiseOnWrite(-2147024882, L"Out of log space", c.after_writes, c.times);
    std::vector<LogLine> recorded;
    for (size_t i = 0; i < c.raised.size(); ++i) {
      const std::wstring text = L"line " + std::to_wstring(i);
      try {
        // Even writes go through WriteLog and odd ones through WriteText, so both must share one
        // count. In the case "after two writes", one call of each kind uses up the two free
        // writes, and the next call of each kind raises.
        if (i % 2) {
          log.WriteText(text);
        } else {
          log.WriteLog(text, 8);
        }
        // Reached only when the write did not throw, so a raise that was expected but did not come
        // fails here.
        EXPECT_FALSE(c.raised[i]) << "write " << i;
        recorded.push_back({text, i % 2 ? std::nullopt : std::optional<int32_t>(8)});
      } catch (const HandledError& error) {
        EXPECT_TRUE(c.raised[i]) << "write " << i;
        EXPECT_EQ(error.number(), -2147024882);
        EXPECT_EQ(error.description(), L"Out of log space");
      }
    }
    EXPECT_EQ(log.lines(), recorded);  // a failed write leaves no line
  }
  RecordingLog log;
  // Armed with the default counts and stopped before any write, so the next write shows that
  // StopRaising also cancels a raise that has not happened yet.
  log.RaiseOnWrite(1, L"x");
  log.StopRaising();
  EXPECT_NO_THROW(log.WriteLog(L"fine", 1));
}

TEST(TableSettingsTest, AnswersFromItsTableAndExpandsTokensTheWayTheHostDoes) {
  TableSettings settings;
  settings.SetPlaceholder(L"<<S1>>", L"Batch7");
  settings.SetPlaceholder(L"<<S2>>", L"Jane");
  // Defined next to <<S1>> so that the text <<S12>><<S1>> shows each token getting its own value,
  // giving TwelveBatch7.
  settings.SetPlaceholder(L"<<S12>>", L"Twelve");
  settings.SetPlaceholder(L"<<F1>>", L"Field one");
  settings.Set(kPlaceholderPath, L"<<(operator name)>>", L"as set");
  settings.SetJob(L"BarcodeDoc1Value1", L"BC-0042");
  settings.Set(L"System\\Other", L"key", L"other");
  struct Case {
    std::wstring path, text, answer;
  };
  const std::vector<Case> cases = {
      {kPlaceholderPath, L"<<S2>>", L"Jane"},
      {kPlaceholderPath, L"<<S1>>-<<S2>>", L"Batch7-Jane"},
      {kPlaceholderPath, L"<<S1>> of <<(Operator Name)>>", L"Batch7 of <<(Operator Name)>>"},
      {kPlaceholderPath, L"<<S12>><<S1>>", L"TwelveBatch7"},  // the longer token wins
      {kPlaceholderPath, L"<<s1>> <<S9>>", L"<<s1>> <<S9>>"},  // unknown tokens stay
      {kPlaceholderPath, L"<<(operator name)>>", L"as set"},
      {kPlaceholderPath, L"", L""},
      {kPlaceholderPath, L"<<F1>>", L"Field one"},
      {L"System\\Job\\BarcodeDoc1Value1", L"", L"BC-0042"},
      {L"System\\Job\\BarcodeDoc1Value1", L"x", L""},
      {L"System\\Job\\ImportDirectory", L"", L""},
      {L"System\\Other", L"key", L"other"},
      {L"system\\other", L"key", L""},  // paths compare exactly
  };
  std::vector<TableSettings::Question> asked;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path + L" | " + c.text));
    // A question without an entry answers an empty string and does not raise. Under the
    // placeholder path, text that cannot be expanded comes back as it was given.
    EXPECT_EQ(settings.ReadSystemValue(c.path, c.text), c.answer);
    asked.emplace_back(c.path, c.text);
  }
  // Questions are kept in the order asked, including those that had no answer, so all thirteen
  // cases must appear here.
  EXPECT_EQ(settings.questions(), asked);
  settings.ClearQuestions();
  EXPECT_TRUE(settings.questions().empty());
}

TEST(TableSettingsTest, RaisesForAPathOrForOneQuestionAndRecordsTheQuestion) {
  TableSettings settings;
  settings.SetJob(L"ImportDirectory", L"/in");
  settings.SetPlaceholder(L"<<S1>>", L"one");
  // RaiseFor covers the whole path whatever the text, while RaiseForText covers a single text, so
  // <<S1>> under the same path still answers.
  settings.RaiseFor(L"System\\Job\\BarcodeDoc1Value1", -2147467259, L"Job not running");
  settings.RaiseForText(kPlaceholderPath, L"<<S2>>", 5, L"Bad token");
  // Turns the outcome into a value: the error number when the call raises, nullopt when it
  // returns. It holds settings by reference, so the later StopRaising takes effect through the
  // same lambda.
  auto raised = [&](const std::wstring& path, const std::wstring& text) -> std::optional<int32_t> {
    try {
      settings.ReadSystemValue(path, text);
      return std::nullopt;
    } catch (const HandledError& error) {
      return error.number();
    }
  };
  EXPECT_EQ(raised(L"System\\Job\\BarcodeDoc1Value1", L""), -2147467259);
  EXPECT_EQ(raised(L"System\\Job\\BarcodeDoc1Value1", L"anything"), -2147467259);
  EXPECT_EQ(raised(kPlaceholderPath, L"<<S2>>"), 5);
  EXPECT_EQ(raised(kPlaceholderPath, L"<<S1>>"), std::nullopt);
  EXPECT_EQ(raised(L"System\\Job\\ImportDirectory", L""), std::nullopt);
  // Three of the five questions raised, so a question has to be recorded even when its answer is
  // an error.
  EXPECT_EQ(settings.questions().size(), 5u);
  // One call lifts both kinds of raise, the one for a path and the one for a single text.
  settings.StopRaising();
  EXPECT_EQ(raised(L"System\\Job\\BarcodeDoc1Value1", L""), std::nullopt);
  EXPECT_EQ(raised(kPlaceholderPath, L"<<S2>>"), std::nullopt);
}

TEST(ReferenceParameterHelperTest, MakesAndAppendsRecords) {
  ReferenceParameterHelper helper;
  std::vector<PluginParameter> parameters;
  EXPECT_EQ(helper.ParameterCount(parameters), 0);
  // The arguments run identifier, display name, kind, value, description, flag. Identifier,
  // display name, value and description are all strings, so swapping two of them would still
  // compile; the field checks below catch that.
  helper.AppendParameter(parameters, helper.MakeParameter(L"library", L"Library", parameter_kind::kText, L"MAIN",
                                                          L"The DM library", true));
  helper.AppendParameter(parameters,
                         helper.MakeListParameter(L"prompt_for_location", L"Prompt", parameter_kind::kChoice, L"No",
                                                  L"Ask for a location", {L"Yes", L"No"}, false));
  // Stops the test on a wrong count, since the references to elements 0 and 1 below would be out
  // of range.
  ASSERT_EQ(helper.ParameterCount(parameters), 2);
  const PluginParameter& first = parameters[0];
  EXPECT_EQ(first.identifier, L"library");
  EXPECT_EQ(first.display_name, L"Library");
  EXPECT_EQ(first.value, L"MAIN");
  EXPECT_EQ(first.kind, parameter_kind::kText);
  EXPECT_EQ(first.description, L"The DM library");
  // A parameter made without a list has an empty choices vector; only MakeListParameter fills it.
  EXPECT_TRUE(first.choices.empty());
  EXPECT_TRUE(first.flag);
  const PluginParameter& second = parameters[1];
  EXPECT_EQ(second.identifier, L"prompt_for_location");
  EXPECT_EQ(second.value, L"No");
  EXPECT_EQ(second.kind, parameter_kind::kChoice);
  EXPECT_EQ(second.choices, (std::vector<std::wstring>{L"Yes", L"No"}));
  EXPECT_FALSE(second.flag);
}

// The four flags add up to one number, worth 1, 2, 4 and 8 in order. First and third together give
// 1 + 4 = 5, and all four give 15.
TEST(ReferenceParameterHelperTest, UploadFieldSwitchesBecomeBits) {
  struct Case {
    bool first, second, third, fourth;
    int32_t switches;
  };
  ReferenceParameterHelper helper;
  std::vector<UploadField> fields;
  const std::vector<Case> cases = {{false, false, false, false, 0}, {true, false, false, false, 1},
                                   {false, true, false, false, 2},  {false, false, true, false, 4},
                                   {false, false, false, true, 8},  {true, true, true, true, 15},
                                   {true, false, true, false, 5}};
  for (const Case& c : cases) {
    // The flags are spread over the argument list: the first follows the value, the second and
    // third follow the type name, and the fourth comes last.
    const UploadField field = helper.MakeUploadField(L"DOCNAME", L"v", c.first, {L"String", L"Date"}, L"String",
                                                     c.second, c.third, 3, 64, c.fourth);
    EXPECT_EQ(field.switches, c.switches);
    EXPECT_EQ(field.name, L"DOCNAME");
    EXPECT_EQ(field.value, L"v");
    EXPECT_EQ(field.type_list, (std::vector<std::wstring>{L"String", L"Date"}));
    EXPECT_EQ(field.type_name, L"String");
    EXPECT_EQ(field.number_1, 3);
    EXPECT_EQ(field.number_2, 64);
    // These two fields stay false in every case, even with all four flags set, so no flag may leak
    // into them.
    EXPECT_EQ(field.next_to_last_flag, kFalse16);
    EXPECT_EQ(field.last_flag, kFalse16);
    helper.AppendUploadField(fields, field);
  }
  EXPECT_EQ(helper.UploadFieldCount(fields), static_cast<int32_t>(cases.size()));
}

}  // namespace
}  // namespace plexudo::reference
