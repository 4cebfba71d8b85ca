// Filing a file as a new version of an existing document: silent or through the DM's
// new-version form, the operator's cancel, the DM's refusal, and a fault at every DM call.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "filing_testbed.h"

namespace plexudo::testing {
namespace {

// Source and procedure prefix of the line logged when an error is trapped in the call. Tests
// append the error's description to it and expect level 1. A refusal by the DM gets a line without
// this prefix and without a level.
constexpr wchar_t kError[] = L"EDocs_Class.SaveVersionUsingProfileForm: ";

// The defaults, once Args() has filled in the path, describe a call that succeeds silently. A test
// therefore changes only the argument it is about.
struct VersionArgs {
  EDocs_Build_Enum build = V_5X;
  std::wstring path;
  // Only -1 counts as True and hides the form. Both 0 and 1 show it, as the first test checks.
  int16_t hide_form = -1;
  std::wstring record_id = L"100";
  std::wstring docname = L"Contract";
  std::wstring profile_form = L"DEF_PROF";
  std::wstring application_id = L"ACROBAT";
  std::wstring author_id = L"JSMITH";
  std::wstring typist_id = L"JSMITH";
};

class SaveVersionTest : public FilingTest {
 public:
  VersionArgs Args() {
    VersionArgs args;
    args.path = scan;
    return args;
  }
  // The result is 1 when a version was made, 0 when the application id is empty or the operator
  // backs out of the form, and -1 for a refusal or a trapped error.
  int16_t Save(const VersionArgs& a) {
    return SharedEDocs->SaveVersionUsingProfileForm(a.build, a.path, a.hide_form, a.record_id, a.docname,
                                                    a.profile_form, a.application_id, a.author_id, a.typist_id);
  }
  size_t Versions() const { return tb.store->Versions(kContract).size(); }
  bool Selected() const { return tb.store->Document(kContract)->selected_for_editing; }

  // The four progress lines logged before the DM is asked for the version. Only the last depends
  // on the form. The fault test cuts its expected log out of this sequence, so the order and
  // number of lines matter there too.
  static std::vector<LogLine> Opening(bool hidden) {
    return Progress({L"Retrieving Profile", L"Retrieved profile form of document id 100",
                     L"Document profile form has been selected for edit",
                     hidden ? L"Creating new version of document - not showing profile form"
                            : L"Creating new version of document - showing profile form"});
  }
};

TEST_F(SaveVersionTest, TheDmMakesTheVersionFromTheFile) {
  struct Case {
    const char* name;
    int16_t hide_form;
    // Also decides the rest of the expectation: an empty list means the hidden wording in the log
    // and no form shown.
    std::vector<OperatorAction> answer;  // empty: no form
    std::wstring mode;
    std::wstring comment;
  };
  const std::vector<Case> cases = {
      {"hidden: silent", -1, {}, L"3", L""},
      {"shown, OK", 0, {OperatorAction::Type(L"Comment_Textbox", L"rescanned"), OperatorAction::Click(L"OK_Button")},
       L"4", L"rescanned"},
      {"1 is not True: shown", 1, {OperatorAction::Enter()}, L"4", L""},
  };
  // A running count, because the cases add their versions to the same document and nothing removes
  // them in between.
  size_t versions = Versions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparisons below are exact, so lines and calls left from the previous case would make
    // them fail.
    Forget();
    if (!c.answer.empty()) tb.op->Expect(L"NewVersion", c.answer);
    VersionArgs args = Args();
    args.hide_form = c.hide_form;

    EXPECT_EQ(Save(args), 1);

    EXPECT_EQ(tb.log->lines(), Concat(Opening(c.answer.empty()), Progress({L"Create version from file successful"})));
    EXPECT_EQ(FormsShown(), c.answer.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"NewVersion"});
    // The same six calls are expected with and without the form. The profile is selected before
    // the version is created and released after it, so a successful call leaves no selection
    // behind.
    EXPECT_EQ(Journal(), (std::vector<std::wstring>{L"Application.CurrentLibrary", L"Library.GetDocumentProfile",
                                                    L"Profile.DocumentNumber", L"Profile.SelectForEditing",
                                                    L"Profile.CreateVersionFromFile", L"Profile.ReleaseDocument"}));
    EXPECT_EQ(Arguments(L"Library.GetDocumentProfile"), (std::vector<std::wstring>{L"100"}));
    EXPECT_EQ(Arguments(L"Profile.SelectForEditing"), (std::vector<std::wstring>{L"32"}));
    // The first argument is the one that differs between the two ways: 3 when the form is hidden,
    // 4 when it is shown. The file, author and typist follow unchanged.
    EXPECT_EQ(Arguments(L"Profile.CreateVersionFromFile"),
              (std::vector<std::wstring>{c.mode, scan, L"JSMITH", L"JSMITH", L"<none>", L"<none>"}));
    // Stops the test here if no version was added, since back() below would then describe an older
    // one.
    ASSERT_EQ(Versions(), ++versions);
    const auto version = tb.store->Versions(kContract).back();
    EXPECT_EQ(ReadFile(version.file), "scanned pages");
    EXPECT_EQ(version.comment, c.comment);
    EXPECT_EQ(version.author_id, L"JSMITH");
    EXPECT_FALSE(version.locked);
    EXPECT_FALSE(Selected());
  }
}

TEST_F(SaveVersionTest, TheArgumentsItDoesNotUseChangeNothing) {
  VersionArgs plain = Args();
  ASSERT_EQ(Save(plain), 1);
  // A copy, because the journal is cleared and filled again by the second call before the two are
  // compared.
  const auto journal = tb.dm->journal().entries();

  Forget();
  VersionArgs other = Args();
  other.build = V_6X;
  other.docname = L"Something else";
  other.profile_form = L"NOPE";
  other.author_id = L"";
  other.typist_id = L"";
  ASSERT_EQ(Save(other), 1);

  const auto& changed = tb.dm->journal().entries();
  // Must hold before the loop, which indexes both journals with the same i.
  ASSERT_EQ(changed.size(), journal.size());
  for (size_t i = 0; i < journal.size(); ++i) {
    EXPECT_EQ(changed[i].operation, journal[i].operation);
    // Author and typist are arguments of this operation, so it differs between the two calls by
    // design. Its arguments are checked in full after the loop.
    if (changed[i].operation != L"Profile.CreateVersionFromFile") {
      EXPECT_EQ(changed[i].arguments, journal[i].arguments);
    }
  }
  // The ids go to the DM as they are, also when empty.
  EXPECT_EQ(Arguments(L"Profile.CreateVersionFromFile"),
            (std::vector<std::wstring>{L"3", scan, L"", L"", L"<none>", L"<none>"}));
}

// Every ending without a new version, and whether the document was released.
TEST_F(SaveVersionTest, EndingsWithoutAVersion) {
  struct Case {
    const char* name;
    // Receives the fixture as well as the arguments, because some cases script the operator or
    // lock a version in the store instead of changing an argument.
    std::function<void(SaveVersionTest&, VersionArgs&)> arrange;
    int16_t result;
    std::vector<LogLine> lines;
    bool released = true;  // reached the release (or never selected the document)
  };
  // One case captures this by reference, so it has to outlive the list of cases.
  const std::wstring missing = (tb.work_dir() / "missing.pdf").wstring();
  const std::vector<Case> cases = {
      {"no application id", [](SaveVersionTest&, VersionArgs& a) { a.application_id = L""; }, 0,
       {{L"Unable to upload document, APP_ID parameter must have a value (e.g. ACROBAT).", std::nullopt}}},
      {"the operator cancels the new-version form",
       [](SaveVersionTest& t, VersionArgs& a) {
         // The default hides the form, and the scripted Cancel would then have nothing to answer.
         a.hide_form = 0;
         t.tb.op->Expect(L"NewVersion", {OperatorAction::Click(L"Cancel_Button")});
       },
       0, Concat(Opening(false), Progress({L"User cancelled New Version form"}))},
      {"the operator closes the new-version form",
       [](SaveVersionTest& t, VersionArgs& a) {
         a.hide_form = 0;
         t.tb.op->Expect(L"NewVersion", {OperatorAction::CloseBox()});
       },
       0, Concat(Opening(false), Progress({L"User cancelled New Version form"}))},
      {"the DM cannot read the file", [&](SaveVersionTest&, VersionArgs& a) { a.path = missing; }, -1,
       Concat(Opening(true),
              {{L"Create new version from file failed! Error = The file " + missing + L" cannot be read.",
                std::nullopt}})},
      {"the latest version is locked",
       [](SaveVersionTest& t, VersionArgs&) { t.tb.store->SetLocked(kContract, 1, true); }, -1,
       Concat(Opening(true),
              {{L"Create new version from file failed! Error = Version 1 of document 100 is locked.", std::nullopt}})},
      {"a number the library does not know", [](SaveVersionTest&, VersionArgs& a) { a.record_id = L"999"; }, -1,
       Concat(Progress({L"Retrieving Profile"}),
              {{L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid "
                L"values.",
                std::nullopt}})},
      {"a document of another library", [](SaveVersionTest&, VersionArgs& a) { a.record_id = L"200"; }, -1,
       Concat(Progress({L"Retrieving Profile"}),
              {{L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid "
                L"values.",
                std::nullopt}})},
      {"a record id that is no number", [](SaveVersionTest&, VersionArgs& a) { a.record_id = L"abc"; }, -1,
       Concat(Progress({L"Retrieving Profile"}), {{std::wstring(kError) + L"Type mismatch: 'abc' is not a number", 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    // Undoes the lock set by an earlier case. Otherwise later cases could be refused because of
    // the lock and not for their own reason.
    tb.store->SetLocked(kContract, 1, false);
    VersionArgs args = Args();
    c.arrange(*this, args);
    const size_t versions = Versions();

    EXPECT_EQ(Save(args), c.result);

    EXPECT_EQ(tb.log->lines(), c.lines);
    EXPECT_EQ(Versions(), versions);
    // Holds for the cases that fail after the selection too: a cancelled form, an unreadable file
    // and a locked version all end with the document released.
    EXPECT_FALSE(Selected());
  }
  // Without an application id the DM is not asked at all.
  Forget();
  // The loop compares only the result, the log and the store for this case, so the call is
  // repeated to look at the journal.
  VersionArgs args = Args();
  args.application_id = L"";
  Save(args);
  EXPECT_TRUE(tb.dm->journal().empty());
}

TEST_F(SaveVersionTest, BlanksAroundTheRecordIdAndTheNumberTheDmReports) {
  VersionArgs args = Args();
  args.record_id = L"  100 ";

  EXPECT_EQ(Save(args), 1);

  // The blanks are gone before the DM is asked: "  100 " is looked up as "100".
  EXPECT_EQ(Arguments(L"Library.GetDocumentProfile"), (std::vector<std::wstring>{L"100"}));
  EXPECT_EQ(tb.log->lines().at(1), (LogLine{L"Retrieved profile form of document id 100", 8}));
}

TEST_F(SaveVersionTest, TheDocumentIsLookedUpInTheCurrentLibrary) {
  LogIn(kSecond);
  VersionArgs args = Args();

  EXPECT_EQ(Save(args), -1);  // 100 is in MAIN, the primary library

  // The lookup finds nothing, so the call ends before the document number is read or anything is
  // selected, and there is nothing to release.
  EXPECT_EQ(Journal(), (std::vector<std::wstring>{L"Application.CurrentLibrary", L"Library.GetDocumentProfile"}));
}

// A fault at each DM call: -1 with the error's line last; a fault between the selection and the
// release releases the document in the trap, so it is never left selected for editing.
TEST_F(SaveVersionTest, AFaultAtEveryDmCall) {
  struct Case {
    std::wstring operation;
    size_t lines_before;
    bool new_version;
    bool selected;
  };
  const std::vector<LogLine> success = Concat(Opening(true), Progress({L"Create version from file successful"}));
  const std::vector<Case> cases = {
      {L"Application.CurrentLibrary", 1, false, false},
      {L"Library.GetDocumentProfile", 1, false, false},
      {L"Profile.DocumentNumber", 1, false, false},
      {L"Profile.SelectForEditing", 2, false, false},
      {L"Profile.CreateVersionFromFile", 4, false, false},
      {L"Profile.ReleaseDocument", 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.operation));
    Forget();
    tb.dm->faults().Clear();
    tb.store->SetSelectedForEditing(kContract, false);
    tb.dm->faults().RaiseAt(c.operation, 1, -2147024882, L"Out of resources");
    const size_t versions = Versions();

    EXPECT_EQ(Save(Args()), -1);

    EXPECT_EQ(tb.log->lines(),
              Concat(std::vector<LogLine>(success.begin(), success.begin() + static_cast<long>(c.lines_before)),
                     {{std::wstring(kError) + L"Out of resources", 1}}));
    EXPECT_EQ(Versions(), versions + (c.new_version ? 1 : 0));
    EXPECT_EQ(Selected(), c.selected);
  }

  // After the DM answers no version, its error number and description decide.
  for (const wchar_t* operation : {L"Profile.ErrNumber", L"Profile.ErrDescription"}) {
    SCOPED_TRACE(ToUtf8(operation));
    Forget();
    tb.dm->faults().Clear();
    tb.dm->faults().RaiseAt(operation, 1, -2147024882, L"Out of resources");
    VersionArgs args = Args();
    args.path = (tb.work_dir() / "missing.pdf").wstring();
    EXPECT_EQ(Save(args), -1);
    EXPECT_EQ(tb.log->lines().back(), (LogLine{std::wstring(kError) + L"Out of resources", 1}));
    EXPECT_FALSE(Selected());
  }

  // No current library.
  Forget();
  tb.dm->faults().Clear();
  tb.dm->faults().AnswerNoneAt(L"Application.CurrentLibrary", 1);
  EXPECT_EQ(Save(Args()), -1);
  EXPECT_EQ(tb.log->lines().back(), (LogLine{std::wstring(kError) + L"Object variable not set (current library)", 1}));
}

}  // namespace
}  // namespace plexudo::testing
