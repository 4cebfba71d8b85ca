// The call journal and every kind of injected fault.
#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

using JournalTest = DmTest;

// Makes a fixed series of calls and compares the whole journal with it, so one entry too many
// fails as surely as a missing one. The password and the security token must appear as ***.
TEST_F(JournalTest, EveryCallIsRecordedWithItsArguments) {
  auto app = client->CreateApplication();
  app->LogIn(L"LIB_A", L"ALICE", L"alice-pw");
  auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  profile->Columns()->ItemByName(L"DOCNAME")->SetValue(L"Scan");
  profile->Save(0);
  auto query = client->CreateSqlQuery();
  // Issuing the token leaves no entry of its own: the expected list goes straight from
  // CreateSqlQuery to SetSecurityToken.
  query->SetSecurityToken(client->IssueSecurityToken(L"ALICE"));
  auto version = profile->CreateVersionFromFile(3, L"/nowhere/x.pdf", L"A", L"T", std::nullopt, L"c");

  const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> expected = {
      {L"ClientFactory.CreateApplication", {}},
      {L"Application.LogIn", {L"LIB_A", L"ALICE", L"***"}},
      {L"Application.CurrentLibrary", {}},
      {L"Library.NewProfileByFormName", {L"DEF_PROF"}},
      {L"Profile.Columns", {}},
      {L"ColumnCollection.ItemByName", {L"DOCNAME"}},
      {L"Column.SetValue", {L"DOCNAME", L"Scan"}},
      {L"Profile.Save", {L"0"}},
      {L"ClientFactory.CreateSqlQuery", {}},
      {L"SqlQuery.SetSecurityToken", {L"***"}},
      {L"Profile.CreateVersionFromFile", {L"3", L"/nowhere/x.pdf", L"A", L"T", L"<none>", L"c"}},
  };
  const auto& entries = client->journal().entries();
  // Fatal, because the loop reads the entries by the index of the expected list.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].operation, expected[i].first) << i;
    EXPECT_EQ(entries[i].arguments, expected[i].second) << i;
    EXPECT_FALSE(entries[i].failed) << i;
  }
  EXPECT_EQ(client->journal().Count(L"Profile.Save"), 1);
  EXPECT_EQ(client->journal().Calls(L"Application.LogIn").at(0).arguments.at(2), L"***");
  client->journal().Clear();
  EXPECT_TRUE(client->journal().empty());
}

TEST_F(JournalTest, EachKindOfFault) {
  struct Case {
    const char* label;
    std::function<void(FaultPlan&)> plan;
    std::function<void()> call;
    int32_t number;
    std::wstring description;
  };
  // The log-in and the document are made before any fault is planned, so the preparation cannot
  // trip over one.
  auto app = LoggedIn();
  const int32_t number = SavedDocument(*app, L"Doc", "v1");
  const std::vector<Case> cases = {
      {"creation refused", [](FaultPlan& f) { f.RefuseCreation(); }, [&] { client->CreateApplication(); },
       dm_error::kCannotCreate, L"ActiveX component can't create object"},
      {"one creation fails", [](FaultPlan& f) { f.RaiseAt(L"ClientFactory.CreateSqlQuery", 1, 7, L"no SQL"); },
       [&] { client->CreateSqlQuery(); }, 7, L"no SQL"},
      {"error at the first call", [](FaultPlan& f) { f.RaiseAt(L"Application.LibraryCount", 1, -42, L"planned"); },
       [&] { app->LibraryCount(); }, -42, L"planned"},
      {"error at the third call",
       [](FaultPlan& f) { f.RaiseAt(L"Library.GetDocumentProfile", 3, 1234, L"third time"); },
       [&] {
         // The fault is planned for the third call, so the first two must succeed. The loop below
         // confirms this by finding failed set on the last entry only.
         auto library = app->CurrentLibrary();
         library->GetDocumentProfile(number);
         library->GetDocumentProfile(number);
         library->GetDocumentProfile(number);
       },
       1234, L"third time"},
      {"stopped client", [](FaultPlan& f) { f.StopClient(); }, [&] { app->ErrNumber(); }, dm_error::kStopped,
       L"The RPC server is unavailable."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The faults are cleared so that a plan from the case before cannot fire here. The journal is
    // emptied as the last step before the call, which leaves only this case's entries in it.
    client->faults().Clear();
    c.plan(client->faults());
    client->journal().Clear();
    const ErrorInfo raised = RaisedBy(c.call);
    EXPECT_EQ(raised.number, c.number);
    EXPECT_EQ(raised.description, c.description);
    ASSERT_FALSE(client->journal().empty());
    // A call that raises is still recorded, and as the exception ends the case it must be the last
    // entry.
    EXPECT_TRUE(client->journal().entries().back().failed);
    // Only the planned call failed.
    for (size_t i = 0; i + 1 < client->journal().entries().size(); ++i) EXPECT_FALSE(client->journal().entries()[i].failed);
  }
  client->faults().Clear();
}

TEST_F(JournalTest, APlannedErrorFiresOnceAndIsReportedByTheObject) {
  auto app = LoggedIn();
  auto profile = app->CurrentLibrary()->NewProfileByFormName(L"DEF_PROF");
  // The plan names the second SetValue: "a" is the first and goes through, "b" raises 99, and "c"
  // works again because the plan is used up.
  client->faults().RaiseAt(L"Column.SetValue", 2, 99, L"disk full");
  auto column = profile->Columns()->ItemByName(L"DOCNAME");
  EXPECT_NO_THROW(column->SetValue(L"a"));
  EXPECT_EQ(RaisedBy([&] { column->SetValue(L"b"); }).number, 99);
  EXPECT_EQ(column->Value(), L"a");  // the failed call did nothing
  // The error was raised by the column but is read from the profile that owns it, so the two must
  // share their error state.
  EXPECT_EQ(profile->ErrNumber(), 99);
  EXPECT_EQ(profile->ErrDescription(), L"disk full");
  EXPECT_NO_THROW(column->SetValue(L"c"));
}

TEST_F(JournalTest, AStoppedClientFailsUntilNewObjectsAreMade) {
  auto app = LoggedIn();
  auto session = client->CreateSession();
  auto library = app->CurrentLibrary();
  client->faults().StopClient();
  // The objects were all made before the stop, and each must raise. Even asking for the error text
  // fails, so a caller cannot learn the reason from the object.
  for (auto& call : std::vector<std::function<void()>>{
           [&] { app->LogIn(L"", L"ALICE", L"alice-pw"); }, [&] { app->ErrDescription(); },
           [&] { session->StartSession(); }, [&] { library->Name(); }}) {
    EXPECT_EQ(RaisedBy(call).number, dm_error::kStopped);
  }
  // A restarted client: new objects work.
  auto fresh = client->CreateApplication();
  fresh->LogIn(L"", L"ALICE", L"alice-pw");
  EXPECT_EQ(fresh->ErrNumber(), 0);
  EXPECT_NO_THROW(client->CreateSession()->StartSession());
  // The old object stays dead although a new one now works, so a caller has to replace what it
  // holds and not just try again.
  EXPECT_EQ(RaisedBy([&] { app->ErrNumber(); }).number, dm_error::kStopped);
}

TEST_F(JournalTest, AnObjectCanBeAnsweredAsNone) {
  auto app = LoggedIn();
  const int32_t number = SavedDocument(*app, L"Doc", "v1");
  struct Case {
    const char* label;
    std::wstring operation;
    // Makes the planned call and tells whether it answered none, meaning a null object or, for
    // collections, a count of 0. It is run twice, so it must be repeatable.
    std::function<bool()> answered_none;
    std::optional<FaultPlan::Raise> error;
  };
  const std::vector<Case> cases = {
      {"current library", L"Application.CurrentLibrary", [&] { return app->CurrentLibrary() == nullptr; }, std::nullopt},
      {"primary library", L"Application.PrimaryLibrary", [&] { return app->PrimaryLibrary() == nullptr; }, std::nullopt},
      {"project", L"Library.GetProject", [&] { return app->CurrentLibrary()->GetProject(42) == nullptr; }, std::nullopt},
      {"document profile", L"Library.GetDocumentProfile",
       [&] { return app->CurrentLibrary()->GetDocumentProfile(number) == nullptr; }, std::nullopt},
      {"empty library collection", L"Application.LibraryCount", [&] { return app->LibraryCount() == 0; },
       std::nullopt},
      {"empty form collection", L"Library.FormCount", [&] { return app->CurrentLibrary()->FormCount() == 0; },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Calls are counted from the moment of planning. SavedDocument has already asked for the
    // current library, yet 1 still means the next call.
    client->faults().AnswerNoneAt(c.operation, 1);
    EXPECT_TRUE(c.answered_none());
    // The same call now finds its object, which also shows that the first answer came from the
    // plan and not from a library without such an object.
    EXPECT_FALSE(c.answered_none());  // only once
  }
  // With an error recorded on the object.
  auto profile = app->CurrentLibrary()->GetDocumentProfile(number);
  // Planned for the second call, so the first version is returned as usual and the second answer
  // is null. Unlike RaiseAt this throws nothing: the caller sees the null and finds -7 and its
  // text on the profile.
  client->faults().AnswerNoneAt(L"Profile.CurrentVersion", 2, FaultPlan::Raise{-7, L"The document is gone."});
  EXPECT_NE(profile->CurrentVersion(), nullptr);
  EXPECT_EQ(profile->CurrentVersion(), nullptr);
  EXPECT_EQ(profile->ErrNumber(), -7);
  EXPECT_EQ(profile->ErrDescription(), L"The document is gone.");
}

}  // namespace
}  // namespace plexudo::reference::testing
