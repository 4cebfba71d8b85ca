// The upload handler as the connection object hands it out: the custom fields of a profile
// form, browsing a field's value, and the upload sorted into a new document or a new version.
#include <gtest/gtest.h>

#include <functional>

#include "adapters/connection_class.h"
#include "upload_testbed.h"

namespace plexudo::testing {
namespace {

// Gives the tests here a logged-off upload handler taken from a real Connection_Class on the
// testbed. A test calls LogIn() when it needs the DM, builds its records with Fields() and sends
// them with Upload() or straight to the handler. Results are then read from the store, the log,
// the DM journal, the screen records and the shared globals. Because those globals outlive a
// single call, tests seed or reset them after the log-in.
class UploadClassTest : public UploadTest {
 public:
  void SetUp() override {
    BuildUploadLibrary(tb);
    // The file has to exist on disk, since an upload whose path names no file is refused before
    // the DM is asked.
    scan = tb.WriteFile("scans/scan.pdf", "scanned content").wstring();
    connection = std::make_shared<Connection_Class>();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use connection
    // and upload without checking them again.
    ASSERT_TRUE(connection->IConnection_Initialise(tb.settings, tb.log));
    upload = connection->IConnection_UploadHandler();
    ASSERT_TRUE(upload);
  }

  // Connects the way the host does and then empties the records, so that a test's log, journal and
  // screen hold just what its own calls produce. Exact comparisons of the log depend on this.
  void LogIn() {
    // The values are put into the list the connection itself supplies, matched by identifier; a
    // parameter with another identifier goes back as it came.
    std::vector<PluginParameter> parameters = connection->IConnection_ConnectionParameters();
    for (auto& parameter : parameters) {
      if (parameter.identifier == L"username") parameter.value = kUser;
      if (parameter.identifier == L"password") parameter.value = L"Secret-1";
      if (parameter.identifier == L"library") parameter.value = kLibrary;
    }
    ASSERT_TRUE(connection->IConnection_Connect(parameters));
    tb.log->Clear();
    tb.dm->journal().Clear();
    tb.screen->ClearRecords();
  }

  // The built-in fields as the host stores them, with the values given by name; a name that is
  // not built in is appended as a field of the type given (String by default).
  std::vector<UploadField> Fields(const std::vector<std::pair<std::wstring, std::wstring>>& values,
                                  const std::vector<std::pair<std::wstring, std::wstring>>& types = {}) {
    std::vector<UploadField> fields;
    // Starting from the handler's own list keeps the built-in records in their order, which tests
    // rely on when they pick one by index, such as fields[3] for the trustees.
    upload->IUpload_GetBuiltinUploadFields(fields);
    for (const auto& [name, value] : values) {
      bool found = false;
      for (auto& field : fields) {
        // The comparison is case-sensitive: "DOCNAME" overwrites the built-in record, while
        // "docname" finds nothing and is appended as a user-defined field. An appended name given
        // a second time is found here and overwritten, so this helper cannot make duplicates;
        // tests that need one push a copy themselves.
        if (field.name == name) {
          field.value = value;
          found = true;
        }
      }
      if (found) continue;
      UploadField field;
      field.name = name;
      field.value = value;
      field.type_name = L"String";
      // A type is looked up for appended fields alone; one given for a built-in name has no
      // effect. Without a break, the last matching entry decides.
      for (const auto& [typed, type] : types)
        if (typed == name) field.type_name = type;
      fields.push_back(field);
    }
    return fields;
  }

  // Takes the records by value, so the list a test holds stays as it was whatever the handler does
  // with its own.
  bool Upload(std::vector<UploadField> fields) {
    std::vector<PluginParameter> parameters;
    return upload->IUpload_UploadDocument(scan, L"ignored.idx", fields, parameters, nullptr);
  }

  std::shared_ptr<Connection_Class> connection;
  std::shared_ptr<IUpload> upload;
};

// The answer 2 stands apart from the answers after a log-in: 1 for success, 0 for a cancelled
// look-up and -1 for a failure. Both outputs are filled beforehand, so clearing or overwriting
// them would show.
TEST_F(UploadClassTest, BeforeALogInTheDmMembersAnswerTwoAndWriteNothing) {
  std::vector<UploadField> fields = Fields({});
  std::vector<PluginParameter> parameters;
  std::vector<UploadField> custom = {UploadField{}};
  std::wstring value = L"untouched";

  EXPECT_EQ(upload->IUpload_GetCustomUploadFields(fields, parameters, custom), 2);
  EXPECT_EQ(upload->IUpload_BrowseStaticFieldValue(L"STORAGE", value, parameters, fields), 2);

  EXPECT_EQ(custom.size(), 1u);
  EXPECT_EQ(value, L"untouched");
  EXPECT_TRUE(tb.log->lines().empty());
  EXPECT_TRUE(tb.dm->journal().empty());
  EXPECT_TRUE(tb.screen->shown().empty());
}

TEST_F(UploadClassTest, FilesANewDocumentFromTheFields) {
  LogIn();
  // The same placeholder text goes into DOCNAME and client_id below. The built-in one keeps the
  // text, the user-defined one becomes this value, which tells the two paths apart.
  tb.settings->SetPlaceholder(L"<<S2>>", L"Operator One");
  SharedLastSavedDocumentNumber = L"previous";

  // In the trustee text three bars separate entries and two bars separate name, type and rights:
  // "DMADMIN||P||255|||CLERKS||G||13" gives a person with rights 255 and a group with rights 13.
  ASSERT_TRUE(Upload(Fields({{L"DOCNAME", L"<<(Operator Name)>>"},
                             {L"Document Trustees", L"DMADMIN||P||255|||CLERKS||G||13"},
                             {L"Parent Folder Number", L"42"},
                             {L"STORAGE", L"KEEP"},
                             {L"VERSION_COMMENT", L"not used for a new document"},
                             {L"client_id", L"<<(Operator Name)>>"},
                             {L"Paid", L"true"}},
                            {{L"Paid", L"Boolean"}})));

  // The shared number is replaced by that of the new document, so "previous" must be gone.
  EXPECT_EQ(SharedLastSavedDocumentNumber, L"4713");
  const auto& lines = tb.log->lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], (LogLine{L"Gathering system and user defined field values.", 8}));
  // Each user-defined value goes through the system placeholders (their lines come between).
  const auto count = std::find(lines.begin(), lines.end(), LogLine{L"Custom field count = 2, Total field count = 13", 8});
  ASSERT_NE(count, lines.end());
  // Paid is the last custom field, so the line just before the count is the one about its value
  // "true".
  EXPECT_EQ(*(count - 1), (LogLine{L"Looking for system placeholders (e.g. <<S1>>) in text: true", 16}));
  EXPECT_EQ(*(count + 1), (LogLine{L"Checking if we are creating a new document or new version.", 8}));
  // The built-in values go as the host gave them; user-defined ones are expanded, named in
  // capitals and converted by their type.
  EXPECT_EQ(Column(kNextNumber, L"DOCNAME"), L"<<(Operator Name)>>");
  EXPECT_EQ(Column(kNextNumber, L"CLIENT_ID"), L"Operator One");
  EXPECT_EQ(Column(kNextNumber, L"PAID"), L"1");
  // No value is passed for APP_ID or PROFILE_FORM in this test, so ACROBAT here and DEF_PROF below
  // show what an upload uses when the test leaves them alone.
  EXPECT_EQ(Column(kNextNumber, L"APP_ID"), L"ACROBAT");
  EXPECT_EQ(Column(kNextNumber, L"STORAGE"), L"KEEP");
  EXPECT_EQ(tb.store->Document(kNextNumber)->form_name, L"DEF_PROF");
  EXPECT_EQ(tb.store->Parents(kNextNumber), (std::vector<int32_t>{kInvoices}));
  EXPECT_EQ(tb.store->Trustees(kNextNumber),
            (std::vector<TrusteeInfo>{{L"DMADMIN", false, 255}, {L"CLERKS", true, 13}}));
  // Without a parent document number the upload takes the new-document path, and the version
  // comment does not turn it into a new version.
  EXPECT_EQ(tb.dm->journal().Count(L"Profile.CreateVersionFromFile"), 0);
}

// "docname" is appended as a String field, its name is put in capitals, and it is set after the
// system columns. DOCNAME is therefore written twice, and "Field name" is what remains.
TEST_F(UploadClassTest, ASmallLetterDocnameIsAUserDefinedColumnThatReplacesTheName) {
  LogIn();
  ASSERT_TRUE(Upload(Fields({{L"DOCNAME", L"Built-in name"}, {L"docname", L"Field name"}})));
  EXPECT_EQ(Column(kNextNumber, L"DOCNAME"), L"Field name");
}

TEST_F(UploadClassTest, TheLastRecordOfABuiltInNameWinsAndAnEmptyTrusteeFieldGivesNone) {
  LogIn();
  std::vector<UploadField> fields = Fields({{L"Document Trustees", L"DMADMIN||P||255"}});
  // A copy of the built-in record becomes a second record of the same name. The index depends on
  // the order of the built-in list, so the name is asserted before the copy is used.
  UploadField again = fields[3];
  ASSERT_EQ(again.name, L"Document Trustees");
  again.value = L"";
  fields.push_back(again);
  UploadField storage = fields[7];
  ASSERT_EQ(storage.name, L"STORAGE");
  storage.value = L"LATER";
  fields.push_back(storage);

  // Two kinds of duplicate go in together: an empty later trustee value and a filled later STORAGE
  // value. The empty one does not override the earlier record, the filled one does.
  ASSERT_TRUE(Upload(fields));

  // The empty value changes nothing: the first record's trustees stay.
  EXPECT_EQ(tb.store->Trustees(kNextNumber), (std::vector<TrusteeInfo>{{L"DMADMIN", false, 255}}));
  EXPECT_EQ(Column(kNextNumber, L"STORAGE"), L"LATER");
}

TEST_F(UploadClassTest, AParentDocumentNumberAddsAVersionAndIgnoresTheNewDocumentFields) {
  LogIn();
  SharedLastSavedDocumentNumber = L"previous";

  // Several of these values would stop a new document: an unknown form, trustee rights "x" and a
  // column the form lacks. The upload succeeding shows that the version path does not act on them.
  ASSERT_TRUE(Upload(Fields({{L"Parent Document Number", L"4711"},
                             {L"VERSION_COMMENT", L"signed"},
                             {L"AUTHOR_ID", L"DMADMIN"},
                             {L"TYPIST_ID", L"JSMITH"},
                             {L"DOCNAME", L"ignored"},
                             {L"PROFILE_FORM", L"NO_SUCH_FORM"},
                             {L"Document Trustees", L"NOBODY||P||x"},
                             {L"UNKNOWN_COLUMN", L"ignored"}})));

  // For a version the recent number is that of the parent document, as no new document number is
  // given out.
  EXPECT_EQ(SharedLastSavedDocumentNumber, L"4711");
  // The library starts with three documents and still has three; the file went in as the second
  // version of the lease.
  EXPECT_EQ(tb.store->DocumentCount(kLibrary), 3);
  const auto versions = tb.store->Versions(kLease);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].comment, L"signed");
  EXPECT_EQ(versions[1].author_id, L"DMADMIN");
  EXPECT_EQ(versions[1].typist_id, L"JSMITH");
  EXPECT_EQ(tb.store->Document(kLease)->document_name(), L"Lease agreement");
}

TEST_F(UploadClassTest, TheRecentDocumentNumberAfterEachEnding) {
  // One row per way an upload can end without filing. The table keeps the preparation as a
  // function because the last row has to break a shared object after the log-in.
  struct Case {
    const char* name;
    std::function<void(UploadClassTest&)> arrange;
    std::vector<std::pair<std::wstring, std::wstring>> fields;
    bool filed;
    std::wstring number;
    std::vector<LogLine> tail;  // the last lines
  };
  // A log line with std::nullopt is one written without a level. The caught error leaves two
  // lines, one at level 1 with the member name and error number 91, and one without a level for
  // the reader of the log.
  const std::vector<Case> cases = {
      {"a refused upload", [](UploadClassTest&) {}, {{L"PROFILE_FORM", L"NO_SUCH_FORM"}}, false, L"",
       {{L"Invalid Profile Name = NO_SUCH_FORM", std::nullopt}}},
      {"a refused version", [](UploadClassTest&) {}, {{L"Parent Document Number", L"999"}}, false, L"",
       {{L"EDocs_Class.AddVersion: Object variable not set (document profile)", 1}}},
      {"a caught error leaves no earlier number behind",
       [](UploadClassTest&) { SharedEDocs.reset(); }, {}, false, L"",
       {{L"Upload_Class.IUpload_UploadDocument: Object variable not set (SharedEDocs): 91", 1},
        {L"Error uploading document: Object variable not set (SharedEDocs)", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Logging in comes before arrange, so that a row can take SharedEDocs away from a working
    // connection; the other order would undo the preparation.
    LogIn();
    c.arrange(*this);
    // With a number seeded, an empty result proves that the handler cleared it, so a refused
    // upload cannot pass off an earlier document as its own.
    SharedLastSavedDocumentNumber = L"previous";

    EXPECT_EQ(Upload(Fields(c.fields)), c.filed);

    EXPECT_EQ(SharedLastSavedDocumentNumber, c.number);
    const auto& lines = tb.log->lines();
    // Checked fatally because the next comparison steps back from end(), which must not go past
    // the first line.
    ASSERT_GE(lines.size(), c.tail.size());
    EXPECT_EQ(std::vector<LogLine>(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), lines.end()), c.tail);
  }
}

// With two PROFILE_FORM records the later one decides: NO_SUCH_FORM comes first and DEF_PROF last,
// and the answer is 1. BrowsingUsesTheFirstProfileForm shows the opposite choice for browsing.
TEST_F(UploadClassTest, CustomFieldsAreTheColumnsOfTheLastProfileForm) {
  LogIn();
  std::vector<UploadField> fields = Fields({{L"PROFILE_FORM", L"NO_SUCH_FORM"}});
  UploadField last = fields[6];
  ASSERT_EQ(last.name, L"PROFILE_FORM");
  last.value = L"DEF_PROF";
  fields.push_back(last);
  std::vector<PluginParameter> parameters;
  std::vector<UploadField> custom;

  ASSERT_EQ(upload->IUpload_GetCustomUploadFields(fields, parameters, custom), 1);

  const std::vector<std::wstring> all_types = {L"String", L"Boolean", L"Currency", L"Date",
                                               L"Decimal", L"Integer", L"Text"};
  // The fatal check on the size protects the indexed reads below, whose highest index is 12.
  ASSERT_EQ(custom.size(), 13u);
  struct Expected {
    std::wstring name, type_name;
    Bool16 last_flag;
  };
  // A sample of the 13 columns by position: a plain text column, a system column with a dollar
  // sign, a date, a number, and REVIEWED, the one here whose last_flag is false.
  const std::vector<std::pair<size_t, Expected>> checks = {
      {0, {L"DOCNAME", L"String", kTrue16}},    {6, {L"$DEFAULT_RIGHTS", L"Integer", kTrue16}},
      {10, {L"DUE_DATE", L"Date", kTrue16}},    {11, {L"PAGES", L"Integer", kTrue16}},
      {12, {L"REVIEWED", L"String", kFalse16}},
  };
  for (const auto& [index, expected] : checks) {
    SCOPED_TRACE(ToUtf8(expected.name));
    const UploadField& field = custom[index];
    EXPECT_EQ(field.name, expected.name);
    EXPECT_EQ(field.value, L"");
    EXPECT_EQ(field.type_list, all_types);
    EXPECT_EQ(field.type_name, expected.type_name);
    EXPECT_EQ(field.switches, 0);
    EXPECT_EQ(field.number_1, 0);
    EXPECT_EQ(field.number_2, 0);
    EXPECT_EQ(field.next_to_last_flag, kTrue16);
    EXPECT_EQ(field.last_flag, expected.last_flag);
  }
}

TEST_F(UploadClassTest, CustomFieldsOfAFormTheDmDoesNotKnowAnswerMinusOne) {
  LogIn();
  // The application is blanked as well, which leaves the unknown form name as the only thing to
  // choose a form by.
  std::vector<UploadField> fields = Fields({{L"PROFILE_FORM", L"NO_SUCH_FORM"}, {L"APP_ID", L""}});
  std::vector<PluginParameter> parameters;
  std::vector<UploadField> custom = {UploadField{}};

  EXPECT_EQ(upload->IUpload_GetCustomUploadFields(fields, parameters, custom), -1);

  EXPECT_EQ(custom.size(), 1u) << "untouched";
}

TEST_F(UploadClassTest, BrowsingAFieldOpensItsLookUp) {
  LogIn();
  // A row names the field to browse, the form in the records, what the operator does in the
  // window, and the expected answer, value and windows shown.
  struct Case {
    const char* name;
    std::wstring field_name;
    std::wstring profile_form;
    std::function<void(UploadClassTest&)> answer;
    int32_t result;
    std::wstring value;
    std::vector<std::wstring> forms;
  };
  // The returned text is built from what was picked. "42 - Invoices" gives "42", and in the access
  // form the name CLERKS, the rights 13 and the group button give "CLERKS||G||13". Cancelling
  // answers 0 and leaves the value at "before".
  const std::vector<Case> cases = {
      {"the trustees in the access form", L"Document Trustees", L"DEF_PROF",
       [](UploadClassTest& t) {
         t.tb.op->Expect(L"AccessForm", {OperatorAction::Type(L"Name_Textbox", L"CLERKS"),
                                         OperatorAction::Type(L"Rights_Textbox", L"13"),
                                         OperatorAction::Click(L"AddGroup_Button"), OperatorAction::Click(L"OK_Button")});
       },
       1, L"CLERKS||G||13", {L"AccessForm"}},
      {"a parent folder: its number, not its name", L"Parent Folder Number", L"",
       [](UploadClassTest& t) {
         t.tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"42 - Invoices"),
                                           OperatorAction::Click(L"OK_Button")});
       },
       1, L"42", {L"QuickRetrieve"}},
      {"a parent document, with documents offered", L"Parent Document Number", L"",
       [](UploadClassTest& t) {
         t.tb.op->Expect(L"QuickRetrieve", {OperatorAction::SelectText(L"Results_List", L"4711 - Lease agreement"),
                                           OperatorAction::Click(L"OK_Button")});
       },
       1, L"4711", {L"QuickRetrieve"}},
      {"the profile form from the list", L"PROFILE_FORM", L"",
       [](UploadClassTest& t) {
         t.tb.op->Expect(L"ChooseFromList_Form",
                         {OperatorAction::SelectText(L"List1", L"DEF_PROF"), OperatorAction::Click(L"OKButton")});
       },
       1, L"DEF_PROF", {L"ChooseFromList_Form"}},
      {"any other name: the values of that column", L"TYPE_ID", L"DEF_PROF",
       [](UploadClassTest& t) { t.tb.op->Expect(L"LookupList", {OperatorAction::Click(L"Cancel_Button")}); }, 0,
       L"before", {L"LookupList"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb.screen->ClearRecords();
    tb.dm->journal().Clear();
    // The operator's actions are queued before the call, because the look-up window opens and
    // closes within it.
    c.answer(*this);
    // The folder, document and form look-ups run with a blank PROFILE_FORM, so they do not depend
    // on it; the trustee and column look-ups get DEF_PROF.
    std::vector<UploadField> fields = Fields({{L"PROFILE_FORM", c.profile_form}});
    std::vector<PluginParameter> parameters;
    std::wstring value = L"before";

    EXPECT_EQ(upload->IUpload_BrowseStaticFieldValue(c.field_name, value, parameters, fields), c.result);

    EXPECT_EQ(value, c.value);
    std::vector<std::wstring> shown;
    for (const auto& form : tb.screen->shown()) shown.push_back(form.form_name);
    EXPECT_EQ(shown, c.forms);
  }
  EXPECT_EQ(tb.dm->journal().Count(L"QuickRetrieve.Show"), 0);
}

TEST_F(UploadClassTest, TheTrusteesAndColumnLookUpsNeedAProfileForm) {
  LogIn();
  // One special name and one ordinary column name, as the two take different look-ups yet share
  // this requirement. The refusal comes before a window opens and names the field in its log line.
  for (const std::wstring field_name : {L"Document Trustees", L"STORAGE"}) {
    SCOPED_TRACE(ToUtf8(field_name));
    tb.log->Clear();
    std::vector<UploadField> fields = Fields({{L"PROFILE_FORM", L""}});
    std::vector<PluginParameter> parameters;
    std::wstring value = L"before";

    EXPECT_EQ(upload->IUpload_BrowseStaticFieldValue(field_name, value, parameters, fields), -1);

    EXPECT_EQ(tb.log->lines(),
              (std::vector<LogLine>{{L"PROFILE_FORM is required to display lookup for " + field_name, std::nullopt}}));
    EXPECT_EQ(value, L"before");
    EXPECT_TRUE(tb.screen->shown().empty());
  }
}

TEST_F(UploadClassTest, BrowsingUsesTheFirstProfileForm) {
  LogIn();
  // The first record is blank and the second names a valid form. The answer -1 shows that browsing
  // stops at the first and does not go on to a filled one.
  std::vector<UploadField> fields = Fields({{L"PROFILE_FORM", L""}});
  UploadField second = fields[6];
  second.value = L"DEF_PROF";
  fields.push_back(second);
  std::vector<PluginParameter> parameters;
  std::wstring value;
  EXPECT_EQ(upload->IUpload_BrowseStaticFieldValue(L"STORAGE", value, parameters, fields), -1);
  EXPECT_TRUE(tb.screen->shown().empty());
}

TEST_F(UploadClassTest, ACaughtErrorWhileBrowsingOrReadingColumnsIsWrittenTwice) {
  LogIn();
  // Reset after the log-in, so that the missing object is met inside the two calls under test and
  // not while connecting.
  SharedParameterHelper.reset();
  std::vector<UploadField> fields = Fields({});
  std::vector<PluginParameter> parameters;
  std::vector<UploadField> custom;
  std::wstring value;
  const std::wstring missing = L"Object variable not set (SharedParameterHelper)";

  EXPECT_EQ(upload->IUpload_GetCustomUploadFields(fields, parameters, custom), -1);
  EXPECT_EQ(upload->IUpload_BrowseStaticFieldValue(L"STORAGE", value, parameters, fields), -1);

  // Two failing calls give four lines. In each pair the level-1 line carries the member name and
  // the number 91, and the line without a level carries a readable text; the exceptions themselves
  // do not reach the caller.
  EXPECT_EQ(tb.log->lines(),
            (std::vector<LogLine>{{L"Upload_Class.IUpload_GetCustomUploadFields: " + missing + L": 91", 1},
                                  {L"Error getting custom fields: " + missing, std::nullopt},
                                  {L"Upload_Class.IUpload_BrowseStaticFieldValue: " + missing + L": 91", 1},
                                  {L"Error browsing static field: " + missing, std::nullopt}}));
}

}  // namespace
}  // namespace plexudo::testing
