// The catalogue reads: library names, profile form names with the type, filter and duplicate
// rules, the record-in-file setting through the DM's SQL object, and the columns of a profile
// form; and how each ends when any of its DM calls fails.
#include <gtest/gtest.h>

#include <optional>

#include "lookups_testbed.h"

namespace plexudo::testing {
namespace {

using CatalogueTest = LookupsTest;

const LogLine kUnresolved{
    L"Unable to resolve which Profile or Application ID to use! No fields have been auto populated!", 2};

TEST_F(CatalogueTest, LibraryNamesInTheCollectionsOrderWithTheNormalPointerBack) {
  tb.screen->SetMousePointer(MousePointer::Hourglass);  // as a caller that shows the busy pointer
  tb.screen->ClearRecords();

  EXPECT_EQ(SharedEDocs->GetLibraryNames(), (std::vector<std::wstring>{kMain, kSecond}));
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"No of libraries = 2", 8},
                                                   {L"Library Name = MAIN", 8},
                                                   {L"Library Name = SECOND", 8}}));
  EXPECT_EQ(PointerChanges(), (std::vector<MousePointer>{MousePointer::Default}));
  EXPECT_EQ(tb.dm->journal().Calls(L"Application.LibraryItem").at(0).arguments, std::vector<std::wstring>{L"1"});
}

struct FormNamesCase {
  const wchar_t* filter;
  std::vector<std::wstring> names;
};

TEST_F(CatalogueTest, ProfileFormNamesKeepTypes1And33ThatContainTheFilterInAnyCase) {
  // One more form of each kind that tests the rules: a second DEF_PROF (an exact duplicate), a
  // def_prof (a duplicate only when letter case is ignored) and a list form named like a profile.
  tb.fixture().Form(kMain, L"DEF_PROF", 33, {}).Form(kMain, L"def_prof", 1, {}).Form(kMain, L"PROF_LIST", 2, {});
  const std::vector<FormNamesCase> cases = {
      {L"", {L"DEF_PROF", L"LETTER_PROF", L"LOCKED_PROF", L"def_prof"}},
      {L"PROF", {L"DEF_PROF", L"LETTER_PROF", L"LOCKED_PROF", L"def_prof"}},
      {L"prof", {L"DEF_PROF", L"LETTER_PROF", L"LOCKED_PROF", L"def_prof"}},
      {L"letter", {L"LETTER_PROF"}},
      {L"LIST", {}},     // PROF_LIST is type 2
      {L"SEARCH", {}},   // QUICK_SEARCH is type 2
      {L"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.filter));
    ClearRecords();
    EXPECT_EQ(SharedEDocs->GetProfileFormNames(c.filter), c.names);
    // A library name is remembered: no line at all.
    EXPECT_TRUE(tb.log->lines().empty());
    EXPECT_EQ(PointerChanges(), (std::vector<MousePointer>{MousePointer::Default}));
  }
}

TEST_F(CatalogueTest, ProfileFormNamesComeFromTheCurrentLibraryNeverTheRememberedOne) {
  SharedEDocs->ChangeCurrentLibrary(kSecond);  // recorded only; the DM stays in MAIN
  ClearRecords();
  EXPECT_EQ(SharedEDocs->GetProfileFormNames(L""),
            (std::vector<std::wstring>{L"DEF_PROF", L"LETTER_PROF", L"LOCKED_PROF"}));
  EXPECT_EQ(tb.dm->journal().Count(L"Application.PrimaryLibrary"), 0);

  Connect(L"");  // the default library: the current library is tested and named
  EXPECT_EQ(SharedEDocs->GetProfileFormNames(L"LETTER"), std::vector<std::wstring>{L"LETTER_PROF"});
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Using Library = MAIN", 8}}));
}

TEST_F(CatalogueTest, ProfileFormNamesWithoutACurrentLibraryWriteOnlyTheDmCondition) {
  Connect(L"");
  tb.dm->faults().AnswerNoneAt(L"Application.CurrentLibrary", 1);
  EXPECT_TRUE(SharedEDocs->GetProfileFormNames(L"PROF").empty());
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"No current DOCS library available", 4}}));
  EXPECT_EQ(PointerChanges(), (std::vector<MousePointer>{MousePointer::Default}));
}

// Every DM call either read makes, failing in turn: the read ends with an empty array, the trap's
// line ends the log, the normal pointer is back, and nothing reaches the caller.
TEST_F(CatalogueTest, AFailureAtAnyDmCallOfTheListReadsEndsWithAnEmptyArray) {
  Connect(L"");
  struct Read {
    const wchar_t* procedure;
    std::function<std::vector<std::wstring>()> run;
  };
  const std::vector<Read> reads = {
      {L"GetLibraryNames", [] { return SharedEDocs->GetLibraryNames(); }},
      {L"GetProfileFormNames", [] { return SharedEDocs->GetProfileFormNames(L"PROF"); }},
  };
  for (const auto& read : reads) {
    const auto positions = CallPositions([&] { read.run(); });
    ASSERT_GT(positions.size(), 3u);
    for (const auto& position : positions) {
      SCOPED_TRACE(ToUtf8(read.procedure) + " fault on " + ToUtf8(Describe(position)));
      tb.dm->faults().RaiseAt(position.first, position.second, 5, L"Invalid procedure call");
      std::vector<std::wstring> names{L"not yet"};
      EXPECT_NO_THROW(names = read.run());
      EXPECT_TRUE(names.empty());
      ASSERT_FALSE(tb.log->lines().empty());
      EXPECT_EQ(tb.log->lines().back(),
                (LogLine{L"EDocs_Class." + std::wstring(read.procedure) + L": Invalid procedure call: 5", 1}));
      EXPECT_EQ(PointerChanges(), (std::vector<MousePointer>{MousePointer::Default}));
      ClearRecords();
    }
    // The screen: the normal pointer set on return fails; the trap sets it again.
    SCOPED_TRACE(ToUtf8(read.procedure) + " fault on the pointer");
    tb.screen->RaiseAt(L"SetMousePointer", 1, 7, L"Out of memory");
    std::vector<std::wstring> names{L"not yet"};
    EXPECT_NO_THROW(names = read.run());
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(tb.log->lines().back(), (LogLine{L"EDocs_Class." + std::wstring(read.procedure) + L": Out of memory: 7", 1}));
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
    ClearRecords();
  }
}

TEST_F(CatalogueTest, RecordInFileIsOnForAnyStoredValueButN) {
  struct Case {
    std::optional<std::wstring> value;  // nullopt: SQL NULL
    bool answer;
    size_t lines;
  };
  const std::vector<Case> cases = {
      {L"Y", true, 0}, {L"N", false, 0}, {L"n", false, 0}, {L"", true, 0},
      {L" N", true, 0},  // not trimmed
      {std::nullopt, false, 1},  // Null cannot be read as text: the failure is written
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::wstring library = L"LIB" + std::to_wstring(i);
    SCOPED_TRACE(ToUtf8(library));
    tb.fixture().Library(library).Setting(library, L"Library", L"RequireRecordInFile", cases[i].value);
    ClearRecords();
    EXPECT_EQ(SharedEDocs->RequiresRecordInFile(tb.dm->IssueSecurityToken(kUser), library), cases[i].answer);
    EXPECT_EQ(tb.log->lines().size(), cases[i].lines);
    EXPECT_EQ(tb.dm->journal().Count(L"SqlQuery.ReleaseResults"), 1);
  }
  // A library without the setting (SECOND), or with it in another section, is off.
  tb.fixture().Setting(kSecond, L"Other", L"RequireRecordInFile", L"Y");
  EXPECT_FALSE(SharedEDocs->RequiresRecordInFile(tb.dm->IssueSecurityToken(kUser), kSecond));
  EXPECT_TRUE(SharedEDocs->RequiresRecordInFile(tb.dm->IssueSecurityToken(kUser), kMain));
}

// Each failing step is written and the next one still runs: only a failure before the value is
// read can turn the answer off; the pointer is never touched.
TEST_F(CatalogueTest, RecordInFileGoesOnAfterEachFailingStep) {
  struct Case {
    const wchar_t* operation;
    bool answer;
  };
  const std::vector<Case> cases = {
      {L"SqlQuery.SetLibrary", false},   {L"SqlQuery.SetSecurityToken", false}, {L"SqlQuery.Execute", false},
      {L"SqlQuery.RowCount", true},      {L"SqlQuery.ColumnValue", false},      {L"SqlQuery.ReleaseResults", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.operation));
    const std::wstring token = tb.dm->IssueSecurityToken(kUser);
    ClearRecords();
    tb.dm->faults().RaiseAt(c.operation, 1, 5, L"Invalid procedure call");
    EXPECT_EQ(SharedEDocs->RequiresRecordInFile(token, kMain), c.answer);
    EXPECT_EQ(tb.log->lines(),
              (std::vector<LogLine>{{L"EDocs_Class.RequiresRecordInFile: Invalid procedure call: 5", 1}}));
    EXPECT_EQ(tb.dm->journal().Operations().back(), L"SqlQuery.ReleaseResults");
    EXPECT_TRUE(PointerChanges().empty());
  }
}

TEST_F(CatalogueTest, RecordInFileWithoutAnSqlObjectWritesEveryStepThatNeedsIt) {
  tb.dm->faults().RefuseCreation();
  EXPECT_FALSE(SharedEDocs->RequiresRecordInFile(L"any", kMain));
  const auto lines = tb.log->lines();
  ASSERT_EQ(lines.size(), 6u);  // the creation, then each of the five steps that need the SQL object
  EXPECT_EQ(lines[0], (LogLine{L"EDocs_Class.RequiresRecordInFile: ActiveX component can't create object: 429", 1}));
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], (LogLine{L"EDocs_Class.RequiresRecordInFile: Object variable not set (SQL object): 91", 1}));
}

TEST_F(CatalogueTest, ProfileFormColumnsDescribeEachColumnInTheDmsOrder) {
  std::vector<std::wstring> names{L"old"};
  std::vector<Field_Types_Enum> types{DateType};
  std::vector<int16_t> lengths{5, 5};
  std::vector<bool> read_only;

  ASSERT_TRUE(SharedEDocs->GetProfileFormColumns(L"DEF_PROF", L"", names, types, lengths, read_only));

  EXPECT_EQ(names, (std::vector<std::wstring>{L"DOCNAME", L"AUTHOR_ID", L"TYPIST_ID", L"TYPE_ID", L"APP_ID",
                                              L"STORAGE", L"$DEFAULT_RIGHTS", L"ITEM_TYPE", L"CLIENT_ID",
                                              L"CREATED", L"PAGES"}));
  EXPECT_EQ(types, (std::vector<Field_Types_Enum>{StringType, StringType, StringType, StringType, StringType,
                                                  StringType, IntegerType, StringType, StringType, DateType,
                                                  IntegerType}));
  EXPECT_EQ(lengths, std::vector<int16_t>(11, 0));
  EXPECT_EQ(read_only, (std::vector<bool>{false, false, false, false, false, false, false, false, false, true,
                                          false}));
  const auto lines = tb.log->lines();
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], (LogLine{L"Selecting Profile Form for DOCS Profile_Form = DEF_PROF", 8}));
  EXPECT_EQ(lines[1], (LogLine{L"Selected Profile name = ", 8}));
  EXPECT_EQ(lines[2], (LogLine{L"Profile column count = 11", 8}));
  EXPECT_EQ(lines[3], (LogLine{L"Getting list of Profile specific columns", 8}));
  EXPECT_EQ(lines[10], (LogLine{L"Found field $DEFAULT_RIGHTS (Integer,0,False)", 8}));
  EXPECT_EQ(lines[13], (LogLine{L"Found field CREATED (Date,0,True)", 8}));
  // Read from a profile that is never saved: nothing is written to the DM.
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.Save"), 0);
  EXPECT_EQ(tb.store->DocumentCount(kMain), 3);
  EXPECT_TRUE(PointerChanges().empty());
}

TEST_F(CatalogueTest, ProfileFormColumnsThatCannotBeResolvedLeaveTheArraysAlone) {
  struct Case {
    const wchar_t* library;  // of the log-in
    const wchar_t* form;
    const wchar_t* application_id;
    std::vector<LogLine> lines;
  };
  const std::vector<Case> cases = {
      {L"", L"", L"", {{L"Using Primary Library ", 8}, kUnresolved}},
      {kMain, L"", L"", {kUnresolved}},
      {kMain, L"NO_SUCH", L"ACROBAT",  // the application id is not tried
       {{L"Selecting Profile Form for DOCS Profile_Form = NO_SUCH", 8}, {L"Invalid Profile Name = NO_SUCH", 8},
        kUnresolved}},
      {kMain, L"QUICK_SEARCH", L"", // a search form makes no profile
       {{L"Selecting Profile Form for DOCS Profile_Form = QUICK_SEARCH", 8},
        {L"Invalid Profile Name = QUICK_SEARCH", 8}, kUnresolved}},
      {L"", L"", L"NO_APP",
       {{L"Using Primary Library ", 8}, {L"Selecting Profile Form for DOCS Application_ID = NO_APP", 8},
        {L"Unable To Select Profile Form From DOCS Application ID = NO_APP", 8}, kUnresolved}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.form) + "/" + ToUtf8(c.application_id));
    Connect(c.library);
    std::vector<std::wstring> names{L"kept"};
    std::vector<Field_Types_Enum> types{DateType};
    std::vector<int16_t> lengths{7};
    std::vector<bool> read_only{true};
    EXPECT_FALSE(SharedEDocs->GetProfileFormColumns(c.form, c.application_id, names, types, lengths, read_only));
    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(names, std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(types, std::vector<Field_Types_Enum>{DateType});
    EXPECT_EQ(lengths, std::vector<int16_t>{7});
    EXPECT_EQ(read_only, std::vector<bool>{true});
  }
}

TEST_F(CatalogueTest, ProfileFormColumnsByApplicationIdUseThePrimaryLibrary) {
  Connect(L"");
  std::vector<std::wstring> names;
  std::vector<Field_Types_Enum> types;
  std::vector<int16_t> lengths;
  std::vector<bool> read_only;
  ASSERT_TRUE(SharedEDocs->GetProfileFormColumns(L"", L"ACROBAT", names, types, lengths, read_only));
  EXPECT_EQ(names.size(), 11u);
  const auto& journal = tb.dm->journal();
  EXPECT_EQ(journal.Count(L"Application.PrimaryLibrary"), 1);
  EXPECT_EQ(journal.Count(L"Application.CurrentLibrary"), 0);
  EXPECT_EQ(journal.Calls(L"Library.NewProfileByApplicationId").at(0).arguments,
            (std::vector<std::wstring>{L"0", L"ACROBAT"}));
  EXPECT_EQ(tb.log->lines().at(0), (LogLine{L"Using Primary Library ", 8}));
  EXPECT_EQ(tb.log->lines().at(1), (LogLine{L"Selecting Profile Form for DOCS Application_ID = ACROBAT", 8}));
}

TEST_F(CatalogueTest, AFailureAtAnyDmCallOfTheColumnReadAnswersFalse) {
  auto run = [](std::vector<std::wstring>& names) {
    std::vector<Field_Types_Enum> types;
    std::vector<int16_t> lengths;
    std::vector<bool> read_only;
    return SharedEDocs->GetProfileFormColumns(L"DEF_PROF", L"", names, types, lengths, read_only);
  };
  const auto positions = CallPositions([&] {
    std::vector<std::wstring> names;
    run(names);
  });
  ASSERT_GT(positions.size(), 30u);
  for (const auto& position : positions) {
    SCOPED_TRACE(ToUtf8(Describe(position)));
    tb.dm->faults().RaiseAt(position.first, position.second, -2147023174, L"The RPC server is unavailable.");
    std::vector<std::wstring> names;
    bool result = true;
    EXPECT_NO_THROW(result = run(names));
    EXPECT_FALSE(result);
    ASSERT_FALSE(tb.log->lines().empty());
    EXPECT_EQ(tb.log->lines().back(),
              (LogLine{L"EDocs_Class.GetProfileFormColumns: The RPC server is unavailable.: -2147023174", 1}));
    // Columns read before the failure keep what they received.
    if (position.first == L"Column.Name" && position.second > 1) {
      ASSERT_EQ(names.size(), 11u);
      EXPECT_EQ(names[static_cast<size_t>(position.second - 2)].empty(), false);
      EXPECT_TRUE(names[static_cast<size_t>(position.second - 1)].empty());
    }
    ClearRecords();
  }
}

}  // namespace
}  // namespace plexudo::testing
