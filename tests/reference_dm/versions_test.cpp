// Versions: storage, locks, upload notice, fetch, new versions from files, the version
// chooser, release.
#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

using O = OperatorAction;
using VersionsTest = DmTest;

TEST_F(VersionsTest, ASavedDocumentHasAFirstVersionInTheLibraryStorage) {
  auto app = LoggedIn();
  // A new profile lives outside the library until Save: it has the number 0 and no version. Save
  // assigns the number and creates version 1.
  auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  EXPECT_EQ(profile->CurrentVersion(), nullptr);  // nothing before the save
  EXPECT_EQ(profile->DocumentNumber(), 0);
  profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"Scan");
  // There is no file yet whose extension could be used. The "pdf" in the path checked below has to
  // come from the profile, and this is the value that leads to it.
  profile->Columns()->ItemByName(L"APP_ID")->SetValue(L"ACROBAT");
  ASSERT_TRUE(profile->Save(0));
  const int32_t number = profile->DocumentNumber();
  EXPECT_EQ(number, 43);  // one above the folder 42
  auto version = profile->CurrentVersion();
  ASSERT_NE(version, nullptr);
  const std::filesystem::path path = version->FilePath();
  EXPECT_EQ(path, store->LibraryFolder(L"LIB_A") / "43_v1.pdf");
  // The folder must exist already, because the caller writes straight to the path it was given.
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(path));  // the caller writes the file

  // Lock, write, notify, unlock: each step visible in the library's state.
  version->Lock(0);
  // The state is read from the store again at each step, not from the version object, so the test
  // sees what the library has recorded.
  EXPECT_TRUE(store->Version(number, 1)->locked);
  // Reporting an upload without a file returns an error code and leaves the flag unset. The same
  // call succeeds once the file is written, so a caller can simply repeat it.
  EXPECT_EQ(version->NotifyUploadComplete({}), dm_error::kVersionFailed);  // no file yet
  EXPECT_FALSE(store->Version(number, 1)->upload_complete);
  WriteFile(path, "content");
  EXPECT_EQ(version->NotifyUploadComplete({}), 0);
  EXPECT_TRUE(store->Version(number, 1)->upload_complete);
  // The upload is reported while the lock is still held, and the unlock comes last.
  version->Unlock(0);
  EXPECT_FALSE(store->Version(number, 1)->locked);
  EXPECT_NO_THROW(version->Fetch({}));
}

TEST_F(VersionsTest, AFolderHasNoVersion) {
  auto app = LoggedIn();
  auto profile = app->CurrentLibrary()->GetDocumentProfile(folder_number);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->CurrentVersion(), nullptr);
  // A folder gives null together with an error number. A cancelled chooser also gives null but
  // leaves the number at 0, so callers need both to tell the two apart.
  EXPECT_EQ(profile->ChooseVersion(0, L"Versions"), nullptr);
  EXPECT_NE(profile->ErrNumber(), 0);
  EXPECT_TRUE(screen->shown().empty());
}

TEST_F(VersionsTest, CreateVersionFromFile) {
  struct Case {
    const char* label;
    int32_t mode;
    std::vector<ExpectedForm> forms;
    bool missing_file;
    bool locked;
    bool made;
    // A null version doesn't have to be a failure: cancelling or closing the form leaves this at
    // 0.
    int32_t err_number;
    std::wstring comment;  // of the new version
  };
  // Modes 1 and 3 work without a form and store the comment passed in, "note". Mode 4 asks through
  // the NewVersion form, and what is typed there replaces it, so the confirmed case stores
  // "typed".
  const std::vector<Case> cases = {
      {"mode 1 silent", 1, {}, false, false, true, 0, L"note"},
      {"mode 3 silent", 3, {}, false, false, true, 0, L"note"},
      {"mode 4 confirmed", 4, {{L"NewVersion", {O::Type(L"Comment_Textbox", L"typed"), O::Click(L"OK_Button")}}},
       false, false, true, 0, L"typed"},
      {"mode 4 cancelled", 4, {{L"NewVersion", {O::Click(L"Cancel_Button")}}}, false, false, false, 0, L""},
      {"mode 4 closed", 4, {{L"NewVersion", {O::CloseBox()}}}, false, false, false, 0, L""},
      {"missing file", 1, {}, true, false, false, dm_error::kVersionFailed, L""},
      {"locked document", 3, {}, false, true, false, dm_error::kVersionFailed, L""},
      {"unknown mode", 2, {}, false, false, false, dm_error::kInvalidArgument, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto app = LoggedIn();
    // A new document for each case, so the number of versions starts at 1 and a second one can
    // only come from the call under test.
    const int32_t number = SavedDocument(*app, L"Doc", "v1");
    // The lock is set directly in the store, without a version object of this test holding it.
    if (c.locked) store->SetLocked(number, 1, true);
    op->Clear();
    for (const auto& form : c.forms) op->Expect(form.form_name, form.actions);
    const auto source = c.missing_file ? folder() / "absent.tif" : File("scan.tif", "v2 content");
    auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
    auto version = profile->CreateVersionFromFile(c.mode, source.wstring(), L"BOB", L"ALICE", L"", L"note");
    // The list of failures can be empty even when the script is unsatisfied, so its first entry is
    // read only after a check.
    EXPECT_TRUE(op->satisfied()) << (op->failures().empty() ? "" : ToUtf8(op->failures()[0]));
    EXPECT_EQ(version != nullptr, c.made);
    EXPECT_EQ(profile->ErrNumber(), c.err_number) << ToUtf8(profile->ErrDescription());
    const auto versions = store->Versions(number);
    // Stops here on a wrong count, because versions[1] is read below. An attempt that fails or is
    // cancelled must add no version.
    ASSERT_EQ(versions.size(), c.made ? 2u : 1u);
    if (c.made) {
      EXPECT_EQ(versions[1].comment, c.comment);
      EXPECT_EQ(versions[1].author_id, L"BOB");
      EXPECT_EQ(versions[1].typist_id, L"ALICE");
      // The extension is taken from the source file scan.tif. The document number and the version
      // number make up the rest of the name.
      EXPECT_EQ(versions[1].file.filename(), std::to_string(number) + "_v2.tif");
      EXPECT_EQ(ReadFile(versions[1].file), "v2 content");  // the DM stored the file itself
      EXPECT_EQ(std::filesystem::path(version->FilePath()), versions[1].file);
      // The profile was fetched before the new version existed and still has to answer with it,
      // without being fetched again.
      EXPECT_EQ(std::filesystem::path(profile->CurrentVersion()->FilePath()), versions[1].file);
    }
  }
}

TEST_F(VersionsTest, ANewVersionKeepsTheValuesSetOnTheFetchedProfile) {
  auto app = LoggedIn();
  const int32_t number = SavedDocument(*app, L"Doc", "v1");
  auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
  // The value is held in the profile and reaches the library together with the next version made
  // from it. No Save is called in this test.
  profile->Columns()->ItemByName(L"ITEM_TYPE")->SetValue(L"D");
  EXPECT_EQ(store->Document(number)->columns.at(L"ITEM_TYPE"), L"") << "not before a version is made";

  // A version the DM refuses stores nothing.
  ASSERT_EQ(profile->CreateVersionFromFile(1, (folder() / "absent.tif").wstring(), L"BOB", L"ALICE", L"", L""),
            nullptr);
  EXPECT_EQ(store->Document(number)->columns.at(L"ITEM_TYPE"), L"");

  // ITEM_TYPE isn't set again after the refusal, so the pending D must have survived the failed
  // attempt.
  ASSERT_NE(profile->CreateVersionFromFile(1, File("scan.tif", "v2").wstring(), L"BOB", L"ALICE", L"", L""), nullptr);
  EXPECT_EQ(store->Document(number)->columns.at(L"ITEM_TYPE"), L"D");
}

TEST_F(VersionsTest, SelectForEditingAndReleaseShowInTheLibrary) {
  auto app = LoggedIn();
  const int32_t number = SavedDocument(*app, L"Doc", "v1");
  auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
  profile->SelectForEditing(32);
  // The document is read from the store after each call, since the effect to check is the one in
  // the library and not in the profile.
  EXPECT_TRUE(store->Document(number)->selected_for_editing);
  profile->ReleaseDocument();
  EXPECT_FALSE(store->Document(number)->selected_for_editing);
  // The profile still answers after its release.
  EXPECT_NE(profile->CurrentVersion(), nullptr);
  EXPECT_EQ(profile->DocumentNumber(), number);
}

TEST_F(VersionsTest, TheVersionChooserAnswersTheChosenVersion) {
  auto app = LoggedIn();
  const int32_t number = SavedDocument(*app, L"Doc", "v1");
  auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
  // The comment "second" turns up in the chooser's list as "Version 2 - second". The first version
  // has no comment, so its line is just "Version 1".
  ASSERT_NE(profile->CreateVersionFromFile(1, File("b.txt", "v2").wstring(), L"ALICE", L"ALICE", L"", L"second"),
            nullptr);
  struct Case {
    const char* label;
    std::vector<OperatorAction> actions;
    std::optional<std::string> content;
  };
  // Enter alone yields v2, although it is the second line. In the last case, index -1 removes the
  // selection; OK then leaves the form open, so a Cancel is needed to end it.
  const std::vector<Case> cases = {
      {"latest preselected", {O::Enter()}, "v2"},
      {"first chosen", {O::SelectText(L"Versions_List", L"Version 1"), O::Click(L"OK_Button")}, "v1"},
      {"cancelled", {O::Click(L"Cancel_Button")}, std::nullopt},
      {"escape", {O::Escape()}, std::nullopt},
      {"nothing selected, then cancelled",
       {O::Select(L"Versions_List", -1), O::Click(L"OK_Button"), O::Click(L"Cancel_Button")}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    op->Clear();
    screen->ClearRecords();
    op->Expect(L"VersionChooser", c.actions);
    auto version = profile->ChooseVersion(0, L"Versions");
    EXPECT_TRUE(op->satisfied());
    ASSERT_EQ(screen->shown().size(), 1u);
    EXPECT_EQ(screen->shown()[0].caption, L"Versions");
    EXPECT_EQ(screen->shown()[0].find(L"Versions_List")->entries,
              (std::vector<std::wstring>{L"Version 1", L"Version 2 - second"}));
    // Must stop on a mismatch: the content is dereferenced below whenever there is a version.
    ASSERT_EQ(version != nullptr, c.content.has_value());
    if (version) {
      version->Fetch({});
      EXPECT_EQ(ReadFile(version->FilePath()), *c.content);
    }
    // Leaving the chooser without a choice is not an error.
    EXPECT_EQ(profile->ErrNumber(), 0);
  }
}

TEST_F(VersionsTest, FetchOfAVersionWhoseFileIsGoneRaises) {
  auto app = LoggedIn();
  const int32_t number = SavedDocument(*app, L"Doc", "v1");
  // The profile is not kept, so the version has to work without the test holding on to it.
  auto version = app->CurrentLibrary()->GetDocumentProfile(number)->CurrentVersion();
  std::filesystem::remove(version->FilePath());
  // Fetch raises this number, while NotifyUploadComplete returns the same one when the file is
  // missing.
  EXPECT_EQ(RaisedBy([&] { version->Fetch({}); }).number, dm_error::kVersionFailed);
}

}  // namespace
}  // namespace plexudo::reference::testing
