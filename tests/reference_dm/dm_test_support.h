/*
 * Gives the reference DM tests a throwaway library and small helpers for files and errors. DmTest
 * fills an in-memory store through the fixture builder and puts a client on that same store, so
 * what a test does through the client can be checked in the store. The client shows its forms on a
 * screen that a scripted operator answers. Version files are real files in a temporary folder that
 * lives as long as the test.
 */
#pragma once
// A reference DM client on a library of its own, with a scripted operator behind its screen.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "reference/dm/sqlite_util.h"
#include "reference/dm/reference_dm.h"
#include "reference/fixture/fixture.h"
#include "reference/operator/scripted_operator.h"
#include "reference/platform/reference_screen.h"

namespace plexudo::reference::testing {

// The counter keeps folders apart within one process, and the random number keeps apart test
// processes running at the same time, whose counters all start at 0.
inline std::filesystem::path FreshFolder() {
  static std::atomic<int> counter{0};
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() /
             ("plexudo-dm-test-" + std::to_string(counter++) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Reads in binary so that line ends are not translated. A file that cannot be opened gives an
// empty string, the same as an empty file.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A small library: users ALICE (default LIB_A) and BOB (default LIB_B), group STAFF, a
// standard profile form in each library, the application ACROBAT (pdf) and a folder.
class DmTest : public ::testing::Test {
 protected:
  // The store is made in the body because folder_ is declared after it. In the initialiser list
  // the path would be used before it exists.
  DmTest() : folder_(FreshFolder()) {
    store = DmStore::InMemory(folder_ / "storage");
    op = std::make_shared<ScriptedOperator>();
    screen = std::make_shared<ReferenceScreen>(op);
    client = std::make_shared<ReferenceDmClient>(store, screen);
    FixtureBuilder f(*store);
    f.Library(L"LIB_A").Library(L"LIB_B");
    f.User(L"ALICE", L"alice-pw", L"LIB_A", L"Alice Archer").User(L"BOB", L"bob-pw", L"LIB_B", L"Bob Baker");
    f.Group(L"STAFF", {L"ALICE", L"BOB"});
    ColumnSpec client_id;
    client_id.name = L"CLIENT_ID";
    client_id.lookup = {{{L"CLIENT_ID", L"C1"}, {L"CLIENT_NAME", L"Acme"}},
                        {{L"CLIENT_ID", L""}, {L"CLIENT_NAME", L"Nobody"}}};
    ColumnSpec created;
    created.name = L"CREATED";
    created.type_code = 1;
    created.read_only = true;
    created.default_value = L"18/12/2026";
    ColumnSpec pages;
    pages.name = L"PAGES";
    pages.type_code = 4;
    f.StandardProfileForm(L"LIB_A", L"DEF_PROF", {client_id, created, pages});
    f.StandardProfileForm(L"LIB_B", L"DEF_PROF");
    f.Form(L"LIB_A", L"SEARCH_FORM", 2, {});
    f.Application(L"LIB_A", L"ACROBAT", L"pdf", L"DEF_PROF");
    folder_number = f.Folder(L"LIB_A", L"DEF_PROF", L"Invoices", {}, 42);
  }
  ~DmTest() override {
    // With an error code remove_all does not throw on a file it cannot delete; an exception
    // leaving a destructor would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // An Application object logged in as ALICE to her default library.
  std::shared_ptr<dm::Application> LoggedIn(const std::wstring& library = L"", const std::wstring& user = L"ALICE",
                                            const std::wstring& password = L"alice-pw") {
    // A refused log-in is read from the object's error number. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    auto app = client->CreateApplication();
    app->LogIn(library, user, password);
    EXPECT_EQ(app->ErrNumber(), 0) << ToUtf8(app->ErrDescription());
    return app;
  }

  // A document saved through the object model, with one version holding content.
  int32_t SavedDocument(dm::Application& app, const std::wstring& name, const std::string& content) {
    // The form defaults go in first so that they cannot replace the name and application set after
    // them. The version's file path is asked for only after the save, and the content is then
    // written straight into that file.
    auto profile = app.CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
    profile->Columns()->ApplyFormDefaults();
    profile->Columns()->ItemByName(L"DOCNAME")->SetValue(name);
    profile->Columns()->ItemByName(L"APP_ID")->SetValue(L"ACROBAT");
    EXPECT_TRUE(profile->Save(0));
    WriteFile(profile->CurrentVersion()->FilePath(), content);
    return profile->DocumentNumber();
  }

  std::filesystem::path File(const std::string& name, const std::string& content) {
    auto path = folder_ / name;
    WriteFile(path, content);
    return path;
  }

  const std::filesystem::path& folder() const { return folder_; }

  std::shared_ptr<DmStore> store;
  std::shared_ptr<ScriptedOperator> op;
  std::shared_ptr<ReferenceScreen> screen;
  std::shared_ptr<ReferenceDmClient> client;
  int32_t folder_number = 0;

 private:
  std::filesystem::path folder_;
};

// Runs body and answers the HandledError it raised (number 0 when none).
template <class Body>
ErrorInfo RaisedBy(Body&& body) {
  // Only HandledError is turned into a value. Any other exception passes through and fails the
  // test.
  try {
    body();
  } catch (const HandledError& e) {
    return {e.number(), e.description()};
  }
  return {};
}

}  // namespace plexudo::reference::testing
