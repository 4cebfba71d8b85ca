// The output step with the location dialog: the dialog preset with the imported document or the
// last accepted choices, a new version of the imported document, a new document in a chosen
// folder, the dialog's cancel and failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "output_testbed.h"

namespace plexudo::testing {
namespace {

class PromptForLocationTest : public OutputTest {
 public:
  // The base SetUp must run first: it publishes the parameters that Set changes. LETTER_PROF gives
  // the main library a second profile form, so a test can choose something other than the
  // configured DEF_PROF.
  void SetUp() override {
    OutputTest::SetUp();
    tb.fixture().StandardProfileForm(kMain, L"LETTER_PROF");
    Set(L"prompt_for_location", L"Yes");
    Set(L"hide_profile", L"Yes");
  }
  // Whether `wanted` occur among the log lines, in this order.
  bool LoggedInOrder(const std::vector<LogLine>& wanted) const {
    // Other lines may stand between the wanted ones. With a log of A, B, C, the list A, C is found
    // and C, A is not. An empty list is found in any log.
    const auto& lines = tb.log->lines();
    auto at = lines.begin();
    for (const auto& line : wanted) {
      at = std::find(at, lines.end(), line);
      if (at == lines.end()) return false;
      // Stepping past the match means that a line wanted twice has to be logged twice.
      ++at;
    }
    return true;
  }
  // Gives the text a control had in the dialog at that position, counting from 0 in the order
  // shown. If the dialog or the control is missing it answers a marker text, so the comparison
  // fails with a readable message instead of reading out of range.
  std::wstring Shown(size_t form, const std::wstring& control) const {
    const auto& shown = tb.screen->shown();
    if (form >= shown.size()) return L"<no such form>";
    const auto* found = shown[form].find(control);
    return found ? found->text : L"<no such control>";
  }
};

const LogLine kSaveChoices{
    L"Save last Library, ProfileForm, LocationName, and LocationID selected in the SelectLocation_Form", -1};

// The parameter sets side by side: configured or prompted location, new document or new version,
// hidden or shown form. Each case runs on a fresh handler with the contract just imported.
TEST_F(PromptForLocationTest, ParameterSets) {
  using O = OperatorAction;
  struct Case {
    const char* name;
    const wchar_t* prompt;
    const wchar_t* hide;
    bool pick_folder;
    // The list serves twice: the loop queues one answer for each form in it, and afterwards the
    // forms really shown must equal it, order included.
    std::vector<std::wstring> forms;
    bool new_version;  // else a new document
    std::vector<int32_t> parents;
  };
  // The import is remembered in all the cases, but a new version is made only where the prompt
  // confirms that document. Without the prompt the same import leads to a new document, and so
  // does choosing a folder. Hiding the profile form changes which dialogs appear, not where the
  // file goes.
  const std::vector<Case> cases = {
      {"configured, hidden", L"No", L"Yes", false, {}, false, {}},
      {"configured, shown", L"No", L"No", false, {L"ProfileForm"}, false, {}},
      {"prompted, the fetched document, hidden", L"Yes", L"Yes", false, {L"SelectLocation_Form"}, true, {}},
      {"prompted, the fetched document, shown", L"Yes", L"No", false, {L"SelectLocation_Form", L"NewVersion"}, true,
       {}},
      {"prompted, a folder, hidden", L"Yes", L"Yes", true, {L"SelectLocation_Form", L"QuickRetrieve"}, false,
       {kInvoices}},
      {"prompted, a folder, shown", L"Yes", L"No", true, {L"SelectLocation_Form", L"QuickRetrieve", L"ProfileForm"},
       false, {kInvoices}},
  };
  // Each case moves just one of the two counters. Four cases file a document and two add a
  // version, so at the end number is four above its start and versions is two above.
  int32_t number = kNextNumber;
  size_t versions = tb.store->Versions(kContract).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    output = std::make_unique<Output_Class>();
    parameters = output->IOutput_OutputParameters();
    // The new list replaces the one SetUp prepared, so both switches have to be set after it, in
    // every case.
    Set(L"prompt_for_location", c.prompt);
    Set(L"hide_profile", c.hide);
    // Each successful output empties this memory, so it has to be filled again for the next case.
    RememberImport(L"100", L"Contract");
    for (const auto& form : c.forms) {
      if (form == L"SelectLocation_Form") {
        // Location_Button opens QuickRetrieve on top of this dialog, so OK_Button is clicked only
        // after the folder has been picked there. Without that click the dialog keeps its preset,
        // the imported document.
        tb.op->Expect(form, c.pick_folder ? std::vector<O>{O::Click(L"Location_Button"), O::Click(L"OK_Button")}
                                          : std::vector<O>{O::Click(L"OK_Button")});
      } else if (form == L"QuickRetrieve") {
        tb.op->Expect(form, {O::SelectText(L"Results_List", L"42 - Invoices"), O::Click(L"OK_Button")});
      } else {
        tb.op->Expect(form, {O::Click(L"OK_Button")});
      }
    }

    EXPECT_EQ(Output(scan), 1);

    EXPECT_EQ(FormsShown(), c.forms);
    if (c.new_version) {
      EXPECT_EQ(tb.store->Versions(kContract).size(), ++versions);
      // A new version keeps the number of its document, so the host reads the contract's 100 and
      // no new number.
      EXPECT_EQ(SharedLastSavedDocumentNumber, L"100");
    } else {
      ASSERT_TRUE(tb.store->Document(number).has_value());
      EXPECT_EQ(tb.store->Parents(number), c.parents);
      EXPECT_EQ(SharedLastSavedDocumentNumber, std::to_wstring(number));
      ++number;
    }
    ExpectImportRemembered(L"", L"");
  }
}

TEST_F(PromptForLocationTest, TheImportedDocumentConfirmedGetsTheNewVersion) {
  struct Case {
    const wchar_t* hide_profile;
    std::wstring mode;
    std::vector<std::wstring> forms;
  };
  // The switch selects the mode handed to CreateVersionFromFile: "3" with the form hidden, "4"
  // with it shown, when the DM's NewVersion dialog comes up too.
  const std::vector<Case> cases = {
      {L"Yes", L"3", {L"SelectLocation_Form"}},
      {L"No", L"4", {L"SelectLocation_Form", L"NewVersion"}},
  };
  size_t versions = tb.store->Versions(kContract).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.hide_profile));
    Forget();
    Set(L"hide_profile", c.hide_profile);
    RememberImport(L"100", L"Contract");
    SharedLastSavedDocumentNumber = L"earlier";
    tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"OK_Button")});
    // Only the case that shows the form has a second dialog to answer.
    if (c.forms.size() > 1) tb.op->Expect(L"NewVersion", {OperatorAction::Click(L"OK_Button")});

    EXPECT_EQ(Output(scan), 1);

    // The first prompt offers the imported document, the library logged in to and the
    // configured profile form.
    EXPECT_EQ(Shown(0, L"Location_Textbox"), L"Contract");
    EXPECT_EQ(Shown(0, L"LocationID_Textbox"), L"100");
    EXPECT_EQ(Shown(0, L"ProfileType_ComboBox"), kMain);
    EXPECT_EQ(Shown(0, L"Form_ComboBox"), L"DEF_PROF");
    EXPECT_EQ(FormsShown(), c.forms);
    EXPECT_TRUE(LoggedInOrder({{L"Prompting for location.", 8},
                               {L"Setting location to last imported document Id", 8},
                               kSaveChoices,
                               {L"Retrieving Profile", 8},
                               {L"Create version from file successful", 8}}));
    EXPECT_EQ(tb.store->Versions(kContract).size(), ++versions);
    EXPECT_EQ(Arguments(L"Profile.CreateVersionFromFile").at(0), c.mode);
    // The version is added to the existing profile, so no profile is saved.
    EXPECT_EQ(tb.dm->journal().Count(L"Profile.Save"), 0);
    EXPECT_EQ(SharedLastSavedDocumentNumber, L"100");
    ExpectImportRemembered(L"", L"");
  }
}

TEST_F(PromptForLocationTest, TheNextPromptStillOffersThatDocumentButAsAParent) {
  // The first output confirms document 100 and uses up the import memory, but the accepted choices
  // remain. The second prompt therefore offers 100 again, now without the import that would make
  // it a new version. The handler takes the branch for a new document, asks for 100 as a folder,
  // gets no project and answers -1.
  RememberImport(L"100", L"Contract");
  tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"OK_Button")});
  ASSERT_EQ(Output(scan), 1);
  Forget();
  tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"OK_Button")});

  // The import memory is gone, so the same location means a new document filed under it; a
  // document is no folder, so the DM finds no project.
  EXPECT_EQ(Output(scan), -1);

  EXPECT_EQ(Shown(0, L"LocationID_Textbox"), L"100");
  EXPECT_TRUE(LoggedInOrder({{L"Prompting for location.", 8},
                             kSaveChoices,
                             {L"Creating Profile", 8},
                             {L"Creating a project (i.e.Folder) object for Folder ID = 100", 8},
                             {L"EDocs_Class.SaveDocumentUsingProfileForm: Object variable not set (project)", 1}}));
  // This line marks a preset taken from the import; its absence shows that the 100 in the box
  // comes from the earlier choice.
  EXPECT_EQ(std::count(tb.log->lines().begin(), tb.log->lines().end(),
                       LogLine{L"Setting location to last imported document Id", 8}),
            0);
  EXPECT_EQ(SharedLastSavedDocumentNumber, L"");
}

TEST_F(PromptForLocationTest, AFolderChosenThroughTheDialogGetsANewDocument) {
  RememberImport(L"100", L"Contract");
  // The contract is still remembered as imported, but the dialog now ends on folder 42. The
  // location no longer matches the import, so a new document is filed in that folder and the
  // contract gets no version.
  tb.op->Expect(L"SelectLocation_Form",
                {OperatorAction::Click(L"Location_Button"), OperatorAction::SelectText(L"ProfileType_ComboBox", kSecond),
                 OperatorAction::SelectText(L"Form_ComboBox", L"LETTER_PROF"), OperatorAction::Click(L"OK_Button")});
  tb.op->Expect(L"QuickRetrieve",
                {OperatorAction::SelectText(L"Results_List", L"42 - Invoices"), OperatorAction::Click(L"OK_Button")});

  EXPECT_EQ(Output(scan), 1);

  // The recorded library changes; the profile still comes from the primary library and the
  // folder from the DM's current one.
  EXPECT_TRUE(LoggedInOrder({kSaveChoices,
                             {L"Changed library from MAIN to SECOND", 8},
                             {L"Creating Profile", 8},
                             {L"Setting parent project/folder. Name = Invoices", 8}}));
  EXPECT_EQ(SharedEDocs->LastLibrary(), kSecond);
  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  // SECOND was chosen in the dialog and is recorded as the last library, yet the document lands in
  // MAIN. Code that needs the library of the filed document cannot take it from LastLibrary.
  EXPECT_EQ(document->library, kMain);
  EXPECT_EQ(document->form_name, L"LETTER_PROF");
  EXPECT_EQ(tb.store->Parents(kNextNumber), std::vector<int32_t>{kInvoices});
  EXPECT_EQ(SharedLastSavedDocumentNumber, std::to_wstring(kNextNumber));
  ExpectImportRemembered(L"", L"");

  // The next prompt offers what was accepted; a cancel files nothing.
  Forget();
  tb.op->Expect(L"SelectLocation_Form", {OperatorAction::Click(L"Cancel_Button")});
  EXPECT_EQ(Output(scan), 0);
  EXPECT_EQ(Shown(0, L"Location_Textbox"), L"Invoices");
  EXPECT_EQ(Shown(0, L"LocationID_Textbox"), L"42");
  EXPECT_EQ(Shown(0, L"ProfileType_ComboBox"), kSecond);
  EXPECT_EQ(Shown(0, L"Form_ComboBox"), L"LETTER_PROF");
}

// Enter belongs to the ways of closing because Cancel_Button is the dialog's button for Enter as
// well as for Escape. All four answer 0, like a cancelled profile form.
TEST_F(PromptForLocationTest, ClosingTheDialogFilesNothing) {
  for (const auto& answer : {OperatorAction::Click(L"Cancel_Button"), OperatorAction::Escape(), OperatorAction::Enter(),
                             OperatorAction::CloseBox()}) {
    SCOPED_TRACE(static_cast<int>(answer.kind));
    Forget();
    RememberImport(L"100", L"Contract");
    SharedLastSavedDocumentNumber = L"earlier";
    // Counted anew in each pass, so the later comparison shows that this way of closing added no
    // document.
    const size_t documents = static_cast<size_t>(tb.store->DocumentCount(kMain));
    tb.op->Expect(L"SelectLocation_Form", {answer});

    EXPECT_EQ(Output(scan), 0);

    EXPECT_EQ(tb.log->lines().back(),
              (LogLine{L"Select location form was closed. Exiting IOutput_OutputDocument code", 8}));
    EXPECT_EQ(static_cast<size_t>(tb.store->DocumentCount(kMain)), documents);
    EXPECT_EQ(tb.store->Versions(kContract).size(), 1u);
    // The number is cleared before the dialog opens its way to a filing, so even a cancel leaves
    // "" and not "earlier".
    EXPECT_EQ(SharedLastSavedDocumentNumber, L"");
    ExpectImportRemembered(L"100", L"Contract");
  }
}

TEST_F(PromptForLocationTest, AFailedDialogIsWrittenWithoutAnError) {
  RememberImport(L"100", L"Contract");
  // The failure happens inside the dialog's own routine, which writes it and reports failure
  // without raising. The handler then writes its usual line with nothing to fill in: an empty
  // description and the number 0, which gives ": : 0". It answers -1, unlike the 0 of a cancel.
  tb.screen->RaiseAt(L"SetMousePointer", 1, 5, L"Out of memory");
  tb.op->Expect(L"SelectLocation_Form", {OperatorAction::CloseBox()});

  EXPECT_EQ(Output(scan), -1);

  // The dialog wrote its own failure; the handler's line has no error to name.
  EXPECT_TRUE(LoggedInOrder({{L"SelectLocation_Form.ShowDialog: Out of memory", 1},
                             {L"Output_Class.IOutput_OutputDocument: : 0", 1}}));
  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"Output_Class.IOutput_OutputDocument: : 0", 1}));
  // A failed dialog is not taken as consent to its preset: the contract gets no version, and the
  // import stays remembered for another try.
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.CreateVersionFromFile"), 0);
  ExpectImportRemembered(L"100", L"Contract");
}

}  // namespace
}  // namespace plexudo::testing
