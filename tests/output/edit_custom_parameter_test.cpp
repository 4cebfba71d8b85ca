// The administrator's look-up buttons on the output parameters: which identifier opens which
// look-up, the refusal without a profile form, and the trap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "output_testbed.h"

namespace plexudo::testing {
namespace {

using EditCustomParameterTest = OutputTest;

// The identifiers fall into three groups: published parameters that have no look-up, known names
// in another letter case, and names nobody publishes, "" among them. APP_ID answers 0 here while
// app_id opens a look-up further down, so the handler compares identifiers with their letter case.
TEST_F(EditCustomParameterTest, IdentifiersWithoutALookUpAnswerZero) {
  for (const wchar_t* id : {L"docname", L"hide_profile", L"prompt_for_location", L"udf_value_1", L"udf_value_4",
                            L"APP_ID", L"Profile_Form", L"unknown", L""}) {
    SCOPED_TRACE(ToUtf8(id));
    // The four checks at the end of each pass expect empty records, so whatever an earlier pass
    // left in the log, the journal and the screen has to be gone before the call.
    Forget();
    std::wstring value = L"kept";

    EXPECT_EQ(Edit(id, value), 0);

    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(tb.log->lines().empty());
    EXPECT_TRUE(tb.dm->journal().empty());
    EXPECT_TRUE(tb.screen->shown().empty());
  }
}

// A look-up that lists columns or column values works on a profile form, so without one the
// handler stops before it reaches the DM or the screen. It answers -1, not the 0 of an identifier
// without a look-up.
TEST_F(EditCustomParameterTest, TheColumnLookUpsNeedAProfileForm) {
  struct Setup {
    const char* name;
    // The fixture comes in as an argument because the table's lambdas capture nothing; the loop
    // passes *this.
    std::function<void(EditCustomParameterTest&)> arrange;
  };
  const std::vector<Setup> setups = {
      {"profile_form empty", [](EditCustomParameterTest& t) { t.Set(L"profile_form", L""); }},
      {"no profile_form record",
       [](EditCustomParameterTest& t) {
         // Every record with this identifier goes, not just its value, so the handler finds
         // nothing to read.
         std::erase_if(t.parameters, [](const PluginParameter& p) { return p.identifier == L"profile_form"; });
       }},
      {"the first profile_form record counts",
       [](EditCustomParameterTest& t) {
         // Set changes the first matching record and stops there, so the list ends up with ""
         // first and DEF_PROF later. The refusal shows that the look-up reads the first match.
         // IOutput_OutputDocument does the opposite: there a later record with the same identifier
         // wins.
         t.Set(L"profile_form", L"");
         PluginParameter later;
         later.identifier = L"profile_form";
         later.value = L"DEF_PROF";
         t.parameters.push_back(later);
       }},
      {"no records at all", [](EditCustomParameterTest& t) { t.parameters.clear(); }},
  };
  for (const Setup& setup : setups) {
    for (const wchar_t* id : {L"udf_name_1", L"udf_name_2", L"udf_name_3", L"udf_name_4", L"app_id", L"author_id",
                              L"type_id", L"typist_id", L"storage"}) {
      SCOPED_TRACE(std::string(setup.name) + ", " + ToUtf8(id));
      Forget();
      // The arrangements empty, erase or duplicate records, so each pass starts from a newly
      // published list. Without this the duplicates would pile up, and Set would report a failure
      // once profile_form had been erased.
      parameters = output->IOutput_OutputParameters();
      setup.arrange(*this);
      std::wstring value = L"kept";

      EXPECT_EQ(Edit(id, value), -1);

      EXPECT_EQ(value, L"kept");
      // The whole log is compared, so the refusal has to be this single line, written without a
      // level.
      EXPECT_EQ(tb.log->lines(),
                (std::vector<LogLine>{{L"PROFILE_NAME is required to display this lookup!", std::nullopt}}));
      EXPECT_TRUE(tb.dm->journal().empty());
      EXPECT_TRUE(tb.screen->shown().empty());
    }
  }
}

// Each look-up answers for itself; its answer is the handler's.
TEST_F(EditCustomParameterTest, EachIdentifierOpensItsLookUp) {
  struct Case {
    const wchar_t* id;
    std::vector<OperatorAction> answer;
    int32_t result;
    std::wstring value;
  };
  // Cancel answers 0 in both look-ups but treats the value differently: profile_form leaves "kept"
  // alone, while udf_name_4 overwrites it with "". An answer of 0 therefore does not mean that the
  // value is unchanged.
  const std::vector<Case> cases = {
      {L"profile_form", {OperatorAction::SelectText(L"List1", L"MAIN_ONLY"), OperatorAction::Click(L"OKButton")}, 1,
       L"MAIN_ONLY"},
      {L"profile_form", {OperatorAction::Click(L"CancelButton")}, 0, L"kept"},
      {L"udf_name_2", {OperatorAction::SelectText(L"List1", L"CLIENT_ID"), OperatorAction::Click(L"OKButton")}, 1,
       L"CLIENT_ID"},
      {L"udf_name_4", {OperatorAction::Click(L"CancelButton")}, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.id));
    Forget();
    // The answer is queued before the call because the dialog opens and closes while Edit is still
    // running.
    tb.op->Expect(L"ChooseFromList_Form", c.answer);
    std::wstring value = L"kept";

    EXPECT_EQ(Edit(c.id, value), c.result);

    EXPECT_EQ(value, c.value);
    EXPECT_EQ(FormsShown(), std::vector<std::wstring>{L"ChooseFromList_Form"});
  }
  // The columns listed are those of the configured profile form.
  EXPECT_EQ(Arguments(L"Library.NewProfileByFormName"), std::vector<std::wstring>{L"DEF_PROF"});
}

// The identifier goes to ItemByName exactly as the host sent it: app_id is asked for as app_id,
// not as APP_ID. Upper-casing it on the way would break the last check even though the list would
// still come up.
TEST_F(EditCustomParameterTest, TheValueLookUpIsAskedForTheIdentifierAsItIs) {
  for (const wchar_t* id : {L"app_id", L"author_id", L"type_id", L"typist_id", L"storage"}) {
    SCOPED_TRACE(ToUtf8(id));
    // Arguments is expected to hold one entry per identifier, so the calls journalled for the one
    // before must not be left over.
    Forget();
    // The DM finds its columns whatever the letter case of the name: its look-up list comes up.
    tb.op->Expect(L"LookupList", {OperatorAction::Click(L"Cancel_Button")});
    std::wstring value = L"kept";

    EXPECT_EQ(Edit(id, value), 0);

    EXPECT_EQ(value, L"kept");
    EXPECT_EQ(FormsShown(), std::vector<std::wstring>{L"LookupList"});
    EXPECT_EQ(Arguments(L"Library.NewProfileByFormName"), std::vector<std::wstring>{L"DEF_PROF"});
    EXPECT_EQ(Arguments(L"ColumnCollection.ItemByName"), std::vector<std::wstring>{id});
  }
}

TEST_F(EditCustomParameterTest, AFailureIsWrittenTwice) {
  // Dropping the helper makes the handler fail inside its own trap. The trap writes one line with
  // the routine's name, the error number and level 1, then a second without number or level, and
  // answers -1. Nothing has to be put back, since OutputTest::SetUp makes a new helper for the
  // next test.
  SharedParameterHelper.reset();
  std::wstring value = L"kept";

  EXPECT_EQ(Edit(L"udf_name_1", value), -1);

  EXPECT_EQ(value, L"kept");
  EXPECT_EQ(tb.log->lines(),
            (std::vector<LogLine>{
                {L"Output_Class.IOutput_EditCustomParameter: Object variable not set (SharedParameterHelper): 91", 1},
                {L"Edit Custom Parameter error: Object variable not set (SharedParameterHelper)", std::nullopt}}));
}

}  // namespace
}  // namespace plexudo::testing
