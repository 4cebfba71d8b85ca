#pragma once
// A DM log-in on the reference platform with a small catalogue: two libraries, profile forms of
// types 1 and 33 beside a search form, a form whose columns have look-up rows and read-only
// flags, folders and documents to pick, and the record-in-file setting.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"
#include "reference/testbed/testbed.h"

namespace plexudo::testing {

using reference::LogLine;
using reference::OperatorAction;

inline constexpr wchar_t kMain[] = L"MAIN";
inline constexpr wchar_t kSecond[] = L"SECOND";
inline constexpr wchar_t kUser[] = L"ALICE";
inline constexpr wchar_t kPassword[] = L"alice-secret";
inline constexpr int32_t kInvoices = 42;      // a folder in MAIN
inline constexpr int32_t kContracts = 43;     // a folder in MAIN
inline constexpr int32_t kBoardMinutes = 4712;  // a document in MAIN

class LookupsTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto fixture = tb.fixture();
    fixture.Library(kMain).Library(kSecond).User(kUser, kPassword, kMain, L"Alice Archer");
    fixture.User(L"BOB", L"bob-secret-1", kMain, L"Bob Baker");
    fixture.StandardProfileForm(kMain, L"DEF_PROF",
                                {{L"CLIENT_ID", 0, false, L"", false,
                                  {{{L"CLIENT_ID", L"C100"}, {L"CLIENT_NAME", L"Acme"}},
                                   {{L"CLIENT_ID", L""}, {L"CLIENT_NAME", L"Nobody"}}}},
                                 {L"CREATED", 1, true, L"", false, {}},
                                 {L"PAGES", 4, false, L"0", false, {}}});
    fixture.Form(kMain, L"LETTER_PROF", 33, {{L"DOCNAME", 0, false, L"", true, {}}});
    fixture.Form(kMain, L"QUICK_SEARCH", 2, {{L"DOCNAME", 0, false, L"", false, {}}});
    fixture.Form(kMain, L"LOCKED_PROF", 1, {{L"DOCNAME", 0, true, L"", false, {}}});
    fixture.StandardProfileForm(kSecond, L"ARCHIVE_PROF");
    fixture.Application(kMain, L"ACROBAT", L"pdf", L"DEF_PROF");
    fixture.Folder(kMain, L"DEF_PROF", L"Invoices", {}, kInvoices);
    fixture.Folder(kMain, L"DEF_PROF", L"Contracts", {}, kContracts);
    reference::DocumentSpec minutes;
    minutes.library = kMain;
    minutes.form = L"DEF_PROF";
    minutes.name = L"Board minutes";
    minutes.app_id = L"ACROBAT";
    minutes.number = kBoardMinutes;
    minutes.versions = {{"minutes", kUser, kUser, L""}};
    fixture.Document(minutes);
    fixture.Setting(kMain, L"Library", L"RequireRecordInFile", L"Y");

    tb.ShareHostObjects();
    SharedFileSystem = std::make_shared<reference::PosixFileSystem>();
    SharedEDocs = std::make_shared<EDocs_Class>();
    Connect(kMain);
  }

  void TearDown() override {
    for (const auto& failure : tb.op->failures()) ADD_FAILURE() << ToUtf8(failure);
    EXPECT_EQ(tb.op->remaining(), 0u) << "forms scripted but never shown";
  }

  // A new log-in to `library` ("" the user's default library), then clean records.
  void Connect(const std::wstring& library) {
    std::wstring error;
    ASSERT_TRUE(SharedEDocs->Connect(library, kUser, kPassword, error)) << ToUtf8(error);
    ClearRecords();
  }
  void ClearRecords() {
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
  }

  std::vector<std::wstring> FormsShown() const {
    std::vector<std::wstring> names;
    for (const auto& form : tb.screen->shown()) names.push_back(form.form_name);
    return names;
  }
  std::vector<MousePointer> PointerChanges() const { return tb.screen->pointer_changes(); }

  // The DM calls one run of `operation` makes, in order, counted per operation name: each as
  // (name, nth call of that name), so that a fault can be planned on exactly that call.
  std::vector<std::pair<std::wstring, int>> CallPositions(const std::function<void()>& operation) {
    ClearRecords();
    operation();
    std::vector<std::pair<std::wstring, int>> positions;
    std::map<std::wstring, int> seen;
    for (const auto& entry : tb.dm->journal().entries())
      positions.emplace_back(entry.operation, ++seen[entry.operation]);
    tb.op->Clear();
    ClearRecords();
    return positions;
  }

  reference::Testbed tb;
};

inline std::wstring Describe(const std::pair<std::wstring, int>& position) {
  return position.first + L" #" + std::to_wstring(position.second);
}

}  // namespace plexudo::testing
