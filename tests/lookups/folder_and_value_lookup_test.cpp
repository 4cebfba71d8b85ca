// The folder look-up through the DM's Quick Retrieve form and the value look-up of a profile
// form column through the DM's look-up list: what comes back, the flags and arguments handed to
// the DM, the pointer, and how each ends when any of its DM calls fails.
#include <gtest/gtest.h>

#include "lookups_testbed.h"

namespace plexudo::testing {
namespace {

using FolderLookupTest = LookupsTest;
using ColumnValueLookupTest = LookupsTest;

// Plays an operator's scripted answers into the DM's forms and checks both look-ups, called
// through SharedEDocs, by result code, output strings, log lines, DM journal and pointer. A result
// of 1 means a value came back, 0 that the look-up ended without one, and -1 that it failed.
// Outputs start as marker texts such as "before", so an unwanted write shows. Forms must be
// scripted before the call that shows them, and the records cleared between runs, because the
// checks read whole logs and journals. The failure tests first record one good run and then repeat
// it with a fault planned at each recorded DM call.
void PickInQuickRetrieve(reference::ScriptedOperator& op, const std::vector<std::wstring>& entries) {
  std::vector<OperatorAction> actions;
  for (const auto& entry : entries) actions.push_back(OperatorAction::SelectText(L"Results_List", entry));
  actions.push_back(OperatorAction::Click(L"OK_Button"));
  op.Expect(L"QuickRetrieve", actions);
}

// The picks are made in the opposite order to the list: 43 is selected before 42 although 42 is
// listed first. Getting 43 back therefore shows that the order of picking decides, not the row
// order.
TEST_F(FolderLookupTest, TheFlagsDecideWhetherDocumentsAreOfferedAndTheFirstPickComesBack) {
  struct Case {
    bool show_documents;
    const wchar_t* flags;
    std::vector<std::wstring> offered;
  };
  // The flags differ by 8 (1389 - 1381), and with the larger value document 4712 joins the two
  // folders in the list.
  const std::vector<Case> cases = {
      {false, L"1381", {L"42 - Invoices", L"43 - Contracts"}},
      {true, L"1389", {L"42 - Invoices", L"43 - Contracts", L"4712 - Board minutes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.show_documents);
    ClearRecords();
    PickInQuickRetrieve(*tb.op, {L"43 - Contracts", L"42 - Invoices"});
    std::wstring name = L"before";
    std::wstring id = L"1";

    EXPECT_EQ(SharedEDocs->ShowFolderLookup(c.show_documents, name, id), 1);

    // The entry "43 - Contracts" comes back split in two, the name without its number and the
    // number as text.
    EXPECT_EQ(name, L"Contracts");
    EXPECT_EQ(id, L"43");
    EXPECT_EQ(tb.dm->journal().Calls(L"QuickRetrieve.Show").at(0).arguments, std::vector<std::wstring>{c.flags});
    // A fatal check, because the next line indexes the first form shown.
    ASSERT_EQ(tb.screen->shown().size(), 1u);
    EXPECT_EQ(tb.screen->shown()[0].find(L"Results_List")->entries, c.offered);
    EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Calling Docs Quick Retrieve Object", 8},
                                                     {L"User selected item 'Contracts', No = 43", 8}}));
    // The folder look-up does not touch the pointer itself; a caller that wants it busy has to set
    // it, as the select location dialog does.
    EXPECT_TRUE(PointerChanges().empty());
  }
}

TEST_F(FolderLookupTest, EveryOtherEndingOfTheFormLeavesTheOutputsAsPassed) {
  struct Case {
    const char* what;
    // Run inside the loop, after the previous case's faults are cleared, so that one case's fault
    // or script does not leak into the next.
    std::function<void()> arrange;
    int16_t result;
    std::vector<LogLine> lines;
  };
  // Written before the Quick Retrieve object is created, so even the case where creation is
  // refused starts with this line.
  const LogLine calling{L"Calling Docs Quick Retrieve Object", 8};
  // An answer of -1 from the form still gives 0, just like 2 or Cancel; the method's own -1 is
  // kept for trapped errors. Cases in which the form does not come up script no answer, since
  // TearDown reports scripts left unused.
  const std::vector<Case> cases = {
      {"cancelled", [&] { tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"Cancel_Button")}); }, 0, {calling}},
      {"closed", [&] { tb.op->Expect(L"QuickRetrieve", {OperatorAction::CloseBox()}); }, 0, {calling}},
      {"OK without a selection", [&] { tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"OK_Button")}); }, 0,
       {calling}},
      {"an answer of 2", [&] { tb.dm->faults().QuickRetrieveAnswer(2, L"Busy"); }, 0, {calling}},
      {"an answer of -1", [&] { tb.dm->faults().QuickRetrieveAnswer(-1, L"No service"); }, 0, {calling}},
      {"no Quick Retrieve object", [&] { tb.dm->faults().RefuseCreation(); }, -1,
       {calling, {L"EDocs_Class.ShowFolderLookup: ActiveX component can't create object: 429", 1}}},
      {"the form fails", [&] { tb.dm->faults().RaiseAt(L"QuickRetrieve.Show", 1, 5, L"The form failed."); }, -1,
       {calling, {L"EDocs_Class.ShowFolderLookup: The form failed.", 1}}},
      // The DM shows its form on the screen and keeps the failure as its own.
      {"the screen cannot show the form", [&] { tb.screen->RaiseAt(L"ShowModal", 1, 7, L"Out of memory"); }, -1,
       {calling, {L"EDocs_Class.ShowFolderLookup: Out of memory", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tb.dm->faults().Clear();
    tb.screen->StopRaising();
    ClearRecords();
    c.arrange();
    std::wstring name = L"before";
    std::wstring id = L"1";
    EXPECT_EQ(SharedEDocs->ShowFolderLookup(false, name, id), c.result);
    EXPECT_EQ(name, L"before");
    EXPECT_EQ(id, L"1");
    // The whole log is compared, so this also proves that the answers 2 and -1 leave no line of
    // their own, not even their texts "Busy" and "No service".
    EXPECT_EQ(tb.log->lines(), c.lines);
  }
}

TEST_F(FolderLookupTest, AFailureAtAnyDmCallIsTrappedAndWritten) {
  const auto positions = CallPositions([&] {
    PickInQuickRetrieve(*tb.op, {L"42 - Invoices"});
    std::wstring name, id;
    SharedEDocs->ShowFolderLookup(false, name, id);
  });
  // Pins the number of DM calls, so that a call added to or dropped from the look-up is noticed
  // here and the loop cannot pass by running over too few positions.
  ASSERT_EQ(positions.size(), 6u);  // create, show, count, item, number, name
  for (const auto& position : positions) {
    SCOPED_TRACE(ToUtf8(Describe(position)));
    tb.dm->faults().RaiseAt(position.first, position.second, -2147023174, L"The RPC server is unavailable.");
    // When creation or the show fails, the form does not come up and needs no answer. The four
    // later calls happen after OK, so they need the full script.
    if (position.first != L"ClientFactory.CreateQuickRetrieve" && position.first != L"QuickRetrieve.Show")
      PickInQuickRetrieve(*tb.op, {L"42 - Invoices"});
    std::wstring name = L"before";
    std::wstring id = L"1";
    // Starts at 0 so that the -1 expected below can only come from the call.
    int16_t result = 0;
    EXPECT_NO_THROW(result = SharedEDocs->ShowFolderLookup(false, name, id));
    EXPECT_EQ(result, -1);
    ASSERT_FALSE(tb.log->lines().empty());
    const LogLine& last = tb.log->lines().back();
    EXPECT_EQ(last.level, 1);
    // rfind from position 0 can match only at the very start, which makes this a prefix test: text
    // after the message, such as an error number, is allowed.
    EXPECT_EQ(last.text.rfind(L"EDocs_Class.ShowFolderLookup: The RPC server is unavailable.", 0), 0u) << ToUtf8(last.text);
    EXPECT_EQ(name, L"before");  // the name is the last output set
    ClearRecords();
    tb.op->Clear();
  }
}

TEST_F(ColumnValueLookupTest, TheChosenRowsValueComesBackFromTheLibraryTheRuleNames) {
  struct Case {
    const wchar_t* library;  // of the log-in
    const wchar_t* library_line;
    const wchar_t* library_call;
  };
  // Logging in with a named library makes the look-up use the current library, and an empty name
  // the primary one. Alice's own library is MAIN, so DEF_PROF is found both ways. The blank at the
  // end of the library lines is part of the logged text.
  const std::vector<Case> cases = {
      {kMain, L"Using MAIN Library ", L"Application.CurrentLibrary"},
      {L"", L"Using Primary Library ", L"Application.PrimaryLibrary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.library));
    // Connect also clears the records, so the log-in's own calls and lines do not count below.
    Connect(c.library);
    tb.op->Expect(L"LookupList", {OperatorAction::SelectText(L"Lookup_List", L"C100 - Acme"),
                                  OperatorAction::Click(L"OK_Button")});
    std::wstring selected = L"before";

    EXPECT_EQ(SharedEDocs->ShowProfileFormColumnValueLookup(L"DEF_PROF", L"CLIENT_ID", selected), 1);

    // The row is shown as "C100 - Acme", but what comes back is the value of the column asked for,
    // CLIENT_ID.
    EXPECT_EQ(selected, L"C100");
    EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Selecting Profile Form = DEF_PROF", 8},
                                                     {c.library_line, 8},
                                                     {L"Successfully selected profile form name = DEF_PROF", 8}}));
    const auto& journal = tb.dm->journal();
    EXPECT_EQ(journal.Count(c.library_call), 1);
    EXPECT_EQ(journal.Calls(L"Column.ShowLookup").at(0).arguments,
              (std::vector<std::wstring>{L"CLIENT_ID", L"0", L"0"}));
    // The profile is created just to reach its column's look-up and must not leave a document
    // behind.
    EXPECT_EQ(journal.Count(L"Profile.Save"), 0);
    // Busy while the profile is made, the normal pointer while the DM's list is up and after.
    EXPECT_EQ(PointerChanges(),
              (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default, MousePointer::Default}));
    ASSERT_EQ(tb.screen->shown().size(), 1u);
    EXPECT_EQ(tb.screen->shown()[0].pointer, MousePointer::Default);
  }
}

TEST_F(ColumnValueLookupTest, WithoutAValueTheItemKeepsWhatItHeld) {
  struct Case {
    const char* what;
    const wchar_t* form;
    const wchar_t* column;
    std::vector<OperatorAction> answer;  // empty: no list comes up
    int16_t result;
    // Where this is nullopt, the log is not checked for that case.
    std::optional<LogLine> last;
  };
  // Index 1 is the second look-up row, Nobody, whose value is empty: OK on it counts as no choice.
  // An unknown form and a search form end with 0 and a level 8 line, while a missing column raises
  // an error that is trapped as -1.
  const std::vector<Case> cases = {
      {"an empty value", L"DEF_PROF", L"CLIENT_ID",
       {OperatorAction::Select(L"Lookup_List", 1), OperatorAction::Click(L"OK_Button")}, 0, std::nullopt},
      {"the list cancelled", L"DEF_PROF", L"CLIENT_ID", {OperatorAction::Click(L"Cancel_Button")}, 0, std::nullopt},
      {"the list closed", L"DEF_PROF", L"CLIENT_ID", {OperatorAction::CloseBox()}, 0, std::nullopt},
      {"an unknown form", L"NO_SUCH", L"CLIENT_ID", {}, 0, LogLine{L"Failed to select profile form name = NO_SUCH", 8}},
      {"a search form", L"QUICK_SEARCH", L"DOCNAME", {}, 0,
       LogLine{L"Failed to select profile form name = QUICK_SEARCH", 8}},
      {"a column the form lacks", L"DEF_PROF", L"NOPE", {}, -1,
       LogLine{L"EDocs_Class.ShowProfileFormColumnValueLookup: Item NOPE was not found in the collection.", 1}},
      {"no form", L"", L"CLIENT_ID", {}, -1, LogLine{L"No profile form specified!", 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    if (!c.answer.empty()) tb.op->Expect(L"LookupList", c.answer);
    std::wstring selected = L"before";
    EXPECT_EQ(SharedEDocs->ShowProfileFormColumnValueLookup(c.form, c.column, selected), c.result);
    EXPECT_EQ(selected, L"before");
    if (c.last) {
      ASSERT_FALSE(tb.log->lines().empty());
      EXPECT_EQ(tb.log->lines().back(), *c.last);
    }
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    // Proves that the list came up exactly where an answer was scripted, so the failing cases stop
    // before it.
    EXPECT_EQ(FormsShown().size(), c.answer.empty() ? 0u : 1u);
  }
  // No form: not one DM call.
  ClearRecords();
  std::wstring selected;
  SharedEDocs->ShowProfileFormColumnValueLookup(L"", L"CLIENT_ID", selected);
  EXPECT_TRUE(tb.dm->journal().empty());
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"No profile form specified!", 2}}));
}

TEST_F(ColumnValueLookupTest, AFailureAtAnyDmOrScreenCallEndsWithTheNormalPointer) {
  auto answer = [&] {
    tb.op->Expect(L"LookupList", {OperatorAction::SelectText(L"Lookup_List", L"C100 - Acme"),
                                  OperatorAction::Click(L"OK_Button")});
  };
  auto run = [](std::wstring& selected) {
    return SharedEDocs->ShowProfileFormColumnValueLookup(L"DEF_PROF", L"CLIENT_ID", selected);
  };
  // One undisturbed run yields the DM calls to break, so the loop follows the method when its
  // calls change.
  const auto positions = CallPositions([&] {
    answer();
    std::wstring selected;
    run(selected);
  });
  for (const auto& position : positions) {
    SCOPED_TRACE(ToUtf8(Describe(position)));
    tb.dm->faults().RaiseAt(position.first, position.second, 5, L"Invalid procedure call");
    answer();
    std::wstring selected = L"before";
    int16_t result = 0;
    EXPECT_NO_THROW(result = run(selected));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(selected, L"before");
    ASSERT_FALSE(tb.log->lines().empty());
    EXPECT_EQ(tb.log->lines().back().level, 1);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    // A fault before the list leaves the scripted answer unused; without this it would be played
    // in the next round or reported by TearDown.
    tb.op->Clear();
    ClearRecords();
  }
  // The screen: each pointer setting and the show of the DM's list. The list is shown by the
  // DM, which records the failure as the profile's own; the last pointer is set after the value
  // was stored.
  struct ScreenCase {
    const wchar_t* operation;
    int nth;
    bool list_shown;
    const wchar_t* selected;
    const wchar_t* line;
  };
  // A good run sets the pointer three times: busy, normal before the list, normal after it.
  // Failing at the third comes too late to protect the output, so "C100" is already stored
  // although the result is -1. Pointer errors are logged with their number, ": 7", the list's
  // without it.
  const std::vector<ScreenCase> screen_cases = {
      {L"SetMousePointer", 1, false, L"before", L"EDocs_Class.ShowProfileFormColumnValueLookup: Out of memory: 7"},
      {L"SetMousePointer", 2, false, L"before", L"EDocs_Class.ShowProfileFormColumnValueLookup: Out of memory: 7"},
      {L"ShowModal", 1, false, L"before", L"EDocs_Class.ShowProfileFormColumnValueLookup: Out of memory"},
      {L"SetMousePointer", 3, true, L"C100", L"EDocs_Class.ShowProfileFormColumnValueLookup: Out of memory: 7"},
  };
  for (const auto& c : screen_cases) {
    SCOPED_TRACE(ToUtf8(c.operation) + " #" + std::to_string(c.nth));
    tb.screen->RaiseAt(c.operation, c.nth, 7, L"Out of memory");
    // Scripted just for the case that gets as far as the list; in the other three the failure
    // comes first.
    if (c.list_shown) answer();
    std::wstring selected = L"before";
    int16_t result = 0;
    EXPECT_NO_THROW(result = run(selected));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    ASSERT_FALSE(tb.log->lines().empty());
    EXPECT_EQ(tb.log->lines().back(), (LogLine{c.line, 1}));
    tb.screen->StopRaising();
    tb.op->Clear();
    ClearRecords();
  }
}

}  // namespace
}  // namespace plexudo::testing
