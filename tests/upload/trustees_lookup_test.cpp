// The trustees look-up: the DM's access form on a new profile, and the trustee list written
// back as a document security string.
#include <gtest/gtest.h>

#include <functional>

#include "platform/screen.h"
#include "upload_testbed.h"

namespace plexudo::testing {
namespace {

using TrusteesLookupTest = UploadTest;

// What the operator types for one trustee. The rights are text because they go into a text box,
// and the group flag picks the button.
struct Trustee {
  std::wstring name;
  bool group;
  std::wstring rights;
};

// The operator adds the trustees in the access form and confirms it.
void AddInAccessForm(UploadTest& t, const std::vector<Trustee>& trustees, bool confirm = true) {
  // The form is driven by a script: for each trustee the name, the rights and then the button that
  // adds them, and last the button that closes the form. It has to be queued before the look-up
  // runs, because the look-up itself opens the form.
  std::vector<OperatorAction> actions;
  for (const Trustee& trustee : trustees) {
    actions.push_back(OperatorAction::Type(L"Name_Textbox", trustee.name));
    actions.push_back(OperatorAction::Type(L"Rights_Textbox", trustee.rights));
    // The button is the sole place where the type is given; it comes back as G or P in the
    // security text.
    actions.push_back(OperatorAction::Click(trustee.group ? L"AddGroup_Button" : L"AddPerson_Button"));
  }
  actions.push_back(OperatorAction::Click(confirm ? L"OK_Button" : L"Cancel_Button"));
  t.tb.op->Expect(L"AccessForm", actions);
}

TEST_F(TrusteesLookupTest, WritesEachTrusteeWithItsTypeAndRights) {
  AddInAccessForm(*this, {{L"DMADMIN", false, L"5"}, {L"CLERKS", true, L"255"}});
  // An entry that the form does not contain, so the test can tell replacing the text from adding
  // to it.
  std::wstring security = L"OLD||P||1";

  EXPECT_EQ(SharedEDocs->ShowTrusteesLookup(L"DEF_PROF", security), 1);

  // Fields are joined by "||" and entries by "|||", in the order in which the trustees were added.
  EXPECT_EQ(security, L"DMADMIN||P||5|||CLERKS||G||255");
  // The number of "Can" lines follows the rights mask: 5 is 4 + 1, two bits and two lines, while
  // 255 has eight bits set and gives eight lines. Rights that are not granted get no line.
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Using LEGAL Library ", 8},
                                                   {L"Selecting Profile Form = DEF_PROF", 8},
                                                   {L"Current Library", 8},
                                                   {L"Successfully selected profile form name = DEF_PROF", 8},
                                                   {L"Enabling Restricted Security on this profile", 8},
                                                   {L"Displaying Access Form", 8},
                                                   {L"Form Return Value = 1", 8},
                                                   {L"Instantiating Trustee Object from profile", 8},
                                                   {L"Trustee indexes = 2", 8},
                                                   {L"Trustee index = 1", 8},
                                                   {L"Trustee Name = DMADMIN,Trustee Type = P", 8},
                                                   {L"Can View Document = Y", 8},
                                                   {L"Can View Profile = Y", 8},
                                                   {L"Trustee index = 2", 8},
                                                   {L"Trustee Name = CLERKS,Trustee Type = G", 8},
                                                   {L"Can Control Access = Y", 8},
                                                   {L"Can Copy = Y", 8},
                                                   {L"Can Delete = Y", 8},
                                                   {L"Can Edit Document = Y", 8},
                                                   {L"Can Edit Profile = Y", 8},
                                                   {L"Can Retrieve = Y", 8},
                                                   {L"Can View Document = Y", 8},
                                                   {L"Can View Profile = Y", 8},
                                                   {L"Trustees = DMADMIN||P||5|||CLERKS||G||255", 8}}));
  // A fresh profile with restricted security, shown with the argument True, never saved.
  const auto& journal = tb.dm->journal();
  EXPECT_EQ(journal.Calls(L"Library.NewProfileByFormName").at(0).arguments, (std::vector<std::wstring>{L"DEF_PROF"}));
  // The first column written is the restricted security, set before the form is shown.
  EXPECT_EQ(journal.Calls(L"Column.SetValue").at(0).arguments, (std::vector<std::wstring>{L"$DEFAULT_RIGHTS", L"1"}));
  EXPECT_EQ(journal.Calls(L"Profile.ShowAccessForm").at(0).arguments, (std::vector<std::wstring>{L"True"}));
  EXPECT_EQ(journal.Count(L"Profile.Save"), 0);
  // The look-up uses the profile as a scratch object, so the library must still hold its three
  // documents.
  EXPECT_EQ(tb.store->DocumentCount(kLibrary), 3);
  // The list is compared whole: one change to the hourglass and one back, with no change between
  // or after.
  EXPECT_EQ(tb.screen->pointer_changes(), (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default}));
}

TEST_F(TrusteesLookupTest, Endings) {
  struct Case {
    const char* name;
    std::wstring form;
    std::function<void(UploadTest&)> arrange;
    int16_t result;
    std::wstring security;  // after the call; "before" was handed in
    std::vector<LogLine> tail;  // the lines after the library line
  };
  // The three answers have to be kept apart. An empty form name gives -1 without an error line, an
  // unknown form or a list that cannot be had gives 0, and 1 means the list was read. That
  // includes the cancelled form: its return value 0 is logged and not acted on, and since the
  // cancelled trustee never reached the profile, the list is empty and the old text stays.
  const std::vector<Case> cases = {
      {"an empty form name: only the library line", L"", [](UploadTest&) {}, -1, L"before", {}},
      {"a form the DM does not know", L"NO_FORM", [](UploadTest&) {}, 0, L"before",
       {{L"Selecting Profile Form = NO_FORM", 8},
        {L"Current Library", 8},
        {L"Failed to select profile form name = NO_FORM", 8}}},
      {"no trustees: the text handed in stays", L"DEF_PROF", [](UploadTest& t) { AddInAccessForm(t, {}); }, 1,
       L"before",
       {{L"Selecting Profile Form = DEF_PROF", 8},
        {L"Current Library", 8},
        {L"Successfully selected profile form name = DEF_PROF", 8},
        {L"Enabling Restricted Security on this profile", 8},
        {L"Displaying Access Form", 8},
        {L"Form Return Value = 1", 8},
        {L"Instantiating Trustee Object from profile", 8},
        {L"Trustee indexes = 0", 8},
        {L"Trustees = before", 8}}},
      {"a cancelled form: the profile's list is read all the same", L"DEF_PROF",
       [](UploadTest& t) { AddInAccessForm(t, {{L"DMADMIN", false, L"1"}}, false); }, 1, L"before",
       {{L"Selecting Profile Form = DEF_PROF", 8},
        {L"Current Library", 8},
        {L"Successfully selected profile form name = DEF_PROF", 8},
        {L"Enabling Restricted Security on this profile", 8},
        {L"Displaying Access Form", 8},
        {L"Form Return Value = 0", 8},
        {L"Instantiating Trustee Object from profile", 8},
        {L"Trustee indexes = 0", 8},
        {L"Trustees = before", 8}}},
      {"no trustee list", L"DEF_PROF",
       [](UploadTest& t) {
         // The DM answers with no list instead of raising an error. That ends in 0 with no level-1
         // line, whereas a raised error would end in -1.
         t.tb.dm->faults().AnswerNoneAt(L"Profile.Trustees", 1);
         AddInAccessForm(t, {});
       },
       0, L"before",
       {{L"Selecting Profile Form = DEF_PROF", 8},
        {L"Current Library", 8},
        {L"Successfully selected profile form name = DEF_PROF", 8},
        {L"Enabling Restricted Security on this profile", 8},
        {L"Displaying Access Form", 8},
        {L"Form Return Value = 1", 8},
        {L"Instantiating Trustee Object from profile", 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one testbed, so the log and the pointer records are emptied to keep the
    // exact comparisons below to this call.
    tb.log->Clear();
    tb.screen->ClearRecords();
    // Queues the form script or the fault, which must be in place before the call.
    c.arrange(*this);
    std::wstring security = L"before";

    EXPECT_EQ(SharedEDocs->ShowTrusteesLookup(c.form, security), c.result);

    EXPECT_EQ(security, c.security);
    // An empty tail therefore demands that the library line is the sole one.
    EXPECT_EQ(tb.log->lines(), Concat({{L"Using LEGAL Library ", 8}}, c.tail));
    // Holds for the early returns as well, so no ending may leave the hourglass showing.
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  }
}

TEST_F(TrusteesLookupTest, TheDefaultLibraryLogInUsesThePrimaryLibrary) {
  // Takes the place of the fixture's session, which is logged in to a named library.
  SharedEDocs = std::make_shared<EDocs_Class>();
  std::wstring error;
  // The blank library name is what makes this the default log-in.
  ASSERT_TRUE(SharedEDocs->Connect(L"", kUser, L"Secret-1", error));
  // Drops the lines of the log-in, so that the positions checked below count from the look-up's
  // first line.
  tb.log->Clear();
  AddInAccessForm(*this, {{L"DMADMIN", false, L"0"}});
  std::wstring security;

  EXPECT_EQ(SharedEDocs->ShowTrusteesLookup(L"DEF_PROF", security), 1);

  // Rights of 0 still make an entry; the trustee is not dropped for having none.
  EXPECT_EQ(security, L"DMADMIN||P||0");
  EXPECT_EQ(tb.log->lines().at(0), (LogLine{L"Using Primary Library ", 8}));
  EXPECT_EQ(tb.log->lines().at(2), (LogLine{L"Primary Library", 8}));
}

// A trustee whose name holds "|" is left out with a level-4 line. The list's first trustee
// replaces the text handed in all the same, so when no trustee can be written the answer is ""
// and 1, never the old text with rights the operator removed.
TEST_F(TrusteesLookupTest, ANameWithABarIsLeftOutWithALine) {
  // The names are made DM users first, so that it is the look-up that leaves them out and not the
  // DM that rejects them.
  tb.fixture().User(L"A|B", L"Secret-3", kLibrary).User(L"C|D", L"Secret-4", kLibrary);
  struct Case {
    const char* name;
    std::vector<Trustee> trustees;
    std::wstring security;
  };
  // The unwritable name stands both before and after the written one. Neither order may leave a
  // stray "|||" at the start or end: both give "DMADMIN||P||3" exactly.
  const std::vector<Case> cases = {
      {"one unwritable, then one written", {{L"A|B", false, L"1"}, {L"DMADMIN", false, L"3"}}, L"DMADMIN||P||3"},
      {"one written, then one unwritable", {{L"DMADMIN", false, L"3"}, {L"A|B", false, L"1"}}, L"DMADMIN||P||3"},
      {"every name unwritable", {{L"A|B", false, L"1"}, {L"C|D", false, L"255"}}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    AddInAccessForm(*this, c.trustees);
    std::wstring security = L"old text with old rights";

    EXPECT_EQ(SharedEDocs->ShowTrusteesLookup(L"DEF_PROF", security), 1);

    EXPECT_EQ(security, c.security);
    const auto& lines = tb.log->lines();
    for (const Trustee& trustee : c.trustees) {
      // Names without a bar are written normally and have no such line to look for.
      if (trustee.name.find(L'|') == std::wstring::npos) continue;
      const auto skipped = std::find(lines.begin(), lines.end(),
                                     LogLine{L"Trustee name " + trustee.name +
                                                 L" contains \"|\" and cannot be written to the document "
                                                 L"security string",
                                             4});
      ASSERT_NE(skipped, lines.end());
      // The line just before must be the same trustee's name line, which ties the warning to its
      // trustee and shows that the type was read before the entry was dropped.
      EXPECT_EQ(*(skipped - 1), (LogLine{L"Trustee Name = " + trustee.name + L",Trustee Type = P", 8}));
    }
    // The closing line reports the text as it was handed back, even when that is empty.
    EXPECT_EQ(lines.back(), (LogLine{L"Trustees = " + c.security, 8}));
  }
}

TEST_F(TrusteesLookupTest, FailuresAnswerMinusOneAndKeepWhatWasBuilt) {
  struct Case {
    const char* name;
    std::function<void(UploadTest&)> arrange;
    std::wstring security;
    LogLine error;
  };
  // RaiseAt takes the operation, which call of it is to fail, the error number and the text. The
  // cases fail ever later: making the profile, showing the form, reading the second trustee. The
  // log line carries the number in the first case alone; the others give just the description.
  const std::vector<Case> cases = {
      {"the DM fails to make the profile: the handled error with its number",
       [](UploadTest& t) { t.tb.dm->faults().RaiseAt(L"Library.NewProfileByFormName", 1, 5, L"Out of memory"); },
       L"before", {L"EDocs_Class.ShowTrusteesLookup: Out of memory: 5", 1}},
      {"the access form fails: the profile's own description",
       [](UploadTest& t) { t.tb.dm->faults().RaiseAt(L"Profile.ShowAccessForm", 1, 5, L"Form failed"); }, L"before",
       {L"EDocs_Class.ShowTrusteesLookup: Form failed", 1}},
      {"a trustee without a property: the entries before it stay",
       [](UploadTest& t) {
         AddInAccessForm(t, {{L"DMADMIN", false, L"1"}, {L"CLERKS", true, L"2"}});
         // Name, IsGroup and eight flags for the first trustee, then the second one's name.
         t.tb.dm->faults().RaiseAt(L"TrusteeItem.Property", 11, 438, L"Object doesn't support this property");
       },
       L"DMADMIN||P||1", {L"EDocs_Class.ShowTrusteesLookup: Object doesn't support this property", 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.log->Clear();
    c.arrange(*this);
    std::wstring security = L"before";

    EXPECT_EQ(SharedEDocs->ShowTrusteesLookup(L"DEF_PROF", security), -1);

    // The text is built while the trustees are read and not assigned at the end. In the last case
    // DMADMIN's entry is complete when reading CLERKS fails, so it has already replaced "before"
    // although the call answers -1.
    EXPECT_EQ(security, c.security);
    // The error is the last line, so nothing further is attempted or logged after it.
    EXPECT_EQ(tb.log->lines().back(), c.error);
    EXPECT_EQ(tb.screen->pointer(), MousePointer::Default);
  }
}

}  // namespace
}  // namespace plexudo::testing
