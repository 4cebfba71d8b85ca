/*
 * Builds a fresh library and a live log-in for each test and gives the tests short helpers to
 * script the operator and read the results. SetUp registers the library and its documents,
 * publishes the shared host objects, connects the wrapper and then empties log, journal and screen
 * records, so a test sees only its own traces. A test first queues the answers to the forms, then
 * runs the import, which consumes them in order. TearDown fails the test if an answer did not fit
 * or was left over.
 */
#pragma once
// A connected DM log-in on the reference platform with a small library to import from: one
// document with two versions, one with a single version and one without any.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"
#include "reference/testbed/testbed.h"

namespace plexudo::testing {

using reference::LogLine;
using reference::OperatorAction;

inline constexpr wchar_t kLibrary[] = L"LEGAL";
inline constexpr int32_t kLease = 4711;     // two versions, files "4711_v1.pdf" and "4711_v2.pdf"
inline constexpr int32_t kMinutes = 4712;   // one version
inline constexpr int32_t kEmpty = 4713;     // no version

class ImportTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto fixture = tb.fixture();
    fixture.Library(kLibrary)
        .User(L"jsmith", L"Secret-1", kLibrary)
        .StandardProfileForm(kLibrary, L"DEF_PROF")
        .Application(kLibrary, L"ACROBAT", L"pdf", L"DEF_PROF");
    // The document refers by name to the library, form and application registered just above, so
    // those texts have to agree.
    reference::DocumentSpec lease;
    lease.library = kLibrary;
    lease.form = L"DEF_PROF";
    lease.name = L"Lease agreement";
    lease.app_id = L"ACROBAT";
    lease.number = kLease;
    lease.versions = {{"lease first draft", L"JSMITH", L"JSMITH", L"draft"},
                      {"lease signed", L"JSMITH", L"JSMITH", L"signed"}};
    fixture.Document(lease);
    // Copying the lease carries over library, form and application. Name, number and versions must
    // be replaced each time; a forgotten versions line would give this document the lease's two
    // versions.
    reference::DocumentSpec minutes = lease;
    minutes.name = L"Board minutes";
    minutes.number = kMinutes;
    minutes.versions = {{"minutes", L"JSMITH", L"JSMITH", L""}};
    fixture.Document(minutes);
    reference::DocumentSpec empty = lease;
    empty.name = L"Empty shell";
    empty.number = kEmpty;
    empty.versions = {};
    fixture.Document(empty);

    tb.ShareHostObjects();
    SharedFileSystem = std::make_shared<reference::PosixFileSystem>();
    SharedEDocs = std::make_shared<EDocs_Class>();
    std::wstring error;
    // A fatal failure in SetUp keeps GoogleTest from running the test body, which would otherwise
    // work on a wrapper that is not logged in.
    ASSERT_TRUE(SharedEDocs->Connect(kLibrary, L"jsmith", L"Secret-1", error)) << ToUtf8(error);

    import_folder = tb.work_dir() / "import";
    std::filesystem::create_directories(import_folder);
    // Drops what the log-in left behind. Tests compare the whole log and the whole journal, so
    // this has to come after Connect.
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
  }

  void TearDown() override {
    for (const auto& failure : tb.op->failures()) ADD_FAILURE() << ToUtf8(failure);
    // Catches a retrieval that ended sooner than the test assumed. It also means that a test must
    // not script forms beyond the point where its retrieval stops.
    EXPECT_EQ(tb.op->remaining(), 0u) << "forms scripted but never shown";
  }

  // The operator's answers to the DM's two forms.
  void PickDocument(int32_t number, const std::wstring& name) {
    // The row text is number, " - " and name, for example "4711 - Lease agreement", so the name
    // passed in must match the document's.
    tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", std::to_wstring(number) + L" - " + name),
                                     OperatorAction::Click(L"OK_Button")});
  }
  void ConfirmWithoutSelection() { tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"OK_Button")}); }
  void CancelQuickRetrieve() { tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"Cancel_Button")}); }
  // Versions are listed oldest first; index 0 is version 1.
  void PickVersion(int index) {
    tb.op->Expect(L"VersionChooser", {OperatorAction::Select(L"Versions_List", index),
                                      OperatorAction::Click(L"OK_Button")});
  }
  void CancelVersion() { tb.op->Expect(L"VersionChooser", {OperatorAction::Click(L"Cancel_Button")}); }

  std::wstring Folder() const { return import_folder.wstring(); }
  std::wstring Target(const std::wstring& file) const { return (import_folder / file).wstring(); }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::vector<std::wstring> FormsShown() const {
    std::vector<std::wstring> names;
    for (const auto& form : tb.screen->shown()) names.push_back(form.form_name);
    return names;
  }

  // The lines of a retrieval up to the fetch, in order.
  static std::vector<LogLine> LinesUpToFetch() {
    // Ends at the download, before the copy into the folder. Callers append what follows, a
    // success line or an error line, with Concat.
    return {{L"Intialising Quick Retrieve form", 8},
            {L"Displaying Quick Retrieve form", 8},
            {L"Selecting document profile", 8},
            {L"Attempting to get document version.", 8},
            {L"Attempting to download file from eDocs", 8},
            {L"Download completed", 16}};
  }

  reference::Testbed tb;
  std::filesystem::path import_folder;
};

// The first list is taken by value, so a shared prefix such as a test's opening lines can be
// extended for several cases without changing.
inline std::vector<LogLine> Concat(std::vector<LogLine> a, const std::vector<LogLine>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace plexudo::testing
