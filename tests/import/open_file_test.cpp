// Fetching a DM document into a folder: the operator's picks in the DM's Quick Retrieve and
// version forms, the copy, the three outputs, and every way the retrieval ends early.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "import_testbed.h"

namespace plexudo::testing {
namespace {

using OpenFileTest = ImportTest;

// Outputs the host already holds, so that "not touched" can be seen.
struct Outputs {
  // These values match no document of the fixture, and a default Outputs{} doubles as the expected
  // result wherever a retrieval must leave the three texts alone.
  std::wstring file_name = L"previous.pdf";
  std::wstring record_id = L"17";
  std::wstring document_name = L"Previous document";
};

// The path is the folder, a slash and the name of the version's own file, so index 0 gives
// 4711_v1.pdf. Content is checked at both ends: the copy in the import folder and the original in
// the store.
TEST_F(OpenFileTest, CopiesTheChosenVersionAndAnswersPathNumberAndName) {
  PickDocument(kLease, L"Lease agreement");
  PickVersion(0);  // the older version, not the preselected latest one
  Outputs out;

  const int16_t result = SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name);

  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.file_name, Folder() + L"/4711_v1.pdf");
  EXPECT_EQ(out.record_id, L"4711");
  EXPECT_EQ(out.document_name, L"Lease agreement");
  EXPECT_EQ(ReadFile(import_folder / "4711_v1.pdf"), "lease first draft");
  // The version's own file stays in the library's storage.
  const auto stored = tb.store->Version(kLease, 1);
  // Fatal, because the optional is dereferenced on the next line.
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(ReadFile(stored->file), "lease first draft");
  EXPECT_EQ(tb.log->lines(), Concat(LinesUpToFetch(), {{L"eDocs DM file imported to " + Folder(), 8}}));
  EXPECT_EQ(FormsShown(), (std::vector<std::wstring>{L"QuickRetrieve", L"VersionChooser"}));
}

TEST_F(OpenFileTest, HandsTheDmItsFlagsAndVersionFormArguments) {
  PickDocument(kMinutes, L"Board minutes");
  PickVersion(0);
  Outputs out;

  ASSERT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), 1);

  const auto& journal = tb.dm->journal();
  // The order matters beyond this test. The path is read first, then the name, then the number,
  // which decides what the outputs hold when a later call fails: a fault at the number leaves path
  // and name already set.
  EXPECT_EQ(journal.Operations(),
            (std::vector<std::wstring>{L"ClientFactory.CreateQuickRetrieve", L"QuickRetrieve.Show",
                                       L"QuickRetrieve.SelectionCount", L"QuickRetrieve.SelectionItem",
                                       L"Profile.ChooseVersion", L"Version.Fetch", L"Version.FilePath",
                                       L"Profile.DocumentName", L"Profile.DocumentNumber"}));
  EXPECT_EQ(journal.Calls(L"QuickRetrieve.Show").at(0).arguments, (std::vector<std::wstring>{L"1"}));
  // Selected items count from 1, so "1" is the first one, unlike the zero-based index that
  // PickVersion takes.
  EXPECT_EQ(journal.Calls(L"QuickRetrieve.SelectionItem").at(0).arguments, (std::vector<std::wstring>{L"1"}));
  EXPECT_EQ(journal.Calls(L"Profile.ChooseVersion").at(0).arguments,
            (std::vector<std::wstring>{L"0", L"Versions"}));
  EXPECT_EQ(journal.Calls(L"Version.Fetch").at(0).arguments, (std::vector<std::wstring>{L"<empty>"}));
  // The version form carries the caption it was handed.
  ASSERT_EQ(tb.screen->shown().size(), 2u);
  EXPECT_EQ(tb.screen->shown()[1].caption, L"Versions");
}

TEST_F(OpenFileTest, TakesTheFirstOfSeveralSelectedDocuments) {
  // 4712 is selected before 4711 and is the one fetched, although its number is higher. The second
  // selection is ignored without an error, and one version form is shown, not two.
  tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"4712 - Board minutes"),
                                   OperatorAction::SelectText(L"Results_List", L"4711 - Lease agreement"),
                                   OperatorAction::Click(L"OK_Button")});
  // Index 0 is the sole version of 4712. The file name 4712_v1.pdf below confirms that the version
  // came from that document.
  PickVersion(0);
  Outputs out;

  EXPECT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), 1);
  EXPECT_EQ(out.record_id, L"4712");
  EXPECT_EQ(out.document_name, L"Board minutes");
  EXPECT_EQ(out.file_name, Folder() + L"/4712_v1.pdf");
}

// Endings without a fetch: 0 for the operator's cancels, -1 for an error answer of the form.
struct EarlyEndCase {
  const char* name;
  // Scripts the operator's answers, or sets the answer that Quick Retrieve gives without being
  // displayed.
  std::function<void(OpenFileTest&)> arrange;
  int16_t result;
  std::vector<LogLine> lines;
  // The forms really displayed, in order. It is empty where the answer is simulated, and it tells
  // a cancelled version form from one that never came up.
  std::vector<std::wstring> forms;
};

TEST_F(OpenFileTest, EarlyEndsLeaveEveryOutputAlone) {
  const std::vector<LogLine> opening = {{L"Intialising Quick Retrieve form", 8},
                                        {L"Displaying Quick Retrieve form", 8}};
  const std::vector<LogLine> to_version = Concat(opening, {{L"Selecting document profile", 8},
                                                           {L"Attempting to get document version.", 8}});
  // The Cancel button and the close box log the same line, while OK with nothing selected logs a
  // different one; all three give 0. A document without versions logs the line of a cancelled
  // version form, though only Quick Retrieve was shown. The answers -1 and 2 both count as errors
  // and give -1, with the form's own message in the log.
  const std::vector<EarlyEndCase> cases = {
      {"Quick Retrieve cancelled", [](OpenFileTest& t) { t.CancelQuickRetrieve(); }, 0,
       Concat(opening, {{L"Quick retrieve form cancelled", 8}}), {L"QuickRetrieve"}},
      {"Quick Retrieve closed with its close box",
       [](OpenFileTest& t) { t.tb.op->Expect(L"QuickRetrieve", {OperatorAction::CloseBox()}); }, 0,
       Concat(opening, {{L"Quick retrieve form cancelled", 8}}), {L"QuickRetrieve"}},
      {"Quick Retrieve confirmed with nothing selected", [](OpenFileTest& t) { t.ConfirmWithoutSelection(); }, 0,
       Concat(opening, {{L"User cancelled Quick Retrieve form", 8}}), {L"QuickRetrieve"}},
      {"version form cancelled",
       [](OpenFileTest& t) {
         t.PickDocument(kLease, L"Lease agreement");
         t.CancelVersion();
       },
       0, Concat(to_version, {{L"User cancelled version form", 8}}), {L"QuickRetrieve", L"VersionChooser"}},
      {"document without versions: the DM gives no version",
       [](OpenFileTest& t) { t.PickDocument(kEmpty, L"Empty shell"); }, 0,
       Concat(to_version, {{L"User cancelled version form", 8}}), {L"QuickRetrieve"}},
      {"Quick Retrieve answers an error",
       [](OpenFileTest& t) { t.tb.dm->faults().QuickRetrieveAnswer(-1, L"Search server is not available"); }, -1,
       Concat(opening, {{L"Quick retrieve open file error: Search server is not available", std::nullopt}}), {}},
      {"Quick Retrieve answers 2",
       [](OpenFileTest& t) { t.tb.dm->faults().QuickRetrieveAnswer(2, L"Unexpected state"); }, -1,
       Concat(opening, {{L"Quick retrieve open file error: Unexpected state", std::nullopt}}), {}},
  };
  for (const EarlyEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the list of shown forms are compared as a whole, so the previous case's entries
    // have to go first.
    tb.log->Clear();
    tb.screen->ClearRecords();
    c.arrange(*this);
    Outputs out;

    EXPECT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), c.result);

    EXPECT_EQ(out.file_name, Outputs{}.file_name);
    EXPECT_EQ(out.record_id, Outputs{}.record_id);
    EXPECT_EQ(out.document_name, Outputs{}.document_name);
    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(FormsShown(), c.forms);
    // All cases share one folder, so a file left by an earlier one would show up here as well.
    EXPECT_TRUE(std::filesystem::is_empty(import_folder));
    // The journal is not cleared inside the loop, so the zero covers all cases run so far, not
    // just this one.
    EXPECT_EQ(tb.dm->journal().Count(L"Version.Fetch"), 0);
  }
}

// A DM fault at one call ends the retrieval with -1 and the error's description; outputs set
// before the fault keep their new values.
struct FaultCase {
  const char* name;
  std::wstring operation;  // "" : the client refuses to create objects
  // Scripts the forms that come up before the fault, and no more: answers for a form that is not
  // reached would be reported by TearDown.
  std::function<void(OpenFileTest&)> forms;
  std::vector<LogLine> lines_before;
  std::wstring error_line;
  // The three outputs after the fault. It equals Outputs{} unless the fault strikes after the
  // target path was set.
  Outputs expected;
};

TEST_F(OpenFileTest, ADmFaultEndsTheRetrievalWithMinusOne) {
  // For faults from the fetch onwards, when both forms have been answered. Faults between the two
  // forms use pick_document, and those before Quick Retrieve is displayed use none.
  auto pick = [](OpenFileTest& t) {
    t.PickDocument(kLease, L"Lease agreement");
    t.PickVersion(1);
  };
  auto pick_document = [](OpenFileTest& t) { t.PickDocument(kLease, L"Lease agreement"); };
  auto none = [](OpenFileTest&) {};
  const std::vector<LogLine> opening = {{L"Intialising Quick Retrieve form", 8},
                                        {L"Displaying Quick Retrieve form", 8}};
  const std::vector<LogLine> to_version = Concat(opening, {{L"Selecting document profile", 8},
                                                           {L"Attempting to get document version.", 8}});
  Outputs after_copy;  // the copy was made and the name read; the number was not
  // The record id keeps its starting value "17", since the number is the last thing read and that
  // call is the one that fails.
  after_copy.file_name = Folder() + L"/4711_v2.pdf";
  after_copy.document_name = L"Lease agreement";

  // The cases follow the order of the calls, so the expected log grows from one line to the full
  // retrieval. In the last case the file is already copied, yet the "imported to" line is absent:
  // it is written after the number has been read. A fault at the file path leaves all outputs
  // alone, because the target name is built from that path.
  const std::vector<FaultCase> cases = {
      {"DM client not installed", L"", none, {{L"Intialising Quick Retrieve form", 8}},
       L"EDocs_Class.OpenFile: ActiveX component can't create object", Outputs{}},
      {"Quick Retrieve cannot be created", L"ClientFactory.CreateQuickRetrieve", none,
       {{L"Intialising Quick Retrieve form", 8}}, L"EDocs_Class.OpenFile: Out of resources", Outputs{}},
      {"showing Quick Retrieve", L"QuickRetrieve.Show", none, opening, L"EDocs_Class.OpenFile: Out of resources",
       Outputs{}},
      {"reading the selection", L"QuickRetrieve.SelectionItem", pick_document,
       Concat(opening, {{L"Selecting document profile", 8}}), L"EDocs_Class.OpenFile: Out of resources", Outputs{}},
      {"asking for the version", L"Profile.ChooseVersion", pick_document, to_version,
       L"EDocs_Class.OpenFile: Out of resources", Outputs{}},
      {"fetching the file", L"Version.Fetch", pick,
       Concat(to_version, {{L"Attempting to download file from eDocs", 8}}),
       L"EDocs_Class.OpenFile: Out of resources", Outputs{}},
      {"reading the file path", L"Version.FilePath", pick, LinesUpToFetch(),
       L"EDocs_Class.OpenFile: Out of resources", Outputs{}},
      {"reading the document number", L"Profile.DocumentNumber", pick, LinesUpToFetch(),
       L"EDocs_Class.OpenFile: Out of resources", after_copy},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    // Leaves the case with just the fault it sets below, so the error line can be traced to one
    // call.
    tb.dm->faults().Clear();
    if (c.operation.empty()) {
      tb.dm->faults().RefuseCreation();
    } else {
      // The 1 picks the first call of the operation. The description is what must appear behind
      // "EDocs_Class.OpenFile: " in the log.
      tb.dm->faults().RaiseAt(c.operation, 1, -2147024882, L"Out of resources");
    }
    c.forms(*this);
    Outputs out;

    EXPECT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), -1);

    EXPECT_EQ(out.file_name, c.expected.file_name);
    EXPECT_EQ(out.record_id, c.expected.record_id);
    EXPECT_EQ(out.document_name, c.expected.document_name);
    EXPECT_EQ(tb.log->lines(), Concat(c.lines_before, {{c.error_line, 1}}));
    // Lifts the refusal made for the first case, so that the later ones get past creating the
    // client's objects and reach their own fault.
    tb.dm->faults().RefuseCreation(false);
  }
}

TEST_F(OpenFileTest, ACopyThatFailsAfterTheTargetWasDecidedKeepsTheTarget) {
  // Running as root makes permission bits meaningless, so the target is made unwritable by a
  // folder standing in its place, or by a folder that is not there.
  struct CopyCase {
    const char* name;
    std::filesystem::path folder;
    // Receives the case's folder, so it can prepare the obstacle there before the retrieval
    // starts. For the missing folder there is nothing to prepare.
    std::function<void(const std::filesystem::path&)> arrange;
    std::wstring description;
  };
  // Two obstacles with two descriptions: a folder bearing the target's name gives "Permission
  // denied", and an absent import folder gives "Path not found", which also shows that the
  // retrieval does not create the folder.
  const std::vector<CopyCase> cases = {
      {"a folder in the way of the target", import_folder,
       [](const std::filesystem::path& folder) { std::filesystem::create_directory(folder / "4711_v2.pdf"); },
       L"Permission denied"},
      {"the import folder does not exist", tb.work_dir() / "missing", [](const std::filesystem::path&) {},
       L"Path not found"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    c.arrange(c.folder);
    PickDocument(kLease, L"Lease agreement");
    PickVersion(1);
    Outputs out;

    EXPECT_EQ(SharedEDocs->OpenFile(c.folder.wstring(), out.file_name, out.record_id, out.document_name), -1);

    // The path is assigned before the copy, and number and name are read after it. A failed copy
    // therefore leaves a new path next to the old number and name.
    EXPECT_EQ(out.file_name, c.folder.wstring() + L"/4711_v2.pdf");
    EXPECT_EQ(out.record_id, Outputs{}.record_id);
    EXPECT_EQ(out.document_name, Outputs{}.document_name);
    // "Download completed" is among the expected lines: the DM's fetch succeeded, and the error
    // belongs to the later copy into the folder.
    EXPECT_EQ(tb.log->lines(), Concat(LinesUpToFetch(), {{L"EDocs_Class.OpenFile: " + c.description, 1}}));
  }
}

TEST_F(OpenFileTest, OverwritesAFileOfTheSameNameWithoutAsking) {
  // Puts a file with other content at the exact target path, so the content check below can tell a
  // real overwrite from a skipped copy.
  tb.WriteFile("import/4711_v2.pdf", "an older copy");
  PickDocument(kLease, L"Lease agreement");
  PickVersion(1);
  Outputs out;

  EXPECT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), 1);

  EXPECT_EQ(ReadFile(import_folder / "4711_v2.pdf"), "lease signed");
  // Just the DM's two forms were shown, so no question about replacing the file came up in
  // between.
  EXPECT_EQ(FormsShown(), (std::vector<std::wstring>{L"QuickRetrieve", L"VersionChooser"}));
}

TEST_F(OpenFileTest, AFolderEndingWithASeparatorGivesTwoInARow) {
  PickDocument(kLease, L"Lease agreement");
  PickVersion(1);
  Outputs out;
  // The joining slash is added without looking at the folder's end, so this one yields "//" in the
  // path. POSIX treats the doubled slash as one, and the file still lands in the import folder.
  const std::wstring folder = Folder() + L"/";

  EXPECT_EQ(SharedEDocs->OpenFile(folder, out.file_name, out.record_id, out.document_name), 1);

  EXPECT_EQ(out.file_name, Folder() + L"//4711_v2.pdf");
  EXPECT_EQ(ReadFile(import_folder / "4711_v2.pdf"), "lease signed");
  // The log repeats the folder as it was handed in, with its trailing slash.
  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"eDocs DM file imported to " + folder, 8}));
}

TEST_F(OpenFileTest, WithoutTheFileSystemObjectTheFetchedFileIsNotCopied) {
  SharedFileSystem.reset();
  PickDocument(kLease, L"Lease agreement");
  PickVersion(1);
  Outputs out;

  // The DM's part runs to its end before the file system object is needed, so both forms must be
  // scripted although nothing is copied.
  EXPECT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), -1);

  // Unlike a copy that fails, a missing file system object is noticed before the target path is
  // assigned, so the old file name stays.
  EXPECT_EQ(out.file_name, Outputs{}.file_name);
  EXPECT_EQ(tb.log->lines(),
            Concat(LinesUpToFetch(), {{L"EDocs_Class.OpenFile: Object variable not set (SharedFileSystem)", 1}}));
  EXPECT_TRUE(std::filesystem::is_empty(import_folder));
}

TEST_F(OpenFileTest, ALogThatFailsInsideTheTrapRaisesNothing) {
  // No count is given, so the error hits the first progress line and then the trap's own attempt
  // to log it.
  tb.log->RaiseOnWrite(-2147023174, L"The RPC server is unavailable.");
  Outputs out;

  EXPECT_EQ(SharedEDocs->OpenFile(Folder(), out.file_name, out.record_id, out.document_name), -1);

  EXPECT_TRUE(tb.log->lines().empty());
  // The first log line is written before the DM client is asked for anything, so the failure there
  // ends the call with no DM operation recorded and no form to script.
  EXPECT_TRUE(tb.dm->journal().empty());
}

}  // namespace
}  // namespace plexudo::testing
