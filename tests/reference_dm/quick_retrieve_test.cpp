// Quick Retrieve: what its flags offer, the selection, cancel and error answers.
#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

using O = OperatorAction;

// Each test starts with a logged-in user, two documents and one extra folder. The application is
// held as a member because letting go of it ends the log-in, which ErrorAnswers uses on purpose.
class QuickRetrieveTest : public DmTest {
 protected:
  QuickRetrieveTest() {
    app = LoggedIn();
    invoice = SavedDocument(*app, L"Invoice 7", "invoice");
    letter = SavedDocument(*app, L"Letter", "letter");
    archive = FixtureBuilder(*store).Folder(L"LIB_A", L"DEF_PROF", L"Archive");
  }
  // Builds a list line as the form shows it, so Entry(42, L"Invoices") is "42 - Invoices". The
  // other numbers are assigned while the fixture runs, so the tests can't spell their lines out.
  static std::wstring Entry(int32_t number, const std::wstring& name) { return std::to_wstring(number) + L" - " + name; }
  std::shared_ptr<dm::Application> app;
  int32_t invoice = 0, letter = 0, archive = 0;
};

TEST_F(QuickRetrieveTest, TheFlagsDecideWhatIsOffered) {
  struct Case {
    int16_t flags;
    std::vector<std::wstring> entries;
  };
  // Flags 1 offer the documents and 1381 the folders. 1389 is 1381 plus 8, and with it both kinds
  // appear. The value 1 is contained in all three, so it can't by itself tell whether documents
  // are listed.
  const std::vector<Case> cases = {
      {1, {Entry(invoice, L"Invoice 7"), Entry(letter, L"Letter")}},
      {1381, {Entry(42, L"Invoices"), Entry(archive, L"Archive")}},
      {1389, {Entry(42, L"Invoices"), Entry(invoice, L"Invoice 7"), Entry(letter, L"Letter"), Entry(archive, L"Archive")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // The operator script and the screen records are shared by all cases. Without clearing, at(0)
    // below would find the form of the first case.
    op->Clear();
    screen->ClearRecords();
    op->Expect(L"QuickRetrieve", {O::Click(L"Cancel_Button")});
    auto qr = client->CreateQuickRetrieve();
    EXPECT_EQ(qr->Show(c.flags), 0);
    EXPECT_TRUE(op->satisfied());
    // The order counts too: folder 42 stands before the documents and Archive after them, so the
    // mixed list is not grouped by kind.
    EXPECT_EQ(screen->shown().at(0).find(L"Results_List")->entries, c.entries);
    EXPECT_EQ(qr->SelectionCount(), 0);
  }
}

TEST_F(QuickRetrieveTest, TheSelectionIsKeptInTheOrderChosen) {
  struct Case {
    const char* label;
    std::vector<OperatorAction> actions;
    int16_t answer;
    std::vector<int32_t> selection;
  };
  // The invoice stands first in the full list, so {letter, invoice} can't come from list order.
  // "Searched by number" picks index 0 and gets the letter, which shows that the index counts in
  // the narrowed list. The cancelled and closed cases select an entry first, to show that it is
  // dropped.
  const std::vector<Case> cases = {
      {"one document", {O::SelectText(L"Results_List", Entry(letter, L"Letter")), O::Click(L"OK_Button")}, 1, {letter}},
      {"two, the second first",
       {O::SelectText(L"Results_List", Entry(letter, L"Letter")), O::SelectText(L"Results_List", Entry(invoice, L"Invoice 7")),
        O::Click(L"OK_Button")},
       1, {letter, invoice}},
      {"searched", {O::Type(L"Search_Textbox", L"invoice"), O::Select(L"Results_List", 0), O::Enter()}, 1, {invoice}},
      {"searched by number",
       {O::Type(L"Search_Textbox", std::to_wstring(letter)), O::Select(L"Results_List", 0), O::Enter()}, 1, {letter}},
      {"cleared", {O::Select(L"Results_List", 0), O::Click(L"Clear_Button"), O::Click(L"OK_Button")}, 1, {}},
      {"nothing selected", {O::Click(L"OK_Button")}, 1, {}},
      {"cancelled", {O::Select(L"Results_List", 0), O::Escape()}, 0, {}},
      {"closed", {O::Select(L"Results_List", 0), O::CloseBox()}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    op->Clear();
    op->Expect(L"QuickRetrieve", c.actions);
    auto qr = client->CreateQuickRetrieve();
    // The answer alone doesn't say whether something was chosen: OK with nothing selected also
    // gives 1, and 0 stands for leaving the form.
    EXPECT_EQ(qr->Show(1), c.answer);
    EXPECT_TRUE(op->satisfied());
    // A wrong count stops the test here, because the loop below would otherwise ask for items that
    // don't exist.
    ASSERT_EQ(qr->SelectionCount(), static_cast<int32_t>(c.selection.size()));
    for (size_t i = 0; i < c.selection.size(); ++i) {
      // Items count from 1, so index i of the expected list is item i + 1.
      auto profile = qr->SelectionItem(static_cast<int32_t>(i + 1));
      EXPECT_EQ(profile->DocumentNumber(), c.selection[i]);
    }
    // One past the end must raise. For an empty selection this asks for item 1.
    EXPECT_EQ(RaisedBy([&] { qr->SelectionItem(static_cast<int32_t>(c.selection.size() + 1)); }).number,
              dm_error::kCollection);
  }
}

TEST_F(QuickRetrieveTest, TheSelectedProfileLeadsToItsVersions) {
  op->Expect(L"QuickRetrieve", {O::SelectText(L"Results_List", Entry(invoice, L"Invoice 7")), O::Click(L"OK_Button")});
  // Both forms are scripted up front, in the order they will open. OK is enough here because the
  // chooser opens with the latest version selected.
  op->Expect(L"VersionChooser", {O::Click(L"OK_Button")});
  auto qr = client->CreateQuickRetrieve();
  ASSERT_EQ(qr->Show(1), 1);
  auto profile = qr->SelectionItem(1);
  EXPECT_EQ(profile->DocumentName(), L"Invoice 7");
  auto version = profile->ChooseVersion(0, L"Versions");
  ASSERT_NE(version, nullptr);
  version->Fetch({});
  EXPECT_EQ(ReadFile(version->FilePath()), "invoice");
  EXPECT_TRUE(op->satisfied());
}

TEST_F(QuickRetrieveTest, ErrorAnswers) {
  // A chosen answer, with its description, without showing the form.
  client->faults().QuickRetrieveAnswer(-5, L"The search server is down.");
  auto qr = client->CreateQuickRetrieve();
  EXPECT_EQ(qr->Show(1), -5);
  EXPECT_EQ(qr->ErrDescription(), L"The search server is down.");
  // No form was scripted for this call, so it has to answer before anything is shown.
  EXPECT_TRUE(screen->shown().empty());
  // The answer is used once; the next show is a normal one and clears the description.
  op->Expect(L"QuickRetrieve", {O::Click(L"Cancel_Button")});
  EXPECT_EQ(qr->Show(1), 0);
  EXPECT_EQ(qr->ErrDescription(), L"");
  // Without a log-in there is nothing to search.
  app.reset();
  auto lonely = client->CreateQuickRetrieve();
  // Again no form is scripted. The missing log-in is reported through the answer and the
  // description, not raised as an error.
  EXPECT_EQ(lonely->Show(1), -1);
  EXPECT_EQ(lonely->ErrDescription(), L"No user is logged in to the DM.");
  EXPECT_TRUE(op->satisfied());
}

}  // namespace
}  // namespace plexudo::reference::testing
