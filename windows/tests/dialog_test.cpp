// The location dialog and the list chooser as the host meets them: EDocs_Class's operations called
// through Plexudo.dll, the catalogue and the folder look-up read from the test DM server through
// the binding, and the real dialog windows driven through window messages from another thread.
#include <gtest/gtest.h>

#include "com_client.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/choose_from_list_form.h"
#include "dialogs/select_location_form.h"
#include "form_window.h"
#include "test_dm/test_dm.h"

namespace plexudo::windows::test {
namespace {

// The libraries, and the forms of the current library (each with its form type code).
void Catalogue(const TestDm& dm, const std::vector<std::wstring>& libraries,
               const std::vector<std::pair<std::wstring, long>>& forms) {
  // The test server's answers are keyed by object path. Collection items are numbered from 1, so
  // libraries[0] answers as Library1.Name.
  dm.AnswerCollection(L"Application.Libraries", L"Library", libraries.size());
  for (size_t i = 0; i < libraries.size(); ++i)
    dm.AnswerText(L"Library" + std::to_wstring(i + 1) + L".Name", libraries[i]);
  // The forms hang on the current library alone, which is MAIN whatever library a dialog is given
  // or has selected.
  dm.AnswerObject(L"Application.CurrentLibrary", L"Current");
  dm.AnswerText(L"Current.Name", L"MAIN");
  dm.AnswerCollection(L"Current.Forms", L"Form", forms.size());
  for (size_t i = 0; i < forms.size(); ++i) {
    dm.AnswerText(L"Form" + std::to_wstring(i + 1) + L".Name", forms[i].first);
    dm.AnswerLong(L"Form" + std::to_wstring(i + 1) + L".FormType", forms[i].second);
  }
}

// The operator picks this folder in Quick Retrieve.
void FolderPicked(const TestDm& dm, const std::wstring& name, long number) {
  // An answer of 1 from Show stands for a pick; the cancelled case below answers 0 instead. The
  // selection then holds exactly one folder, whose name and number are what the dialog takes over.
  dm.AnswerLong(L"QuickRetrieve.Show", 1);
  dm.AnswerObject(L"QuickRetrieve.Selection", L"Selection");
  dm.AnswerLong(L"Selection.Count", 1);
  dm.AnswerObject(L"Selection.Item", L"Folder");
  dm.AnswerText(L"Folder.DocumentName", name);
  dm.AnswerLong(L"Folder.DocumentNumber", number);
}

// A null BSTR reads as the empty text, and the length comes from the BSTR itself, so an embedded
// NUL does not cut the text short.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// A host logged in to MAIN through Connection_Class (the shared DM wrapper), and an EDocs_Class of
// its own made by its ProgID and logged in too.
struct LoggedIn {
  // A TestDm must already exist, since both logins are answered by it. Failures are only recorded
  // with EXPECT, because gtest's ASSERT macros cannot be used in a constructor; callers therefore
  // check edocs themselves before using it.
  LoggedIn() {
    EXPECT_TRUE(host.Initialise());
    EXPECT_TRUE(host.Connect({{L"username", L"ALICE"}, {L"password", L"alice-secret"}, {L"library", L"MAIN"}}));
    edocs = CreateByProgId<::_EDocs_Class>(L"Plexudo.EDocs_Class");
    EXPECT_TRUE(edocs);
    if (!edocs) return;
    BSTR library = SysAllocString(L"MAIN"), user = SysAllocString(L"ALICE"), password = SysAllocString(L"alice-secret");
    BSTR error = SysAllocString(L"");
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_EQ(S_OK, edocs->Connect(library, user, password, &error, &connected));
    EXPECT_EQ(VARIANT_TRUE, connected) << ToUtf8(Text(error));
    for (BSTR text : {library, user, password, error}) SysFreeString(text);
    // The lines logged by the login are dropped, so Logged speaks only of what the dialog under
    // test wrote.
    host.log->lines.clear();
  }
  // Text and level must both match, anywhere in the log.
  bool Logged(const LogLine& line) const {
    return std::find(host.log->lines.begin(), host.log->lines.end(), line) != host.log->lines.end();
  }
  // The host is declared first and so destroyed last: the EDocs_Class object is released while the
  // host's log and settings still exist.
  TestHost host;
  ComPtr<::_EDocs_Class> edocs;
};

const std::vector<std::wstring> kLibraries = {L"MAIN", L"archive", L"Berlin"};
// Sorted without regard to case; an ordering by character code would put "archive" after "MAIN".
const std::vector<std::wstring> kLibrariesShown = {L"archive", L"Berlin", L"MAIN"};
// Only profile forms (type 1 or 33) whose names hold "PROF" are offered. DEF2PROF before DEF_PROF
// is the dialog's order; a window sorting by itself would show them the other way round.
const std::vector<std::pair<std::wstring, long>> kForms = {{L"LETTER_PROF", 1}, {L"DEF_PROF", 33},
                                                           {L"INVOICE_SEARCH_PROF", 2}, {L"MEMO", 1},
                                                           {L"CONTRACT_PROF", 1}, {L"DEF2PROF", 1}};
// INVOICE_SEARCH_PROF drops out for its type 2, and MEMO for its name although its type is 1.
const std::vector<std::wstring> kFormsShown = {L"CONTRACT_PROF", L"DEF2PROF", L"DEF_PROF", L"LETTER_PROF"};

struct LocationArguments {
  std::wstring location_name, location_id, library_name, profile_form;
  bool operator==(const LocationArguments&) const = default;
};
// gtest finds this by its name and argument type, and prints the four texts when a comparison
// fails.
void PrintTo(const LocationArguments& a, std::ostream* out) {
  *out << "(" << ToUtf8(a.location_name) << ", " << ToUtf8(a.location_id) << ", " << ToUtf8(a.library_name) << ", "
       << ToUtf8(a.profile_form) << ")";
}

// Each case hands in four texts, lets the operator's part act on the open dialog, and then
// compares the result and the same four texts, which are in/out parameters. OK gives 1 and every
// way of cancelling gives 0 with the texts as they went in.
TEST(Dialogs, TheSelectLocationDialogAnswersTheOperatorAndHandsBackTheChoice) {
  const SelectLocation_Form names;  // the controls' names and places; the windows are Plexudo.dll's
  const auto window_of = [&](HWND form, const wchar_t* name) { return ControlWindow(form, names, name); };
  const LocationArguments handed = {L"Invoices 2025", L"1001", L"Berlin", L"LETTER_PROF"};
  struct Case {
    const char* title;
    LocationArguments in;
    std::function<void(const TestDm&)> arrange;
    std::function<void(HWND)> act;
    int16_t result;
    LocationArguments out;
    bool browsed = false;  // "..." clicked
  };
  const Case cases[] = {
      {"OK at once with the location handed in and both lists preselected", handed, nullptr,
       [&](HWND form) { Click(form, window_of(form, L"OK_Button")); }, 1, handed},
      {"another library and profile form chosen in the lists", handed, nullptr,
       [&](HWND form) {
         // Entries are counted from 0 in the order shown: 2 is MAIN among the libraries and
         // DEF_PROF among the forms, which is what the case expects back.
         Select(form, window_of(form, L"ProfileType_ComboBox"), 2);
         Select(form, window_of(form, L"Form_ComboBox"), 2);
         Click(form, window_of(form, L"OK_Button"));
       },
       1, {L"Invoices 2025", L"1001", L"MAIN", L"DEF_PROF"}},
      {"no location: OK stays open until one is picked through ...",
       {L"", L"", L"Main", L"letter_prof"},
       [](const TestDm& dm) { FolderPicked(dm, L"Invoices 2026", 4242); },
       [&](HWND form) {
         // With no location, OK must not close the dialog. "Main" and "letter_prof" differ in case
         // from the names offered, so both lists fall back to their first entry; that is why
         // archive and CONTRACT_PROF come out at the end.
         Click(form, window_of(form, L"OK_Button"));
         EXPECT_TRUE(IsWindowVisible(form));
         Click(form, window_of(form, L"Location_Button"));
         EXPECT_TRUE(ShowsTheArrow());
         EXPECT_EQ(L"Invoices 2026", TextOf(window_of(form, L"Location_Textbox")));
         EXPECT_EQ(L"4242", TextOf(window_of(form, L"LocationID_Textbox")));
         Click(form, window_of(form, L"OK_Button"));
       },
       1, {L"Invoices 2026", L"4242", L"archive", L"CONTRACT_PROF"}, true},
      {"Quick Retrieve cancelled keeps the location, then Cancel", handed,
       [](const TestDm& dm) { dm.AnswerLong(L"QuickRetrieve.Show", 0); },
       [&](HWND form) {
         // The cancelled look-up must leave both the visible name and the hidden number alone,
         // since both are handed back.
         Click(form, window_of(form, L"Location_Button"));
         EXPECT_EQ(L"Invoices 2025", TextOf(window_of(form, L"Location_Textbox")));
         EXPECT_EQ(L"1001", TextOf(window_of(form, L"LocationID_Textbox")));
         Click(form, window_of(form, L"Cancel_Button"));
       },
       0, handed, true},
      {"Enter on a list cancels", handed, nullptr,
       [&](HWND form) { PressKey(window_of(form, L"ProfileType_ComboBox"), VK_RETURN); }, 0, handed},
      {"Enter on the OK button, reached with Tab, accepts", handed, nullptr,
       [&](HWND form) {
         // The focus moves on the dialog's thread, so each key press waits until the control it is
         // meant for has the focus, for at most 200 tries of 5 ms, about a second. Without the
         // wait the next key could arrive before the move.
         PressKey(window_of(form, L"ProfileType_ComboBox"), VK_TAB);
         for (int tries = 0; tries < 200 && GetFocusedWindow(form) != window_of(form, L"Form_ComboBox"); ++tries)
           Sleep(5);
         PressKey(window_of(form, L"Form_ComboBox"), VK_TAB);
         for (int tries = 0; tries < 200 && GetFocusedWindow(form) != window_of(form, L"OK_Button"); ++tries) Sleep(5);
         PressKey(window_of(form, L"OK_Button"), VK_RETURN);
       },
       1, handed},
      {"Escape", handed, nullptr, [&](HWND form) { PressKey(window_of(form, L"Form_ComboBox"), VK_ESCAPE); }, 0,
       handed},
      {"the close box", handed, nullptr, [](HWND form) { PostMessageW(form, WM_CLOSE, 0, 0); }, 0, handed},
      {"no libraries: OK only stays open, the close box ends it", handed,
       [](const TestDm& dm) { dm.AnswerLong(L"Library.Count", 0); },
       [&](HWND form) {
         // An empty library list has no selection (-1), so OK finds nothing to accept even though
         // a location was handed in.
         EXPECT_TRUE(ListEntries(window_of(form, L"ProfileType_ComboBox")).empty());
         EXPECT_EQ(-1, ListSelection(window_of(form, L"ProfileType_ComboBox")));
         Click(form, window_of(form, L"OK_Button"));
         EXPECT_TRUE(IsWindowVisible(form));
         PostMessageW(form, WM_CLOSE, 0, 0);
       },
       0, handed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets a new server and a new login. The server is declared first because the login
    // needs it, and so it also outlives the session.
    TestDm dm;
    ASSERT_TRUE(dm.library);
    LoggedIn session;
    ASSERT_TRUE(session.edocs);
    Catalogue(dm, kLibraries, kForms);
    // This runs after Catalogue so that a case can override its answers, as the one without
    // libraries does with Library.Count.
    if (c.arrange) c.arrange(dm);
    // The call may replace any of these four, so they are compared and freed through the same
    // variables afterwards.
    BSTR name = SysAllocString(c.in.location_name.c_str()), id = SysAllocString(c.in.location_id.c_str());
    BSTR library = SysAllocString(c.in.library_name.c_str()), form_name = SysAllocString(c.in.profile_form.c_str());
    // The preset -2 is neither of the two expected results, so a result that was never written
    // fails the check.
    short result = -2;
    const auto show = [&] {
      EXPECT_EQ(S_OK, session.edocs->ShowSelectLocationForm(&name, &id, &library, &form_name, &result));
    };
    // The first function blocks in the modal call while the second works on the window. The
    // captured result and texts are read only after ShowDriven has returned.
    ShowDriven(show, [&](HWND form) {
      // What the operator sees before acting.
      EXPECT_EQ(L"Corvane - Select Location", TextOf(form));
      HWND location = window_of(form, L"Location_Textbox");
      EXPECT_EQ(c.in.location_name, TextOf(location));
      EXPECT_FALSE(IsWindowEnabled(location));
      // The number box is never visible, but it holds the ID that goes back to the host, so the
      // cases read its text all the same.
      EXPECT_FALSE(IsWindowVisible(window_of(form, L"LocationID_Textbox")));
      HWND libraries = window_of(form, L"ProfileType_ComboBox");
      HWND forms = window_of(form, L"Form_ComboBox");
      // Skipped for the case without libraries, which makes its own checks on the empty list.
      if (!ListEntries(libraries).empty()) {
        EXPECT_EQ(kLibrariesShown, ListEntries(libraries));
        // An offered name, same letters and case, is preselected; else the first.
        const auto at = std::find(kLibrariesShown.begin(), kLibrariesShown.end(), c.in.library_name);
        // For example "Berlin" is at index 1 and must be selected there, while "Main" is not found
        // and gives 0. The form list below follows the same rule: "LETTER_PROF" gives 3,
        // "letter_prof" gives 0.
        EXPECT_EQ(at == kLibrariesShown.end() ? 0 : at - kLibrariesShown.begin(), ListSelection(libraries));
      }
      EXPECT_EQ(kFormsShown, ListEntries(forms));
      const auto at = std::find(kFormsShown.begin(), kFormsShown.end(), c.in.profile_form);
      EXPECT_EQ(at == kFormsShown.end() ? 0 : at - kFormsShown.begin(), ListSelection(forms));
      EXPECT_TRUE(ShowsTheArrow());
      c.act(form);
      // The show ends at the operator's event, whether it came posted or sent.
      EXPECT_TRUE(WaitUntilClosed(form));
    });
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.out, (LocationArguments{Text(name), Text(id), Text(library), Text(form_name)}));
    for (BSTR text : {name, id, library, form_name}) SysFreeString(text);
    // The log line must be there exactly when "..." was clicked, so a case that never browses also
    // proves that Quick Retrieve was not opened.
    EXPECT_EQ(c.browsed, session.Logged({L"Loading eDocs Quick Retrieve form.", 8}));
    // Busy from the start while the libraries are read; the catalogue read and the library list's
    // fill each set the arrow back on their way out, so the profile forms are read under the arrow.
    // Busy again while Quick Retrieve is up.
    EXPECT_TRUE(dm.PointerAt(L"Library.Count", IDC_WAIT));
    EXPECT_TRUE(dm.PointerAt(L"Form.Count", IDC_ARROW));
    if (c.browsed) {
      EXPECT_TRUE(dm.PointerAt(L"QuickRetrieve.Show", IDC_WAIT));
    }
  }
}


// Two look-ups share this dialog, and the cases run both. They differ in the title, in where the
// entries come from, and in what Cancel does to the text: the profile form look-up leaves it as it
// was, the column look-up empties it.
TEST(Dialogs, TheListChooserHandsBackTheChosenEntryOfTheProfileFormOrColumnLookup) {
  const ChooseFromList_Form names;
  const auto window_of = [&](HWND form, const wchar_t* name) { return ControlWindow(form, names, name); };
  enum class Lookup { ProfileForms, Columns };
  // Builds the arrange step for a case from its columns. The inner function copies the list,
  // because it runs long after this one has returned.
  const auto columns = [](std::vector<std::pair<std::wstring, bool>> read_only) {
    return [read_only](const TestDm& dm) {
      dm.AnswerObject(L"Current.CreateProfile", L"Profile");
      dm.AnswerText(L"Profile.DocumentName", L"LETTER_PROF");
      dm.AnswerCollection(L"Profile.Columns", L"Column", read_only.size());
      for (size_t i = 0; i < read_only.size(); ++i) {
        dm.AnswerText(L"Column" + std::to_wstring(i + 1) + L".Name", read_only[i].first);
        // COM's True is -1, so a read-only column answers -1 and a writable one 0.
        dm.AnswerLong(L"Column" + std::to_wstring(i + 1) + L".ReadOnly", read_only[i].second ? -1 : 0);
      }
    };
  };
  // Gives up quietly after about a second; it is left to the checks that follow to report a focus
  // that never came.
  const auto wait_for_focus = [](HWND form, HWND control) {
    for (int tries = 0; tries < 200 && GetFocusedWindow(form) != control; ++tries) Sleep(5);
  };
  struct Case {
    const char* title;
    Lookup lookup;
    std::function<void(const TestDm&)> arrange;
    std::vector<std::wstring> shown;
    std::function<void(HWND)> act;
    int16_t result;
    std::wstring text;  // selected_text afterwards; "keep" going in
  };
  // The profile forms of the current library in the catalogue's order, not sorted.
  const std::vector<std::wstring> forms = {L"LETTER_PROF", L"DEF_PROF", L"MEMO", L"CONTRACT_PROF", L"DEF2PROF"};
  const Case cases[] = {
      {"OK needs a selected entry", Lookup::ProfileForms, nullptr, forms,
       [&](HWND form) {
         // The button is enabled from the start, so a click without a selection does reach the
         // dialog, which must then stay open.
         Click(form, window_of(form, L"OKButton"));
         EXPECT_TRUE(IsWindowVisible(form));
         Select(form, window_of(form, L"List1"), 1);
         EXPECT_TRUE(IsWindowEnabled(window_of(form, L"OKButton")));
         Click(form, window_of(form, L"OKButton"));
       },
       1, L"DEF_PROF"},
      {"Enter with the focus on the OK button and an entry selected", Lookup::ProfileForms, nullptr, forms,
       [&](HWND form) {
         // Entry 2, counted from 0, is MEMO.
         Select(form, window_of(form, L"List1"), 2);
         PressKey(window_of(form, L"OKButton"), VK_RETURN);
       },
       1, L"MEMO"},
      {"Cancel keeps the text", Lookup::ProfileForms, nullptr, forms,
       [&](HWND form) {
         // An entry is selected first to show that Cancel does not hand it back.
         Select(form, window_of(form, L"List1"), 0);
         Click(form, window_of(form, L"CancelButton"));
       },
       0, L"keep"},
      {"Enter and Escape on the list do nothing; the close box cancels", Lookup::ProfileForms, nullptr, forms,
       [&](HWND form) {
         // A real click on the first entry: the list takes the focus and selects it.
         ClickEntry(window_of(form, L"List1"), 0);
         // The click is handled on the dialog's thread, so both the focus and the selection are
         // waited for before they are checked.
         wait_for_focus(form, window_of(form, L"List1"));
         for (int tries = 0; tries < 200 && ListSelection(window_of(form, L"List1")) != 0; ++tries) Sleep(5);
         EXPECT_EQ(0, ListSelection(window_of(form, L"List1")));
         // An entry is selected by now, so if Enter accepted it the case would end with 1 and
         // LETTER_PROF instead of 0 and "keep".
         PressKey(window_of(form, L"List1"), VK_RETURN);
         PressKey(window_of(form, L"List1"), VK_ESCAPE);
         // Taken after the keys, in the order posted.
         PostMessageW(form, WM_CLOSE, 0, 0);
       },
       0, L"keep"},
      {"read-only columns are left out", Lookup::Columns,
       columns({{L"AUTHOR_ID", false}, {L"DOCNUMBER", true}, {L"DOCNAME", false}}), {L"AUTHOR_ID", L"DOCNAME"},
       [&](HWND form) {
         // Positions count only the entries shown. With DOCNUMBER left out, entry 1 is DOCNAME,
         // the third column of the profile.
         Select(form, window_of(form, L"List1"), 1);
         Click(form, window_of(form, L"OKButton"));
       },
       1, L"DOCNAME"},
      {"Cancel empties the column", Lookup::Columns, columns({{L"AUTHOR_ID", false}}), {L"AUTHOR_ID"},
       [&](HWND form) { Click(form, window_of(form, L"CancelButton")); }, 0, L""},
      {"only read-only columns: nothing to accept", Lookup::Columns, columns({{L"DOCNUMBER", true}}), {},
       [&](HWND form) {
         // The list is empty, so OK can never succeed and Cancel is used to end the dialog.
         Click(form, window_of(form, L"OKButton"));
         EXPECT_TRUE(IsWindowVisible(form));
         Click(form, window_of(form, L"CancelButton"));
       },
       0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TestDm dm;
    ASSERT_TRUE(dm.library);
    LoggedIn session;
    ASSERT_TRUE(session.edocs);
    Catalogue(dm, kLibraries, kForms);
    if (c.arrange) c.arrange(dm);
    // The starting text tells the two kinds of Cancel apart: "keep" is still there if the text was
    // left alone, and it is gone if it was emptied.
    BSTR text = SysAllocString(L"keep");
    short result = -2;
    ShowDriven(
        [&] {
          // These are plain input texts, so they stay the caller's and are freed here once the
          // modal call has returned.
          BSTR form_name = SysAllocString(L"LETTER_PROF"), application_id = SysAllocString(L"");
          if (c.lookup == Lookup::ProfileForms)
            EXPECT_EQ(S_OK, session.edocs->ShowProfileFormLookup(&text, &result));
          else
            EXPECT_EQ(S_OK, session.edocs->ShowProfileFormColumnsLookup(form_name, application_id, &text, &result));
          SysFreeString(form_name);
          SysFreeString(application_id);
        },
        [&](HWND form) {
          EXPECT_EQ(c.lookup == Lookup::ProfileForms ? L"Choose Profile Form" : L"Choose Profile Form Column",
                    TextOf(form));
          HWND list = window_of(form, L"List1");
          EXPECT_EQ(c.shown, ListEntries(list));
          // Unlike the location dialog, nothing is preselected, yet OK is enabled and has the
          // focus. An enabled button therefore says nothing about whether there is an entry to
          // accept.
          EXPECT_EQ(-1, ListSelection(list));
          EXPECT_TRUE(IsWindowEnabled(window_of(form, L"OKButton")));
          EXPECT_EQ(window_of(form, L"OKButton"), GetFocusedWindow(form));
          EXPECT_TRUE(ShowsTheArrow());
          c.act(form);
          EXPECT_TRUE(WaitUntilClosed(form));
        });
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.text, Text(text));
    // The entries are read under the busy pointer in both look-ups, whereas the location dialog
    // reads its forms under the arrow.
    EXPECT_TRUE(dm.PointerAt(c.lookup == Lookup::ProfileForms ? L"Form.Count" : L"Column.Count", IDC_WAIT));
    SysFreeString(text);
  }
}

}  // namespace
}  // namespace plexudo::windows::test
