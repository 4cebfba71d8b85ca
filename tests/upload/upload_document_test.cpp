// Filing a new document without any DM form: the profile form, the system and user-defined
// columns with their conversions, the folder, the trustees with the second save, the content,
// the answer, and the refusals before anything is done in the DM.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/platform.h"
#include "upload_testbed.h"

namespace plexudo::testing {
namespace {

using UploadDocumentTest = UploadTest;

TEST_F(UploadDocumentTest, FilesADocumentWithColumnsFolderTrusteesAndContent) {
  // Upload supplies a complete set of arguments; a test changes those it is about and leaves the
  // rest.
  UploadArgs args = Upload();
  args.parent_folder = L"42";
  args.type_id = L"INVOICE";
  args.typist_id = L"DMADMIN";
  args.storage = L"KEEP";
  // Each element is one entry of name, type and rights. The separator between entries is already
  // gone at this point.
  args.trustees = {L"DMADMIN||P||255", L"CLERKS||G||13"};
  // The three arrays belong together by position: CLIENT_ID takes "C100" as a String, PAGES takes
  // "3" as an Integer.
  args.udf_names = {L"CLIENT_ID", L"PAGES"};
  args.udf_values = {L"C100", L"3"};
  args.udf_types = {L"String", L"Integer"};

  ASSERT_TRUE(args.Run());

  // The caller receives the document number as text; the store is asked with the same number as an
  // integer.
  EXPECT_EQ(args.record_id, L"4713");
  // The whole log is compared because its order is the order of the work: system columns, index
  // fields, folder and first save, then the trustees, the second save and the content. With
  // trustees, restricted security is switched on after the first save, not before it.
  EXPECT_EQ(tb.log->lines(),
            Concat(Concat(OpeningLines(),
                          {{L"Setting  TYPE_ID = INVOICE", 8},
                           {L"Setting  TYPIST_ID = DMADMIN", 8},
                           {L"Setting  STORAGE = KEEP", 8},
                           {L"New file, processing eDocs index fields", 8},
                           {L"If you get a collection error, make sure you are mapping using the name, not the SQL "
                            L"Column",
                            8},
                           {L"Setting CLIENT_ID = C100", 8},
                           {L"Setting PAGES = 3", 8},
                           {L"Creating a project (i.e.Folder) object for Parent Folder Number = 42", 8},
                           {L"Setting parent as project/folder name = Invoices", 8},
                           {L"Saving Profile", 8},
                           {L"Select and edit the profile to set trustees", 8},
                           {L"Enabling restricted security on this document profile", 8},
                           {L"Instantiating trustees object from profile", 8},
                           {L"Begin editing trustees onject", 8},
                           {L"Parsing document security values", 8},
                           {L"trustee index = 1", 8},
                           {L"Applying person trustee name = DMADMIN,rights = 255", 8},
                           {L"Processing next trustee", 8},
                           {L"trustee index = 2", 8},
                           {L"Applying group trustee name = CLERKS,rights = 13", 8},
                           {L"Processing next trustee", 8},
                           {L"Finish up editing the trustees object", 8},
                           {L"Resaving the profile object with the trustee changes", 8}}),
                   ContentLines(kNextNumber)));

  // From here on the checks read the stored document, so they show what was kept and not merely
  // what was called.
  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->form_name, L"DEF_PROF");
  EXPECT_EQ(document->document_name(), L"scan");
  // ITEM_TYPE is expected to be empty because this build does not mark it; the V_6X test below
  // covers the build that does.
  for (const auto& [column, value] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"AUTHOR_ID", L"JSMITH"}, {L"APP_ID", L"ACROBAT"}, {L"TYPE_ID", L"INVOICE"}, {L"TYPIST_ID", L"DMADMIN"},
           {L"STORAGE", L"KEEP"}, {L"$DEFAULT_RIGHTS", L"1"}, {L"CLIENT_ID", L"C100"}, {L"PAGES", L"3"},
           {L"ITEM_TYPE", L""}}) {
    EXPECT_EQ(Column(kNextNumber, column), value) << ToUtf8(column);
  }
  // The folder was given as the text "42" and must arrive as a link to the folder with that
  // number.
  EXPECT_EQ(tb.store->Parents(kNextNumber), (std::vector<int32_t>{kInvoices}));
  // The order of the entries is kept, and P and G have become the group flag.
  EXPECT_EQ(tb.store->Trustees(kNextNumber),
            (std::vector<TrusteeInfo>{{L"DMADMIN", false, 255}, {L"CLERKS", true, 13}}));
  const auto versions = tb.store->Versions(kNextNumber);
  // Stops the test here if there is no version, since the lines below index the first one.
  ASSERT_EQ(versions.size(), 1u);
  // The three version checks belong together: the content is there, the DM was told so, and the
  // lock taken for the copy is gone.
  EXPECT_FALSE(versions[0].locked);
  EXPECT_TRUE(versions[0].upload_complete);
  EXPECT_EQ(ReadFile(versions[0].file), "scanned content");
  EXPECT_FALSE(document->selected_for_editing);

  // Two saves, the version locked and unlocked with mode 0, the upload notified without a
  // status object, and the DM's release.
  const auto& journal = tb.dm->journal();
  // The first save creates the document and the second follows the editing of the trustees, which
  // works on a document that already exists.
  EXPECT_EQ(journal.Count(L"Profile.Save"), 2);
  EXPECT_EQ(journal.Calls(L"Profile.SelectForEditing").at(0).arguments, (std::vector<std::wstring>{L"0"}));
  EXPECT_EQ(journal.Calls(L"Version.Lock").at(0).arguments, (std::vector<std::wstring>{L"0"}));
  EXPECT_EQ(journal.Calls(L"Version.Unlock").at(0).arguments, (std::vector<std::wstring>{L"0"}));
  EXPECT_EQ(journal.Calls(L"Version.NotifyUploadComplete").at(0).arguments, (std::vector<std::wstring>{L"<empty>"}));
  EXPECT_EQ(journal.Calls(L"TrusteeList.EndEdit").at(0).arguments, (std::vector<std::wstring>{L"True"}));
  EXPECT_EQ(journal.Count(L"Profile.ReleaseDocument"), 1);
}

TEST_F(UploadDocumentTest, WithoutTrusteesSavesOnceWithRestrictedSecurity) {
  UploadArgs args = Upload();

  ASSERT_TRUE(args.Run());

  // With no trustees there is no second save to carry the restricted security, so it has to be set
  // before the only one.
  EXPECT_EQ(tb.log->lines(), Concat(Concat(OpeningLines(), {{L"Enabling restricted security on this document profile", 8},
                                                            {L"Saving Profile", 8}}),
                                    ContentLines(kNextNumber)));
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.Save"), 1);
  // The trustee list is not even asked for, which is stricter than finding it empty.
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.Trustees"), 0);
  EXPECT_EQ(Column(kNextNumber, L"$DEFAULT_RIGHTS"), L"1");
  EXPECT_TRUE(tb.store->Trustees(kNextNumber).empty());
}

// The user-defined columns: the conversions by type, the skipped blank values, and the
// values that end the upload.
struct IndexFieldCase {
  const char* name;
  // Read by the same index. Two cases make values or types shorter than names on purpose, to reach
  // the subscript error.
  std::vector<std::wstring> names, values, types;
  bool filed;
  // Just the columns listed are compared, and just when the document was filed.
  std::vector<std::pair<std::wstring, std::wstring>> columns;  // expected on the new document
  // A field's line is written after its value is converted and before the column is set. A column
  // that the DM refuses therefore still has its line, while a failed conversion or a missing array
  // element has none.
  std::vector<LogLine> setting_lines;                          // the lines of the index fields
  std::wstring error_line = L"";                               // the level-1 line when not filed
};

TEST_F(UploadDocumentTest, IndexFieldSets) {
  // A month-first short date shows that the value is read day first and written the system's way.
  Platform platform = CurrentPlatform();
  // The M/d/yyyy pattern makes the two directions visible: "05.03.2026" is read as 5 March and
  // written as "3/5/2026". With a day-first pattern a swap of day and month could go unseen.
  platform.clock = std::make_shared<reference::FixedClock>(LocalDateTime{2026, 12, 18, 9, 5, 7}, L"/", L":",
                                                           L"M/d/yyyy");
  InstallPlatform(platform);

  // Dates are cut by position and never by separator. Of ten characters the first two are the day,
  // the fourth and fifth the month, the last four the year: "31.02.2026" becomes "2026/02/31",
  // which is no date, and "2026-03-05" falls apart into "3-05/6-/20". Eight characters have a
  // two-digit year, so 26 gives 2026 and 96 gives 1996, a leap year in which 29 February exists.
  // "5.03.2026" has nine characters and is passed on as text.
  const std::vector<IndexFieldCase> cases = {
      {"Boolean words and numbers become 1 and 0",
       {L"PAID", L"CLIENT_ID", L"PAGES"}, {L"True", L"false", L"-1"}, {L"Boolean", L"BOOLEAN", L"boolean"}, true,
       {{L"PAID", L"1"}, {L"CLIENT_ID", L"0"}, {L"PAGES", L"1"}},
       {{L"Setting PAID = 1", 8}, {L"Setting CLIENT_ID = 0", 8}, {L"Setting PAGES = 1", 8}}},
      {"a zero is false", {L"PAID"}, {L"0"}, {L"Boolean"}, true, {{L"PAID", L"0"}}, {{L"Setting PAID = 0", 8}}},
      {"blanks around a truth value do not count", {L"PAID"}, {L" TRUE "}, {L"Boolean"}, true, {{L"PAID", L"1"}},
       {{L"Setting PAID = 1", 8}}},
      {"a ten-character date is read day first", {L"DUE_DATE"}, {L"05.03.2026"}, {L"Date"}, true,
       {{L"DUE_DATE", L"3/5/2026"}}, {{L"Setting DUE_DATE = 3/5/2026", 8}}},
      {"an eight-character date has a two-digit year", {L"DUE_DATE"}, {L"05-03-26"}, {L"DATE"}, true,
       {{L"DUE_DATE", L"3/5/2026"}}, {{L"Setting DUE_DATE = 3/5/2026", 8}}},
      {"a two-digit year from 30 on is in the 1900s", {L"DUE_DATE"}, {L"29/02/96"}, {L"Date"}, true,
       {{L"DUE_DATE", L"2/29/1996"}}, {{L"Setting DUE_DATE = 2/29/1996", 8}}},
      {"a date of another length is set unchanged", {L"DUE_DATE"}, {L"5.03.2026"}, {L"Date"}, true,
       {{L"DUE_DATE", L"5.03.2026"}}, {{L"Setting DUE_DATE = 5.03.2026", 8}}},
      {"other types are set unchanged", {L"CLIENT_ID", L"PAID"}, {L" C 100 ", L"yes"}, {L"String", L"Text"}, true,
       {{L"CLIENT_ID", L" C 100 "}, {L"PAID", L"yes"}},
       {{L"Setting CLIENT_ID =  C 100 ", 8}, {L"Setting PAID = yes", 8}}},
      {"a blank value is skipped without a line and its column keeps the form's value",
       {L"TYPE_ID", L"CLIENT_ID"}, {L"   ", L"C200"}, {L"String", L"String"}, true,
       {{L"TYPE_ID", L"DEFAULT"}, {L"CLIENT_ID", L"C200"}}, {{L"Setting CLIENT_ID = C200", 8}}},
      {"a small-letter name is a column of its own name, set after the system columns",
       {L"DOCNAME"}, {L"Named by the field"}, {L"String"}, true, {{L"DOCNAME", L"Named by the field"}},
       {{L"Setting DOCNAME = Named by the field", 8}}},
      {"a Boolean that is no truth value ends the upload", {L"CLIENT_ID", L"PAID"}, {L"C1", L"yes"},
       {L"String", L"Boolean"}, false, {}, {{L"Setting CLIENT_ID = C1", 8}},
       L"EDocs_Class.UploadDocument: Type mismatch: 'yes' is not a truth value"},
      {"a year-first date of ten characters is not rearranged into a date", {L"DUE_DATE"}, {L"2026-03-05"},
       {L"Date"}, false, {}, {}, L"EDocs_Class.UploadDocument: Type mismatch: '3-05/6-/20' is not a date"},
      {"a day the month does not have ends the upload", {L"DUE_DATE"}, {L"31.02.2026"}, {L"Date"}, false, {}, {},
       L"EDocs_Class.UploadDocument: Type mismatch: '2026/02/31' is not a date"},
      {"a name the form lacks is the DM's collection error", {L"CLIENT"}, {L"C1"}, {L"String"}, false, {},
       {{L"Setting CLIENT = C1", 8}}, L"EDocs_Class.UploadDocument: Item CLIENT was not found in the collection."},
      {"fewer values than names", {L"CLIENT_ID", L"PAID"}, {L"C1"}, {L"String", L"String"}, false, {},
       {{L"Setting CLIENT_ID = C1", 8}}, L"EDocs_Class.UploadDocument: Subscript out of range"},
      {"fewer types than names", {L"CLIENT_ID", L"PAID"}, {L"C1", L"1"}, {L"String"}, false, {},
       {{L"Setting CLIENT_ID = C1", 8}}, L"EDocs_Class.UploadDocument: Subscript out of range"},
      {"a read-only column is refused by the DM", {L"REVIEWED"}, {L"Y"}, {L"String"}, false, {},
       {{L"Setting REVIEWED = Y", 8}}, L"EDocs_Class.UploadDocument: The column REVIEWED is read-only."},
  };
  for (const IndexFieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Filed cases add documents to the shared library, so a refusal is measured against the count
    // just before it, not against a fixed number.
    const int before = tb.store->DocumentCount(kLibrary);
    tb.log->Clear();
    UploadArgs args = Upload();
    args.udf_names = c.names;
    args.udf_values = c.values;
    args.udf_types = c.types;

    EXPECT_EQ(args.Run(), c.filed);

    // Built up in the order of the log: the opening, the restricted security, the two index field
    // lines, the case's own lines, and then either the save and content or the error.
    std::vector<LogLine> expected =
        Concat(OpeningLines(),
               {{L"Enabling restricted security on this document profile", 8},
                {L"New file, processing eDocs index fields", 8},
                {L"If you get a collection error, make sure you are mapping using the name, not the SQL Column", 8}});
    expected = Concat(expected, c.setting_lines);
    if (c.filed) {
      // Each filed document gets a new number, and the content lines contain it, so it is taken
      // from the answer.
      const int32_t number = std::stoi(args.record_id);
      expected = Concat(Concat(expected, {{L"Saving Profile", 8}}), ContentLines(number));
      for (const auto& [column, value] : c.columns) EXPECT_EQ(Column(number, column), value) << ToUtf8(column);
    } else {
      // The error directly follows the field lines; no "Saving Profile" may come between, because
      // a bad field must stop the upload before the save.
      expected.push_back({c.error_line, 1});
      // The seeded text must survive, so a caller never gets a number for a document that was not
      // filed.
      EXPECT_EQ(args.record_id, L"untouched");
      EXPECT_EQ(tb.store->DocumentCount(kLibrary), before) << "nothing is saved";
    }
    EXPECT_EQ(tb.log->lines(), expected);
    // The arrays are the caller's and stay as they came.
    EXPECT_EQ(args.udf_values, c.values);
  }
}

// The system columns: the document name, the author and the columns set only when given.
TEST_F(UploadDocumentTest, SystemColumns) {
  struct Case {
    const char* name;
    std::string file;
    // Blank in either of these means that the upload has to find the value itself.
    std::wstring docname, author_id;
    std::wstring expected_name, expected_author;
  };
  // The name loses one extension, from the end: "report.pdf.pdf" gives "report.pdf", and
  // "x.pdfa.pdf" gives "x.pdfa" although ".pdf" also occurs earlier in it. A name of spaces counts
  // as blank, but a name with text keeps its outer spaces. A blank author is expected to become
  // JSMITH.
  const std::vector<Case> cases = {
      {"a blank name is the file name without its extension", "scan.pdf", L"", L"", L"scan", L"JSMITH"},
      {"a name of spaces is derived too", "scan.pdf", L"   ", L"DMADMIN", L"scan", L"DMADMIN"},
      {"only the final extension goes", "report.pdf.pdf", L"", L"", L"report.pdf", L"JSMITH"},
      {"an extension inside the name stays", "x.pdfa.pdf", L"", L"", L"x.pdfa", L"JSMITH"},
      {"the extension is compared with its letters", "Scan.PDF", L"", L"", L"Scan", L"JSMITH"},
      {"a name given is used with its spaces", "scan.pdf", L" Board minutes ", L"", L" Board minutes ", L"JSMITH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadArgs args = Upload();
    // A folder of its own keeps these files apart from the other scans; cases that share a file
    // name write it again.
    args.path = tb.WriteFile(std::filesystem::path("named") / c.file, "content").wstring();
    args.docname = c.docname;
    args.author_id = c.author_id;
    tb.log->Clear();

    ASSERT_TRUE(args.Run());

    const int32_t number = std::stoi(args.record_id);
    EXPECT_EQ(Column(number, L"DOCNAME"), c.expected_name);
    EXPECT_EQ(Column(number, L"AUTHOR_ID"), c.expected_author);
    // Positions 6 and 7 count from the log cleared for this case: the name is set directly after
    // the opening steps, and the author directly after the name.
    EXPECT_EQ(tb.log->lines().at(6), (LogLine{L"Setting DOCNAME = " + c.expected_name, 8}));
    EXPECT_EQ(tb.log->lines().at(7), (LogLine{L"Setting  AUTHOR_ID = " + c.expected_author, 8}));
  }
}

TEST_F(UploadDocumentTest, ALogInToTheDefaultLibraryFilesIntoThePrimaryLibrary) {
  // A new object without a library name at log-in, in place of the fixture's session on a named
  // library.
  SharedEDocs = std::make_shared<EDocs_Class>();
  std::wstring error;
  ASSERT_TRUE(SharedEDocs->Connect(L"", kUser, L"Secret-1", error)) << ToUtf8(error);
  tb.log->Clear();
  // The log-in makes DM calls of its own, and the counts below are meant for the upload alone.
  tb.dm->journal().Clear();
  UploadArgs args = Upload();

  ASSERT_TRUE(args.Run());

  EXPECT_EQ(tb.log->lines().at(0), (LogLine{L"Using Primary Library ", 8}));
  EXPECT_EQ(tb.dm->journal().Count(L"Application.PrimaryLibrary"), 1);
  // The zero matters as much as the one above: asking for the current library would be the path of
  // a log-in to a named library.
  EXPECT_EQ(tb.dm->journal().Count(L"Application.CurrentLibrary"), 0);
  EXPECT_EQ(tb.store->Document(kNextNumber)->library, kLibrary);
}

TEST_F(UploadDocumentTest, BuildV6MarksTheItemTypeBeforeTheSave) {
  UploadArgs args = Upload();
  args.build = V_6X;
  ASSERT_TRUE(args.Run());
  EXPECT_EQ(Column(kNextNumber, L"ITEM_TYPE"), L"D");
  const auto ops = tb.dm->journal().Operations();
  const auto save = std::find(ops.begin(), ops.end(), L"Profile.Save");
  const auto calls = tb.dm->journal().Calls(L"Column.SetValue");
  ASSERT_FALSE(calls.empty());
  // The item type is the last column written, after the system columns and whatever index fields
  // there are.
  EXPECT_EQ(calls.back().arguments, (std::vector<std::wstring>{L"ITEM_TYPE", L"D"}));
  ASSERT_NE(save, ops.end());
  // No other DM call may come between marking the type and saving, or the mark could miss the
  // save.
  EXPECT_EQ(*(save - 1), L"Column.SetValue");
}

// Refusals with a line and no error: nothing is saved.
TEST_F(UploadDocumentTest, Refusals) {
  struct Case {
    const char* name;
    std::function<void(UploadArgs&, UploadTest&)> arrange;
    // A line without a level value is one that was logged with no level given; the refusal
    // messages are of that kind.
    std::vector<LogLine> lines;
    // Tells whether the refusal falls before or after the upload has turned to the DM.
    bool dm_calls;
  };
  // Just a path; nothing is written there.
  const std::wstring missing = (tb.work_dir() / "scans" / "gone.pdf").wstring();
  // This file does exist, so the case reaches the PDF rule and does not stop at the missing-file
  // check.
  const std::wstring tif = tb.WriteFile("scans/scan.tif", "tiff").wstring();
  // The first three are decided from the arguments alone, so their own line is the whole log. The
  // others come after the library line. Rights that are not a number refuse the whole upload, even
  // when another entry is good, whereas an entry with the wrong number of fields is merely
  // skipped, as TrusteeEntries shows. The application is given as "acrobat" in small letters, so
  // the PDF rule must not depend on the case.
  const std::vector<Case> cases = {
      {"a path that names no file, before any DM call", [&](UploadArgs& a, UploadTest&) { a.path = missing; },
       {{L"Missing upload file " + missing, std::nullopt}}, false},
      {"a trustee whose rights are no number, before any DM call",
       [](UploadArgs& a, UploadTest&) { a.trustees = {L"DMADMIN||P||255", L"CLERKS||G||all"}; },
       {{L"Invalid trustee rights in document security entry CLERKS||G||all", std::nullopt}}, false},
      {"a trustee with empty rights", [](UploadArgs& a, UploadTest&) { a.trustees = {L"DMADMIN||P||"}; },
       {{L"Invalid trustee rights in document security entry DMADMIN||P||", std::nullopt}}, false},
      {"Acrobat with a file that is no PDF",
       [&](UploadArgs& a, UploadTest&) {
         a.path = tif;
         a.application_id = L"acrobat";
       },
       {{L"Using LEGAL Library ", 8}, {tif + L" is not a PDF and Application ID is set to 'ACROBAT'", std::nullopt}},
       true},
      {"neither form nor application",
       [](UploadArgs& a, UploadTest&) {
         a.profile_form.clear();
         a.application_id.clear();
       },
       {{L"Using LEGAL Library ", 8}, {L"", std::nullopt}}, true},
      {"a form the DM does not know: the application is not tried",
       [](UploadArgs& a, UploadTest&) { a.profile_form = L"NO_SUCH_FORM"; },
       {{L"Using LEGAL Library ", 8},
        {L"Selecting Profile Form for DOCS Profile_Form = NO_SUCH_FORM", 8},
        {L"Invalid Profile Name = NO_SUCH_FORM", std::nullopt}},
       true},
      {"an application the DM does not know",
       [](UploadArgs& a, UploadTest&) {
         a.profile_form.clear();
         a.application_id = L"NOTEPAD";
       },
       {{L"Using LEGAL Library ", 8},
        {L"Selecting Profile Form for DOCS Application_ID = NOTEPAD", 8},
        {L"Unable To Select Profile Form From DOCS Application ID = NOTEPAD", std::nullopt}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    // Calls left over from the log-in or the case before would make the journal look used.
    tb.dm->journal().Clear();
    UploadArgs args = Upload();
    c.arrange(args, *this);

    EXPECT_FALSE(args.Run());

    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(args.record_id, L"untouched");
    // The library starts with three documents, and since no case files one, the fixed count holds
    // throughout the loop.
    EXPECT_EQ(tb.store->DocumentCount(kLibrary), 3);
    EXPECT_EQ(tb.dm->journal().empty(), !c.dm_calls);
    // A named form is never given up for the application.
    if (!args.profile_form.empty()) {
      EXPECT_EQ(tb.dm->journal().Count(L"Library.NewProfileByApplicationId"), 0);
    }
  }
}

TEST_F(UploadDocumentTest, AcrobatRuleAcceptsAPdfInAnyLettersAndOtherApplicationsAnyFile) {
  const std::wstring upper = tb.WriteFile("scans/SCAN.PDF", "pdf").wstring();
  const std::wstring doc = tb.WriteFile("scans/letter.doc", "doc").wstring();
  UploadArgs pdf = Upload();
  pdf.path = upper;
  EXPECT_TRUE(pdf.Run());
  UploadArgs word = Upload();
  word.path = doc;
  // With ACROBAT this file would be refused like the TIFF above; the PDF rule looks at the
  // application first.
  word.application_id = L"MS WORD";
  EXPECT_TRUE(word.Run());
}

TEST_F(UploadDocumentTest, ChoosesTheFormByApplicationWhenNoFormIsNamed) {
  UploadArgs args = Upload();
  // The application ID stays at ACROBAT and is used just because the form name is empty.
  args.profile_form.clear();
  ASSERT_TRUE(args.Run());
  EXPECT_EQ(tb.dm->journal().Calls(L"Library.NewProfileByApplicationId").at(0).arguments,
            (std::vector<std::wstring>{L"0", L"ACROBAT"}));
  EXPECT_EQ(tb.log->lines().at(1), (LogLine{L"Selecting Profile Form for DOCS Application_ID = ACROBAT", 8}));
  // The application both chooses the form and is still stored on the document.
  EXPECT_EQ(Column(kNextNumber, L"APP_ID"), L"ACROBAT");
}

TEST_F(UploadDocumentTest, Folders) {
  struct Case {
    const char* name;
    std::wstring parent_folder;
    bool filed;
    std::vector<int32_t> parents;
    std::wstring error_line;
  };
  // "0" is treated like no folder. The two failures differ in where they arise: "Invoices" cannot
  // be converted to a number, while 999 converts well but no project comes back for it.
  const std::vector<Case> cases = {
      {"none", L"", true, {}, L""},
      {"0 is none", L"0", true, {}, L""},
      {"a folder", L"42", true, {kInvoices}, L""},
      {"not a number: after the columns, before the save", L"Invoices", false, {},
       L"EDocs_Class.UploadDocument: Type mismatch: 'Invoices' is not a number"},
      {"a folder the DM does not know", L"999", false, {},
       L"EDocs_Class.UploadDocument: Object variable not set (project)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = tb.store->DocumentCount(kLibrary);
    tb.log->Clear();
    UploadArgs args = Upload();
    args.parent_folder = c.parent_folder;
    EXPECT_EQ(args.Run(), c.filed);
    if (c.filed) {
      EXPECT_EQ(tb.store->Parents(std::stoi(args.record_id)), c.parents);
    } else {
      EXPECT_EQ(tb.store->DocumentCount(kLibrary), before);
      // The error closes the log, and the count above shows that the document was not saved
      // without its folder.
      EXPECT_EQ(tb.log->lines().back(), (LogLine{c.error_line, 1}));
    }
  }
}

TEST_F(UploadDocumentTest, TrusteeEntries) {
  struct Case {
    const char* name;
    std::vector<std::wstring> entries;
    std::vector<TrusteeInfo> stored;
    // How many entries are expected to be reported and passed over while the upload goes on.
    int invalid_lines;
  };
  // Entries are split at "||" and need exactly three fields. "CLERKS||||7" gives "CLERKS", "" and
  // "7", so it is valid with an empty type. "TEST GROUP||G|3" gives just "TEST GROUP" and "G|3",
  // so it is skipped. P in either letter case is a person; whatever else stands there, even
  // nothing, is a group.
  const std::vector<Case> cases = {
      {"small p is a person, any other type a group",
       {L"DMADMIN||p||0", L"CLERKS||g||255", L"TEST GROUP||X||3"},
       {{L"DMADMIN", false, 0}, {L"CLERKS", true, 255}, {L"TEST GROUP", true, 3}}, 0},
      {"an empty type is a group", {L"CLERKS||||7"}, {{L"CLERKS", true, 7}}, 0},
      {"entries of two and four fields are skipped, the others applied",
       {L"DMADMIN||P", L"CLERKS||G||1", L"JSMITH||P||1||9"}, {{L"CLERKS", true, 1}}, 2},
      {"a single bar before the rights makes two fields", {L"DMADMIN||P||1", L"TEST GROUP||G|3"},
       {{L"DMADMIN", false, 1}}, 1},
      {"a trailing separator gives an empty, invalid entry", {L"DMADMIN||P||1", L""}, {{L"DMADMIN", false, 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    UploadArgs args = Upload();
    args.trustees = c.entries;
    // Skipped entries must not fail the upload, so a filed document is expected in every case.
    ASSERT_TRUE(args.Run());
    EXPECT_EQ(tb.store->Trustees(std::stoi(args.record_id)), c.stored);
    int invalid = 0;
    for (const LogLine& line : tb.log->lines())
      if (line == LogLine{L"invalid document security parameters, should be in format DMADMIN||P||1|||TEST GROUP||G|3",
                          8})
        ++invalid;
    EXPECT_EQ(invalid, c.invalid_lines);
  }
}

// Arrays past a 16-bit count: every element is used. The element past the 32,767th is the one
// that counts: a blank value or an invalid entry for each element before it.
TEST_F(UploadDocumentTest, MoreThan32767IndexFieldsOrTrusteeEntriesAreAllUsed) {
  // One more than 32,767, the largest value of a signed 16-bit integer, so an index of that size
  // could not reach the last element.
  constexpr size_t kElements = 32768;
  UploadArgs fields = Upload();
  // All elements name the same column. Blank values are skipped, so the column can hold "C32768"
  // only if the last element was reached.
  fields.udf_names.assign(kElements, L"CLIENT_ID");
  fields.udf_values.assign(kElements, L" ");
  fields.udf_values.back() = L"C32768";
  fields.udf_types.assign(kElements, L"String");
  ASSERT_TRUE(fields.Run());
  EXPECT_EQ(tb.store->Document(std::stoi(fields.record_id))->columns.at(L"CLIENT_ID"), L"C32768");

  UploadArgs trustees = Upload();
  // This text has one field, so each of the 32,767 copies is skipped and the sole trustee comes
  // from the last element.
  trustees.trustees.assign(kElements, L"not an entry");
  trustees.trustees.back() = L"CLERKS||G||13";
  ASSERT_TRUE(trustees.Run());
  const int32_t number = std::stoi(trustees.record_id);
  EXPECT_EQ(tb.store->Trustees(number), (std::vector<TrusteeInfo>{{L"CLERKS", true, 13}}));
  // Shows that the restricted security, set after the first save when there are trustees, was
  // stored as well.
  EXPECT_EQ(tb.store->Document(number)->columns.at(L"$DEFAULT_RIGHTS"), L"1");
}

TEST_F(UploadDocumentTest, ATrusteeTheDmRefusesLeavesTheSavedDocumentWithoutContent) {
  UploadArgs args = Upload();
  // The good entry comes first, so the failure strikes while the list is partly filled.
  args.trustees = {L"DMADMIN||P||255", L"NOBODY||P||1"};

  EXPECT_FALSE(args.Run());

  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"EDocs_Class.UploadDocument: 'NOBODY' is not a DM user.", 1}));
  EXPECT_EQ(args.record_id, L"untouched");
  ASSERT_TRUE(tb.store->Document(kNextNumber).has_value());
  // DMADMIN was accepted before NOBODY failed, but the editing of the list was never ended, so
  // neither is stored.
  EXPECT_TRUE(tb.store->Trustees(kNextNumber).empty());
  // The first save is not undone. The document remains in the library, though the caller gets
  // False and no number.
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.Save"), 1);
  EXPECT_EQ(tb.dm->journal().Count(L"Version.Lock"), 0);
}

TEST_F(UploadDocumentTest, ASaveTheDmRefusesEndsWithoutAMessage) {
  UploadArgs args = Upload();
  args.application_id.clear();  // "APP_ID" is required

  EXPECT_FALSE(args.Run());

  // The refused save is an answer and not a raised error, so the log ends with the line before the
  // save and has no level-1 line.
  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"Saving Profile", 8}));
  EXPECT_EQ(tb.store->DocumentCount(kLibrary), 3);
  // The upload must not go on to trustees or content for a document that does not exist.
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.Trustees"), 0);
  EXPECT_EQ(tb.dm->journal().Count(L"Version.Lock"), 0);
  EXPECT_EQ(args.record_id, L"untouched");
}

TEST_F(UploadDocumentTest, AFailedStepOfReadingTheProfileEndsTheUpload) {
  // Fails the first reading of the profile's name, before a column is set.
  tb.dm->faults().RaiseAt(L"Profile.ProfileName", 1, 5, L"Invalid procedure call");
  UploadArgs args = Upload();

  EXPECT_FALSE(args.Run());

  // After the first error the upload has no profile object, and later steps that need one report
  // this in turn.
  const std::wstring gone = L"EDocs_Class.UploadDocument: Object variable not set (profile)";
  // The opening steps run on after an error: the progress lines still appear between the errors,
  // and it is the attempt to set DOCNAME that finally ends the upload. A change that stops at the
  // first error would shorten this log.
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Using LEGAL Library ", 8},
                                                   {L"Selecting Profile Form for DOCS Profile_Form = DEF_PROF", 8},
                                                   {L"EDocs_Class.UploadDocument: Invalid procedure call", 1},
                                                   {gone, 1},
                                                   {L"Profile form defaults applied", 8},
                                                   {gone, 1},
                                                   {L"Setting profile form system and user defined attributes", 8},
                                                   {L"Setting DOCNAME = scan", 8},
                                                   {gone, 1}}));
  EXPECT_EQ(tb.store->DocumentCount(kLibrary), 3);
}

TEST_F(UploadDocumentTest, AFailedCopyUnlocksTheVersionAndReleasesTheDocument) {
  // A folder where the version's file should go.
  std::filesystem::create_directories(tb.store->LibraryFolder(kLibrary) / "4713_v1.pdf");
  UploadArgs args = Upload();

  EXPECT_FALSE(args.Run());

  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"EDocs_Class.UploadDocument: Permission denied", 1}));
  // Places the failure at the copy itself, after the steps that prepare the version.
  EXPECT_EQ(tb.log->lines().at(tb.log->lines().size() - 2), (LogLine{L"Uploading Document", 8}));
  const auto versions = tb.store->Versions(kNextNumber);
  // The document and its version stay in the library; the clean-up gives back the lock and the
  // selection but does not delete them.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_FALSE(versions[0].locked);
  EXPECT_FALSE(tb.store->Document(kNextNumber)->selected_for_editing);
  // Exactly one of each: the clean-up after the error does the unlocking and releasing that the
  // normal path did not get to.
  EXPECT_EQ(tb.dm->journal().Count(L"Version.Unlock"), 1);
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.ReleaseDocument"), 1);
  EXPECT_EQ(args.record_id, L"untouched");
}

// A fault at each DM call of a full upload: the upload answers False and the library holds
// what the calls before the fault made, never a locked version nor a document left selected.
TEST(UploadDocumentFaults, AFaultAtEachDmCall) {
  // The calls of one faultless upload, in order. They serve as the list of places to break and,
  // through their positions, as the measure of what should exist after each break.
  std::vector<reference::JournalEntry> calls;
  {
    reference::Testbed tb;
    BuildUploadLibrary(tb);
    ConnectTestbed(tb);
    UploadArgs args;
    args.path = tb.WriteFile("scan.pdf", "scanned").wstring();
    args.parent_folder = L"42";
    args.trustees = {L"DMADMIN||P||255", L"CLERKS||G||13"};
    args.udf_names = {L"CLIENT_ID"};
    args.udf_values = {L"C100"};
    args.udf_types = {L"String"};
    ASSERT_TRUE(args.Run());
    // Copied out because this testbed ends with the block, before the loop builds its own.
    calls = tb.dm->journal().entries();
  }
  auto index_of = [&](const std::wstring& operation) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].operation == operation) return i;
    // The size stands for "not found", since no call has that index.
    return calls.size();
  };
  // There are two saves in this upload, and it is the first one that makes the document exist.
  const size_t first_save = index_of(L"Profile.Save");
  const size_t end_edit = index_of(L"TrusteeList.EndEdit");
  const size_t lock = index_of(L"Version.Lock");
  // Catches a lock that was not found. Without content calls in the list the loop would pass and
  // never test a fault during the copy.
  ASSERT_LT(lock, calls.size());

  for (size_t k = 0; k < calls.size(); ++k) {
    // Faults are addressed by operation and occurrence, so the position is translated: counting up
    // to and including k gives 2 when k is the second Profile.Save.
    int nth = 0;
    for (size_t i = 0; i <= k; ++i)
      if (calls[i].operation == calls[k].operation) ++nth;
    SCOPED_TRACE(ToUtf8(calls[k].operation) + " #" + std::to_string(nth) + " (call " + std::to_string(k) + ")");
    // A new library for each fault keeps the document number the same and leaves no fault or
    // document from the round before.
    reference::Testbed tb;
    BuildUploadLibrary(tb);
    ConnectTestbed(tb);
    UploadArgs args;
    args.path = tb.WriteFile("scan.pdf", "scanned").wstring();
    args.parent_folder = L"42";
    args.trustees = {L"DMADMIN||P||255", L"CLERKS||G||13"};
    args.udf_names = {L"CLIENT_ID"};
    args.udf_values = {L"C100"};
    args.udf_types = {L"String"};
    // Set after the log-in, so that the fault is meant for the upload. The arguments above must
    // equal those of the recorded run, or the recorded positions would no longer fit.
    tb.dm->faults().RaiseAt(calls[k].operation, nth, 5, L"injected fault");

    EXPECT_FALSE(args.Run());

    EXPECT_EQ(args.record_id, L"untouched");
    // The line is looked for anywhere in the log, because more lines can follow it, as when the
    // opening steps run on without a profile.
    bool reported = false;
    for (const LogLine& line : tb.log->lines())
      if (line == LogLine{L"EDocs_Class.UploadDocument: injected fault", 1}) reported = true;
    EXPECT_TRUE(reported);
    const auto document = tb.store->Document(kNextNumber);
    // Strictly greater: a fault at the save itself leaves no document, while one at the very next
    // call finds it stored.
    EXPECT_EQ(document.has_value(), k > first_save);
    // The remaining checks are about a stored document.
    if (!document) continue;
    for (const auto& version : tb.store->Versions(kNextNumber)) EXPECT_FALSE(version.locked);
    // Selected for editing from the trustee step until the release; the trap releases it.
    EXPECT_FALSE(document->selected_for_editing);
    // The trustees are stored when the editing ends, not by the second save. A fault at EndEdit
    // leaves none, and a fault at the save after it leaves both.
    EXPECT_EQ(tb.store->Trustees(kNextNumber).size(), k > end_edit ? 2u : 0u);
    // The folder is set before the first save, so whenever the document exists its parent does
    // too.
    EXPECT_EQ(tb.store->Parents(kNextNumber), (std::vector<int32_t>{kInvoices}));
  }
}

}  // namespace
}  // namespace plexudo::testing
