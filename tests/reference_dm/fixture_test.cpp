// Fixtures from YAML and the demo library.
#include <yaml-cpp/yaml.h>

#include "dm_test_support.h"

namespace plexudo::reference::testing {
namespace {

// Works on a bare store without a client, as loading a fixture needs no more. folder_ must stay
// declared before store, because the initialiser list builds the storage path from it.
class FixtureTest : public ::testing::Test {
 protected:
  FixtureTest() : folder_(FreshFolder()), store(DmStore::InMemory(folder_ / "storage")) {}
  ~FixtureTest() override {
    // A folder that cannot be removed is left behind without failing the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
  std::shared_ptr<DmStore> store;
};

TEST_F(FixtureTest, AYamlFixtureBuildsTheLibrary) {
  // The text covers each kind of entry once and includes two sorts of missing value: a blank
  // CLIENT_ID in a look-up row and a null setting. The user names the library MAIN before the text
  // defines it, so the order of the sections must not matter.
  const YAML::Node node = YAML::Load(R"yaml(
users:
  - {id: DMADMIN, password: secret, library: MAIN, name: Admin}
groups:
  - {name: CLERKS, members: [DMADMIN]}
libraries:
  - name: MAIN
    forms:
      - name: DEF_PROF
        type: 1
        standard: true
        columns:
          - name: CLIENT_ID
            lookup:
              - {CLIENT_ID: C1, CLIENT_NAME: Acme}
              - {CLIENT_ID: , CLIENT_NAME: Nobody}
          - {name: PAGES, type: 4, read_only: true, default: "0", required: true}
      - {name: SEARCH, type: 2}
    applications:
      - {id: ACROBAT, extension: pdf, form: DEF_PROF}
    settings:
      - {section: Library, name: RequireRecordInFile, value: "Y"}
      - {section: Library, name: Other, value: null}
    folders:
      - {number: 42, name: Invoices, form: DEF_PROF}
    documents:
      - number: 100
        name: Contract
        form: DEF_PROF
        app: ACROBAT
        columns: {TYPE_ID: CONTRACT}
        parents: [42]
        versions:
          - {content: "first", author: DMADMIN, comment: draft}
          - {content: "second", locked: true}
        trustees:
          - {name: DMADMIN, rights: 255}
          - {name: CLERKS, group: true, rights: 5}
  - name: SECOND
)yaml");
  LoadFixture(*store, node);
  EXPECT_EQ(store->LibraryNames(), (std::vector<std::wstring>{L"MAIN", L"SECOND"}));
  EXPECT_TRUE(store->CheckPassword(L"DMADMIN", L"secret"));
  EXPECT_EQ(store->User(L"DMADMIN")->default_library, L"MAIN");
  EXPECT_EQ(store->Groups(), std::vector<std::wstring>{L"CLERKS"});
  const auto forms = store->Forms(L"MAIN");
  ASSERT_EQ(forms.size(), 2u);
  // The form is marked standard, so the standard columns come first and its own two follow. That
  // makes PAGES the last column and CLIENT_ID the one before it. The check is fatal because the
  // lines below index from the end.
  ASSERT_EQ(forms[0].columns.size(), StandardColumns().size() + 2);
  const ColumnSpec& pages = forms[0].columns.back();
  EXPECT_EQ(pages.name, L"PAGES");
  EXPECT_EQ(pages.type_code, 4);
  EXPECT_TRUE(pages.read_only);
  EXPECT_TRUE(pages.required);
  EXPECT_EQ(pages.default_value, L"0");
  // The blank CLIENT_ID of the second row must be kept as an empty string, not dropped from the
  // row.
  EXPECT_EQ(forms[0].columns[forms[0].columns.size() - 2].lookup,
            (std::vector<LookupRowSpec>{{{L"CLIENT_ID", L"C1"}, {L"CLIENT_NAME", L"Acme"}},
                                        {{L"CLIENT_ID", L""}, {L"CLIENT_NAME", L"Nobody"}}}));
  EXPECT_EQ(forms[1].type_code, 2);
  EXPECT_EQ(store->Application(L"MAIN", L"ACROBAT")->extension, L"pdf");
  const auto settings = store->Settings(L"MAIN");
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].value, std::optional<std::wstring>(L"Y"));
  // A null setting stays in the list with no value, which differs both from an empty text and from
  // a setting that is absent.
  EXPECT_EQ(settings[1].value, std::nullopt);

  // Folders are looked up by number in the same way as documents, and only is_folder tells the two
  // apart.
  const auto folder = store->Document(42);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_folder());
  const auto document = store->Document(100);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->document_name(), L"Contract");
  EXPECT_EQ(document->columns.at(L"TYPE_ID"), L"CONTRACT");
  EXPECT_EQ(store->Parents(100), std::vector<int32_t>{42});
  // The order of the fixture is kept, and the flag separates a group from a user; without a group
  // key the trustee is a user.
  EXPECT_EQ(store->Trustees(100), (std::vector<TrusteeInfo>{{L"DMADMIN", false, 255}, {L"CLERKS", true, 5}}));
  const auto versions = store->Versions(100);
  ASSERT_EQ(versions.size(), 2u);
  // The content given in the text is written to a real file for each version.
  EXPECT_EQ(ReadFile(versions[0].file), "first");
  EXPECT_EQ(versions[0].comment, L"draft");
  // The name is made of the document number, the version number and the extension of the
  // application: 100, v1 and the pdf of ACROBAT.
  EXPECT_EQ(versions[0].file.filename(), "100_v1.pdf");
  EXPECT_TRUE(versions[1].locked);
  EXPECT_FALSE(versions[0].locked);
}

TEST_F(FixtureTest, AWrongFixtureNamesTheNode) {
  struct Case {
    // Some rows point into the strings built below, so those must stay alive and unchanged while
    // the cases are used.
    const char* yaml;
    std::wstring mentions;
    int line = 0;  // the line the error names; 0: not checked
  };
  // A library with a form and a folder, for the mistakes that point at nothing.
  const std::string library = "libraries:\n  - name: L\n    forms: [{name: F, standard: true}]\n"
                              "    folders: [{number: 7, name: Box, form: F}]\n";
  const std::string unknown_form = library + "    documents: [{name: D, form: G, app: X}]\n";
  // The library has only folder 7, so parent 8 points at nothing.
  const std::string unknown_parent = library + "    documents: [{name: D, form: F, app: X, parents: [8]}]\n";
  const std::string user_trustee = "users: [{id: ANN}]\n" + library +
                                   "    documents: [{name: D, form: F, app: X, trustees: [{name: BOB, rights: 1}]}]\n";
  // ANN exists, but as a user. Asking for her as a group must fail, so a trustee is looked up by
  // kind as well as by name.
  const std::string group_trustee =
      "users: [{id: ANN}]\n" + library +
      "    documents: [{name: D, form: F, app: X, trustees: [{name: ANN, group: true, rights: 1}]}]\n";
  // 256 is the first value above the allowed range of 0 to 255.
  const std::string rights = "users: [{id: ANN}]\n" + library +
                             "    documents:\n      - {name: D, form: F, app: X, trustees: [{name: ANN, rights: 256}]}\n";
  // The expected text is only a part of the message, so a case can leave out the start of the
  // path. The ARCHIVE case clashes because demo: true already brings in a library of that name.
  const std::vector<Case> cases = {
      {"users: [{password: x}]", L"fixture.users[0]: 'id' is required"},
      {"libraries: [{name: L, forms: [{name: F, type: many}]}]", L"fixture.libraries[0].forms[0]: 'type' must be a number"},
      {"libraries: [{name: L, documents: [{name: D, form: F}]}]", L"fixture.libraries[0].documents[0]: 'app' is required"},
      {"libraries: {name: L}", L"fixture: 'libraries' must be a list"},
      {"- a list", L"fixture: must be a map"},
      {"users:\n  - {id: A, pasword: x}", L"fixture.users[0]: unknown key 'pasword'", 2},
      {"user: []", L"fixture: unknown key 'user' (did you mean users?)", 1},
      {"colour: red", L"fixture: unknown key 'colour' (expected one of: demo, users, groups, libraries)", 1},
      {"users: []\nlibraries: []\nusers: [{id: A}]", L"the key 'users' is given twice (first at line 1)", 3},
      {"users:\n  - {id: A}\n  - {id: A}", L"fixture.users[1]: the user A is given twice", 3},
      {"libraries: [{name: L}, {name: L}]", L"fixture.libraries[1]: the library L is given twice", 1},
      {"demo: true\nlibraries:\n  - {name: ARCHIVE}", L"the library ARCHIVE is given twice", 3},
      {unknown_form.c_str(), L"documents[0]: no form 'G' in library L (its forms: F)", 5},
      {unknown_parent.c_str(), L"documents[0].parents[0]: no document or folder 8", 5},
      {user_trustee.c_str(), L"trustees[0]: no user 'BOB'", 6},
      {group_trustee.c_str(), L"trustees[0]: no group 'ANN'", 6},
      {rights.c_str(), L"trustees[0]: rights are 0 to 255, not 256", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    // Each case gets an empty store. In a shared one, a user A or library L left by an earlier
    // case could cause a duplicate error of its own.
    auto fresh = DmStore::InMemory(folder_ / "other");
    const ErrorInfo raised = RaisedBy([&] { LoadFixture(*fresh, YAML::Load(c.yaml)); });
    EXPECT_EQ(raised.number, dm_error::kInvalidArgument);
    EXPECT_NE(raised.description.find(c.mentions), std::wstring::npos) << ToUtf8(raised.description);
    if (c.line) {
      // ErrorInfo carries only number and description, so the text is loaded a second time, into
      // another empty store, to catch the FixtureError itself and read its line.
      try {
        LoadFixture(*DmStore::InMemory(folder_ / "again"), YAML::Load(c.yaml));
        // Without this a load that raised nothing would pass unnoticed, because the line is
        // checked only in the handler.
        ADD_FAILURE() << "no error";
      } catch (const FixtureError& error) {
        EXPECT_EQ(error.line(), c.line);
      }
    }
  }
}

TEST_F(FixtureTest, TheDemoLibraryCanBeUsed) {
  LoadFixture(*store, YAML::Load("demo: true"));
  EXPECT_EQ(store->LibraryNames(), (std::vector<std::wstring>{L"DEMO_LIB", L"ARCHIVE"}));
  auto op = std::make_shared<ScriptedOperator>();
  ReferenceDmClient client(store, std::make_shared<ReferenceScreen>(op));
  auto app = client.CreateApplication();
  // No library is named, so this lands in the user's default library, which the check below
  // expects to be DEMO_LIB.
  app->LogIn(L"", L"DMADMIN", L"demo-admin");
  ASSERT_EQ(app->ErrNumber(), 0);
  auto library = app->CurrentLibrary();
  EXPECT_EQ(library->Name(), L"DEMO_LIB");
  EXPECT_GE(library->FormCount(), 3);
  // Whatever the demo holds, each version must have a file with content and each document at least
  // one version. Folders are excused from the second rule.
  for (int32_t number : store->DocumentNumbers(L"DEMO_LIB")) {
    const auto document = store->Document(number);
    for (const auto& version : store->Versions(number)) EXPECT_FALSE(ReadFile(version.file).empty());
    if (!document->is_folder()) {
      EXPECT_FALSE(store->Versions(number).empty()) << number;
    }
  }
  auto token = client.IssueSecurityToken(L"DMADMIN");
  auto query = client.CreateSqlQuery();
  // The query is bound to ARCHIVE although the application is logged in to DEMO_LIB. It gets its
  // access from the security token and not from that log-in.
  query->SetLibrary(L"ARCHIVE");
  query->SetSecurityToken(token);
  ASSERT_EQ(query->Execute(L"SELECT SETTING FROM DOCSADM.SETTINGS WHERE SECTION_NAME = 'Library' AND NAME = "
                           L"'RequireRecordInFile'"),
            0);
  // Columns count from 1, so this is the only column selected.
  EXPECT_EQ(query->ColumnValue(1), dm::Variant(L"Y"));
}

}  // namespace
}  // namespace plexudo::reference::testing
