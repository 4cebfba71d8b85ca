// The output, upload and Quorf handlers as the connection object makes them: their published
// lists and constant answers.
#include <gtest/gtest.h>

#include "adapters/connection_class.h"
#include "connection_fixture.h"

namespace plexudo::testing {
namespace {

// Checks the lists and constant answers that a new connection's output, upload and Quorf handlers
// publish, with no log-in and no Initialise call. The expected records stand in tables, and
// ExpectParameters compares them with a handler's list position by position, so order counts as
// much as content. Texts are compared character for character, which means that a changed letter
// in a prompt needs the same change here. The upload fields are of another type and are compared
// in their own loop.
struct ExpectedParameter {
  const wchar_t* identifier;
  const wchar_t* display_name;
  int32_t kind;
  const wchar_t* value;
  const wchar_t* description;
  std::vector<std::wstring> choices;
  bool flag;
};

// A size mismatch leaves this helper before the loop can index past the shorter list. It does not
// stop the calling test, which carries on with its remaining checks.
void ExpectParameters(const std::vector<PluginParameter>& actual, const std::vector<ExpectedParameter>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Adds the record's identifier to the failure messages of this pass, since the comparisons
    // alone would not tell which record differed.
    SCOPED_TRACE(ToUtf8(expected[i].identifier));
    EXPECT_EQ(actual[i].identifier, expected[i].identifier);
    EXPECT_EQ(actual[i].display_name, expected[i].display_name);
    EXPECT_EQ(actual[i].kind, expected[i].kind);
    EXPECT_EQ(actual[i].value, expected[i].value);
    EXPECT_EQ(actual[i].description, expected[i].description);
    EXPECT_EQ(actual[i].choices, expected[i].choices);
    EXPECT_EQ(actual[i].flag, expected[i].flag);
  }
}

// The order matters: choices are compared as whole vectors, so "No" before "Yes" would not match.
const std::vector<std::wstring> kYesNo = {L"Yes", L"No"};

class HandlersTest : public ConnectionTest {
 protected:
  // As a member of the derived fixture it is built after the test bed that its constructor draws
  // on, and destroyed before it.
  Connection_Class connection;
};

TEST_F(HandlersTest, OutputParametersAreTheSeventeenRecordsInOrder) {
  // Nine general records are followed by four name and value pairs, 9 + 8 = 17. Only app_id and
  // profile_form carry the flag. The two records of kind 3 are the ones with a choice list; those
  // of kinds 1 and 8 have none. In each pair the name is of kind 8 and the value of kind 1.
  const std::vector<ExpectedParameter> expected = {
      {L"app_id",
       L"APP_ID",
       8,
       L"ACROBAT",
       L"Enter the name of the eDocs application (e.g. Corvane) that displays TIF documents.",
       {},
       true},
      {L"profile_form",
       L"PROFILE_FORM",
       8,
       L"DEF_PROF",
       L"Enter the name of the eDocs Profile Form to use to save this document.",
       {},
       true},
      {L"hide_profile", L"Hide Profile", 3, L"No",
       L"Choose Yes to hide the eDocs profile form when saving this document.", kYesNo, false},
      {L"prompt_for_location", L"Prompt For Location", 3, L"No",
       L"Choose Yes to desiplay the Select Location form when saving this document.", kYesNo, false},
      {L"docname",
       L"DOCNAME",
       1,
       L"",
       L"Enter a default DOCNAME, or use any of %AUTHOR_ID% %BARCODE% %DATE% %FILENAME% %TIME%, or leave blank.",
       {},
       false},
      {L"author_id",
       L"AUTHOR_ID",
       8,
       L"%AUTHOR_ID%",
       L"Enter a valid AUHTOR_ID (e.g. ADMINISTRATOR), or use %AUTHOR_ID%, or use %IMPORT_DIRNAME%, or leave blank.",
       {},
       false},
      {L"type_id", L"TYPE_ID", 8, L"", L"Enter a valid document TYPE_ID (e.g. DEFAULT), or leave blank.", {}, false},
      {L"typist_id",
       L"TYPIST_ID",
       8,
       L"",
       L"Enter a valid TYPIST_ID (e.g. ADMINISTRATOR), or use %AUTHOR_ID%, or use %IMPORT_DIRNAME%, or leave blank.",
       {},
       false},
      {L"storage", L"STORAGE", 1, L"", L"Enter a valid STORAGE type (e.g. KEEP), or leave blank.", {}, false},
      {L"udf_name_1", L"UDF Name 1", 8, L"", L"Enter a valid User Defined Field name.", {}, false},
      {L"udf_value_1", L"UDF Value 1", 1, L"", L"Enter the User Defined Field value.", {}, false},
      {L"udf_name_2", L"UDF Name 2", 8, L"", L"Enter a valid User Defined Field name.", {}, false},
      {L"udf_value_2", L"UDF Value 2", 1, L"", L"Enter the User Defined Field value.", {}, false},
      {L"udf_name_3", L"UDF Name 3", 8, L"", L"Enter a valid User Defined Field name.", {}, false},
      {L"udf_value_3", L"UDF Value 3", 1, L"", L"Enter the User Defined Field value.", {}, false},
      {L"udf_name_4", L"UDF Name 4", 8, L"", L"Enter a valid User Defined Field name.", {}, false},
      {L"udf_value_4", L"UDF Value 4", 1, L"", L"Enter the User Defined Field value.", {}, false},
  };
  const auto output = connection.IConnection_OutputHandler();
  ExpectParameters(output->IOutput_OutputParameters(), expected);
  // Every call hands out an untouched copy.
  output->IOutput_OutputParameters()[0].value = L"changed";
  EXPECT_EQ(output->IOutput_OutputParameters()[0].value, L"ACROBAT");
}

TEST_F(HandlersTest, QuorfParametersAreTheFourRecordsInOrder) {
  // As in the output list, the records of kind 3 come with choices and those of kind 8 without.
  // Unlike there, no record has the flag set, although three of the four have a default other than
  // "No".
  const std::vector<ExpectedParameter> expected = {
      {L"browse_mode",
       L"Browse Mode",
       3,
       L"Folders",
       L"Choose the browse mode (e.g. Folders to browse folders).",
       {L"Column Values", L"Folders", L"Trustees"},
       false},
      {L"display_documents", L"Display Documents", 3, L"No", L"Choose Yes to display documents in Folder browse mode.",
       kYesNo, false},
      {L"profile_form_name",
       L"Profile Form Name",
       8,
       L"DEF_PROF",
       L"Choose the Profile Form to use when browsing Column Values (e.g. DEF_PROF), use the lookup button to display "
       L"avaliable Profile Forms.",
       {},
       false},
      {L"column_name",
       L"Column Name",
       8,
       L"AUTHOR_ID",
       L"Choose the Column to use when browsing Column Values (e.g. AUTHOR_ID), use the lookup button to display "
       L"available Column Names.",
       {},
       false},
  };
  const auto quorf = connection.IConnection_QuorfHandler();
  ExpectParameters(quorf->IQuorf_FieldBrowseParameters(), expected);
  // One default-made record is enough, because the two answers below are constants: 1 for the own
  // dialog and 0 for hidden data.
  std::vector<PluginParameter> anything = {PluginParameter{}};
  EXPECT_EQ(quorf->IQuorf_FieldUsesOwnDialog(anything), 1);
  EXPECT_EQ(quorf->IQuorf_FieldReturnsHiddenData(anything), 0);
}

TEST_F(HandlersTest, UploadPublishesElevenBuiltinFieldsSevenTypesAndNoParameters) {
  struct ExpectedField {
    const wchar_t* name;
    const wchar_t* value;
    int32_t switches;
  };
  using namespace upload_switch;
  // The switches are bits joined with |, and the sum is compared as a whole, so an extra bit fails
  // just as a missing one does. APP_ID and PROFILE_FORM, the two fields with a preset value, are
  // also the only two with kFirst; VERSION_COMMENT has no bit set.
  const std::vector<ExpectedField> expected = {
      {L"DOCNAME", L"", kThird},
      {L"APP_ID", L"ACROBAT", kFirst | kFourth},
      {L"AUTHOR_ID", L"", kFourth},
      {L"Document Trustees", L"", kFourth},
      {L"Parent Document Number", L"", kFourth},
      {L"Parent Folder Number", L"", kFourth},
      {L"PROFILE_FORM", L"DEF_PROF", kFirst | kFourth},
      {L"STORAGE", L"", kFourth},
      {L"TYPIST_ID", L"", kFourth},
      {L"TYPE_ID", L"", kFourth},
      {L"VERSION_COMMENT", L"", 0},
  };
  const auto upload = connection.IConnection_UploadHandler();
  std::vector<UploadField> fields = {UploadField{}};  // replaced, not appended to
  EXPECT_EQ(upload->IUpload_GetBuiltinUploadFields(fields), 1);
  // The field put in beforehand would make twelve entries if the call appended to the list, and
  // the test would stop here.
  ASSERT_EQ(fields.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(ToUtf8(expected[i].name));
    EXPECT_EQ(fields[i].name, expected[i].name);
    EXPECT_EQ(fields[i].value, expected[i].value);
    EXPECT_EQ(fields[i].switches, expected[i].switches);
    // The type list and the type name are the same for all eleven fields, so they are checked here
    // and not repeated in the table.
    EXPECT_EQ(fields[i].type_list, std::vector<std::wstring>{L"String"});
    EXPECT_EQ(fields[i].type_name, L"String");
    EXPECT_EQ(fields[i].number_1, 0);
    EXPECT_EQ(fields[i].number_2, 0);
  }

  // The entry left in the list tests replacement again: appending would give eight types, with
  // "left over" in front of the seven expected.
  std::vector<std::wstring> types = {L"left over"};
  EXPECT_EQ(upload->IUpload_GetUploadFieldTypes(types), 1);
  EXPECT_EQ(types,
            (std::vector<std::wstring>{L"String", L"Boolean", L"Currency", L"Date", L"Decimal", L"Integer", L"Text"}));
  EXPECT_TRUE(upload->IUpload_UploadParameters().empty());
  std::vector<PluginParameter> parameters;
  std::wstring value = L"as it came";
  // The answer 0 goes with an untouched value, so a caller can keep what it passed in.
  EXPECT_EQ(upload->IUpload_EditCustomParameter(L"anything", parameters, value), 0);
  EXPECT_EQ(value, L"as it came");
  EXPECT_TRUE(upload->IUpload_AllowArbitraryFieldNameEntry(parameters));
  // The base fixture shares the host's log before the connection is made, so this checks that the
  // calls above write nothing to it.
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace plexudo::testing
