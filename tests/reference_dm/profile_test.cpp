// Profiles: how they are made, their columns, saving, parents, trustees, and the profile,
// access and look-up forms.
#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

using O = OperatorAction;
using ProfileTest = DmTest;

TEST_F(ProfileTest, NewProfilesByFormNameOrApplicationId) {
  auto app = LoggedIn();
  auto library = app->CurrentLibrary();
  // The call is held as a function so that it runs inside the loop, under its row's trace. The
  // functions capture library by reference, which therefore has to outlive the table.
  struct Case {
    const char* label;
    std::function<std::shared_ptr<dm::Profile>()> make;
    bool made;
    std::wstring app_id;  // preset
  };
  // A form that cannot be used gives a null profile, not an exception. Form names must match in
  // letter case, unlike library and column names, and the form must be a profile form: SEARCH_FORM
  // exists but is refused.
  const std::vector<Case> cases = {
      {"form name", [&] { return library->NewProfileByFormName(L"DEF_PROF"); }, true, L""},
      {"form name in other letters", [&] { return library->NewProfileByFormName(L"def_prof"); }, false, L""},
      {"unknown form", [&] { return library->NewProfileByFormName(L"NO_SUCH"); }, false, L""},
      {"empty form name", [&] { return library->NewProfileByFormName(L""); }, false, L""},
      {"form that is no profile form", [&] { return library->NewProfileByFormName(L"SEARCH_FORM"); }, false, L""},
      {"application id", [&] { return library->NewProfileByApplicationId(0, L"ACROBAT"); }, true, L"ACROBAT"},
      {"unknown application id", [&] { return library->NewProfileByApplicationId(0, L"WORDSTAR"); }, false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto profile = c.make();
    ASSERT_EQ(profile != nullptr, c.made);
    if (!profile) continue;
    // The application row reaches DEF_PROF too, through the form registered with ACROBAT. Only
    // that way presets APP_ID; by form name it starts empty.
    EXPECT_EQ(profile->ProfileName(), L"DEF_PROF");
    EXPECT_EQ(profile->Columns()->ItemByName(L"APP_ID")->Value(), c.app_id);
    // The number stays 0 until the profile is saved.
    EXPECT_EQ(profile->DocumentNumber(), 0);
  }
}

TEST_F(ProfileTest, DocumentProfilesOnlyFromTheirOwnLibrary) {
  auto app = LoggedIn();
  const int32_t in_a = SavedDocument(*app, L"In A", "a");
  // Written straight into LIB_B through the store, so the number belongs to a real document that
  // ALICE's current library, LIB_A, must not hand out.
  const int32_t in_b = FixtureBuilder(*store).Document(L"LIB_B", L"DEF_PROF", L"In B", L"ACROBAT");
  auto library = app->CurrentLibrary();
  struct Case {
    int32_t number;
    // No value means that GetDocumentProfile must return null for this number.
    std::optional<std::wstring> name;
  };
  // A folder has a profile like any other document, so folder_number is found. The rest give null:
  // a document of LIB_B, a number not in use, zero and a negative one.
  for (const auto& c : std::vector<Case>{{in_a, L"In A"}, {folder_number, L"Invoices"}, {in_b, std::nullopt},
                                         {9999, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt}}) {
    SCOPED_TRACE(c.number);
    auto profile = library->GetDocumentProfile(c.number);
    ASSERT_EQ(profile != nullptr, c.name.has_value());
    if (profile) {
      EXPECT_EQ(profile->DocumentName(), *c.name);
      EXPECT_EQ(profile->DocumentNumber(), c.number);
      EXPECT_EQ(profile->ProfileName(), L"DEF_PROF");
    }
  }
}

TEST_F(ProfileTest, ColumnsByNameAndIndex) {
  auto profile = LoggedIn()->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  auto columns = profile->Columns();
  // Name and type code of each column, in the order of the form. The order matters, because the
  // loop reads the columns by position.
  const std::vector<std::pair<std::wstring, int16_t>> expected = {
      {L"DOCNAME", 0}, {L"AUTHOR_ID", 0}, {L"TYPIST_ID", 0}, {L"TYPE_ID", 0}, {L"APP_ID", 0}, {L"STORAGE", 0},
      {L"$DEFAULT_RIGHTS", 4}, {L"ITEM_TYPE", 0}, {L"CLIENT_ID", 0}, {L"CREATED", 1}, {L"PAGES", 4}};
  ASSERT_EQ(columns->Count(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    // Positions count from 1, so expected[0] is compared with item 1 and expected[10] with item
    // 11.
    auto column = columns->ItemByIndex(static_cast<int32_t>(i + 1));
    EXPECT_EQ(column->Name(), expected[i].first);
    EXPECT_EQ(column->TypeCode(), expected[i].second);
    EXPECT_EQ(column->ReadOnly(), expected[i].first == L"CREATED");
    EXPECT_EQ(columns->ItemByName(expected[i].first)->Name(), expected[i].first);
  }
  // With eleven columns, 12 is the first position past the end; 0 and -1 lie before the start.
  for (int32_t index : {0, 12, -1}) EXPECT_EQ(RaisedBy([&] { columns->ItemByIndex(index); }).number, dm_error::kCollection);
}

TEST_F(ProfileTest, ColumnErrorsAreRaisedAndReportedByTheProfile) {
  auto profile = LoggedIn()->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  struct Case {
    // The label goes into the trace, the call is run through RaisedBy, and number and description
    // must match both the raised error and the one kept by the profile.
    const char* label;
    std::function<void()> call;
    int32_t number;
    std::wstring description;
  };
  const std::vector<Case> cases = {
      {"column the form lacks", [&] { profile->Columns()->ItemByName(L"NO_COLUMN"); }, dm_error::kCollection,
       L"Item NO_COLUMN was not found in the collection."},
      {"read-only column", [&] { profile->Columns()->ItemByName(L"CREATED")->SetValue(L"01/01/2000"); },
       dm_error::kReadOnly, L"The column CREATED is read-only."},
      {"text in an integer column", [&] { profile->Columns()->ItemByName(L"PAGES")->SetValue(L"many"); },
       dm_error::kInvalidArgument, L"'many' is not a valid value for the integer column PAGES."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The call has to run before the profile's error is read. Errors raised by the column list or
    // by a single column are also left on the profile that owns them, so the caller can find them
    // either way.
    const ErrorInfo raised = RaisedBy(c.call);
    EXPECT_EQ(raised.number, c.number);
    EXPECT_EQ(raised.description, c.description);
    EXPECT_EQ(profile->ErrNumber(), c.number);
    EXPECT_EQ(profile->ErrDescription(), c.description);
  }
  // An integer column takes a number with blanks around it, and an empty text, which leaves it
  // without a value.
  EXPECT_NO_THROW(profile->Columns()->ItemByName(L"PAGES")->SetValue(L" 12 "));
  EXPECT_NO_THROW(profile->Columns()->ItemByName(L"PAGES")->SetValue(L""));
  // A column is found whatever the letter case of its name, and keeps its own.
  EXPECT_EQ(profile->Columns()->ItemByName(L"docname")->Name(), L"DOCNAME");
}

TEST_F(ProfileTest, FormDefaultsFillOnlyEmptyColumns) {
  auto profile = LoggedIn()->CurrentLibrary()->NewProfileByApplicationId(0, L"ACROBAT");
  auto columns = profile->Columns();
  // Set before the defaults are applied, so that a default for STORAGE would show if it replaced a
  // value already there.
  columns->ItemByName(L"STORAGE")->SetValue(L"B");
  columns->ApplyFormDefaults();
  EXPECT_EQ(columns->ItemByName(L"STORAGE")->Value(), L"B");
  EXPECT_EQ(columns->ItemByName(L"TYPE_ID")->Value(), L"DEFAULT");
  // CREATED refuses SetValue, but its form default still reaches it: read-only binds the caller,
  // not the defaults.
  EXPECT_EQ(columns->ItemByName(L"CREATED")->Value(), L"18/12/2026");
  // The preset from the application id counts as a value and is kept, just like the one set by
  // hand.
  EXPECT_EQ(columns->ItemByName(L"APP_ID")->Value(), L"ACROBAT");
  EXPECT_EQ(columns->ItemByName(L"$DEFAULT_RIGHTS")->Value(), L"0");
}

TEST_F(ProfileTest, SaveIsRefusedWhileARequiredColumnIsEmpty) {
  auto app = LoggedIn();
  struct Case {
    const char* label;
    std::wstring docname, app_id;
    bool saved;
    std::wstring description;
  };
  // A name of blanks only counts as empty and gets the same message as no name at all. Each
  // refused row lacks exactly one value, so the message can name only that column.
  const std::vector<Case> cases = {
      {"complete", L"Scan", L"ACROBAT", true, L""},
      {"no name", L"", L"ACROBAT", false, L"The profile cannot be saved: the column DOCNAME requires a value."},
      {"blank name", L"  ", L"ACROBAT", false, L"The profile cannot be saved: the column DOCNAME requires a value."},
      {"no application", L"Scan", L"", false, L"The profile cannot be saved: the column APP_ID requires a value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Counted anew for every row, since the first row saves a document and raises the count for
    // those that follow.
    const int32_t before = store->DocumentCount(L"LIB_A");
    auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
    profile->Columns()->ItemByName(L"DOCNAME")->SetValue(c.docname);
    profile->Columns()->ItemByName(L"APP_ID")->SetValue(c.app_id);
    EXPECT_EQ(profile->Save(0), c.saved);
    // The refusal shows as a false result and as the profile's error, and a good save leaves the
    // number at 0.
    EXPECT_EQ(profile->ErrNumber(), c.saved ? 0 : dm_error::kSaveRefused);
    EXPECT_EQ(profile->ErrDescription(), c.description);
    EXPECT_EQ(store->DocumentCount(L"LIB_A"), before + (c.saved ? 1 : 0));
    // No version exists before the first good save, so a refused profile has none.
    EXPECT_EQ(profile->CurrentVersion() != nullptr, c.saved);
  }
}

TEST_F(ProfileTest, ASecondSaveUpdatesTheSameDocument) {
  auto app = LoggedIn();
  auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"First");
  profile->Columns()->ItemByName(L"APP_ID")->SetValue(L"ACROBAT");
  ASSERT_TRUE(profile->Save(0));
  const int32_t number = profile->DocumentNumber();
  // Changed after the first save, so the second one has something to write. The number must stay
  // the same and the stored column must become 1.
  profile->Columns()->ItemByName(L"$DEFAULT_RIGHTS")->SetValue(L"1");
  ASSERT_TRUE(profile->Save(0));
  EXPECT_EQ(profile->DocumentNumber(), number);
  // The fixture's folder and this document make 2; a save that added a new document would give 3.
  EXPECT_EQ(store->DocumentCount(L"LIB_A"), 2);
  EXPECT_EQ(store->Document(number)->columns.at(L"$DEFAULT_RIGHTS"), L"1");
  EXPECT_EQ(store->Document(number)->columns.at(L"AUTHOR_ID"), L"ALICE");  // the DM's default author
  // Saving the profile again does not add a version: one from the first save is all there is.
  EXPECT_EQ(store->Versions(number).size(), 1u);
}

TEST_F(ProfileTest, ParentsAreFoldersOfTheSameLibrary) {
  auto app = LoggedIn();
  auto library = app->CurrentLibrary();
  const int32_t document = SavedDocument(*app, L"Not a folder", "x");
  // GetProject answers only for folders. An ordinary document and an unknown number both give
  // null, without an exception.
  EXPECT_EQ(library->GetProject(document), nullptr);
  EXPECT_EQ(library->GetProject(9999), nullptr);
  auto project = library->GetProject(folder_number);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->Name(), L"Invoices");

  auto profile = library->NewProfileByFormName(L"DEF_PROF");
  profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"Filed");
  profile->Columns()->ItemByName(L"APP_ID")->SetValue(L"ACROBAT");
  // Added while the profile is still unsaved, so the parent can only be stored by the save below.
  profile->Parents()->AddParent(project);
  // A null project raises the general object-missing error, not one of the dm_error numbers. The
  // single parent found after the save shows that the failed call added nothing.
  EXPECT_EQ(RaisedBy([&] { profile->Parents()->AddParent(nullptr); }).number, error_number::kObjectMissing);
  ASSERT_TRUE(profile->Save(0));
  EXPECT_EQ(store->Parents(profile->DocumentNumber()), std::vector<int32_t>{folder_number});

  // A folder of another library is refused.
  const int32_t other = FixtureBuilder(*store).Folder(L"LIB_B", L"DEF_PROF", L"B folder");
  // The folder of LIB_B has to be fetched through an application logged in to LIB_B. The project
  // is then a valid object, and the refusal can come only from AddParent comparing the libraries.
  auto b_app = LoggedIn(L"LIB_B");
  auto b_project = b_app->CurrentLibrary()->GetProject(other);
  ASSERT_NE(b_project, nullptr);
  EXPECT_EQ(RaisedBy([&] { profile->Parents()->AddParent(b_project); }).number, dm_error::kInvalidArgument);
}

TEST_F(ProfileTest, TrusteeListsAreEditedAndReadByPropertyName) {
  auto app = LoggedIn();
  auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  auto trustees = profile->Trustees();
  // Tried before BeginEdit, so it is refused although BOB exists and the rights are in range.
  EXPECT_EQ(RaisedBy([&] { trustees->AddPersonTrustee(L"BOB", 1); }).number, dm_error::kInvalidArgument);
  trustees->BeginEdit();
  trustees->AddPersonTrustee(L"BOB", rights::kCanViewProfile | rights::kCanViewDocument);
  trustees->AddGroupTrustee(L"STAFF", rights::kAll);
  // ALICE is added with no rights and then again with 32. The second call replaces the rights in
  // place, so the list ends with three entries and she stays third.
  trustees->AddPersonTrustee(L"ALICE", 0);
  trustees->AddPersonTrustee(L"ALICE", rights::kCanCopy);  // the same trustee again: new rights
  struct Refused {
    const char* label;
    std::function<void()> call;
  };
  // Each call breaks one rule: the name must exist exactly as written and be of the right kind,
  // and the rights must lie within 0 to 255. All of them run inside the open edit, and the count
  // of 3 afterwards shows that a refused add leaves the list unchanged.
  for (const auto& r : std::vector<Refused>{
           {"unknown person", [&] { trustees->AddPersonTrustee(L"MALLORY", 1); }},
           {"group as person", [&] { trustees->AddPersonTrustee(L"STAFF", 1); }},
           {"person as group", [&] { trustees->AddGroupTrustee(L"BOB", 1); }},
           {"name with blanks", [&] { trustees->AddPersonTrustee(L" BOB", 1); }},
           {"rights above 255", [&] { trustees->AddPersonTrustee(L"BOB", 256); }},
           {"negative rights", [&] { trustees->AddPersonTrustee(L"BOB", -1); }}}) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(RaisedBy(r.call).number, dm_error::kInvalidArgument);
  }
  trustees->EndEdit(true);
  ASSERT_EQ(trustees->Count(), 3);

  struct Expected {
    std::wstring name;
    bool is_group;
    int32_t rights;
  };
  // In the order of adding. BOB's 5 is 1 for viewing the profile plus 4 for viewing the document,
  // and STAFF's 255 is all eight flags together.
  const std::vector<Expected> expected = {{L"BOB", false, 5}, {L"STAFF", true, 255}, {L"ALICE", false, 32}};
  const std::vector<std::pair<std::wstring, int32_t>> flags = {
      {L"CanViewProfile", 1}, {L"CanEditProfile", 2}, {L"CanViewDocument", 4}, {L"CanRetrieve", 8},
      {L"CanEditDocument", 16}, {L"CanCopy", 32},   {L"CanDelete", 64},      {L"CanControlAccess", 128}};
  // Each flag is compared with its own bit of the expected rights. For BOB, 5 & 4 is not zero, so
  // CanViewDocument must be true, while 5 & 2 is zero, so CanEditProfile must be false.
  for (size_t i = 0; i < expected.size(); ++i) {
    auto item = trustees->Item(static_cast<int32_t>(i + 1));
    EXPECT_EQ(item->Property(L"Name").AsText(), expected[i].name);
    EXPECT_EQ(item->Property(L"IsGroup").AsBool(), expected[i].is_group);
    for (const auto& [flag, bit] : flags)
      EXPECT_EQ(item->Property(flag).AsBoolNullFalse(), (expected[i].rights & bit) != 0) << ToUtf8(flag);
    // A property name the item does not know is an error, not an empty value, so a misspelt flag
    // cannot pass for a right that was not given.
    EXPECT_EQ(RaisedBy([&] { item->Property(L"CanFly"); }).number, dm_error::kNoSuchProperty);
  }
  EXPECT_EQ(RaisedBy([&] { trustees->Item(4); }).number, dm_error::kCollection);

  // Kept with the document at its save; an edit ended without keeping changes nothing.
  profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"Secured");
  profile->Columns()->ItemByName(L"APP_ID")->SetValue(L"ACROBAT");
  ASSERT_TRUE(profile->Save(0));
  const int32_t number = profile->DocumentNumber();
  EXPECT_EQ(store->Trustees(number),
            (std::vector<TrusteeInfo>{{L"BOB", false, 5}, {L"STAFF", true, 255}, {L"ALICE", false, 32}}));
  // BOB's rights are raised to 255 within this edit, but EndEdit(false) drops the change and the
  // store still has 5.
  trustees->BeginEdit();
  trustees->AddPersonTrustee(L"BOB", rights::kAll);
  trustees->EndEdit(false);
  EXPECT_EQ(store->Trustees(number).at(0).rights, 5);
  // On a saved document a kept edit is stored at once.
  trustees->BeginEdit();
  trustees->AddPersonTrustee(L"BOB", rights::kAll);
  trustees->EndEdit(true);
  // There is no Save between the kept edit and this check, so EndEdit(true) must have written the
  // list itself.
  EXPECT_EQ(store->Trustees(number).at(0).rights, 255);
  // The edit is closed by now, and ending one that is not open is refused, just like adding a
  // trustee outside an edit.
  EXPECT_EQ(RaisedBy([&] { trustees->EndEdit(true); }).number, dm_error::kInvalidArgument);
}

TEST_F(ProfileTest, TheProfileFormEditsTheWritableColumns) {
  auto app = LoggedIn();
  // The result holds two separate bits: 1 when the form is confirmed and 2 when the launch toggle
  // is on. docname is the name the profile has afterwards, which takes over the typed text only on
  // confirmation.
  struct Case {
    const char* label;
    std::vector<OperatorAction> actions;
    int16_t result;
    std::wstring docname;
  };
  // Launch then Cancel gives 0 + 2 = 2 and keeps the preset name; launch then OK gives 1 + 2 = 3
  // and takes the typed one. Toggling twice switches launch off again, so only the 1 for OK is
  // left.
  const std::vector<Case> cases = {
      {"OK", {O::Type(L"DOCNAME_Textbox", L"Typed name"), O::Click(L"OK_Button")}, 1, L"Typed name"},
      {"Enter", {O::Type(L"DOCNAME_Textbox", L"Typed name"), O::Enter()}, 1, L"Typed name"},
      {"Cancel", {O::Type(L"DOCNAME_Textbox", L"Typed name"), O::Click(L"Cancel_Button")}, 0, L"Preset"},
      {"close box", {O::Type(L"DOCNAME_Textbox", L"Typed name"), O::CloseBox()}, 0, L"Preset"},
      {"read-only box ignores typing", {O::Type(L"CREATED_Textbox", L"01/01/1999"), O::Click(L"OK_Button")}, 1,
       L"Preset"},
      // The launch toggle sets bit 1 of the answer, whether or not the form is confirmed.
      {"launch, then Cancel",
       {O::Type(L"DOCNAME_Textbox", L"Typed name"), O::Click(L"Launch_Button"), O::Click(L"Cancel_Button")}, 2,
       L"Preset"},
      {"launch, then OK",
       {O::Type(L"DOCNAME_Textbox", L"Typed name"), O::Click(L"Launch_Button"), O::Click(L"OK_Button")}, 3,
       L"Typed name"},
      {"launch toggled twice, then OK",
       {O::Click(L"Launch_Button"), O::Click(L"Launch_Button"), O::Click(L"OK_Button")}, 1, L"Preset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Operator and screen are shared by all rows. Without clearing them, the script and the list
    // of shown forms of one row would carry over to the next.
    op->Clear();
    screen->ClearRecords();
    // A new profile for every row, as a confirmed form changes its columns.
    auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
    profile->Columns()->ApplyFormDefaults();
    profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"Preset");
    // The script must be in place before ShowProfileForm is called, because the form takes its
    // input from the operator while it is being shown.
    op->Expect(L"ProfileForm", c.actions);
    EXPECT_EQ(profile->ShowProfileForm(1), c.result);
    EXPECT_TRUE(op->satisfied());
    ASSERT_EQ(screen->shown().size(), 1u);
    // The screen's record has the form as it opened, so it shows the preset name even in rows
    // where the operator typed another.
    EXPECT_EQ(screen->shown()[0].find(L"DOCNAME_Textbox")->text, L"Preset");
    EXPECT_FALSE(screen->shown()[0].find(L"CREATED_Textbox")->enabled);
    EXPECT_EQ(profile->DocumentName(), c.docname);
    // Holds in every row, including the one that types into the read-only box and then confirms.
    EXPECT_EQ(profile->Columns()->ItemByName(L"CREATED")->Value(), L"18/12/2026");
  }
}

TEST_F(ProfileTest, TheAccessFormEditsTheTrusteeList) {
  auto app = LoggedIn();
  // trustees is the list expected after the form has closed, and beeps counts the entries the form
  // turned down while it was open.
  struct Case {
    const char* label;
    std::vector<OperatorAction> actions;
    int16_t result;
    std::vector<TrusteeInfo> trustees;
    int beeps;
  };
  // The second row beeps twice: first for a name that does not exist, then for BOB, whose rights
  // text is no number. Neither is added and the form stays open for OK. In the last row BOB is
  // accepted without a beep though no rights were typed, but Cancel drops him. List positions are
  // counted from 0 here, unlike the trustee items.
  const std::vector<Case> cases = {
      {"person and group added",
       {O::Type(L"Name_Textbox", L"BOB"), O::Type(L"Rights_Textbox", L"5"), O::Click(L"AddPerson_Button"),
        O::Type(L"Name_Textbox", L"STAFF"), O::Type(L"Rights_Textbox", L"255"), O::Click(L"AddGroup_Button"),
        O::Click(L"OK_Button")},
       1, {{L"ALICE", false, 255}, {L"BOB", false, 5}, {L"STAFF", true, 255}}, 0},
      {"unknown name refused",
       {O::Type(L"Name_Textbox", L"MALLORY"), O::Click(L"AddPerson_Button"), O::Type(L"Rights_Textbox", L"x"),
        O::Type(L"Name_Textbox", L"BOB"), O::Click(L"AddPerson_Button"), O::Click(L"OK_Button")},
       1, {{L"ALICE", false, 255}}, 2},
      {"removed", {O::Select(L"Trustees_List", 0), O::Click(L"Remove_Button"), O::Click(L"OK_Button")}, 1, {}, 0},
      {"cancelled",
       {O::Type(L"Name_Textbox", L"BOB"), O::Click(L"AddPerson_Button"), O::Click(L"Cancel_Button")},
       0, {{L"ALICE", false, 255}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    op->Clear();
    screen->ClearRecords();
    auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
    auto list = profile->Trustees();
    // Every row starts from a fresh profile with ALICE as the one trustee, so that the form opens
    // with an entry that can be kept, removed or added to.
    list->BeginEdit();
    list->AddPersonTrustee(L"ALICE", 255);
    list->EndEdit(true);
    op->Expect(L"AccessForm", c.actions);
    EXPECT_EQ(profile->ShowAccessForm(true), c.result);
    EXPECT_TRUE(op->satisfied());
    EXPECT_EQ(screen->beeps(), c.beeps);
    // As with the profile form, this is the state at opening: one entry made of name, kind and
    // rights, whatever the row's script does later.
    EXPECT_EQ(screen->shown().at(0).find(L"Trustees_List")->entries, std::vector<std::wstring>{L"ALICE - Person - 255"});
    // Read back through the list object taken before the form was shown, so the form must have
    // changed that same list and not a separate one.
    std::vector<TrusteeInfo> read;
    for (int32_t i = 1; i <= list->Count(); ++i) {
      auto item = list->Item(i);
      // Items give the rights only as single flags, so the number is built up again from them:
      // CanViewProfile and CanViewDocument give 1 + 4 = 5.
      int32_t rights_sum = 0;
      for (const auto& [flag, bit] : std::vector<std::pair<std::wstring, int32_t>>{
               {L"CanViewProfile", 1}, {L"CanEditProfile", 2}, {L"CanViewDocument", 4}, {L"CanRetrieve", 8},
               {L"CanEditDocument", 16}, {L"CanCopy", 32}, {L"CanDelete", 64}, {L"CanControlAccess", 128}})
        if (item->Property(flag).AsBool()) rights_sum += bit;
      read.push_back({item->Property(L"Name").AsText(), item->Property(L"IsGroup").AsBool(), rights_sum});
    }
    EXPECT_EQ(read, c.trustees);
  }
}

TEST_F(ProfileTest, TheLookUpListAnswersTheChosenRow) {
  auto app = LoggedIn();
  // One profile is enough for all rows, since each row only reads the answer and sets no column.
  auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  struct Case {
    const char* label;
    std::wstring column;
    std::vector<OperatorAction> actions;
    std::vector<std::wstring> entries;
    // No value means that no row comes back at all. That differs from an empty text, which is the
    // value of a row that was really chosen.
    std::optional<std::wstring> value;
  };
  // The rows come from the form for CLIENT_ID, from the users for AUTHOR_ID and from the
  // applications for APP_ID; STORAGE has none. Select counts from 0, so 1 picks the second entry.
  // With an empty list the script clicks OK and then uses the close box, and the answer is null.
  const std::vector<Case> cases = {
      {"form rows", L"CLIENT_ID", {O::SelectText(L"Lookup_List", L"C1 - Acme"), O::Click(L"OK_Button")},
       {L"C1 - Acme", L" - Nobody"}, L"C1"},
      {"row with an empty value", L"CLIENT_ID", {O::Select(L"Lookup_List", 1), O::Click(L"OK_Button")},
       {L"C1 - Acme", L" - Nobody"}, L""},
      {"users for the author", L"AUTHOR_ID", {O::Select(L"Lookup_List", 1), O::Click(L"OK_Button")},
       {L"ALICE - Alice Archer", L"BOB - Bob Baker"}, L"BOB"},
      {"applications", L"APP_ID", {O::Select(L"Lookup_List", 0), O::Click(L"OK_Button")}, {L"ACROBAT - pdf"},
       L"ACROBAT"},
      {"cancelled", L"CLIENT_ID", {O::Select(L"Lookup_List", 0), O::Click(L"Cancel_Button")},
       {L"C1 - Acme", L" - Nobody"}, std::nullopt},
      {"no rows", L"STORAGE", {O::Click(L"OK_Button"), O::CloseBox()}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    op->Clear();
    screen->ClearRecords();
    // Set for each row before ShowLookup, which plays the script while the list is open and
    // returns only when it has closed.
    op->Expect(L"LookupList", c.actions);
    auto row = profile->Columns()->ItemByName(c.column)->ShowLookup(0, 0);
    EXPECT_TRUE(op->satisfied());
    EXPECT_EQ(screen->shown().at(0).find(L"Lookup_List")->entries, c.entries);
    ASSERT_EQ(row != nullptr, c.value.has_value());
    if (row) {
      // The value is read under the name of the column that was looked up: choosing the second
      // user for AUTHOR_ID gives BOB under AUTHOR_ID, without the full name shown in the list.
      EXPECT_EQ(row->ColumnValue(c.column).AsText(), *c.value);
      // A name the row does not have raises the collection error, so it cannot be mistaken for an
      // empty value.
      EXPECT_EQ(RaisedBy([&] { row->ColumnValue(L"NOT_IN_ROW"); }).number, dm_error::kCollection);
    }
  }
}

}  // namespace
}  // namespace plexudo::reference::testing
