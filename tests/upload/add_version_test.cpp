// A new version of a document named by number: the refusals before any DM call, the paper
// document rule, the DM's own error after creating the version, and the answer.
#include <gtest/gtest.h>

#include <functional>

#include "upload_testbed.h"

namespace plexudo::testing {
namespace {

using AddVersionTest = UploadTest;

// Runs the add-version operation against a test library and checks it from four sides: the
// returned result, the record id, the log lines, and the store together with the journal of DM
// calls. A successful run selects the document for editing, creates the version, reads the DM's
// error number, releases the document and only then asks for the current version. Failing runs
// must leave the record id at "untouched". Most tests share the UploadTest fixture and so clear
// its log between cases; the last one builds a new testbed for every DM call it makes fail.
TEST_F(AddVersionTest, AttachesTheFileAsANewVersionOfTheDocument) {
  // A copy taken before the run, so that the comparison further down sees any column the operation
  // might change.
  const auto columns_before = tb.store->Document(kLease)->columns;
  VersionArgs args = Version();
  args.type_id = L"IGNORED";

  ASSERT_TRUE(args.Run());

  EXPECT_EQ(args.record_id, L"4711");
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Verifying the upload file exists!", 8},
                                                   {L"Using LEGAL Library ", 8},
                                                   {L"Attaching document as new version to document 4711", 8},
                                                   {L"(Document Number = 4711)", 8}}));
  const auto versions = tb.store->Versions(kLease);
  // Must hold before versions[1] is read. Index 0 is the version the document already had, index 1
  // the new one.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].comment, L"signed");
  EXPECT_EQ(versions[1].author_id, L"DMADMIN");
  EXPECT_EQ(versions[1].typist_id, L"JSMITH");
  EXPECT_FALSE(versions[1].locked);
  EXPECT_EQ(ReadFile(versions[1].file), "scanned content");
  EXPECT_FALSE(tb.store->Document(kLease)->selected_for_editing);
  EXPECT_EQ(tb.store->Document(kLease)->columns, columns_before) << "the type id has no effect";

  const auto& journal = tb.dm->journal();
  // The order matters as much as the calls: selecting comes before the creation, the error number
  // is read straight after it, and the release comes before the current version is asked for.
  // ITEM_TYPE is read here but not written, as no Column.SetValue appears.
  EXPECT_EQ(journal.Operations(),
            (std::vector<std::wstring>{L"Application.CurrentLibrary", L"Library.GetDocumentProfile",
                                       L"Profile.SelectForEditing", L"Profile.Columns", L"ColumnCollection.ItemByName",
                                       L"Column.Value", L"Profile.CreateVersionFromFile", L"Profile.ErrNumber",
                                       L"Profile.ReleaseDocument", L"Profile.CurrentVersion",
                                       L"Profile.DocumentNumber"}));
  EXPECT_EQ(journal.Calls(L"Library.GetDocumentProfile").at(0).arguments, (std::vector<std::wstring>{L"4711"}));
  EXPECT_EQ(journal.Calls(L"Profile.SelectForEditing").at(0).arguments, (std::vector<std::wstring>{L"1"}));
  EXPECT_EQ(journal.Calls(L"Profile.CreateVersionFromFile").at(0).arguments,
            (std::vector<std::wstring>{L"1", scan, L"DMADMIN", L"JSMITH", L"", L"signed"}));
}

TEST_F(AddVersionTest, BuildV6MarksTheExistingDocumentsItemType) {
  VersionArgs args = Version();
  // With this build the operation also writes D into ITEM_TYPE of the existing document, which the
  // run with the default arguments above does not do.
  args.build = V_6X;
  ASSERT_TRUE(args.Run());
  EXPECT_EQ(Column(kLease, L"ITEM_TYPE"), L"D");
  EXPECT_EQ(tb.dm->journal().Calls(L"Column.SetValue").at(0).arguments,
            (std::vector<std::wstring>{L"ITEM_TYPE", L"D"}));
}

// The cases follow the order of the checks: the file exists, the library line is written, the PDF
// rule is applied, and then the parent number is looked at. How many lines precede the refusal
// shows how far the run got.
TEST_F(AddVersionTest, Refusals) {
  struct Case {
    const char* name;
    std::function<void(VersionArgs&)> arrange;
    std::vector<LogLine> lines;
  };
  const std::wstring missing = (tb.work_dir() / "gone.pdf").wstring();
  // This file really exists, so the run passes the first check and reaches the PDF rule.
  const std::wstring tif = tb.WriteFile("scans/scan.tif", "tiff").wstring();
  const std::vector<Case> cases = {
      {"a path that names no file", [&](VersionArgs& a) { a.path = missing; },
       {{L"Verifying the upload file exists!", 8}, {L"Missing upload file " + missing, std::nullopt}}},
      {"Acrobat with a file that is no PDF, after the library line",
       [&](VersionArgs& a) {
         a.path = tif;
         // The id in mixed case triggers the rule as well, although the log line spells it in
         // capitals.
         a.application_id = L"Acrobat";
       },
       {{L"Verifying the upload file exists!", 8},
        {L"Using LEGAL Library ", 8},
        {tif + L" is not a PDF and Application ID is set to 'ACROBAT'", std::nullopt}}},
      {"no parent document", [](VersionArgs& a) { a.parent_document.clear(); },
       {{L"Verifying the upload file exists!", 8},
        {L"Using LEGAL Library ", 8},
        {L"Parent Document Number Must Not Be Blank!", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    VersionArgs args = Version();
    c.arrange(args);
    EXPECT_FALSE(args.Run());
    EXPECT_EQ(tb.log->lines(), c.lines);
    // The journal is not cleared inside the loop, so this covers the earlier cases as well as the
    // current one.
    EXPECT_TRUE(tb.dm->journal().empty()) << "no DM call";
    EXPECT_EQ(args.record_id, L"untouched");
    EXPECT_EQ(tb.store->Versions(kLease).size(), 1u);
  }
}

TEST_F(AddVersionTest, ErrorsEndWithOneLine) {
  struct Case {
    const char* name;
    std::wstring parent_document;
    std::wstring line;
  };
  const std::vector<Case> cases = {
      {"a parent that is not a number", L"lease", L"EDocs_Class.AddVersion: Type mismatch: 'lease' is not a number"},
      {"a number the DM does not know", L"999", L"EDocs_Class.AddVersion: Object variable not set (document profile)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    VersionArgs args = Version();
    args.parent_document = c.parent_document;
    EXPECT_FALSE(args.Run());
    // Errors caught by the operation are logged with level 1 and the method's name in front,
    // unlike the refusals, which carry no level.
    EXPECT_EQ(tb.log->lines().back(), (LogLine{c.line, 1}));
    // Two progress lines and the error. The line about attaching the version is missing, so both
    // failures come before it.
    EXPECT_EQ(tb.log->lines().size(), 3u);
    EXPECT_EQ(args.record_id, L"untouched");
  }
}

// A failure the operation notes itself is reported as a failure, although the DM reports a
// current version for the existing document.
TEST_F(AddVersionTest, ANotedFailureIsAFailureWhateverTheCurrentVersion) {
  struct Case {
    const char* name;
    int32_t document;
    std::function<void(UploadTest&)> arrange;
    // What follows the two opening lines that both cases share. The paper document is turned down
    // before the attaching line, the locked version after it.
    std::vector<LogLine> tail;
  };
  const std::vector<Case> cases = {
      {"a paper document", kPaperDoc, [](UploadTest&) {},
       {{L"attaching versions to Paper Docs is not currently supported.", std::nullopt}}},
      {"the DM's error after creating the version", kLease,
       [](UploadTest& t) { t.tb.store->SetLocked(kLease, 1, true); },
       {{L"Attaching document as new version to document 4711", 8},
        {L"Version 1 of document 4711 is locked.", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arranged before the log and the journal are cleared, so that both hold only what the run
    // itself does.
    c.arrange(*this);
    tb.log->Clear();
    // Without this the second case would also count the release made by the first, and the
    // expected count of 1 would fail.
    tb.dm->journal().Clear();
    VersionArgs args = Version();
    args.parent_document = std::to_wstring(c.document);

    EXPECT_FALSE(args.Run());

    EXPECT_EQ(tb.log->lines(),
              Concat({{L"Verifying the upload file exists!", 8}, {L"Using LEGAL Library ", 8}}, c.tail));
    EXPECT_EQ(args.record_id, L"untouched");
    EXPECT_EQ(tb.store->Versions(c.document).size(), 1u) << "no version is made";
    // The document has to be released exactly once on the failure path too, or it would stay
    // selected for editing.
    EXPECT_EQ(tb.dm->journal().Count(L"Profile.ReleaseDocument"), 1);
    EXPECT_FALSE(tb.store->Document(c.document)->selected_for_editing);
  }
}

TEST_F(AddVersionTest, NoCurrentVersionAfterTheReleaseWritesAnEmptyLine) {
  // The DM is asked for the current version only after the creation and the release, so this
  // failure comes late. Getting no answer still makes the run return false, with an empty line
  // that has no level.
  tb.dm->faults().AnswerNoneAt(L"Profile.CurrentVersion", 1);
  VersionArgs args = Version();

  EXPECT_FALSE(args.Run());

  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"", std::nullopt}));
  EXPECT_EQ(args.record_id, L"untouched");
}

// A clean run first records which DM calls are made. The loop then repeats the run once per
// recorded call and makes just that call fail, so a DM call added to the operation later is
// covered without changing this test.
TEST(AddVersionFaults, AFaultAtEachDmCall) {
  std::vector<reference::JournalEntry> calls;
  {
    reference::Testbed tb;
    BuildUploadLibrary(tb);
    ConnectTestbed(tb);
    VersionArgs args;
    args.path = tb.WriteFile("scan.pdf", "scanned").wstring();
    ASSERT_TRUE(args.Run());
    // The entries are copied out because the testbed that owns the journal ends with this block.
    calls = tb.dm->journal().entries();
  }
  // The size serves as "not found", which the assertion below rules out. The index decides how
  // many versions to expect: if the creation is call 6, a fault at 6 stops it and leaves one
  // version, while a fault at 7 comes after it and leaves two.
  size_t create = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].operation == L"Profile.CreateVersionFromFile") create = i;
  ASSERT_LT(create, calls.size());

  for (size_t k = 0; k < calls.size(); ++k) {
    // RaiseAt takes an operation and its occurrence, not a position in the journal. If the same
    // operation stands at positions 2 and 5, k = 5 gives nth = 2.
    int nth = 0;
    for (size_t i = 0; i <= k; ++i)
      if (calls[i].operation == calls[k].operation) ++nth;
    SCOPED_TRACE(ToUtf8(calls[k].operation) + " #" + std::to_string(nth));
    // A new testbed per fault, since a version created in one round would upset the version count
    // of the next.
    reference::Testbed tb;
    BuildUploadLibrary(tb);
    ConnectTestbed(tb);
    VersionArgs args;
    args.path = tb.WriteFile("scan.pdf", "scanned").wstring();
    // Set after the library is built and connected, so that the fault strikes the run and not the
    // preparation.
    tb.dm->faults().RaiseAt(calls[k].operation, nth, 5, L"injected fault");

    EXPECT_FALSE(args.Run());

    EXPECT_EQ(args.record_id, L"untouched");
    const bool reported_by_the_dm = calls[k].operation == L"Profile.ErrNumber";
    // When reading the DM's error number is what fails, the last log line is not compared; the
    // result, the record id and the versions still are.
    if (!reported_by_the_dm) {
      EXPECT_EQ(tb.log->lines().back(), (LogLine{L"EDocs_Class.AddVersion: injected fault", 1}));
    }
    // The version exists once its creation has run; nothing is left locked.
    EXPECT_EQ(tb.store->Versions(kLease).size(), k > create ? 2u : 1u);
    for (const auto& version : tb.store->Versions(kLease)) EXPECT_FALSE(version.locked);
  }
}

}  // namespace
}  // namespace plexudo::testing
