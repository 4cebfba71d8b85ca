// The host's import handler: the DM log-in check, the two lines around the retrieval, and the
// record of the last document actually imported.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "adapters/import_class.h"
#include "import_testbed.h"

namespace plexudo::testing {
namespace {

// Drives the import handler through IImport_ImportDocument and checks four things after a call:
// the result code, the returned path, the exact log lines and the two shared globals that name the
// last imported document. The forms are scripted beforehand with the fixture's Pick and Cancel
// helpers, since the handler shows them while it runs. The codes seen are 1 for an import, 0 for
// an operator's cancel, -1 for an error and 2 without a DM log-in. The globals outlive a call, so
// tests plant known values in them or import once before checking that they are kept.
class ImportClassTest : public ImportTest {
 public:
  // What an earlier successful import left behind.
  void RememberEarlierImport() {
    // No document of the fixture has the number 4000 (they are 4711 to 4713), so a value written
    // by the import under test can't be mistaken for this one.
    SharedLastImportedRecordID = L"4000";
    SharedLastImportedDocumentName = L"Earlier document";
  }
  void ExpectEarlierImportKept() {
    EXPECT_EQ(SharedLastImportedRecordID, L"4000");
    EXPECT_EQ(SharedLastImportedDocumentName, L"Earlier document");
  }

  Import_Class import;
  std::vector<PluginParameter> parameters;
};

TEST_F(ImportClassTest, WithoutADmLogInAnswersTwoAndDoesNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"no DM wrapper", [] { SharedEDocs.reset(); }},
      {"a wrapper that never logged in", [] { SharedEDocs = std::make_shared<EDocs_Class>(); }},
      {"a wrapper after a full disconnect", [] { SharedEDocs->Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring error;
    // Each round starts from a working log-in, because the previous arrange step reset, replaced
    // or disconnected the shared wrapper. What arrange then does is the sole reason for the answer
    // 2.
    SharedEDocs = std::make_shared<EDocs_Class>();
    ASSERT_TRUE(SharedEDocs->Connect(kLibrary, L"jsmith", L"Secret-1", error));
    c.arrange();
    RememberEarlierImport();
    // Empties the records after the log-in and the arrange step, so that the emptiness checked
    // below speaks of the import call alone.
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
    // A text that is not empty shows two things: the handler leaves it alone, and it writes no
    // "Returned document path" line for it on this early exit.
    std::wstring returned = L"kept by the host";

    EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), 2);

    EXPECT_EQ(returned, L"kept by the host");
    EXPECT_TRUE(tb.log->lines().empty());
    EXPECT_TRUE(tb.screen->shown().empty());
    EXPECT_TRUE(tb.dm->journal().empty());
    ExpectEarlierImportKept();
  }
}

TEST_F(ImportClassTest, AnImportReturnsThePathAndRemembersTheDocument) {
  RememberEarlierImport();
  PickDocument(kLease, L"Lease agreement");
  // Index 1 is version 2, hence the file name 4711_v2.pdf and the content "lease signed" below.
  PickVersion(1);
  std::wstring returned;

  EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), 1);

  const std::wstring path = Folder() + L"/4711_v2.pdf";
  EXPECT_EQ(returned, path);
  EXPECT_EQ(ReadFile(import_folder / "4711_v2.pdf"), "lease signed");
  EXPECT_EQ(SharedLastImportedRecordID, L"4711");
  EXPECT_EQ(SharedLastImportedDocumentName, L"Lease agreement");
  // The handler's folder line comes first, then the six lines of the retrieval, the line for the
  // finished copy, and last the handler's line with the path.
  EXPECT_EQ(tb.log->lines(), Concat(Concat({{L"Import folder path = " + Folder(), 8}}, LinesUpToFetch()),
                                    {{L"eDocs DM file imported to " + Folder(), 8},
                                     {L"Returned document path = " + path, 8}}));
  EXPECT_TRUE(parameters.empty());
}

// After a successful import, later imports that end early keep naming it; the next successful
// one replaces it.
TEST_F(ImportClassTest, OnlyASuccessfulImportReplacesTheRememberedDocument) {
  PickDocument(kLease, L"Lease agreement");
  PickVersion(0);
  std::wstring first;
  // Fatal on failure, since the cases below all expect 4711 to be the document remembered from
  // here.
  ASSERT_EQ(import.IImport_ImportDocument(Folder(), parameters, first), 1);

  const LogLine folder_line{L"Import folder path = " + Folder(), 8};
  const std::vector<LogLine> opening = {folder_line,
                                        {L"Intialising Quick Retrieve form", 8},
                                        {L"Displaying Quick Retrieve form", 8}};
  struct Case {
    const char* name;
    // Takes the fixture as an argument because the table is built before the loop hands in *this.
    // It scripts just the forms that the case reaches; a leftover script would fail in TearDown.
    std::function<void(ImportClassTest&)> arrange;
    int32_t result;
    std::vector<LogLine> lines;
  };
  const std::vector<Case> cases = {
      {"Quick Retrieve cancelled", [](ImportClassTest& t) { t.CancelQuickRetrieve(); }, 0,
       Concat(opening, {{L"Quick retrieve form cancelled", 8}})},
      {"version form cancelled",
       [](ImportClassTest& t) {
         t.PickDocument(kMinutes, L"Board minutes");
         t.CancelVersion();
       },
       0,
       Concat(opening, {{L"Selecting document profile", 8},
                        {L"Attempting to get document version.", 8},
                        {L"User cancelled version form", 8}})},
      {"Quick Retrieve error", [](ImportClassTest& t) { t.tb.dm->faults().QuickRetrieveAnswer(-1, L"Busy"); }, -1,
       Concat(opening, {{L"Quick retrieve open file error: Busy", std::nullopt}})},
      {"DM fault at the fetch",
       [](ImportClassTest& t) {
         // Raised at the fetch, after both forms were answered. The new document is already chosen
         // by then, yet the remembered one must stay 4711.
         t.tb.dm->faults().RaiseAt(L"Version.Fetch", 1, -2147023174, L"The RPC server is unavailable.");
         t.PickDocument(kMinutes, L"Board minutes");
         t.PickVersion(0);
       },
       -1,
       Concat(opening, {{L"Selecting document profile", 8},
                        {L"Attempting to get document version.", 8},
                        {L"Attempting to download file from eDocs", 8},
                        {L"EDocs_Class.OpenFile: The RPC server is unavailable.", 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    c.arrange(*this);
    std::wstring returned;

    EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), c.result);

    // The text went in empty and nothing filled it, which is why none of the expected line lists
    // ends with a "Returned document path" line.
    EXPECT_EQ(returned, L"");
    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(SharedLastImportedRecordID, L"4711");
    EXPECT_EQ(SharedLastImportedDocumentName, L"Lease agreement");
  }

  // No fault is cleared before this import, and it still has to succeed: the answer and the error
  // set up in the table are used up by their own cases.
  PickDocument(kMinutes, L"Board minutes");
  PickVersion(0);
  std::wstring next;
  EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, next), 1);
  EXPECT_EQ(SharedLastImportedRecordID, L"4712");
  EXPECT_EQ(SharedLastImportedDocumentName, L"Board minutes");
}

TEST_F(ImportClassTest, ACopyThatFailsStillReportsTheReturnedPath) {
  RememberEarlierImport();
  std::filesystem::create_directory(import_folder / "4711_v2.pdf");  // a folder in the way
  PickDocument(kLease, L"Lease agreement");
  PickVersion(1);
  std::wstring returned;

  // The target path is decided before the copy is tried. The host therefore gets -1 together with
  // a path, and the path is logged, but the remembered document changes only on success.
  EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), -1);

  const std::wstring path = Folder() + L"/4711_v2.pdf";
  EXPECT_EQ(returned, path);
  EXPECT_EQ(tb.log->lines(), Concat(Concat({{L"Import folder path = " + Folder(), 8}}, LinesUpToFetch()),
                                    {{L"EDocs_Class.OpenFile: Permission denied", 1},
                                     {L"Returned document path = " + path, 8}}));
  ExpectEarlierImportKept();
}

TEST_F(ImportClassTest, APathTheHostHandedInIsReportedEvenWhenNothingWasFetched) {
  CancelQuickRetrieve();
  std::wstring returned = L"/capture/previous.tif";

  EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), 0);

  EXPECT_EQ(returned, L"/capture/previous.tif");
  // The closing line depends on the text not being empty, not on a fetch: here the result is 0 and
  // the line repeats what the host passed in.
  EXPECT_EQ(tb.log->lines().back(), (LogLine{L"Returned document path = /capture/previous.tif", 8}));
}

TEST_F(ImportClassTest, AFailingLogIsTrappedAndNothingReachesTheHost) {
  RememberEarlierImport();
  // Only the first write fails: the trap's own line gets through.
  tb.log->RaiseOnWrite(-2147023174, L"The RPC server is unavailable.", 0, 1);
  std::wstring returned;

  EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), -1);

  // The write that fails is the folder line, the first thing the handler logs. The trap turns the
  // error into its own line and -1 before any form is shown.
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{
                                 {L"Import_Class.IImport_ImportDocument: The RPC server is unavailable.", 1}}));
  EXPECT_TRUE(tb.screen->shown().empty());
  ExpectEarlierImportKept();

  // Every write fails, the trap's too.
  tb.log->Clear();
  tb.log->RaiseOnWrite(-2147023174, L"The RPC server is unavailable.");
  // The error raised while the trap logs is swallowed too, so the host still receives the plain
  // result -1.
  EXPECT_EQ(import.IImport_ImportDocument(Folder(), parameters, returned), -1);
  EXPECT_TRUE(tb.log->lines().empty());
}

TEST_F(ImportClassTest, PublishesNoParametersAndEditsNone) {
  EXPECT_TRUE(import.IImport_ImportParameters().empty());
  EXPECT_TRUE(import.IImport_ImportParameters().empty());

  PluginParameter anything;
  anything.identifier = L"anything";
  anything.value = L"value";
  anything.kind = parameter_kind::kCustom;
  parameters = {anything};
  // The ids cover an empty one, one that is in the list and two that are not. All get 0 and an
  // unchanged value, so being present in the list makes no difference.
  for (const std::wstring id : {L"", L"anything", L"profile_form", L"no such parameter"}) {
    std::wstring value = L"untouched";
    EXPECT_EQ(import.IImport_EditCustomParameter(id, parameters, value), 0);
    EXPECT_EQ(value, L"untouched");
  }
  ASSERT_EQ(parameters.size(), 1u);
  EXPECT_EQ(parameters[0].value, L"value");
  EXPECT_TRUE(tb.log->lines().empty());
  EXPECT_TRUE(tb.screen->shown().empty());
  EXPECT_TRUE(tb.dm->journal().empty());
}

}  // namespace
}  // namespace plexudo::testing
