#pragma once
// A connected DM log-in on the reference platform with a small library to file into: the
// standard profile form with one extra column, a folder, and a document with one version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "reference/testbed/testbed.h"

namespace plexudo::testing {

using reference::LogLine;
using reference::OperatorAction;

inline constexpr wchar_t kMain[] = L"MAIN";
inline constexpr wchar_t kSecond[] = L"SECOND";
inline constexpr int32_t kInvoices = 42;    // a folder in MAIN
inline constexpr int32_t kContract = 100;   // a document in MAIN with one version
inline constexpr int32_t kElsewhere = 200;  // a folder in SECOND
// The next document number the store hands out: one above the highest in use.
inline constexpr int32_t kNextNumber = 201;

class FilingTest : public ::testing::Test {
 public:
  void SetUp() override {
    reference::ColumnSpec client_id;
    client_id.name = L"CLIENT_ID";
    reference::ColumnSpec created;  // read-only, a date
    created.name = L"CREATED";
    created.type_code = 1;
    created.read_only = true;
    created.default_value = L"18/12/2026";
    auto fixture = tb.fixture();
    fixture.Library(kMain)
        .Library(kSecond)
        .User(L"JSMITH", L"Secret-1", kMain)
        .StandardProfileForm(kMain, L"DEF_PROF", {client_id, created})
        .StandardProfileForm(kMain, L"MAIN_ONLY")
        .Form(kMain, L"QUICK_SEARCH", 2, reference::StandardColumns())
        .Form(kMain, L"SIMPLE_PROF", 33, reference::StandardColumns())
        .Application(kMain, L"ACROBAT", L"pdf", L"DEF_PROF")
        .Application(kMain, L"FOLDER", L"", L"DEF_PROF")
        .StandardProfileForm(kSecond, L"DEF_PROF")
        .Application(kSecond, L"ACROBAT", L"pdf", L"DEF_PROF")
        .Application(kSecond, L"FOLDER", L"", L"DEF_PROF");
    fixture.Folder(kMain, L"DEF_PROF", L"Invoices", {}, kInvoices);
    reference::DocumentSpec contract;
    contract.library = kMain;
    contract.form = L"DEF_PROF";
    contract.name = L"Contract";
    contract.app_id = L"ACROBAT";
    contract.number = kContract;
    contract.versions = {{"contract draft", L"JSMITH", L"JSMITH", L"draft"}};
    fixture.Document(contract);
    fixture.Folder(kSecond, L"DEF_PROF", L"Elsewhere", {}, kElsewhere);

    tb.ShareHostObjects();
    SharedFileSystem = std::make_shared<reference::PosixFileSystem>();
    scan = tb.WriteFile("scans/scan.pdf", "scanned pages").wstring();
    LogIn(kMain);
  }

  void TearDown() override {
    for (const auto& failure : tb.op->failures()) ADD_FAILURE() << ToUtf8(failure);
    EXPECT_EQ(tb.op->remaining(), 0u) << "forms scripted but never shown";
  }

  // A fresh log-in to `library` as JSMITH, whose default library (the primary one) is MAIN.
  void LogIn(const std::wstring& library) {
    SharedEDocs = std::make_shared<EDocs_Class>();
    std::wstring error;
    ASSERT_TRUE(SharedEDocs->Connect(library, L"JSMITH", L"Secret-1", error)) << ToUtf8(error);
    Forget();
  }
  // Forgets what happened so far: log lines, DM calls, forms shown.
  void Forget() {
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
  }

  std::vector<std::wstring> FormsShown() const {
    std::vector<std::wstring> names;
    for (const auto& form : tb.screen->shown()) names.push_back(form.form_name);
    return names;
  }
  std::vector<std::wstring> Journal() const { return tb.dm->journal().Operations(); }
  std::vector<std::wstring> Arguments(const std::wstring& operation, size_t nth = 0) const {
    const auto calls = tb.dm->journal().Calls(operation);
    return nth < calls.size() ? calls[nth].arguments : std::vector<std::wstring>{L"<no such call>"};
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The versions of a document that are locked, by number.
  std::vector<int32_t> LockedVersions(int32_t number) const {
    std::vector<int32_t> locked;
    for (const auto& version : tb.store->Versions(number))
      if (version.locked) locked.push_back(version.version_number);
    return locked;
  }

  reference::Testbed tb;
  std::wstring scan;
};

inline std::vector<LogLine> Concat(std::vector<LogLine> a, const std::vector<LogLine>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<LogLine> Progress(const std::vector<std::wstring>& texts) {
  std::vector<LogLine> lines;
  for (const auto& text : texts) lines.push_back({text, 8});
  return lines;
}

}  // namespace plexudo::testing
