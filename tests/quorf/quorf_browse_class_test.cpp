// The Quorf handler as the connection object hands it out: browsing a data-entry field's
// column values, folders or trustees, and the look-ups behind its two custom parameters.
#include <gtest/gtest.h>

#include <functional>

#include "adapters/connection_class.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"
#include "reference/testbed/testbed.h"

namespace plexudo::testing {
namespace {

using reference::LogLine;
using reference::OperatorAction;

// Holds a testbed, a connection initialised on its settings and log, and the Quorf handler taken
// from that connection. SetUp stops short of logging in, so a test can check the logged-out
// answers or call LogIn itself. The members are public because the case tables' lambdas reach them
// through a plain QuorfTest&, which protected access would not allow from a TEST_F body.
class QuorfTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto fixture = tb.fixture();
    reference::ColumnSpec client;
    client.name = L"CLIENT_ID";
    client.lookup = {{{L"CLIENT_ID", L"C100"}, {L"CLIENT_NAME", L"Acme"}},
                     {{L"CLIENT_ID", L"C200"}, {L"CLIENT_NAME", L"Globex"}}};
    fixture.Library(L"MAIN")
        .User(L"ALICE", L"Secret-1", L"MAIN")
        .Group(L"CLERKS", {L"ALICE"})
        .StandardProfileForm(L"MAIN", L"DEF_PROF", {client})
        .Application(L"MAIN", L"ACROBAT", L"pdf", L"DEF_PROF");
    // The folder is numbered 42 explicitly, while the document is given no number. BrowseModes
    // expects the document as 43, so another folder or document added between the two can shift
    // that expectation.
    fixture.Folder(L"MAIN", L"DEF_PROF", L"Invoices", {}, 42);
    fixture.Document(L"MAIN", L"DEF_PROF", L"Contract", L"ACROBAT", {{"text", L"ALICE", L"ALICE", L""}});
    connection = std::make_shared<Connection_Class>();
    // A fatal failure here skips the test body, but TearDown still runs, so a broken start is
    // reported once and not as a null handler in each test.
    ASSERT_TRUE(connection->IConnection_Initialise(tb.settings, tb.log));
    quorf = connection->IConnection_QuorfHandler();
    ASSERT_TRUE(quorf);
  }

  // The scripted operator collects its complaints instead of raising them, so they become test
  // failures only here. A script left over means that a form the test expected was never opened.
  void TearDown() override {
    for (const auto& failure : tb.op->failures()) ADD_FAILURE() << ToUtf8(failure);
    EXPECT_EQ(tb.op->remaining(), 0u) << "forms scripted but never shown";
  }

  // Fills the user, password and library into the connection's own published parameters, so the
  // other parameters keep their published values.
  void LogIn() {
    std::vector<PluginParameter> parameters = connection->IConnection_ConnectionParameters();
    for (auto& parameter : parameters) {
      if (parameter.identifier == L"username") parameter.value = L"ALICE";
      if (parameter.identifier == L"password") parameter.value = L"Secret-1";
      if (parameter.identifier == L"library") parameter.value = L"MAIN";
    }
    ASSERT_TRUE(connection->IConnection_Connect(parameters));
    // Connecting leaves its own traces. Clearing them lets a test compare the whole log, journal
    // and list of forms with what it caused itself.
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
  }

  // The published parameters with the values given by identifier.
  std::vector<PluginParameter> Parameters(const std::vector<std::pair<std::wstring, std::wstring>>& values) {
    // Parameters that are not named keep their published values, which several cases rely on. An
    // identifier that matches no published parameter is silently dropped, so a misspelt one in a
    // test changes nothing.
    std::vector<PluginParameter> parameters = quorf->IQuorf_FieldBrowseParameters();
    for (const auto& [identifier, value] : values)
      for (auto& parameter : parameters)
        if (parameter.identifier == identifier) parameter.value = value;
    return parameters;
  }

  std::vector<std::wstring> FormsShown() const {
    std::vector<std::wstring> names;
    for (const auto& form : tb.screen->shown()) names.push_back(form.form_name);
    return names;
  }

  // Members are destroyed in reverse order, so being declared first keeps the testbed alive until
  // the handler and the connection are gone.
  reference::Testbed tb;
  std::shared_ptr<Connection_Class> connection;
  std::shared_ptr<IQuorf> quorf;
};

// Here the two-element list must survive as it was, unlike after a log-in, where even a browse
// that fails cuts it to one empty element. The answer 2 therefore has to come before the reset.
TEST_F(QuorfTest, BeforeALogInBothMembersAnswerTwoAndTouchNothing) {
  std::vector<PluginParameter> parameters = Parameters({});
  std::vector<std::wstring> values = {L"a", L"b"};
  std::vector<std::wstring> hidden = {L"h"};
  std::wstring value = L"untouched";

  EXPECT_EQ(quorf->IQuorf_BrowseField(parameters, values, hidden), 2);
  EXPECT_EQ(quorf->IQuorf_EditCustomParameter(L"profile_form_name", parameters, value), 2);

  EXPECT_EQ(values, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(value, L"untouched");
  EXPECT_TRUE(tb.log->lines().empty());
  EXPECT_TRUE(tb.dm->journal().empty());
  EXPECT_TRUE(tb.screen->shown().empty());
}

TEST_F(QuorfTest, BrowseModes) {
  LogIn();
  // One row holds the parameters to set, the operator's script, and the expected result, value and
  // forms. In this table 1 goes with a confirmed form, 0 with a cancelled one or an unknown mode,
  // and -1 with a look-up that could not be made.
  struct Case {
    const char* name;
    std::vector<std::pair<std::wstring, std::wstring>> parameters;
    std::function<void(QuorfTest&)> answer;
    int32_t result;
    std::wstring value;
    std::vector<std::wstring> forms;
    // The two values used below are 1381 with documents hidden and 1389 with them shown, so
    // display_documents accounts for a difference of 8.
    int16_t quick_retrieve_flags = 0;  // 0: no Quick Retrieve
  };
  const std::vector<Case> cases = {
      {"column values: the chosen row's value of the column",
       {{L"browse_mode", L"Column Values"}, {L"column_name", L"CLIENT_ID"}},
       [](QuorfTest& t) {
         // Rows count from 0, so index 1 is the second look-up row of the fixture, C200 and
         // Globex. Of that row only the CLIENT_ID cell comes back, because column_name asks for
         // it.
         t.tb.op->Expect(L"LookupList", {OperatorAction::Select(L"Lookup_List", 1), OperatorAction::Click(L"OK_Button")});
       },
       1, L"C200", {L"LookupList"}},
      {"folders: the chosen folder's number, not its name", {{L"browse_mode", L"Folders"}},
       [](QuorfTest& t) {
         // The list shows number and name joined as "42 - Invoices", and only the 42 may come
         // back.
         t.tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"42 - Invoices"),
                                           OperatorAction::Click(L"OK_Button")});
       },
       1, L"42", {L"QuickRetrieve"}, 1381},
      {"folders with documents shown", {{L"browse_mode", L"Folders"}, {L"display_documents", L"Yes"}},
       [](QuorfTest& t) {
         // The document can be picked only because display_documents is exactly "Yes". The next
         // case shows that "yes" gives the same flags as leaving it out.
         t.tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"43 - Contract"),
                                           OperatorAction::Click(L"OK_Button")});
       },
       1, L"43", {L"QuickRetrieve"}, 1389},
      {"yes in small letters hides the documents", {{L"browse_mode", L"Folders"}, {L"display_documents", L"yes"}},
       [](QuorfTest& t) { t.tb.op->Expect(L"QuickRetrieve", {OperatorAction::Click(L"Cancel_Button")}); }, 0, L"",
       {L"QuickRetrieve"}, 1381},
      {"trustees: the security string", {{L"browse_mode", L"Trustees"}},
       [](QuorfTest& t) {
         // The typed name and rights come back as the outer parts of ALICE||P||5. The person has
         // to be added before OK, as the next case shows: OK alone gives an empty string but still
         // answers 1.
         t.tb.op->Expect(L"AccessForm", {OperatorAction::Type(L"Name_Textbox", L"ALICE"),
                                         OperatorAction::Type(L"Rights_Textbox", L"5"),
                                         OperatorAction::Click(L"AddPerson_Button"), OperatorAction::Click(L"OK_Button")});
       },
       1, L"ALICE||P||5", {L"AccessForm"}},
      {"trustees with none set leave the element empty", {{L"browse_mode", L"Trustees"}},
       [](QuorfTest& t) { t.tb.op->Expect(L"AccessForm", {OperatorAction::Click(L"OK_Button")}); }, 1, L"",
       {L"AccessForm"}},
      {"column values without a form name", {{L"browse_mode", L"Column Values"}, {L"profile_form_name", L""}},
       [](QuorfTest&) {}, -1, L"", {}},
      {"a mode in other letters", {{L"browse_mode", L"folders"}}, [](QuorfTest&) {}, 0, L"", {}},
      {"no mode", {{L"browse_mode", L""}}, [](QuorfTest&) {}, 0, L"", {}},
  };
  // All cases share one log-in and one testbed, so the forms and the journal are cleared each
  // time, or a case would also count the forms of the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.screen->ClearRecords();
    tb.dm->journal().Clear();
    // The script has to be queued before the browse, which opens its form within the call. Cases
    // that expect no form queue nothing.
    c.answer(*this);
    std::vector<PluginParameter> parameters = Parameters(c.parameters);
    std::vector<std::wstring> values = {L"old", L"older"};
    std::vector<std::wstring> hidden = {L"hidden"};

    EXPECT_EQ(quorf->IQuorf_BrowseField(parameters, values, hidden), c.result);

    // The list goes in with two old elements, so this shows that it is replaced as a whole. It
    // holds for the results 0 and -1 too, where the one element is empty.
    EXPECT_EQ(values, std::vector<std::wstring>{c.value}) << "one element, reset before the look-up";
    EXPECT_EQ(hidden, std::vector<std::wstring>{L"hidden"});
    EXPECT_EQ(FormsShown(), c.forms);
    const auto shows = tb.dm->journal().Calls(L"QuickRetrieve.Show");
    if (c.quick_retrieve_flags) {
      // Fatal, because the next line reads shows[0].
      ASSERT_EQ(shows.size(), 1u);
      EXPECT_EQ(shows[0].arguments, (std::vector<std::wstring>{std::to_wstring(c.quick_retrieve_flags)}));
    } else {
      EXPECT_TRUE(shows.empty());
    }
  }
}

TEST_F(QuorfTest, ALaterRecordOfTheSameIdentifierWins) {
  LogIn();
  std::vector<PluginParameter> parameters = Parameters({{L"browse_mode", L"Trustees"}});
  // The copy has the identifier of the first published parameter, which the test takes to be
  // browse_mode. If the first record won, Trustees would open AccessForm; as the last one wins,
  // "Nothing" matches no mode and gives 0.
  PluginParameter later = parameters[0];
  later.value = L"Nothing";
  parameters.push_back(later);
  std::vector<std::wstring> values;
  std::vector<std::wstring> hidden;

  EXPECT_EQ(quorf->IQuorf_BrowseField(parameters, values, hidden), 0);
  EXPECT_TRUE(tb.screen->shown().empty());
}

TEST_F(QuorfTest, EditCustomParameter) {
  LogIn();
  struct Case {
    const char* name;
    std::wstring parameter_id;
    std::vector<PluginParameter> parameters;
    std::function<void(QuorfTest&)> answer;
    int32_t result;
    std::wstring value;
    std::vector<std::wstring> forms;
  };
  // Parameters({}) names no form, so the column case depends on the published profile_form_name
  // being a form of the fixture. The case after it passes no records at all, which leaves no form
  // to read columns from.
  const std::vector<Case> cases = {
      {"the profile form from the list", L"profile_form_name", Parameters({}),
       [](QuorfTest& t) {
         t.tb.op->Expect(L"ChooseFromList_Form",
                         {OperatorAction::SelectText(L"List1", L"DEF_PROF"), OperatorAction::Click(L"OKButton")});
       },
       1, L"DEF_PROF", {L"ChooseFromList_Form"}},
      {"a column of the form named by the parameters", L"column_name", Parameters({}),
       [](QuorfTest& t) {
         t.tb.op->Expect(L"ChooseFromList_Form",
                         {OperatorAction::SelectText(L"List1", L"CLIENT_ID"), OperatorAction::Click(L"OKButton")});
       },
       1, L"CLIENT_ID", {L"ChooseFromList_Form"}},
      {"a column with no form record: the columns of no form cannot be read", L"column_name", {}, [](QuorfTest&) {},
       -1, L"before", {}},
      {"any other parameter", L"browse_mode", Parameters({}), [](QuorfTest&) {}, 0, L"before", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.screen->ClearRecords();
    c.answer(*this);
    std::vector<PluginParameter> parameters = c.parameters;
    // A value that no case can produce, so the -1 and 0 cases show that the caller's text is left
    // alone unless something was chosen.
    std::wstring value = L"before";

    EXPECT_EQ(quorf->IQuorf_EditCustomParameter(c.parameter_id, parameters, value), c.result);

    EXPECT_EQ(value, c.value);
    EXPECT_EQ(FormsShown(), c.forms);
  }
}

TEST_F(QuorfTest, ACaughtErrorIsWrittenAndAnswersMinusOne) {
  LogIn();
  // Taking the shared helper away makes both members fail when they read their parameters. The
  // log-in has to come first, since without it they answer 2 and never get that far.
  SharedParameterHelper.reset();
  std::vector<PluginParameter> parameters = Parameters({});
  std::vector<std::wstring> values = {L"old", L"older"};
  std::vector<std::wstring> hidden;
  std::wstring value;
  const std::wstring missing = L"Object variable not set (SharedParameterHelper)";

  EXPECT_EQ(quorf->IQuorf_BrowseField(parameters, values, hidden), -1);
  EXPECT_EQ(values, std::vector<std::wstring>{L""}) << "reset before the parameters are read";
  EXPECT_EQ(quorf->IQuorf_EditCustomParameter(L"column_name", parameters, value), -1);

  // Both calls are compared as one exact sequence: browsing writes the error with a number and
  // then a line for the user without one, while editing writes only the numbered line.
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"QuorfBrowse_Class.IQuorf_BrowseField: " + missing, 1},
                                                   {L"Error browsing field: " + missing, std::nullopt},
                                                   {L"QuorfBrowse_Class.IQuorf_EditCustomParameter: " + missing, 1}}));
}

}  // namespace
}  // namespace plexudo::testing
