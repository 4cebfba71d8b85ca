// The plug-in's two look-up dialogs: their form models control by control, the list pickers
// built on ChooseFromList_Form, and the select location dialog with its lists, beeps, Enter,
// close box and the Quick Retrieve form behind "...".
#include <gtest/gtest.h>

#include "dialogs/choose_from_list_form.h"
#include "dialogs/select_location_form.h"
#include "lookups_testbed.h"

namespace plexudo::testing {
namespace {

// One expected control. Left and top are measured from the container's own corner, not the form's,
// and an empty container means the control sits directly on the form.
struct Placed {
  const wchar_t* name;
  ControlKind kind;
  const wchar_t* text;
  int left, top, width, height;
  const wchar_t* container;
};

// Every listed control in its place, and every one inside its container and the form.
void ExpectLayout(const FormModel& form, const std::vector<Placed>& placed) {
  // Equal counts together with the name look-ups below mean that a control added to the form but
  // not to the list fails too. An ASSERT in this helper leaves the helper alone; the calling test
  // goes on with its next check.
  ASSERT_EQ(form.controls().size(), placed.size());
  for (const auto& p : placed) {
    SCOPED_TRACE(ToUtf8(p.name));
    ASSERT_TRUE(form.has_control(p.name));
    const Control& c = form.control(p.name);
    EXPECT_EQ(c.kind, p.kind);
    EXPECT_EQ(c.text, p.text);
    // Compared as one vector so that a moved control reports all four numbers in a single failure.
    EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}),
              (std::vector<int>{p.left, p.top, p.width, p.height}));
    EXPECT_EQ(c.container, p.container);
    // Bounds are those of the direct container, or of the form when there is none. Touching the
    // edge is allowed: Location_Button ends at 5760 + 375 = 6135, exactly the width of its picture
    // box.
    const int outer_width = c.container.empty() ? form.width : form.control(c.container).width;
    const int outer_height = c.container.empty() ? form.height : form.control(c.container).height;
    EXPECT_LE(c.left + c.width, outer_width);
    EXPECT_LE(c.top + c.height, outer_height);
  }
}

TEST(DialogModelTest, SelectLocationFormHoldsEveryControlInItsPlace) {
  const SelectLocation_Form form;
  EXPECT_EQ(form.caption, L"Corvane - Select Location");
  EXPECT_EQ(form.width, 6645);
  EXPECT_EQ(form.height, 2190);
  EXPECT_EQ(form.border, BorderStyle::FixedSingle);
  EXPECT_FALSE(form.min_button);
  EXPECT_FALSE(form.max_button);
  // One button serves as both default and cancel button, so OK is not what the form's default key
  // leads to.
  EXPECT_EQ(form.default_button, L"Cancel_Button");
  EXPECT_EQ(form.cancel_button, L"Cancel_Button");
  // The index is part of the control's name, and the string must match it exactly, because seven
  // controls below name this box as their container. The nesting is form, Frame1, picture box, so
  // their positions are two levels away from the form's.
  const wchar_t* box = L"XP_StyleFix_PictureBox(0)";
  ExpectLayout(form, {{L"Frame1", ControlKind::Frame, L"", 120, 120, 6375, 1335, L""},
                      {box, ControlKind::PictureBox, L"", 120, 195, 6135, 975, L"Frame1"},
                      {L"Location_Label", ControlKind::Label, L"Location:", 0, 120, 855, 375, box},
                      {L"Location_Textbox", ControlKind::TextBox, L"", 840, 120, 4935, 375, box},
                      {L"Location_Button", ControlKind::Button, L"...", 5760, 120, 375, 375, box},
                      {L"ProfileType_Label", ControlKind::Label, L"Library:", 0, 600, 735, 375, box},
                      {L"ProfileType_ComboBox", ControlKind::ComboBox, L"", 840, 600, 1935, 345, box},
                      {L"Form_Label", ControlKind::Label, L"Profile Form:", 2880, 600, 1095, 375, box},
                      {L"Form_ComboBox", ControlKind::ComboBox, L"", 4080, 600, 2055, 345, box},
                      {L"LocationID_Textbox", ControlKind::TextBox, L"", 120, 1800, 1455, 285, L""},
                      {L"OK_Button", ControlKind::Button, L"&OK", 3720, 1560, 1335, 525, L""},
                      {L"Cancel_Button", ControlKind::Button, L"&Cancel", 5160, 1560, 1335, 525, L""}});
  struct Styled {
    const wchar_t* name;
    Font font;
    const wchar_t* tool_tip;
  };
  const Font ui9{L"Segoe UI", 9, false};
  // Eleven of the twelve controls; the picture box is left out. Unlike the layout check there is
  // no count here, so a new control has to be added by hand to have its font and tool tip tested.
  const std::vector<Styled> styled = {
      {L"Frame1", {L"Segoe UI", 8.25, false}, L""},
      {L"Location_Label", ui9, L""},
      {L"Location_Textbox", ui9, L""},
      {L"Location_Button", ui9, L"Browse to select a location (i.e. Project/Folder)"},
      {L"ProfileType_Label", ui9, L""},
      {L"ProfileType_ComboBox", ui9, L"Choose the library"},
      {L"Form_Label", ui9, L""},
      {L"Form_ComboBox", ui9, L"Choose the profile form"},
      {L"LocationID_Textbox", {L"Segoe UI", 8.25, false}, L""},
      {L"OK_Button", {L"Segoe UI Semibold", 9.75, true}, L"Okay to use these settings"},
      {L"Cancel_Button", {L"Segoe UI Semibold", 9.75, true}, L"Cancel and close this form"},
  };
  for (const auto& s : styled) {
    SCOPED_TRACE(ToUtf8(s.name));
    const Control& c = form.control(s.name);
    EXPECT_EQ(c.font.name, s.font.name);
    // Exact comparison works for these sizes because 8.25 and 9.75 are whole quarters, which
    // binary floating point holds without rounding.
    EXPECT_EQ(c.font.size, s.font.size);
    EXPECT_EQ(c.font.bold, s.font.bold);
    EXPECT_EQ(c.tool_tip, s.tool_tip);
  }
  EXPECT_TRUE(form.control(L"ProfileType_ComboBox").sorted);
  EXPECT_TRUE(form.control(L"Form_ComboBox").sorted);
  EXPECT_TRUE(form.control(L"Form_Label").right_aligned);
  // Hidden, yet still part of the layout list above, so its place and size are fixed like those of
  // the visible controls.
  EXPECT_FALSE(form.control(L"LocationID_Textbox").visible);
  EXPECT_EQ(form.DialogResult(), 0);
}

TEST(DialogModelTest, ChooseFromListFormHoldsEveryControlInItsPlace) {
  const ChooseFromList_Form form;
  EXPECT_EQ(form.caption, L"Choose From List");
  EXPECT_EQ(form.width, 3960);
  EXPECT_EQ(form.height, 3960);
  EXPECT_EQ(form.border, BorderStyle::FixedDialog);
  EXPECT_FALSE(form.min_button);
  EXPECT_FALSE(form.max_button);
  EXPECT_FALSE(form.show_in_taskbar);
  // With neither a default nor a cancel button, Enter acts on the focused button and Escape does
  // nothing. The picker test below depends on both.
  EXPECT_TRUE(form.default_button.empty());
  EXPECT_TRUE(form.cancel_button.empty());
  ExpectLayout(form, {{L"OKButton", ControlKind::Button, L"OK", 1560, 3480, 1095, 375, L""},
                      {L"Frame1", ControlKind::Frame, L"Choose Item", 120, 120, 3735, 3255, L""},
                      {L"List1", ControlKind::ListBox, L"", 120, 240, 3495, 2790, L"Frame1"},
                      {L"CancelButton", ControlKind::Button, L"Cancel", 2760, 3480, 1095, 375, L""}});
  // Unsorted, so entries keep the order in which they were added; the pickers rely on this to show
  // the DM's order.
  EXPECT_FALSE(form.control(L"List1").sorted);
  // OK starts enabled although nothing is selected yet. Its enabled state alone therefore does not
  // stop an empty choice; the picker test below clicks it in that state and the dialog stays up.
  EXPECT_TRUE(form.control(L"OKButton").enabled);

  // A click on the list enables OK only with an entry selected.
  ChooseFromList_Form clicked;
  // Added in reverse alphabetical order, so that a list that sorted itself would fail the next
  // check. Index 1 is then "A", the text expected at the end.
  clicked.AddItem(L"B");
  clicked.AddItem(L"A");
  EXPECT_EQ(clicked.control(L"List1").entries, (std::vector<std::wstring>{L"B", L"A"}));
  clicked.SelectEntry(L"List1", -1);
  EXPECT_FALSE(clicked.control(L"OKButton").enabled);
  clicked.SelectEntry(L"List1", 1);
  EXPECT_TRUE(clicked.control(L"OKButton").enabled);
  EXPECT_EQ(clicked.SelectedText(), L"A");
}

using ListLookupTest = LookupsTest;

TEST_F(ListLookupTest, TheProfileFormPickerListsTheCatalogueInItsOrderAndNeedsAnEntry) {
  // The actions are played in order against one dialog. The first three must leave it open: if one
  // of them closed it, LOCKED_PROF would not be chosen and the result and text below would differ.
  tb.op->Expect(L"ChooseFromList_Form",
                {OperatorAction::Click(L"OKButton"),  // nothing selected: stays up
                 OperatorAction::Enter(),             // the focus is on OKButton: the same
                 OperatorAction::Escape(),            // no cancel button
                 OperatorAction::SelectText(L"List1", L"LOCKED_PROF"), OperatorAction::Click(L"OKButton")});
  std::wstring selected = L"before";

  EXPECT_EQ(SharedEDocs->ShowProfileFormLookup(selected), 1);

  EXPECT_EQ(selected, L"LOCKED_PROF");
  ASSERT_EQ(tb.screen->shown().size(), 1u);
  const auto& shown = tb.screen->shown()[0];
  EXPECT_EQ(shown.caption, L"Choose Profile Form");
  EXPECT_EQ(shown.find(L"List1")->entries, (std::vector<std::wstring>{L"DEF_PROF", L"LETTER_PROF", L"LOCKED_PROF"}));
  EXPECT_EQ(shown.pointer, MousePointer::Default);
  // The picker sets the busy pointer, GetProfileFormNames sets the normal one as it returns, and
  // the picker sets it once more before showing the dialog. That makes three changes, two of them
  // Default.
  EXPECT_EQ(PointerChanges(),
            (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default, MousePointer::Default}));
  EXPECT_TRUE(tb.log->lines().empty());
}

TEST_F(ListLookupTest, SelectingNoEntryDisablesOkAndCancelKeepsOrEmptiesTheText) {
  struct Case {
    const char* what;
    bool columns;  // the column picker, else the form picker
    std::vector<OperatorAction> answer;
    int16_t result;
    // Expected text after a start value of "before". On cancel or close the form picker leaves the
    // caller's text alone, while the column picker empties it.
    const wchar_t* selected;
  };
  const std::vector<Case> cases = {
      {"form picker cancelled", false,
       {OperatorAction::Select(L"List1", 0), OperatorAction::Click(L"CancelButton")}, 0, L"before"},
      {"form picker closed", false, {OperatorAction::CloseBox()}, 0, L"before"},
      {"form picker: a selection taken back disables OK", false,
       {OperatorAction::Select(L"List1", 0), OperatorAction::Select(L"List1", -1), OperatorAction::Click(L"OKButton"),
        OperatorAction::Click(L"CancelButton")},
       0, L"before"},
      {"column picker cancelled", true, {OperatorAction::Click(L"CancelButton")}, 0, L""},
      {"column picker closed", true, {OperatorAction::CloseBox()}, 0, L""},
      {"column picker chosen", true,
       {OperatorAction::SelectText(L"List1", L"PAGES"), OperatorAction::Click(L"OKButton")}, 1, L"PAGES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    tb.op->Expect(L"ChooseFromList_Form", c.answer);
    std::wstring selected = L"before";
    const int16_t result = c.columns ? SharedEDocs->ShowProfileFormColumnsLookup(L"DEF_PROF", L"", selected)
                                     : SharedEDocs->ShowProfileFormLookup(selected);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  }
}

TEST_F(ListLookupTest, TheColumnPickerLeavesReadOnlyColumnsOut) {
  struct Case {
    const wchar_t* form;
    std::vector<std::wstring> entries;
  };
  // DEF_PROF has eleven columns, and CREATED is the read-only one, so ten are offered. LOCKED_PROF
  // still gets a dialog with an empty list, unlike a form that has no columns at all, for which no
  // dialog appears.
  const std::vector<Case> cases = {
      {L"DEF_PROF",
       {L"DOCNAME", L"AUTHOR_ID", L"TYPIST_ID", L"TYPE_ID", L"APP_ID", L"STORAGE", L"$DEFAULT_RIGHTS", L"ITEM_TYPE",
        L"CLIENT_ID", L"PAGES"}},
      {L"LOCKED_PROF", {}},  // every column read-only: an empty list, OK cannot be accepted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.form));
    ClearRecords();
    // OK is clicked with nothing selected and must be refused; the Cancel click then ends the
    // dialog, which gives result 0 and an emptied text.
    tb.op->Expect(L"ChooseFromList_Form", {OperatorAction::Click(L"OKButton"), OperatorAction::Click(L"CancelButton")});
    std::wstring selected = L"before";
    EXPECT_EQ(SharedEDocs->ShowProfileFormColumnsLookup(c.form, L"", selected), 0);
    EXPECT_EQ(selected, L"");
    ASSERT_EQ(tb.screen->shown().size(), 1u);
    EXPECT_EQ(tb.screen->shown()[0].caption, L"Choose Profile Form Column");
    EXPECT_EQ(tb.screen->shown()[0].find(L"List1")->entries, c.entries);
  }
}

TEST_F(ListLookupTest, ThePickersWithoutAnythingToOfferShowNoDialog) {
  struct Case {
    const char* what;
    std::function<int16_t(std::wstring&)> run;
    std::function<void()> arrange;
    int16_t result;
    std::vector<LogLine> lines;
  };
  // Having nothing to offer gives 0, while a form that cannot be resolved gives -1. Form X belongs
  // to the first kind: the DM finds it and reports a column count of 0.
  const std::vector<Case> cases = {
      {"no profile form", [](std::wstring& s) { return SharedEDocs->ShowProfileFormLookup(s); },
       [&] { tb.dm->faults().AnswerNoneAt(L"Library.FormCount", 1); }, 0, {}},
      {"a form without columns", [](std::wstring& s) { return SharedEDocs->ShowProfileFormColumnsLookup(L"X", L"", s); },
       [&] { tb.fixture().Form(kMain, L"X", 1, {}); }, 0,
       {{L"Selecting Profile Form for DOCS Profile_Form = X", 8}, {L"Selected Profile name = ", 8},
        {L"Profile column count = 0", 8}, {L"Getting list of Profile specific columns", 8}}},
      {"a form the DM does not know",
       [](std::wstring& s) { return SharedEDocs->ShowProfileFormColumnsLookup(L"NO_SUCH", L"", s); }, [] {}, -1,
       {{L"Selecting Profile Form for DOCS Profile_Form = NO_SUCH", 8}, {L"Invalid Profile Name = NO_SUCH", 8},
        {L"Unable to resolve which Profile or Application ID to use! No fields have been auto populated!", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Cleared after arranging, so that only the picker's own lines and dialogs are compared. The
    // armed DM fault has to survive this, or the first case would find forms and show its dialog.
    ClearRecords();
    std::wstring selected = L"before";
    EXPECT_EQ(c.run(selected), c.result);
    // Unchanged even for the column picker with result 0: its text is emptied after a dialog was
    // cancelled, not when none was shown.
    EXPECT_EQ(selected, L"before");
    EXPECT_TRUE(tb.screen->shown().empty());
    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  }
}

TEST_F(ListLookupTest, ThePickersAskTheSharedWrapperAndTrapTheirFailures) {
  // Called on a wrapper that never logged in: the shared one answers.
  EDocs_Class other;
  // Index 1 is the second catalogue name, after DEF_PROF.
  tb.op->Expect(L"ChooseFromList_Form", {OperatorAction::Select(L"List1", 1), OperatorAction::Click(L"OKButton")});
  std::wstring selected;
  EXPECT_EQ(other.ShowProfileFormLookup(selected), 1);
  EXPECT_EQ(selected, L"LETTER_PROF");

  struct Case {
    const char* what;
    std::function<int16_t(std::wstring&)> run;
    std::function<void()> arrange;
    LogLine last;
  };
  // The form picker writes its failures under the name ShowProfileLookup, not under the method's
  // name. In the last case the second pointer setting is the one before the dialog, because
  // reading the columns does not touch the pointer; in the form picker the second one belongs to
  // the catalogue read.
  const std::vector<Case> cases = {
      {"form picker, the dialog cannot be shown", [](std::wstring& s) { return SharedEDocs->ShowProfileFormLookup(s); },
       [&] { tb.screen->RaiseAt(L"ShowModal", 1, 7, L"Out of memory"); },
       {L"EDocs_Class.ShowProfileLookup: Out of memory", 1}},
      {"form picker, the busy pointer fails", [](std::wstring& s) { return SharedEDocs->ShowProfileFormLookup(s); },
       [&] { tb.screen->RaiseAt(L"SetMousePointer", 1, 7, L"Out of memory"); },
       {L"EDocs_Class.ShowProfileLookup: Out of memory", 1}},
      {"column picker, the dialog cannot be shown",
       [](std::wstring& s) { return SharedEDocs->ShowProfileFormColumnsLookup(L"DEF_PROF", L"", s); },
       [&] { tb.screen->RaiseAt(L"ShowModal", 1, 7, L"Out of memory"); },
       {L"EDocs_Class.ShowProfileFormColumnsLookup: Out of memory", 1}},
      {"column picker, the normal pointer before the dialog fails",
       [](std::wstring& s) { return SharedEDocs->ShowProfileFormColumnsLookup(L"DEF_PROF", L"", s); },
       [&] { tb.screen->RaiseAt(L"SetMousePointer", 2, 7, L"Out of memory"); },
       {L"EDocs_Class.ShowProfileFormColumnsLookup: Out of memory", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    c.arrange();
    selected = L"before";
    // Starts at 0 so that the -1 checked below must come from the picker.
    int16_t result = 0;
    EXPECT_NO_THROW(result = c.run(selected));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(selected, L"before");
    ASSERT_FALSE(tb.log->lines().empty());
    EXPECT_EQ(tb.log->lines().back(), c.last);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    tb.screen->StopRaising();
  }

  // Every pointer setting and the show of each picker failing in turn.
  struct Picker {
    const char* what;
    std::function<int16_t(std::wstring&)> run;
  };
  const std::vector<Picker> pickers = {
      {"form picker", [](std::wstring& s) { return SharedEDocs->ShowProfileFormLookup(s); }},
      {"column picker", [](std::wstring& s) { return SharedEDocs->ShowProfileFormColumnsLookup(L"DEF_PROF", L"", s); }},
  };
  auto answer = [&] {
    tb.op->Expect(L"ChooseFromList_Form", {OperatorAction::Select(L"List1", 0), OperatorAction::Click(L"OKButton")});
  };
  for (const auto& picker : pickers) {
    ClearRecords();
    answer();
    // A run without faults counts the pointer settings, so the loop below follows the code if
    // their number changes. For the form picker that is three settings plus ShowModal, four
    // failing runs.
    picker.run(selected);
    const int pointer_calls = static_cast<int>(PointerChanges().size());
    ASSERT_GE(pointer_calls, 2);  // busy, normal before the show; the catalogue read sets one of its own
    std::vector<std::pair<std::wstring, int>> calls = {{L"ShowModal", 1}};
    for (int nth = 1; nth <= pointer_calls; ++nth) calls.emplace_back(L"SetMousePointer", nth);
    for (const auto& [operation, nth] : calls) {
      SCOPED_TRACE(std::string(picker.what) + " " + ToUtf8(operation) + " #" + std::to_string(nth));
      ClearRecords();
      tb.screen->RaiseAt(operation, nth, 7, L"Out of memory");
      answer();
      selected = L"before";
      // 9 is none of the results the pickers give, so a call that assigned nothing would fail the
      // check below.
      int16_t result = 9;
      EXPECT_NO_THROW(result = picker.run(selected));
      EXPECT_LE(result, 0);  // -1, or 0 where the catalogue trapped it and had nothing to offer
      if (result != 0) {
        EXPECT_EQ(selected, L"before");
      }
      bool written = false;
      // Searched in all lines because either trap may have written it. If the form picker's second
      // pointer setting fails, GetProfileFormNames traps it and returns an empty list, and the
      // picker then answers 0 without a failure line of its own.
      for (const auto& line : tb.log->lines()) written = written || line.text.find(L"Out of memory") != std::wstring::npos;
      EXPECT_TRUE(written);
      EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
      tb.screen->StopRaising();
      // When the failure comes before the dialog is up, the scripted answer is left unused;
      // dropping it keeps it from being played in the next run.
      tb.op->Clear();
    }
  }

  // Without the shared wrapper.
  const std::shared_ptr<EDocs_Class> shared = SharedEDocs;
  SharedEDocs.reset();
  ClearRecords();
  EXPECT_EQ(shared->ShowProfileFormLookup(selected), -1);
  EXPECT_EQ(tb.log->lines(),
            (std::vector<LogLine>{{L"EDocs_Class.ShowProfileLookup: Object variable not set (SharedEDocs)", 1}}));
  EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  // Puts the shared wrapper back. The checks since the reset are EXPECTs, which do not return
  // early, so a failing one cannot skip this line.
  SharedEDocs = shared;
}

}  // namespace
}  // namespace plexudo::testing
