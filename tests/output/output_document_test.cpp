// The output step without the location dialog: the parameters read by identifier, the base name,
// the placeholders, the filing as a new document without parent, and what the host reads
// afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "output_testbed.h"

namespace plexudo::testing {
namespace {

using OutputDocumentTest = OutputTest;

// Set only changes records that are already published and reports a failure for others. Tests that
// need a duplicate or an unknown identifier build the record here and append it themselves.
PluginParameter Record(const std::wstring& identifier, const std::wstring& value) {
  PluginParameter record;
  record.identifier = identifier;
  record.value = value;
  record.kind = 1;
  return record;
}

// The log-in check comes before everything else. The saved document number stays "77", whereas a
// call that fails after this check leaves it "". Both entry points, output and edit, answer 2.
TEST_F(OutputDocumentTest, WithoutADmLogInAnswersTwoAndTouchesNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"no DM wrapper", [] { SharedEDocs.reset(); }},
      {"a wrapper that never logged in", [] { SharedEDocs = std::make_shared<EDocs_Class>(); }},
      {"a wrapper after a full disconnect", [] { SharedEDocs->Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins logged in again because the one before took the wrapper away or replaced
    // it; the last case also calls Disconnect through the pointer, which must not be null.
    LogIn(kMain);
    c.arrange();
    // This comes after the arrangement so that anything written by logging in or disconnecting
    // does not count against the empty log and journal expected below.
    Forget();
    SharedLastSavedDocumentNumber = L"77";
    std::wstring value = L"kept";

    EXPECT_EQ(Output(scan), 2);
    EXPECT_EQ(Edit(L"profile_form", value), 2);

    EXPECT_EQ(SharedLastSavedDocumentNumber, L"77");
    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(tb.log->lines().empty());
    EXPECT_TRUE(tb.dm->journal().empty());
    EXPECT_TRUE(tb.screen->shown().empty());
  }
}

TEST_F(OutputDocumentTest, FilesANewDocumentWithThePublishedDefaults) {
  RememberImport(L"100", L"Contract");
  // A value left from before shows that the number is really replaced by the new document's.
  SharedLastSavedDocumentNumber = L"earlier";
  tb.op->Expect(L"ProfileForm", {OperatorAction::Click(L"OK_Button")});

  EXPECT_EQ(Output(scan), 1);

  EXPECT_EQ(SharedLastSavedDocumentNumber, L"201");
  // Filing consumes the memory of the import, although no version was added to it.
  ExpectImportRemembered(L"", L"");
  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->form_name, L"DEF_PROF");
  EXPECT_EQ(document->columns.at(L"DOCNAME"), L"scan");        // the base name
  EXPECT_EQ(document->columns.at(L"AUTHOR_ID"), L"JSMITH");    // %AUTHOR_ID%
  EXPECT_EQ(document->columns.at(L"APP_ID"), L"ACROBAT");
  EXPECT_TRUE(tb.store->Parents(kNextNumber).empty());
  const auto& lines = tb.log->lines();
  // The range built next takes six lines from the start; with fewer it would run past the end of
  // the vector, so the test stops here instead.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<LogLine>(lines.begin(), lines.begin() + 6),
            (std::vector<LogLine>{{L"Found '%' in text: %AUTHOR_ID%", 8},
                                  {L"Looking for eDocs specific placeholders.", 16},
                                  {L"Not prompting for location", 8},
                                  {L"Creating Profile Form using DOCS Profile_Form = DEF_PROF", 8},
                                  {L"Profile form has been selected okay", 8},
                                  {L"Profile form defaults applied", 8}}));
  EXPECT_EQ(lines.back(), (LogLine{L"Saved Document Number = 201", 8}));
  // "hide_profile" "No": the form was shown; no parent was asked for.
  EXPECT_EQ(Arguments(L"Profile.ShowProfileForm"), (std::vector<std::wstring>{L"1"}));
  EXPECT_EQ(tb.dm->journal().Count(L"Library.GetProject"), 0);
}

// The base name drops only the final "." and extension.
TEST_F(OutputDocumentTest, TheBaseNameDropsOnlyTheFinalExtension) {
  struct Case {
    const char* file;
    const wchar_t* base_name;
  };
  // Removing the text ".pdf" wherever it occurs would turn report.pdfx.pdf into reportx, and
  // cutting at the first dot would turn archive.tar.gz into archive. Only a cut at the last dot
  // satisfies the whole table. README has no dot and stays whole, and "trailing." loses just its
  // dot.
  const std::vector<Case> cases = {
      {"scan.pdf", L"scan"},
      {"a.pdf.pdf", L"a.pdf"},
      {"report.pdfx.pdf", L"report.pdfx"},
      {"x.pdfa.pdf", L"x.pdfa"},
      {"archive.tar.gz", L"archive.tar"},
      {"README", L"README"},
      {"trailing.", L"trailing"},
  };
  // With the form hidden, no dialog comes up that the loop would have to answer.
  Set(L"hide_profile", L"Yes");
  Set(L"docname", L"%FILENAME%");
  // Each pass files one document and the store numbers them consecutively, so this counter follows
  // along. The ASSERT on the output's answer ends the test at the first pass that files nothing,
  // before the counter and the store can drift apart.
  int32_t number = kNextNumber;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The file has to exist, since a missing upload file makes the output answer -1 before any
    // name is stored.
    const std::wstring path = tb.WriteFile(std::string("names/") + c.file, "pages").wstring();

    ASSERT_EQ(Output(path), 1);

    EXPECT_EQ(tb.store->Document(number)->columns.at(L"DOCNAME"), c.base_name);
    ++number;
  }
}

TEST_F(OutputDocumentTest, ReadsTheParametersByIdentifier) {
  tb.settings->SetPlaceholder(L"<<S2>>", L"Operator One");
  Set(L"app_id", L"ACROBAT");
  Set(L"profile_form", L"MAIN_ONLY");
  Set(L"hide_profile", L"Yes");
  // Two parameters compete for one column. This one expands to "JSMITH scan", then udf_name_1
  // names DOCNAME as well and its value "by Operator One" replaces it. The document keeps the
  // second text, while the log shows both.
  Set(L"docname", L"%AUTHOR_ID% scan");
  // The author parameter is blank, yet %AUTHOR_ID% in typist_id still gives JSMITH, so the
  // placeholder does not take its text from this record.
  Set(L"author_id", L"");
  Set(L"typist_id", L"%AUTHOR_ID%");
  Set(L"type_id", L"INVOICE");
  Set(L"storage", L"KEEP");
  Set(L"udf_name_1", L"DOCNAME");
  Set(L"udf_value_1", L"by <<S2>>");
  Set(L"udf_name_4", L"ITEM_TYPE");
  Set(L"udf_value_4", L"X");
  // A later record with the same identifier wins; an unknown one is ignored.
  parameters.push_back(Record(L"type_id", L"LETTER"));
  // The set value "X" comes first in the list and this "Y" last, so ITEM_TYPE ends as "Y".
  parameters.push_back(Record(L"udf_value_4", L"Y"));
  parameters.push_back(Record(L"unknown", L"whatever"));

  ASSERT_EQ(Output(scan), 1);

  const auto document = tb.store->Document(kNextNumber);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->form_name, L"MAIN_ONLY");
  EXPECT_EQ(document->columns.at(L"DOCNAME"), L"by Operator One");  // the user-defined column comes later
  EXPECT_EQ(document->columns.at(L"TYPIST_ID"), L"JSMITH");
  EXPECT_EQ(document->columns.at(L"TYPE_ID"), L"LETTER");
  EXPECT_EQ(document->columns.at(L"STORAGE"), L"KEEP");
  EXPECT_EQ(document->columns.at(L"ITEM_TYPE"), L"Y");  // V_5X: the plug-in leaves ITEM_TYPE to the user
  EXPECT_TRUE(FormsShown().empty());
  const auto& lines = tb.log->lines();
  // Looked up by content because the number of lines before it depends on how many placeholders
  // are expanded.
  EXPECT_NE(std::find(lines.begin(), lines.end(), LogLine{L"DOCNAME = JSMITH scan", 8}), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), LogLine{L"DOCNAME = by Operator One", 8}), lines.end());
}

TEST_F(OutputDocumentTest, YesIsTheOnlyYes) {
  // The comparison is exact: another letter case, a trailing blank, "True" and "" all count as no.
  // For hide_profile that means the form is shown, for prompt_for_location that no dialog asks for
  // the location.
  for (const wchar_t* value : {L"yes", L"YES", L"Yes ", L"True", L""}) {
    SCOPED_TRACE(ToUtf8(value));
    Forget();
    Set(L"hide_profile", value);
    Set(L"prompt_for_location", value);
    tb.op->Expect(L"ProfileForm", {OperatorAction::Click(L"Cancel_Button")});

    EXPECT_EQ(Output(scan), 0);

    EXPECT_EQ(FormsShown(), std::vector<std::wstring>{L"ProfileForm"});
    // The two lines before it come from expanding the %AUTHOR_ID% default, which puts this one at
    // index 2. Using at() makes a shorter log fail with an exception instead of reading past the
    // end.
    EXPECT_EQ(tb.log->lines().at(2), (LogLine{L"Not prompting for location", 8}));
  }
}

// What the filing answers is the output's answer; only a filing clears the import memory.
TEST_F(OutputDocumentTest, TheFilingsAnswerIsPassedOn) {
  struct Case {
    const char* name;
    std::function<void(OutputDocumentTest&)> arrange;
    std::wstring path;  // "" : the scan
    int32_t result;
    // Every case has to fill this in, because the check in the loop dereferences it without asking
    // whether it holds a value.
    std::optional<LogLine> last_line;
  };
  const std::vector<Case> cases = {
      {"the profile form cancelled",
       [](OutputDocumentTest& t) {
         // The loop hides the form before it calls the arrangement, so this case can turn it back
         // on and have a form to cancel.
         t.Set(L"hide_profile", L"No");
         t.tb.op->Expect(L"ProfileForm", {OperatorAction::Click(L"Cancel_Button")});
       },
       L"",
       0, LogLine{L"Profile Form return value = 0", 8}},
      {"no application id", [](OutputDocumentTest& t) { t.Set(L"app_id", L""); }, L"", 0,
       LogLine{L"Unable to upload document, APP_ID parameter must have a value (e.g. ACROBAT).", std::nullopt}},
      {"a file that is not there", [](OutputDocumentTest&) {}, L"/nowhere/scan.pdf", -1,
       LogLine{L"Missing upload file /nowhere/scan.pdf", std::nullopt}},
      {"a profile form the library lacks", [](OutputDocumentTest& t) { t.Set(L"profile_form", L"NOPE"); }, L"", -1,
       LogLine{L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid values.",
               std::nullopt}},
      {"the DM fails", [](OutputDocumentTest& t) { t.tb.dm->faults().RaiseAt(L"Profile.Save", 1, 5, L"Busy"); }, L"",
       -1, LogLine{L"EDocs_Class.SaveDocumentUsingProfileForm: Busy", 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    // Some arrangements blank app_id or name a form the library lacks; a newly published list
    // keeps that from reaching the next case.
    parameters = output->IOutput_OutputParameters();
    Set(L"hide_profile", L"Yes");
    RememberImport(L"100", L"Contract");
    SharedLastSavedDocumentNumber = L"earlier";
    c.arrange(*this);

    EXPECT_EQ(Output(c.path.empty() ? scan : c.path), c.result);

    // The old number is gone although nothing was filed. Past the log-in check, a call that files
    // nothing leaves "", so the host cannot mistake "earlier" for the result of this call.
    EXPECT_EQ(SharedLastSavedDocumentNumber, L"");
    // A cancel or a failure keeps the memory of the import, so a later output can still offer that
    // document; a successful filing empties it.
    ExpectImportRemembered(L"100", L"Contract");
    ASSERT_FALSE(tb.log->lines().empty());
    EXPECT_EQ(tb.log->lines().back(), *c.last_line);
  }
}

// Failures of the host's objects end the call through its own trap.
TEST_F(OutputDocumentTest, AFailureOfTheHostsObjectsAnswersMinusOne) {
  struct Case {
    const char* name;
    std::function<void(OutputDocumentTest&)> arrange;
    std::wstring line;
  };
  const std::vector<Case> cases = {
      {"no parameter helper", [](OutputDocumentTest&) { SharedParameterHelper.reset(); },
       L"Output_Class.IOutput_OutputDocument: Object variable not set (SharedParameterHelper)"},
      {"no file system", [](OutputDocumentTest&) { SharedFileSystem.reset(); },
       L"Output_Class.IOutput_OutputDocument: Object variable not set (SharedFileSystem)"},
      // Without placeholders, whose routine traps its own failures, the first write is the handler's.
      {"the host's log fails",
       [](OutputDocumentTest& t) {
         // The published default %AUTHOR_ID% is what would start the placeholder routine and make
         // it the first writer.
         t.Set(L"author_id", L"");
         t.tb.log->RaiseOnWrite(5, L"disk full", 0, 1);
       },
       L"Output_Class.IOutput_OutputDocument: disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    // SetUp runs once for the test, not once per case, so the objects that earlier cases dropped
    // are made again here, before the arrangement drops one of its own. The parameters are not
    // renewed, which works because only the last case changes them.
    SharedParameterHelper = std::make_shared<reference::ReferenceParameterHelper>();
    SharedFileSystem = std::make_shared<reference::PosixFileSystem>();
    SharedLastSavedDocumentNumber = L"earlier";
    c.arrange(*this);

    EXPECT_EQ(Output(scan), -1);

    EXPECT_EQ(SharedLastSavedDocumentNumber, L"");
    // In the case of the failing log, the trap writes to that same log afterwards and its line
    // arrives, so only the handler's first write was lost.
    EXPECT_EQ(tb.log->lines().back(), (LogLine{c.line, 1}));
    EXPECT_EQ(tb.dm->journal().Count(L"Profile.Save"), 0);
  }
}

// A failing placeholder routine writes its own line and gives "", so the base name is used.
TEST_F(OutputDocumentTest, ABarcodeThatCannotBeReadGivesTheBaseName) {
  // This is the setting %BARCODE% reads. The error stays inside the placeholder routine, docname
  // becomes "", and the filing goes on with "scan" and answers 1.
  tb.settings->RaiseFor(L"System\\Job\\BarcodeDoc1Value1", 5, L"no job");
  Set(L"hide_profile", L"Yes");
  Set(L"docname", L"%BARCODE%");

  ASSERT_EQ(Output(scan), 1);

  EXPECT_EQ(tb.store->Document(kNextNumber)->columns.at(L"DOCNAME"), L"scan");
  const auto& lines = tb.log->lines();
  // The line is searched for instead of expected at the end, because the filing continues and
  // writes more lines after it.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      LogLine{L"Shared_Code.ReplaceEdocsPlaceholders: SystemSettings Error: no job", 1}),
            lines.end());
}

}  // namespace
}  // namespace plexudo::testing
