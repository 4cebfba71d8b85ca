// The select location dialog through ShowSelectLocationForm: the preselection of its sorted
// lists, OK only with a location, a library and a profile form, Enter and the close box, the
// Quick Retrieve form behind "...", and every DM and screen call failing in turn.
#include <gtest/gtest.h>

#include "lookups_testbed.h"

namespace plexudo::testing {
namespace {

using SelectLocationTest = LookupsTest;

// Runs the select location dialog with scripted clicks and keys and compares what the caller's
// four arguments hold afterwards. Choice carries those arguments in and out, Show hands them over
// by reference, and Dialog fetches the form as the screen recorded it. A result of 1 means OK was
// accepted, 0 that the user left without it, and -1 that a failure was left standing. Failures are
// planned by the ordinal of a call, for instance the eighth pointer setting, so adding or moving
// such a call in the dialog shifts what those cases hit.
struct Choice {
  std::wstring location_name;
  std::wstring location_id;
  std::wstring library;
  std::wstring profile_form;
  // Compares all four fields, so one check covers both the values that should change and those
  // that should not.
  bool operator==(const Choice&) const = default;
};

// GoogleTest finds this by argument-dependent look-up, so it has to stay in the namespace of
// Choice. The wide strings are converted because the stream is narrow.
void PrintTo(const Choice& c, std::ostream* out) {
  *out << "{" << ToUtf8(c.location_name) << ", " << ToUtf8(c.location_id) << ", " << ToUtf8(c.library) << ", "
       << ToUtf8(c.profile_form) << "}";
}

// The fields are passed as the method's in and out arguments, so an accepted dialog overwrites the
// Choice in place.
int16_t Show(Choice& choice) {
  return SharedEDocs->ShowSelectLocationForm(choice.location_name, choice.location_id, choice.library,
                                             choice.profile_form);
}

// Takes the first form of that name and skips any Quick Retrieve form. The reference points into
// the screen's records, so use it before they are cleared.
const reference::ShownForm& Dialog(const reference::ReferenceScreen& screen) {
  for (const auto& form : screen.shown())
    if (form.form_name == L"SelectLocation_Form") return form;
  throw std::runtime_error("the dialog never came up");
}

TEST_F(SelectLocationTest, AnOfferedNameIsPreselectedExactlyElseTheAlphabeticallyFirst) {
  tb.fixture().Library(L"archive");  // sorts before MAIN with letter case ignored
  struct Case {
    const wchar_t* library;
    const wchar_t* form;
    int library_entry;
    int form_entry;
  };
  // The sorted libraries are archive 0, MAIN 1, SECOND 2. Sorting ignores letter case but matching
  // does not: "main" finds nothing and falls back to entry 0, archive. The same fallback serves
  // empty and unknown names.
  const std::vector<Case> cases = {
      {kMain, L"LETTER_PROF", 1, 1}, {kSecond, L"LOCKED_PROF", 2, 2}, {L"main", L"letter_prof", 0, 0},
      {L"", L"", 0, 0},              {L"NOWHERE", L"QUICK_SEARCH", 0, 0},  // a search form is not offered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.library) + "/" + ToUtf8(c.form));
    ClearRecords();
    tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"OK_Button")});
    Choice choice{L"Board minutes", L"4712", c.library, c.form};

    EXPECT_EQ(Show(choice), 1);

    const auto& dialog = Dialog(*tb.screen);
    const Control* libraries = dialog.find(L"ProfileType_ComboBox");
    const Control* forms = dialog.find(L"Form_ComboBox");
    EXPECT_EQ(libraries->entries, (std::vector<std::wstring>{L"archive", kMain, kSecond}));
    // The forms are those of the log-in library MAIN, even when SECOND is preselected: its
    // ARCHIVE_PROF is absent. Types 1 and 33 are listed, the search form of type 2 is not.
    EXPECT_EQ(forms->entries, (std::vector<std::wstring>{L"DEF_PROF", L"LETTER_PROF", L"LOCKED_PROF"}));
    EXPECT_EQ(libraries->selected_index, c.library_entry);
    EXPECT_EQ(forms->selected_index, c.form_entry);
    // With a location handed in, OK is accepted at once and hands the location back as it came.
    EXPECT_EQ(choice, (Choice{L"Board minutes", L"4712", libraries->entries[static_cast<size_t>(c.library_entry)],
                              forms->entries[static_cast<size_t>(c.form_entry)]}));
    // Both boxes are disabled, so the operator can change the location just through the look-up
    // button.
    EXPECT_FALSE(dialog.find(L"Location_Textbox")->enabled);
    EXPECT_FALSE(dialog.find(L"LocationID_Textbox")->enabled);
    EXPECT_EQ(dialog.pointer, MousePointer::Default);
    EXPECT_EQ(tb.screen->beeps(), 0);
    EXPECT_EQ(tb.screen->do_events(), 1);
  }
}

TEST_F(SelectLocationTest, OkBeepsUntilTheFolderLookUpGivesALocationWhileThePointerStaysBusy) {
  // The first two OK clicks come without a location and beep. The first look-up is cancelled, the
  // second picks 43, and the last OK is then accepted. The two Quick Retrieve scripts below are
  // used up in the order they are queued.
  tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"OK_Button"), OperatorAction::Click(L"OK_Button"),
                                         OperatorAction::Click(L"Location_Button"),
                                         OperatorAction::Click(L"Location_Button"),
                                         OperatorAction::Click(L"OK_Button")});
  tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"Cancel_Button")});  // keeps "no location"
  tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"43 - Contracts"),
                                   OperatorAction::Click(L"OK_Button")});
  Choice choice{L"", L"", kMain, L"DEF_PROF"};

  EXPECT_EQ(Show(choice), 1);

  EXPECT_EQ(choice, (Choice{L"Contracts", L"43", kMain, L"DEF_PROF"}));
  EXPECT_EQ(tb.screen->beeps(), 2);
  EXPECT_EQ(FormsShown(), (std::vector<std::wstring>{L"SelectLocation_Form", L"QuickRetrieve", L"QuickRetrieve"}));
  // Entry 0 is the dialog itself; 1 and 2 are the nested look-ups. The busy pointer must come from
  // the dialog, since the folder look-up leaves the pointer alone.
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(tb.screen->shown()[i].pointer, MousePointer::Hourglass);
  EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  // These are the flags without documents, so the dialog offers folders as locations.
  for (const auto& call : tb.dm->journal().Calls(L"QuickRetrieve.Show"))
    EXPECT_EQ(call.arguments, std::vector<std::wstring>{L"1381"});
  const auto lines = tb.log->lines();
  // Just the last three lines are compared; the ones before them belong to filling the dialog and
  // to the cancelled look-up.
  const std::vector<LogLine> last_pick(lines.end() - 3, lines.end());
  EXPECT_EQ(last_pick, (std::vector<LogLine>{{L"Loading eDocs Quick Retrieve form.", 8},
                                             {L"Calling Docs Quick Retrieve Object", 8},
                                             {L"User selected item 'Contracts', No = 43", 8}}));
}

TEST_F(SelectLocationTest, EveryWayOutButOkLeavesTheArgumentsAlone) {
  struct Case {
    const char* what;
    std::vector<OperatorAction> answer;
  };
  // Enter acts as Cancel while a list has the focus, even if a button had it earlier. The last
  // case changes both lists first, which shows that selections reach the caller on OK and not
  // while they are made.
  const std::vector<Case> cases = {
      {"Cancel", {OperatorAction::Click(L"Cancel_Button")}},
      {"Escape", {OperatorAction::Escape()}},
      {"Enter on a list", {OperatorAction::Enter()}},
      {"Enter after moving the focus from a button to a list",
       {OperatorAction::Focus(L"OK_Button"), OperatorAction::Focus(L"Form_ComboBox"), OperatorAction::Enter()}},
      {"the close box after changing both lists",
       {OperatorAction::SelectText(L"ProfileType_ComboBox", kSecond),
        OperatorAction::SelectText(L"Form_ComboBox", L"LOCKED_PROF"), OperatorAction::CloseBox()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    tb.op->Expect(L"SelectLocation_Form", c.answer);
    Choice choice{L"Invoices", L"42", kMain, L"DEF_PROF"};
    EXPECT_EQ(Show(choice), 0);
    EXPECT_EQ(choice, (Choice{L"Invoices", L"42", kMain, L"DEF_PROF"}));
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  }
  // Enter on the focused OK button is OK.
  tb.op->Expect(L"SelectLocation_Form", {OperatorAction::SelectText(L"ProfileType_ComboBox", kSecond),
                                         OperatorAction::Focus(L"OK_Button"), OperatorAction::Enter()});
  Choice choice{L"Invoices", L"42", kMain, L"DEF_PROF"};
  EXPECT_EQ(Show(choice), 1);
  // Switching the library to SECOND leaves the chosen form as it was; the dialog does not refill
  // or reset the form list.
  EXPECT_EQ(choice, (Choice{L"Invoices", L"42", kSecond, L"DEF_PROF"}));
}

TEST_F(SelectLocationTest, EmptyListsMakeOkOnlyBeep) {
  struct Case {
    const wchar_t* empty_op;
    const wchar_t* list;
  };
  for (const auto& c : std::vector<Case>{{L"Application.LibraryCount", L"ProfileType_ComboBox"},
                                         {L"Library.FormCount", L"Form_ComboBox"}}) {
    SCOPED_TRACE(ToUtf8(c.empty_op));
    ClearRecords();
    // Makes the first count come back as none, which leaves that one list empty while the other is
    // filled.
    tb.dm->faults().AnswerNoneAt(c.empty_op, 1);
    // A location is handed in, so the beep is due to the empty list alone. Cancel is needed to
    // close the dialog after the refused OK.
    tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"OK_Button"), OperatorAction::Click(L"Cancel_Button")});
    Choice choice{L"Invoices", L"42", kMain, L"DEF_PROF"};
    EXPECT_EQ(Show(choice), 0);
    EXPECT_EQ(tb.screen->beeps(), 1);
    const Control* list = Dialog(*tb.screen).find(c.list);
    EXPECT_TRUE(list->entries.empty());
    EXPECT_EQ(list->selected_index, -1);
    EXPECT_EQ(list->text, L"");
  }
}

TEST_F(SelectLocationTest, AFailedStepOfShowDialogIsWrittenAndTheDialogStillComesUp) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<OperatorAction> answer;  // empty: the dialog does not come up
    int16_t result;
    LogLine line;
  };
  const LogLine show_dialog{L"SelectLocation_Form.ShowDialog: Out of memory", 1};
  // The same failed pointer setting ends three ways: OK gives 1, Cancel 0, but the close box sets
  // no result of its own and lets the -1 of the failure through. In the last case FillCombobox
  // traps its failure itself, so the close box gives its usual 0.
  const std::vector<Case> cases = {
      {"the busy pointer, then the close box",
       [&] { tb.screen->RaiseAt(L"SetMousePointer", 1, 7, L"Out of memory"); }, {OperatorAction::CloseBox()}, -1,
       show_dialog},
      {"the busy pointer, then OK", [&] { tb.screen->RaiseAt(L"SetMousePointer", 1, 7, L"Out of memory"); },
       {OperatorAction::Click(L"OK_Button")}, 1, show_dialog},
      {"the busy pointer, then Cancel", [&] { tb.screen->RaiseAt(L"SetMousePointer", 1, 7, L"Out of memory"); },
       {OperatorAction::Click(L"Cancel_Button")}, 0, show_dialog},
      {"the normal pointer before the show",
       [&] { tb.screen->RaiseAt(L"SetMousePointer", 8, 7, L"Out of memory"); }, {OperatorAction::CloseBox()}, -1,
       show_dialog},
      {"the show itself", [&] { tb.screen->RaiseAt(L"ShowModal", 1, 7, L"Out of memory"); }, {}, -1, show_dialog},
      // OK's handlers have no trap of their own: the show's step writes their failure.
      {"the beep of an OK without a location", [&] { tb.screen->RaiseAt(L"Beep", 1, 7, L"Out of memory"); },
       {OperatorAction::Click(L"Location_Button"), OperatorAction::Click(L"OK_Button")}, -1, show_dialog},
      {"the list's own busy pointer", [&] { tb.screen->RaiseAt(L"SetMousePointer", 3, 7, L"Out of memory"); },
       {OperatorAction::CloseBox()}, 0, {L"SelectLocation_Form.FillCombobox: Out of memory", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    c.arrange();
    if (!c.answer.empty()) tb.op->Expect(L"SelectLocation_Form", c.answer);
    // Two actions mark the beep case, the one that clicks the look-up button before OK and so
    // needs a Quick Retrieve answer.
    const bool no_location = c.answer.size() == 2;
    if (no_location) tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"Cancel_Button")});
    // The name stays "Invoices" while the id is empty: a missing id is enough for OK to refuse the
    // location.
    Choice choice{L"Invoices", no_location ? L"" : L"42", kMain, L"DEF_PROF"};
    int16_t result = 0;
    EXPECT_NO_THROW(result = Show(choice));
    EXPECT_EQ(result, c.result);
    if (result != 1) {
      EXPECT_EQ(choice, (Choice{L"Invoices", no_location ? L"" : L"42", kMain, L"DEF_PROF"}));
    }
    // The failing beep leaves its form in the operator's hands; every other answer ran whole.
    if (std::string(c.what).find("beep") == std::string::npos) {
      EXPECT_TRUE(tb.op->satisfied());
    }
    tb.op->Clear();
    const auto lines = tb.log->lines();
    // Searched for anywhere in the log, because the dialog carries on after most of these failures
    // and may write more lines.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    tb.screen->StopRaising();
  }
}

// Each DM call the dialog makes, and each screen call, failing in turn: nothing reaches the
// caller, the failure is written, the pointer ends normal.
TEST_F(SelectLocationTest, AFailureAtAnyDmOrScreenCallIsTrapped) {
  auto answer = [&] {
    tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"Location_Button"), OperatorAction::Click(L"OK_Button")});
    tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"42 - Invoices"),
                                     OperatorAction::Click(L"OK_Button")});
  };
  Choice first{L"", L"", kMain, L"DEF_PROF"};
  const auto positions = CallPositions([&] {
    answer();
    Show(first);
  });
  // Guards against a dry run that broke off early and would leave the loop with little to test.
  ASSERT_GT(positions.size(), 10u);
  for (const auto& position : positions) {
    SCOPED_TRACE(ToUtf8(Describe(position)));
    tb.dm->faults().RaiseAt(position.first, position.second, 5, L"Invalid procedure call");
    answer();
    Choice choice{L"", L"", kMain, L"DEF_PROF"};
    // 9 is not a result the dialog gives, so a call that did not assign cannot pass the range
    // check.
    int16_t result = 9;
    EXPECT_NO_THROW(result = Show(choice));
    // The catalogue and the folder look-up trap their own failures; the dialog goes on.
    EXPECT_TRUE(result == 0 || result == 1) << result;
    size_t errors = 0;
    for (const auto& line : tb.log->lines()) errors += line.level == 1 ? 1 : 0;
    // Exactly one level 1 line per fault: the failure is written where it is trapped and not again
    // by the callers above it.
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    // A fault before the look-up form leaves its script unused, and it would otherwise answer the
    // next round's form.
    tb.op->Clear();
    ClearRecords();
  }

  // Every screen call of the same run.
  ClearRecords();
  answer();
  Choice counted{L"", L"", kMain, L"DEF_PROF"};
  Show(counted);
  // A second good run supplies the number of pointer settings, which the screen records and the DM
  // journal does not.
  const size_t pointer_calls = tb.screen->pointer_changes().size();
  // Pinned to 10 because the cases of the previous test name settings 1, 3 and 8 by position; if
  // this number changes, check those as well.
  ASSERT_EQ(pointer_calls, 10u);
  // ShowModal 1 is the dialog and 2 the Quick Retrieve form opened from within it.
  std::vector<std::pair<std::wstring, int>> screen_calls = {{L"ShowModal", 1}, {L"ShowModal", 2}, {L"DoEvents", 1}};
  for (int nth = 1; nth <= static_cast<int>(pointer_calls); ++nth) screen_calls.emplace_back(L"SetMousePointer", nth);
  for (const auto& [operation, nth] : screen_calls) {
    SCOPED_TRACE(ToUtf8(operation) + " #" + std::to_string(nth));
    ClearRecords();
    tb.screen->RaiseAt(operation, nth, 7, L"Out of memory");
    answer();
    Choice choice{L"", L"", kMain, L"DEF_PROF"};
    int16_t result = 9;
    EXPECT_NO_THROW(result = Show(choice));
    // Any of the three results is accepted, since the outcome depends on which call failed; what
    // must hold for all is the logged message and the normal pointer.
    EXPECT_GE(result, -1);
    EXPECT_LE(result, 1);
    bool written = false;
    for (const auto& line : tb.log->lines()) written = written || line.text.find(L"Out of memory") != std::wstring::npos;
    EXPECT_TRUE(written);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    // After a failure that still let OK through, the choice may rightly have changed; otherwise
    // the arguments must be as passed.
    if (result != 1) {
      EXPECT_EQ(choice, (Choice{L"", L"", kMain, L"DEF_PROF"}));
    }
    tb.screen->StopRaising();
    tb.op->Clear();
  }
}

}  // namespace
}  // namespace plexudo::testing
