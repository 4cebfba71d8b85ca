#pragma once
// A connected DM log-in on the reference platform with a small library to file into: a profile
// form with user-defined columns, two applications, a folder, a document with one version, a
// paper document and the users and group that trustee lists name.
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
using reference::TrusteeInfo;

inline constexpr wchar_t kLibrary[] = L"LEGAL";
inline constexpr wchar_t kUser[] = L"JSMITH";
inline constexpr int32_t kInvoices = 42;     // a folder
inline constexpr int32_t kLease = 4711;      // a document with one version
inline constexpr int32_t kPaperDoc = 4712;   // "APP_ID" FOLDER, one version
inline constexpr int32_t kNextNumber = 4713; // the number a new document gets

inline reference::ColumnSpec ExtraColumn(const std::wstring& name, int16_t type_code = 0, bool read_only = false) {
  reference::ColumnSpec column;
  column.name = name;
  column.type_code = type_code;
  column.read_only = read_only;
  return column;
}

// Builds the library.
inline void BuildUploadLibrary(reference::Testbed& tb) {
  auto fixture = tb.fixture();
  fixture.Library(kLibrary)
      .User(kUser, L"Secret-1", kLibrary)
      .User(L"DMADMIN", L"Secret-2", kLibrary)
      .Group(L"CLERKS", {kUser})
      .Group(L"TEST GROUP", {L"DMADMIN"})
      .StandardProfileForm(kLibrary, L"DEF_PROF",
                           {ExtraColumn(L"CLIENT_ID"), ExtraColumn(L"PAID"), ExtraColumn(L"DUE_DATE", 1),
                            ExtraColumn(L"PAGES", 4), ExtraColumn(L"REVIEWED", 0, true)})
      .Application(kLibrary, L"ACROBAT", L"pdf", L"DEF_PROF")
      .Application(kLibrary, L"MS WORD", L"doc", L"DEF_PROF");
  fixture.Folder(kLibrary, L"DEF_PROF", L"Invoices", {}, kInvoices);
  reference::DocumentSpec lease;
  lease.library = kLibrary;
  lease.form = L"DEF_PROF";
  lease.name = L"Lease agreement";
  lease.app_id = L"ACROBAT";
  lease.number = kLease;
  lease.versions = {{"lease draft", kUser, kUser, L"draft"}};
  fixture.Document(lease);
  reference::DocumentSpec paper = lease;
  paper.name = L"Paper file";
  paper.app_id = L"FOLDER";
  paper.number = kPaperDoc;
  fixture.Document(paper);
}

inline void ConnectTestbed(reference::Testbed& tb) {
  tb.ShareHostObjects();
  SharedFileSystem = std::make_shared<reference::PosixFileSystem>();
  SharedEDocs = std::make_shared<EDocs_Class>();
  std::wstring error;
  ASSERT_TRUE(SharedEDocs->Connect(kLibrary, kUser, L"Secret-1", error)) << ToUtf8(error);
  tb.log->Clear();
  tb.dm->journal().Clear();
  tb.screen->ClearRecords();
}

// The arguments of UploadDocument, with the defaults of an ordinary upload.
struct UploadArgs {
  EDocs_Build_Enum build = V_5X;
  std::wstring path;
  std::wstring docname;
  std::wstring profile_form = L"DEF_PROF";
  std::wstring parent_folder;
  std::wstring application_id = L"ACROBAT";
  std::wstring author_id;
  std::vector<std::wstring> trustees;
  std::wstring type_id;
  std::wstring typist_id;
  std::wstring storage;
  std::vector<std::wstring> udf_names;
  std::vector<std::wstring> udf_values;
  std::vector<std::wstring> udf_types;
  std::wstring record_id = L"untouched";

  bool Run() {
    return SharedEDocs->UploadDocument(build, path, docname, profile_form, parent_folder, application_id, author_id,
                                       trustees, type_id, typist_id, storage, udf_names, udf_values, udf_types,
                                       record_id);
  }
};

// The arguments of AddVersion.
struct VersionArgs {
  EDocs_Build_Enum build = V_5X;
  std::wstring path;
  std::wstring parent_document = std::to_wstring(kLease);
  std::wstring application_id = L"ACROBAT";
  std::wstring author_id = L"DMADMIN";
  std::wstring type_id;
  std::wstring typist_id = L"JSMITH";
  std::wstring comments = L"signed";
  std::wstring record_id = L"untouched";

  bool Run() {
    return SharedEDocs->AddVersion(build, path, parent_document, application_id, author_id, type_id, typist_id,
                                   comments, record_id);
  }
};

class UploadTest : public ::testing::Test {
 public:
  void SetUp() override {
    BuildUploadLibrary(tb);
    ConnectTestbed(tb);
    scan = tb.WriteFile("scans/scan.pdf", "scanned content").wstring();
  }

  void TearDown() override {
    for (const auto& failure : tb.op->failures()) ADD_FAILURE() << ToUtf8(failure);
    EXPECT_EQ(tb.op->remaining(), 0u) << "forms scripted but never shown";
  }

  // An upload of the scan into DEF_PROF.
  UploadArgs Upload() const {
    UploadArgs args;
    args.path = scan;
    return args;
  }
  VersionArgs Version() const {
    VersionArgs args;
    args.path = scan;
    return args;
  }

  std::wstring Column(int32_t number, const std::wstring& name) const {
    const auto document = tb.store->Document(number);
    if (!document) return L"(no document)";
    const auto found = document->columns.find(name);
    return found == document->columns.end() ? L"(no column)" : found->second;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  reference::Testbed tb;
  std::wstring scan;
};

inline std::vector<LogLine> Concat(std::vector<LogLine> a, const std::vector<LogLine>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines from the library to the system columns of an upload of scan.pdf into DEF_PROF
// by the logged-in user.
inline std::vector<LogLine> OpeningLines() {
  return {{L"Using LEGAL Library ", 8},
          {L"Selecting Profile Form for DOCS Profile_Form = DEF_PROF", 8},
          {L"Selected Profile name = DEF_PROF", 8},
          {L"Profile form defaults applied", 8},
          {L"Profile column count = 13", 8},
          {L"Setting profile form system and user defined attributes", 8},
          {L"Setting DOCNAME = scan", 8},
          {L"Setting  AUTHOR_ID = JSMITH", 8},
          {L"Setting  APP_ID = ACROBAT", 8}};
}

// The lines of the content steps and the answer for a new document.
inline std::vector<LogLine> ContentLines(int32_t number) {
  return {{L"Uploading Document", 8},
          {L"Document Uploaded", 16},
          {L"Unlocking Document", 8},
          {L"Document Unlocked", 16},
          {L"Releasing Document", 8},
          {L"Document Released", 16},
          {L"(Document Number = " + std::to_wstring(number) + L")", 8}};
}

}  // namespace plexudo::testing
