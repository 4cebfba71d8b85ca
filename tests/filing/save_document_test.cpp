// Filing a file as a new document: how the profile is made, the columns, the DM's profile form
// and its answers, the save, the copy into the DM's storage, the refusals, and a fault at every
// DM call with what the library holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "filing_testbed.h"

namespace plexudo::testing {
namespace {

// Prefix of the lines written by the method's error trap, which the tests expect at level 1.
// Refusals the method words itself, such as a missing upload file, come without the prefix and
// without a level, so the expected lines show which of the two ways a call ended.
constexpr wchar_t kError[] = L"EDocs_Class.SaveDocumentUsingProfileForm: ";

// One call's arguments, with defaults that file successfully once a path is set. A test changes
// the one or two that matter to it. The members are lvalues so that Save can hand them over by
// name and the test can read the output afterwards.
struct SaveArgs {
  EDocs_Build_Enum build = V_5X;
  std::wstring path;
  // -1 is True here, so the default filing runs without a form and needs no scripted operator.
  int16_t hide_form = -1;
  std::wstring parent_id;
  std::wstring docname = L"Scan of today";
  std::wstring profile_form = L"DEF_PROF";
  std::wstring application_id = L"ACROBAT";
  std::wstring author_id, type_id, typist_id, storage;
  std::vector<std::wstring> udf_names, udf_values;
  // Output of the call. The marker text tells a call that left the argument alone ("untouched")
  // from one that cleared it (an empty string). Both happen on failing paths and the tests keep
  // them apart.
  std::wstring profiled_record_id = L"untouched";
};

// Drives the shared EDocs_Class through one filing and compares four records of it: the return
// value, the log, the DM journal and the contents of the store. Args() gives a good call, a test
// spoils or extends it, Save() runs it, and HiddenFormLines() is the full log that failing runs
// are cut from. Since FilingTest logs in afresh for each test and 200 is the highest number in
// use, the first document stored in a test gets 201.
class SaveDocumentTest : public FilingTest {
 public:
  // The path is filled in here and not as a default of SaveArgs, because the scan file is written
  // by SetUp and its location is known from then on.
  SaveArgs Args() {
    SaveArgs args;
    args.path = scan;
    return args;
  }
  // Takes the arguments by reference: profiled_record_id is read back from the same record after
  // the call, so a copy would hide what the method wrote.
  int16_t Save(SaveArgs& a) {
    return SharedEDocs->SaveDocumentUsingProfileForm(a.build, a.path, a.hide_form, a.parent_id, a.docname,
                                                     a.profile_form, a.application_id, a.author_id, a.type_id,
                                                     a.typist_id, a.storage, a.udf_names, a.udf_values,
                                                     a.profiled_record_id);
  }
  // Where the store keeps version 1 of a document in MAIN, for example 201_v1.pdf for the default
  // number. The tests use it to read the copied file and, by putting a folder at this path
  // beforehand, to make the copy fail.
  std::filesystem::path NewFile(int32_t number = kNextNumber) const {
    return tb.store->LibraryFolder(kMain) / (std::to_string(number) + "_v1.pdf");
  }

  // The lines of a hidden-form filing of Args() into a new document, from the profile to the end.
  std::vector<LogLine> HiddenFormLines(int32_t number = kNextNumber) const {
    // Eighteen lines, indexes 0 to 17. Other tests cut this list by position: the first 14 end
    // with the version's file path, just before the copy, and the last is the saved number.
    // Adding, dropping or moving a line here shifts the line counts in the tests for failed
    // copies, DM faults and failing log writes.
    return Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF",
                     L"Profile form has been selected okay",
                     L"Profile form defaults applied",
                     L"APP_ID = ACROBAT",
                     L"DOCNAME = Scan of today",
                     L"Hiding Profile Form",
                     L"Profile Form return value = 1",
                     L"Saving Profile",
                     L"Attempting to set the Version",
                     L"Attempting to lock the Version for editing",
                     L"The NFS Server must be started on the DM Server otherwise the file copy will fail!",
                     L"Attempting to copy the file to the Version Filepath",
                     L"Source file = " + scan,
                     L"Version file = " + NewFile(number).wstring(),
                     L"Attempting to notify that upload is complete",
                     L"Attempting to unlock the Version",
                     L"Attempting to release the Document",
                     L"Saved Document Number = " + std::to_wstring(number)});
  }
};

// The plain success, checked from all sides: return value, number, whole log, columns, version
// flags and file content. The other tests look at departures from this run.
TEST_F(SaveDocumentTest, FilesTheFileAsANewDocumentAndAnswersItsNumber) {
  SaveArgs args = Args();

  EXPECT_EQ(Save(args), 1);

  EXPECT_EQ(args.profiled_record_id, L"201");
  EXPECT_EQ(tb.log->lines(), HiddenFormLines());
  // Holds because the default hide_form is True; no operator script was set up either.
  EXPECT_TRUE(FormsShown().empty());
  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->library, kMain);
  EXPECT_EQ(document->form_name, L"DEF_PROF");
  EXPECT_EQ(document->columns.at(L"DOCNAME"), L"Scan of today");
  EXPECT_EQ(document->columns.at(L"APP_ID"), L"ACROBAT");
  EXPECT_EQ(document->columns.at(L"TYPE_ID"), L"DEFAULT");  // the form's default
  EXPECT_EQ(document->columns.at(L"ITEM_TYPE"), L"");       // V_5X leaves it alone
  EXPECT_FALSE(document->selected_for_editing);
  // No parent_id was given, so the new document belongs to no folder.
  EXPECT_TRUE(tb.store->Parents(kNextNumber).empty());
  const auto versions = tb.store->Versions(kNextNumber);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_FALSE(versions[0].locked);
  EXPECT_TRUE(versions[0].upload_complete);
  EXPECT_EQ(ReadFile(NewFile()), "scanned pages");
}

TEST_F(SaveDocumentTest, HandsTheDmItsFixedArgumentsInOrder) {
  SaveArgs args = Args();
  // With the form hidden ShowProfileForm would be missing from the journal, so the form is shown
  // here and answered with OK.
  args.hide_form = 0;
  tb.op->Expect(L"ProfileForm", {OperatorAction::Click(L"OK_Button")});

  ASSERT_EQ(Save(args), 1);

  // Repeated calls are part of the expected order. Each column write fetches the columns and the
  // item again. The first FilePath read serves the log line and the second the copy. After the
  // release CurrentVersion is asked again, to see that the document is still there, and
  // DocumentNumber is read once before the closing log line and once after it.
  EXPECT_EQ(Journal(), (std::vector<std::wstring>{
                           L"Application.PrimaryLibrary", L"Library.NewProfileByFormName", L"Profile.Columns",
                           L"ColumnCollection.ApplyFormDefaults", L"Profile.Columns", L"ColumnCollection.ItemByName",
                           L"Column.SetValue", L"Profile.Columns", L"ColumnCollection.ItemByName", L"Column.SetValue",
                           L"Profile.ShowProfileForm", L"Profile.Save", L"Profile.CurrentVersion", L"Version.Lock",
                           L"Version.FilePath", L"Version.FilePath", L"Version.NotifyUploadComplete",
                           L"Version.Unlock", L"Profile.ReleaseDocument", L"Profile.CurrentVersion",
                           L"Profile.DocumentNumber", L"Profile.DocumentNumber"}));
  EXPECT_EQ(Arguments(L"Library.NewProfileByFormName"), (std::vector<std::wstring>{L"DEF_PROF"}));
  // The index counts from 0, so 0 is the first SetValue call. The fault plan used further down
  // counts calls from 1.
  EXPECT_EQ(Arguments(L"Column.SetValue", 0), (std::vector<std::wstring>{L"APP_ID", L"ACROBAT"}));
  EXPECT_EQ(Arguments(L"Column.SetValue", 1), (std::vector<std::wstring>{L"DOCNAME", L"Scan of today"}));
  EXPECT_EQ(Arguments(L"Profile.ShowProfileForm"), (std::vector<std::wstring>{L"1"}));
  EXPECT_EQ(Arguments(L"Profile.Save"), (std::vector<std::wstring>{L"0"}));
  EXPECT_EQ(Arguments(L"Version.Lock"), (std::vector<std::wstring>{L"0"}));
  EXPECT_EQ(Arguments(L"Version.NotifyUploadComplete"), (std::vector<std::wstring>{L"<empty>"}));
  EXPECT_EQ(Arguments(L"Version.Unlock"), (std::vector<std::wstring>{L"0"}));
}

// The three ways to a profile, and where the profile and the folder come from.
TEST_F(SaveDocumentTest, MakesTheProfileFromTheFolderTheFormOrTheApplication) {
  // The first two strings choose the way to the profile: a parent folder, else a named form, else
  // the application id. The rest is what each way leaves in the log and the store.
  struct Case {
    const char* name;
    std::wstring parent_id;
    std::wstring profile_form;
    std::vector<LogLine> opening;  // up to "Profile form defaults applied"
    // Whether the next line after the opening is the one for APP_ID. When the form was chosen by
    // application the line is absent, yet the stored column must still hold ACROBAT, which is
    // checked below.
    bool app_id_line;
    std::vector<int32_t> parents;
  };
  const std::vector<LogLine> selected = Progress({L"Profile form has been selected okay", L"Profile form defaults applied"});
  // The application case has to stay last, since the check after the loop reads its journal. In
  // the folder case the id is logged with its blanks as given, hence the two spaces before 42, but
  // it still resolves to folder 42.
  const std::vector<Case> cases = {
      {"a folder, blanks around its number", L" 42 ", L"DEF_PROF",
       Concat(Progress({L"Creating Profile", L"Creating a project (i.e.Folder) object for Folder ID =  42 ",
                        L"Setting parent project/folder. Name = Invoices"}),
              selected),
       true, {kInvoices}},
      {"a profile form", L"", L"DEF_PROF",
       Concat(Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF"}), selected), true, {}},
      {"the application's form: APP_ID is not set again", L"", L"",
       Concat(Progress({L"Selecting Profile Form for DOCS Application_ID = ACROBAT"}), selected), false, {}},
  };
  // Every case stores a document, so the three get 201, 202 and 203.
  int32_t number = kNextNumber;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    SaveArgs args = Args();
    args.parent_id = c.parent_id;
    args.profile_form = c.profile_form;

    ASSERT_EQ(Save(args), 1);

    EXPECT_EQ(args.profiled_record_id, std::to_wstring(number));
    const auto& lines = tb.log->lines();
    // Guards the slice and the index below: the folder case has an opening of five lines, so the
    // sixth, at index 5, must exist.
    ASSERT_GT(lines.size(), c.opening.size());
    EXPECT_EQ(std::vector<LogLine>(lines.begin(), lines.begin() + static_cast<long>(c.opening.size())), c.opening);
    EXPECT_EQ(lines[c.opening.size()], (LogLine{c.app_id_line ? L"APP_ID = ACROBAT" : L"DOCNAME = Scan of today", 8}));
    EXPECT_EQ(tb.store->Parents(number), c.parents);
    const auto document = tb.store->Document(number);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->form_name, L"DEF_PROF");
    EXPECT_EQ(document->columns.at(L"APP_ID"), L"ACROBAT");
    ++number;
  }
  // Forget() ran at the start of each case, so the journal now holds the last case alone, the one
  // that went by application id.
  EXPECT_EQ(Arguments(L"Library.NewProfileByApplicationId"), (std::vector<std::wstring>{L"0", L"ACROBAT"}));
}

TEST_F(SaveDocumentTest, TheProfileComesFromThePrimaryLibraryAndTheFolderFromTheCurrentOne) {
  LogIn(kSecond);  // JSMITH's primary library stays MAIN
  SaveArgs args = Args();
  // This form exists in MAIN and not in SECOND, so a successful save while logged in to SECOND
  // shows that the profile was made in the primary library.
  args.profile_form = L"MAIN_ONLY";

  ASSERT_EQ(Save(args), 1);
  EXPECT_EQ(tb.store->Document(kNextNumber)->library, kMain);

  // A folder of the primary library is not found in the current one.
  Forget();
  // DEF_PROF exists in both libraries, so the folder is the one thing that can fail here. Folder
  // 42 is in MAIN while the log-in is to SECOND, the project comes back empty, and the trap
  // reports it.
  SaveArgs in_folder = Args();
  in_folder.parent_id = L"42";
  EXPECT_EQ(Save(in_folder), -1);
  EXPECT_EQ(tb.log->lines(),
            Concat(Progress({L"Creating Profile", L"Creating a project (i.e.Folder) object for Folder ID = 42"}),
                   {{std::wstring(kError) + L"Object variable not set (project)", 1}}));
  // The number did reach the DM: the lookup was made and found nothing, as opposed to the id being
  // refused beforehand.
  EXPECT_EQ(Arguments(L"Library.GetProject"), (std::vector<std::wstring>{L"42"}));
  EXPECT_EQ(in_folder.profiled_record_id, L"untouched");
}

// Counterpart of the refusal of QUICK_SEARCH, a form of type 2, in RefusalsStoreNothing: the type
// decides whether a form may be used for filing, not its columns, which are the same standard ones
// in both.
TEST_F(SaveDocumentTest, AFormOfType33IsAProfileFormToo) {
  SaveArgs args = Args();
  args.profile_form = L"SIMPLE_PROF";

  ASSERT_EQ(Save(args), 1);

  EXPECT_EQ(tb.store->Document(kNextNumber)->form_name, L"SIMPLE_PROF");
}

// hide_form True skips the form; any other value shows it, and its answer decides by bit 0.
TEST_F(SaveDocumentTest, TheProfileFormAndItsAnswers) {
  struct Case {
    const char* name;
    int16_t hide_form;
    std::vector<OperatorAction> answer;  // empty: no form
    // The form's answer as logged. Bit 0 stands for OK and launching adds 2: launch and OK gives
    // 3, whose bit 0 is set, so the file is saved; launch and Cancel gives 2, whose bit 0 is
    // clear, so the call answers 0.
    int16_t form_result;
    int16_t result;
  };
  // A name that differs from the one in the arguments, so the stored DOCNAME shows whether the
  // operator's typing took effect.
  const auto typed = OperatorAction::Type(L"DOCNAME_Textbox", L"Typed name");
  const auto launch = OperatorAction::Click(L"Launch_Button");
  const std::vector<Case> cases = {
      {"hidden", -1, {}, 1, 1},
      {"shown, OK", 0, {typed, OperatorAction::Click(L"OK_Button")}, 1, 1},
      {"1 is not True: shown", 1, {typed, OperatorAction::Enter()}, 1, 1},
      {"shown, launch and OK", 0, {typed, launch, OperatorAction::Click(L"OK_Button")}, 3, 1},
      {"shown, Cancel", 0, {typed, OperatorAction::Click(L"Cancel_Button")}, 0, 0},
      {"shown, close box", 0, {typed, OperatorAction::CloseBox()}, 0, 0},
      {"shown, launch and Cancel", 0, {typed, launch, OperatorAction::Click(L"Cancel_Button")}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    // Read again for every case, because the cases that succeed add documents to MAIN.
    const auto documents_before = tb.store->DocumentCount(kMain);
    // A form is scripted for the cases that show one; an unused script would be reported by
    // TearDown as a form that never came up.
    if (!c.answer.empty()) tb.op->Expect(L"ProfileForm", c.answer);
    SaveArgs args = Args();
    args.hide_form = c.hide_form;

    EXPECT_EQ(Save(args), c.result);

    const std::vector<LogLine> to_form = Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF",
                                                   L"Profile form has been selected okay",
                                                   L"Profile form defaults applied", L"APP_ID = ACROBAT",
                                                   L"DOCNAME = Scan of today"});
    const auto& lines = tb.log->lines();
    // Five lines lead up to the form, so its two lines are at indexes 5 and 6 and at least seven
    // must be there.
    ASSERT_GE(lines.size(), to_form.size() + 2);
    EXPECT_EQ(lines[to_form.size()], (LogLine{c.answer.empty() ? L"Hiding Profile Form" : L"Displaying Profile Form", 8}));
    EXPECT_EQ(lines[to_form.size() + 1], (LogLine{L"Profile Form return value = " + std::to_wstring(c.form_result), 8}));
    EXPECT_EQ(FormsShown(), c.answer.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"ProfileForm"});
    if (c.result == 0) {
      // Nothing more is written and nothing is stored.
      EXPECT_EQ(lines.size(), to_form.size() + 2);
      // Cancelling leaves the caller's record id as it was, unlike a save the DM refuses, which
      // clears it.
      EXPECT_EQ(args.profiled_record_id, L"untouched");
      EXPECT_EQ(tb.store->DocumentCount(kMain), documents_before);
      EXPECT_EQ(tb.dm->journal().Count(L"Profile.Save"), 0);
    } else {
      // The number is taken from the answer and not counted along, since cancelled cases use none
      // up.
      const auto document = tb.store->Document(ToInt32(args.profiled_record_id));
      ASSERT_TRUE(document.has_value());
      EXPECT_EQ(document->columns.at(L"DOCNAME"), c.answer.empty() ? L"Scan of today" : L"Typed name");
    }
  }
}

TEST_F(SaveDocumentTest, WritesTheGivenColumnsAndSkipsIncompletePairs) {
  SaveArgs args = Args();
  args.build = V_6X;
  args.hide_form = 0;
  args.author_id = L"JSMITH";
  args.typist_id = L"JSMITH";
  args.type_id = L"INVOICE";
  args.storage = L"KEEP";
  // Names and values are paired by position. The pair with an empty name is dropped, and so is
  // STORAGE with its empty value, which leaves the KEEP given as an argument in place. TYPE_ID is
  // named again on purpose: these columns are written after the fixed arguments, so LETTER
  // replaces INVOICE.
  args.udf_names = {L"CLIENT_ID", L"", L"STORAGE", L"TYPE_ID"};
  args.udf_values = {L"C100", L"no name", L"", L"LETTER"};
  // What the operator types into ITEM_TYPE is overwritten: V_6X sets it after the form.
  tb.op->Expect(L"ProfileForm", {OperatorAction::Type(L"ITEM_TYPE_Textbox", L"X"), OperatorAction::Click(L"OK_Button")});

  ASSERT_EQ(Save(args), 1);

  const auto& lines = tb.log->lines();
  const std::vector<LogLine> columns =
      Progress({L"APP_ID = ACROBAT", L"DOCNAME = Scan of today", L"AUTHOR_ID = JSMITH", L"TYPIST_ID = JSMITH",
                L"TYPE_ID = INVOICE", L"STORAGE = KEEP", L"CLIENT_ID = C100", L"TYPE_ID = LETTER",
                L"Displaying Profile Form", L"Profile Form return value = 1"});
  // The first three lines are the opening up to the form defaults and are skipped. The ten after
  // it run from APP_ID to the form's return value, so 13 lines are needed.
  ASSERT_GE(lines.size(), 3 + columns.size());
  EXPECT_EQ(std::vector<LogLine>(lines.begin() + 3, lines.begin() + 3 + static_cast<long>(columns.size())), columns);
  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->columns.at(L"CLIENT_ID"), L"C100");
  EXPECT_EQ(document->columns.at(L"TYPE_ID"), L"LETTER");
  EXPECT_EQ(document->columns.at(L"STORAGE"), L"KEEP");
  EXPECT_EQ(document->columns.at(L"ITEM_TYPE"), L"D");
  // ITEM_TYPE is the last column set, after the form and before the save.
  const auto operations = Journal();
  const auto save = std::find(operations.begin(), operations.end(), L"Profile.Save");
  // Stops the test when there was no save, since the next line reads the element before this
  // position.
  ASSERT_NE(save, operations.end());
  EXPECT_EQ(*(save - 1), L"Column.SetValue");
  // Index 8 is the ninth write: six fixed columns, then CLIENT_ID and TYPE_ID from the pairs, then
  // ITEM_TYPE.
  EXPECT_EQ(Arguments(L"Column.SetValue", 8), (std::vector<std::wstring>{L"ITEM_TYPE", L"D"}));
}

// Answers that end the call before anything is stored, and what they leave behind.
TEST_F(SaveDocumentTest, RefusalsStoreNothing) {
  // Each case spoils one good call through `change` and lists the whole log that must result, so
  // an extra line fails the test just as a missing one does.
  struct Case {
    const char* name;
    std::function<void(SaveArgs&)> change;
    int16_t result;
    std::vector<LogLine> lines;  // all of them
    // Differs in one case: when the DM refuses the save, the record id comes back empty, while the
    // other refusals leave it alone.
    std::wstring record_id = L"untouched";
  };
  const std::wstring not_selected =
      L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid values.";
  const std::wstring missing = (tb.work_dir() / "scans" / "missing.pdf").wstring();
  // Two refusals answer 0, the missing application id and the save the DM turns down; the others
  // answer -1. A column's line is written before the column is set, so a rejected column still
  // appears in the log. In the last case the third name is empty and has no value: it still ends
  // in an error, so a value is fetched even for a name that would be skipped.
  const std::vector<Case> cases = {
      {"no application id, though a form is named", [](SaveArgs& a) { a.application_id = L""; }, 0,
       {{L"Unable to upload document, APP_ID parameter must have a value (e.g. ACROBAT).", std::nullopt}}},
      {"a file that is not there", [&](SaveArgs& a) { a.path = missing; }, -1,
       {{L"Missing upload file " + missing, std::nullopt}}},
      {"no file named", [](SaveArgs& a) { a.path = L""; }, -1, {{L"Missing upload file ", std::nullopt}}},
      {"a folder named as the file", [&](SaveArgs& a) { a.path = tb.work_dir().wstring(); }, -1,
       {{L"Missing upload file " + tb.work_dir().wstring(), std::nullopt}}},
      {"a form the library lacks", [](SaveArgs& a) { a.profile_form = L"NOPE"; }, -1,
       Concat(Progress({L"Creating Profile Form using DOCS Profile_Form = NOPE"}), {{not_selected, std::nullopt}})},
      {"a form that is no profile form", [](SaveArgs& a) { a.profile_form = L"QUICK_SEARCH"; }, -1,
       Concat(Progress({L"Creating Profile Form using DOCS Profile_Form = QUICK_SEARCH"}),
              {{not_selected, std::nullopt}})},
      {"an application the library lacks",
       [](SaveArgs& a) {
         // The form name must be empty too, or the profile would be made from the form and the
         // unknown application would not be looked up for one.
         a.profile_form = L"";
         a.application_id = L"NOPE";
       },
       -1,
       Concat(Progress({L"Selecting Profile Form for DOCS Application_ID = NOPE"}), {{not_selected, std::nullopt}})},
      {"a form the library lacks, with a folder: the trap, not the operator text",
       [](SaveArgs& a) {
         // Together with a folder the same missing form takes another path: the folder is found
         // and logged first, then using the absent profile raises an error that the trap writes.
         a.profile_form = L"NOPE";
         a.parent_id = L"42";
       },
       -1,
       Concat(Progress({L"Creating Profile", L"Creating a project (i.e.Folder) object for Folder ID = 42",
                        L"Setting parent project/folder. Name = Invoices"}),
              {{std::wstring(kError) + L"Object variable not set (profile)", 1}})},
      {"a folder id that is no number", [](SaveArgs& a) { a.parent_id = L"4x2"; }, -1,
       Concat(Progress({L"Creating Profile", L"Creating a project (i.e.Folder) object for Folder ID = 4x2"}),
              {{std::wstring(kError) + L"Type mismatch: '4x2' is not a number", 1}})},
      {"a folder id with a fraction", [](SaveArgs& a) { a.parent_id = L"42.5"; }, -1,
       Concat(Progress({L"Creating Profile", L"Creating a project (i.e.Folder) object for Folder ID = 42.5"}),
              {{std::wstring(kError) + L"Type mismatch: '42.5' is not a number", 1}})},
      {"a document number that is no folder", [](SaveArgs& a) { a.parent_id = L"100"; }, -1,
       Concat(Progress({L"Creating Profile", L"Creating a project (i.e.Folder) object for Folder ID = 100"}),
              {{std::wstring(kError) + L"Object variable not set (project)", 1}})},
      {"the DM refuses the save: DOCNAME is required", [](SaveArgs& a) { a.docname = L""; }, 0,
       Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF", L"Profile form has been selected okay",
                 L"Profile form defaults applied", L"APP_ID = ACROBAT", L"DOCNAME = ", L"Hiding Profile Form",
                 L"Profile Form return value = 1", L"Saving Profile", L"Profile was aborted for some reason"}),
       L""},
      {"a read-only column", [](SaveArgs& a) { a.udf_names = {L"CREATED"}, a.udf_values = {L"01/01/1999"}; }, -1,
       Concat(Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF",
                        L"Profile form has been selected okay", L"Profile form defaults applied", L"APP_ID = ACROBAT",
                        L"DOCNAME = Scan of today", L"CREATED = 01/01/1999"}),
              {{std::wstring(kError) + L"The column CREATED is read-only.", 1}})},
      {"a column the form lacks", [](SaveArgs& a) { a.udf_names = {L"NOPE"}, a.udf_values = {L"x"}; }, -1,
       Concat(Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF",
                        L"Profile form has been selected okay", L"Profile form defaults applied", L"APP_ID = ACROBAT",
                        L"DOCNAME = Scan of today", L"NOPE = x"}),
              {{std::wstring(kError) + L"Item NOPE was not found in the collection.", 1}})},
      {"fewer values than names",
       [](SaveArgs& a) { a.udf_names = {L"CLIENT_ID", L"", L""}, a.udf_values = {L"C100", L""}; }, -1,
       Concat(Progress({L"Creating Profile Form using DOCS Profile_Form = DEF_PROF",
                        L"Profile form has been selected okay", L"Profile form defaults applied", L"APP_ID = ACROBAT",
                        L"DOCNAME = Scan of today", L"CLIENT_ID = C100"}),
              {{std::wstring(kError) + L"Subscript out of range (udf_values)", 1}})},
  };
  // Taken once for all cases, since none of them may store anything and the count has to stay the
  // same throughout.
  const auto documents_before = tb.store->DocumentCount(kMain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    SaveArgs args = Args();
    c.change(args);

    EXPECT_EQ(Save(args), c.result);

    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(args.profiled_record_id, c.record_id);
    EXPECT_EQ(tb.store->DocumentCount(kMain), documents_before);
    // The one entry is the folder Elsewhere from the fixture; folders count as documents in the
    // store.
    EXPECT_EQ(tb.store->DocumentCount(kSecond), 1);
    // No lock was even attempted, so there is nothing to unlock or release after a refusal.
    EXPECT_EQ(tb.dm->journal().Count(L"Version.Lock"), 0);
  }
}

// Both checks come ahead of the first DM call, so a call that cannot succeed costs no traffic and
// leaves no half-made profile.
TEST_F(SaveDocumentTest, RefusalsBeforeTheProfileMakeNoDmCall) {
  for (const bool no_application : {true, false}) {
    Forget();
    SaveArgs args = Args();
    if (no_application) {
      args.application_id = L"";
    } else {
      args.path = (tb.work_dir() / "missing.pdf").wstring();
    }
    // The return value is left aside here; RefusalsStoreNothing checks it for both refusals.
    Save(args);
    EXPECT_TRUE(tb.dm->journal().empty());
  }
}

TEST_F(SaveDocumentTest, AFailedCopyUnlocksTheVersionAndReleasesTheDocument) {
  // A folder where the DM's storage path points: the copy is refused.
  std::filesystem::create_directories(NewFile());
  SaveArgs args = Args();

  EXPECT_EQ(Save(args), -1);

  EXPECT_EQ(args.profiled_record_id, L"untouched");
  const auto all = HiddenFormLines();
  // The first 14 lines end with the version's path, the last line before the copy. Then come the
  // trap's line with the system's reason and the copy's own hint, in that order.
  EXPECT_EQ(tb.log->lines(),
            Concat(std::vector<LogLine>(all.begin(), all.begin() + 14),
                   {{std::wstring(kError) + L"Permission denied", 1},
                    {L"File Copy Failed. Most likely because the NFS Server is not started on the DM Server!", 1}}));
  // The document stays without its file, but neither locked nor selected for editing.
  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  EXPECT_FALSE(document->selected_for_editing);
  EXPECT_EQ(LockedVersions(kNextNumber), std::vector<int32_t>{});
  // The upload is not reported as complete, so the stored version can be told from one that has
  // its file.
  EXPECT_FALSE(tb.store->Versions(kNextNumber).at(0).upload_complete);
  const auto operations = Journal();
  // Unlock before release, as in a successful run; here both are made by the clean-up after the
  // failed copy.
  EXPECT_EQ(std::vector<std::wstring>(operations.end() - 2, operations.end()),
            (std::vector<std::wstring>{L"Version.Unlock", L"Profile.ReleaseDocument"}));
  EXPECT_EQ(tb.dm->journal().Count(L"Version.NotifyUploadComplete"), 0);
}

TEST_F(SaveDocumentTest, AFailingUnlockAfterAFailedCopyIsWrittenAndTheReleaseStillRuns) {
  std::filesystem::create_directories(NewFile());
  // The first Unlock call of this run is the clean-up's, because the failed copy ends the normal
  // course before its own unlock.
  tb.dm->faults().RaiseAt(L"Version.Unlock", 1, -2147024882, L"Out of resources");
  SaveArgs args = Args();

  EXPECT_EQ(Save(args), -1);

  const auto& lines = tb.log->lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), (LogLine{std::wstring(kError) + L"Out of resources", 1}));
  // The refused unlock leaves version 1 locked. The release is independent of it, so the document
  // is no longer selected for editing.
  EXPECT_EQ(LockedVersions(kNextNumber), std::vector<int32_t>{1});
  EXPECT_FALSE(tb.store->Document(kNextNumber)->selected_for_editing);
}

TEST_F(SaveDocumentTest, TheDocumentMissingAfterTheReleaseIsTheDmsError) {
  // The second CurrentVersion call, the one after the release, returns nothing and leaves an error
  // behind instead of raising one. That is why the DM's text appears in the method's own line,
  // without the trap's prefix.
  tb.dm->faults().AnswerNoneAt(L"Profile.CurrentVersion", 2,
                               reference::FaultPlan::Raise{-2147220987, L"The document was removed."});
  SaveArgs args = Args();

  EXPECT_EQ(Save(args), -1);

  const auto all = HiddenFormLines();
  // All but the last line: the check comes before the saved number is written.
  EXPECT_EQ(tb.log->lines(), Concat(std::vector<LogLine>(all.begin(), all.end() - 1),
                                    {{L"Error saving document: The document was removed.", std::nullopt}}));
  // Cleared, not left alone: a fault raised by the same call, as in the next test, goes through
  // the trap and keeps the caller's text.
  EXPECT_EQ(args.profiled_record_id, L"");
}

// A fault at each DM call of a hidden-form filing: -1, the error's line and any clean-up's
// after it, and what the library holds afterwards: never a locked version.
TEST_F(SaveDocumentTest, AFaultAtEveryDmCall) {
  struct Case {
    std::wstring operation;
    int nth;
    // Counts lines of HiddenFormLines(). Calls made between the same two lines share a value: the
    // second Profile.Columns, the first ItemByName and the first SetValue all fail after the
    // APP_ID line, so each has 4.
    size_t lines_before;  // how many lines of the filing come before the error's
    bool stored;          // the document was saved
    bool file;
    std::vector<LogLine> after = {};  // lines after the error's
  };
  const std::vector<LogLine> copy_failed = {
      {L"File Copy Failed. Most likely because the NFS Server is not started on the DM Server!", 1}};
  // In the order of the calls. `stored` turns true with the first call after Profile.Save, and
  // `file` with the first call after the copy. Faults in Unlock and ReleaseDocument hit the first
  // attempt alone; the clean-up tries again and succeeds, which is why these two cases also end
  // with nothing locked or selected.
  const std::vector<Case> cases = {
      {L"Application.PrimaryLibrary", 1, 1, false, false},
      {L"Library.NewProfileByFormName", 1, 1, false, false},
      {L"Profile.Columns", 1, 2, false, false},
      {L"ColumnCollection.ApplyFormDefaults", 1, 2, false, false},
      {L"Profile.Columns", 2, 4, false, false},
      {L"ColumnCollection.ItemByName", 1, 4, false, false},
      {L"Column.SetValue", 1, 4, false, false},
      {L"Column.SetValue", 2, 5, false, false},
      {L"Profile.Save", 1, 8, false, false},
      {L"Profile.CurrentVersion", 1, 9, true, false},
      {L"Version.Lock", 1, 10, true, false},
      {L"Version.FilePath", 1, 13, true, false},
      // The second read belongs to the copy: the copy trap, and the version unlocked.
      {L"Version.FilePath", 2, 14, true, false, copy_failed},
      {L"Version.NotifyUploadComplete", 1, 15, true, true},
      {L"Version.Unlock", 1, 16, true, true},
      {L"Profile.ReleaseDocument", 1, 17, true, true},
      {L"Profile.CurrentVersion", 2, 17, true, true},
      {L"Profile.DocumentNumber", 1, 17, true, true},
      {L"Profile.DocumentNumber", 2, 18, true, true},
  };
  // Goes up after the cases that stored a document and stays the same after the others, which use
  // up no number.
  int32_t number = kNextNumber;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.operation) + " #" + std::to_string(c.nth));
    Forget();
    // Drops the previous case's fault so that one planned fault is in force at a time.
    tb.dm->faults().Clear();
    tb.dm->faults().RaiseAt(c.operation, c.nth, -2147024882, L"Out of resources");
    SaveArgs args = Args();
    // Built for this case's number, which appears in the version's path and in the closing line.
    const auto all = HiddenFormLines(number);
    const std::filesystem::path file = NewFile(number);

    EXPECT_EQ(Save(args), -1);

    // Holds even for the cases where the document was stored: after an error the caller is not
    // given its number.
    EXPECT_EQ(args.profiled_record_id, L"untouched");
    std::vector<LogLine> expected(all.begin(), all.begin() + static_cast<long>(c.lines_before));
    expected.push_back({std::wstring(kError) + L"Out of resources", 1});
    EXPECT_EQ(tb.log->lines(), Concat(expected, c.after));
    // Checks both directions: the document must be there after a late fault and must not be there
    // after an early one.
    EXPECT_EQ(tb.store->Document(number).has_value(), c.stored);
    if (c.stored) {
      // Whatever failed, the version is not left locked nor the document selected.
      EXPECT_EQ(LockedVersions(number), std::vector<int32_t>{});
      EXPECT_FALSE(tb.store->Document(number)->selected_for_editing);
      EXPECT_EQ(std::filesystem::exists(file), c.file);
      ++number;
    }
  }
}

// A log write that fails between the lock and the release: -1 with the error's line, and the
// version unlocked and the document released by the trap, each call made once.
TEST_F(SaveDocumentTest, AFailingLogWriteAfterTheLockUnlocksAndReleases) {
  const auto all = HiddenFormLines();
  // The writes from the first after the lock to the one before the release.
  for (size_t failing = 12; failing <= 16; ++failing) {
    SCOPED_TRACE(ToUtf8(all[failing].text));
    // The profile was saved before the failing write, so every round leaves a document and the
    // number moves on with the round: 201 when `failing` is 12, 203 when it is 14.
    const int32_t number = kNextNumber + static_cast<int32_t>(failing - 12);
    const auto lines = HiddenFormLines(number);
    Forget();
    // Lets `failing` writes through and then fails one. The limit of one matters: the next write
    // is the trap's own line, which has to reach the log.
    tb.log->RaiseOnWrite(5, L"disk full", static_cast<int>(failing), 1);
    SaveArgs args = Args();

    EXPECT_EQ(Save(args), -1);

    EXPECT_EQ(args.profiled_record_id, L"untouched");
    EXPECT_EQ(tb.log->lines(), Concat(std::vector<LogLine>(lines.begin(), lines.begin() + static_cast<long>(failing)),
                                      {{std::wstring(kError) + L"disk full", 1}}));
    EXPECT_EQ(LockedVersions(number), std::vector<int32_t>{});
    EXPECT_FALSE(tb.store->Document(number)->selected_for_editing);
    // The trap does what is still outstanding. When the line announcing the release fails, the
    // version has already been unlocked in the normal course, so the trap just releases; when an
    // earlier write fails, it does both. Either way one call of each is counted.
    EXPECT_EQ(tb.dm->journal().Count(L"Version.Unlock"), 1);
    EXPECT_EQ(tb.dm->journal().Count(L"Profile.ReleaseDocument"), 1);
  }
}

// Each clean-up is a step of its own: when the unlock fails too, its line follows the error's
// and the release still runs; when the release fails as well, it writes its own line.
TEST_F(SaveDocumentTest, ACleanUpThatFailsIsWrittenAndTheOtherStillRuns) {
  struct Case {
    std::wstring failing_clean_up;
    // The versions still locked at the end: version 1 when the unlock is refused, none when the
    // release is refused, since the unlock ran before it.
    std::vector<int32_t> locked;
  };
  const std::vector<Case> cases = {{L"Version.Unlock", {1}}, {L"Profile.ReleaseDocument", {}}};
  int32_t number = kNextNumber;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.failing_clean_up));
    Forget();
    tb.dm->faults().Clear();
    // Fails after the copy and before the normal unlock, so the version is locked and the document
    // selected when the clean-up starts. The first call of either clean-up operation is then the
    // trap's, which is where the second fault strikes.
    tb.dm->faults().RaiseAt(L"Version.NotifyUploadComplete", 1, -2147024882, L"Out of resources");
    tb.dm->faults().RaiseAt(c.failing_clean_up, 1, -2147220990, L"Clean-up refused");
    SaveArgs args = Args();

    EXPECT_EQ(Save(args), -1);

    const auto& lines = tb.log->lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<LogLine>(lines.end() - 2, lines.end()),
              (std::vector<LogLine>{{std::wstring(kError) + L"Out of resources", 1},
                                    {std::wstring(kError) + L"Clean-up refused", 1}}));
    const auto operations = Journal();
    // A call that raises is journalled as well, so both operations appear in either case, in the
    // same order.
    EXPECT_EQ(std::vector<std::wstring>(operations.end() - 2, operations.end()),
              (std::vector<std::wstring>{L"Version.Unlock", L"Profile.ReleaseDocument"}));
    EXPECT_EQ(LockedVersions(number), c.locked);
    ++number;
  }
}

TEST_F(SaveDocumentTest, AStoppedClientOrAFailingLogAnswersMinusOne) {
  tb.dm->faults().StopClient();
  SaveArgs args = Args();
  EXPECT_EQ(Save(args), -1);
  // Looks at the last line alone; how far the log got before the DM was reached does not matter
  // here.
  EXPECT_EQ(tb.log->lines().back(), (LogLine{std::wstring(kError) + L"The RPC server is unavailable.", 1}));

  tb.dm->faults().Clear();
  // The stopped client must be cleared before this new log-in, and the log fault is set after it,
  // so that the log-in itself is not disturbed.
  LogIn(kMain);
  tb.log->RaiseOnWrite(5, L"disk full");
  SaveArgs logged = Args();
  EXPECT_EQ(Save(logged), -1);
  // The first log write comes before the first DM call, so a log that fails at once keeps the DM
  // from being asked at all. Logging in cleared the journal, so the count covers this save alone.
  EXPECT_EQ(tb.dm->journal().Count(L"Application.PrimaryLibrary"), 0);
}

}  // namespace
}  // namespace plexudo::testing
