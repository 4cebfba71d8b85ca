// A host written in C++, as the capture application is: it creates Plexudo.Connection_Class by
// its ProgID, hands it COM log and settings objects, and makes the calls of a job on a PC without
// the DM client. The log lines are those the reference platform writes for the same calls.
#include <gtest/gtest.h>

#include "com_client.h"

namespace plexudo::windows::test {
namespace {

constexpr wchar_t kNotInstalled[] =
    L"Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC.";

// Only reads the array; the caller still has to destroy it.
std::vector<std::wstring> Identifiers(SAFEARRAY* array) {
  std::vector<std::wstring> identifiers;
  for (const PluginParameter& parameter : ReadParameters(array)) identifiers.push_back(parameter.identifier);
  return identifiers;
}

// The tail of the log for each connect that gets as far as creating the client's objects. The
// tests compare whole vectors, so order counts, and the failure text is expected twice: once with
// level 2 and once with no level at all.
std::vector<LogLine> NotInstalledLines() {
  return {
      {L"Instantiating eDocs connection objects.", 8},
      {L"EDocs_Class.CreateConnectionObjects: ActiveX component can't create object", 1},
      {L"eDOCS Application Object Instantiated = False", 16},
      {L"eDOCS Session Object Instantiated = False", 16},
      {std::wstring(L"Connect to eDocs library failed. Error = ") + kNotInstalled, 2},
      {std::wstring(L"Connect to eDocs library failed. Error = ") + kNotInstalled, std::nullopt},
  };
}

// Takes one connection through a whole job and clears the log between stages, so each comparison
// covers its own stage only. The placeholder's text mixes Latin letters with accents, Japanese and
// a character that needs a surrogate pair in UTF-16, so a narrowing conversion on the way to the
// log would show up as a difference.
TEST(ComHost, AJobWithoutTheDmClientLogsTheReferenceLinesWithNonAsciiTextIntact) {
  TestHost host;
  ASSERT_TRUE(host.connection);
  host.settings->placeholders[L"<<S2>>"] = L"Jörg Ødegård 日本 𝄞";
  ASSERT_TRUE(host.Initialise());

  // The parameter lists.
  SAFEARRAY* connection_parameters = nullptr;
  // The getter hands over a new array that the caller destroys, as with the other parameter lists
  // below.
  ASSERT_EQ(S_OK, host.connection->get_IConnection_ConnectionParameters(&connection_parameters));
  EXPECT_EQ(0, LowerBound(connection_parameters));
  EXPECT_EQ((std::vector<std::wstring>{L"username", L"password", L"library"}), Identifiers(connection_parameters));
  DestroyArray(connection_parameters);

  ComPtr<::IOutput> output;
  ComPtr<::IImport> import;
  ComPtr<::IQuorf> quorf;
  ComPtr<::IUpload> upload;
  ASSERT_EQ(S_OK, host.connection->get_IConnection_OutputHandler(output.put()));
  ASSERT_EQ(S_OK, host.connection->get_IConnection_ImportHandler(import.put()));
  ASSERT_EQ(S_OK, host.connection->get_IConnection_QuorfHandler(quorf.put()));
  ASSERT_EQ(S_OK, host.connection->get_IConnection_UploadHandler(upload.put()));
  SAFEARRAY* list = nullptr;
  ASSERT_EQ(S_OK, output->get_IOutput_OutputParameters(&list));
  const std::vector<std::wstring> output_ids = Identifiers(list);
  // Has to come before the next getter, which overwrites `list`.
  DestroyArray(list);
  ASSERT_FALSE(output_ids.empty());
  // Presence is enough for this list, whereas the connection and browse lists are compared in full
  // and in order.
  EXPECT_NE(output_ids.end(), std::find(output_ids.begin(), output_ids.end(), L"prompt_for_location"));
  ASSERT_EQ(S_OK, quorf->get_IQuorf_FieldBrowseParameters(&list));
  EXPECT_EQ(
      (std::vector<std::wstring>{L"browse_mode", L"display_documents", L"profile_form_name", L"column_name"}),
      Identifiers(list));
  DestroyArray(list);
  ASSERT_EQ(S_OK, import->get_IImport_ImportParameters(&list));
  EXPECT_TRUE(Identifiers(list).empty());
  // No parameters still means a real array with lower bound 0, not a null pointer.
  EXPECT_EQ(0, LowerBound(list));
  DestroyArray(list);
  // Fetching handlers and parameter lists must leave no trace in the log.
  EXPECT_TRUE(host.log->lines.empty());

  // The connect: the user name through the host's placeholder expansion, then no DM client.
  EXPECT_FALSE(host.Connect({{L"username", L"<<S2>>"}, {L"password", L"secret"}, {L"library", L"MAIN"}}));
  // Four lines for the expansion and start, then the six of NotInstalledLines, ten in all. Because
  // the match is exact, a line that showed the password would fail the test.
  std::vector<LogLine> expected = {
      {L"Looking for system placeholders (e.g. <<S1>>) in text: <<S2>>", 16},
      {L"Found System Placeholder regex match: <<S2>>", 16},
      {L"Replaced System Placeholder with text: Jörg Ødegård 日本 𝄞", 16},
      {L"Initialising eDocs handler", 8},
  };
  for (const LogLine& line : NotInstalledLines()) expected.push_back(line);
  EXPECT_EQ(expected, host.log->lines);
  host.log->lines.clear();

  // The four handlers find no log-in.
  SAFEARRAY* parameters = MakeParameterArray({});
  LONG result = 0;
  Bstr document(L"C:\\scan\\doc.tif"), none(L"");
  // The missing log-in is reported through the result, 2, while the HRESULT stays S_OK. A caller
  // that looked only at the HRESULT would miss it.
  EXPECT_EQ(S_OK, output->IOutput_OutputDocument(document.get(), &parameters, none.get(), &result));
  EXPECT_EQ(2, result);
  BSTR returned = SysAllocString(L"");
  // The text goes in by address and may be replaced, so what is freed afterwards is whatever
  // `returned` then points to.
  EXPECT_EQ(S_OK, import->IImport_ImportDocument(Bstr(L"C:\\import").get(), &parameters, &returned, &result));
  EXPECT_EQ(2, result);
  EXPECT_EQ(L"", ToWide(returned));
  SysFreeString(returned);
  // Holds one entry so that the check below can tell that an unsuccessful browse leaves the host's
  // values in place.
  SAFEARRAY* values = MakeTexts({L"kept"});
  SAFEARRAY* hidden = MakeTexts({});
  EXPECT_EQ(S_OK, quorf->IQuorf_BrowseField(&parameters, &values, &hidden, &result));
  EXPECT_EQ(2, result);
  EXPECT_EQ(std::vector<std::wstring>{L"kept"}, ReadTexts(values));
  DestroyArray(values);
  DestroyArray(hidden);
  SAFEARRAY* fields = MakeUploadFields({});
  // Starts as true, so the expected false can only come from the call.
  VARIANT_BOOL uploaded = VARIANT_TRUE;
  EXPECT_EQ(S_OK, upload->IUpload_UploadDocument(document.get(), none.get(), &fields, &parameters, nullptr, &uploaded));
  EXPECT_EQ(VARIANT_FALSE, uploaded);
  DestroyArray(fields);
  DestroyArray(parameters);

  // Nothing was filed; the connection is dropped.
  BSTR value = SysAllocString(L"unchanged");
  // With nothing filed the call gives 1 and empties the text; the starting value "unchanged" makes
  // that visible.
  EXPECT_EQ(S_OK, host.connection->IConnection_RecentDocumentProperty(1, &value, &result));
  EXPECT_EQ(1, result);
  EXPECT_EQ(L"", ToWide(value));
  SysFreeString(value);
  // Drops what the handler calls logged, so that only the line of the disconnect is compared.
  host.log->lines.clear();
  EXPECT_EQ(S_OK, host.connection->IConnection_Disconnect(VARIANT_TRUE));
  EXPECT_EQ((std::vector<LogLine>{{L"Not currently connected", 8}}), host.log->lines);
}

// ALICE contains no placeholder, so the found and replaced lines are absent: two lines plus the
// six of NotInstalledLines, the same as a host with ordinary name lookup should get.
TEST(ComHost, HostObjectsThatNameTheirMembersOnlyThroughDispatchExAreCalled) {
  TestHost host(/*names_through_ex=*/true);
  ASSERT_TRUE(host.Initialise());
  EXPECT_FALSE(host.Connect({{L"username", L"ALICE"}, {L"library", L"MAIN"}}));
  std::vector<LogLine> expected = {{L"Looking for system placeholders (e.g. <<S1>>) in text: ALICE", 16},
                                   {L"Initialising eDocs handler", 8}};
  for (const LogLine& line : NotInstalledLines()) expected.push_back(line);
  EXPECT_EQ(expected, host.log->lines);
}

TEST(ComHost, AnErrorTheHostsSettingsRaiseReachesThePlugInsTrapWithItsNumberAndText) {
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  // Armed after Initialise, so that the error falls in the connect. The search and the match are
  // logged before the settings are asked for the text, which is why two ordinary lines precede the
  // error.
  host.settings->RaiseOnNextCall(1004, L"Einstellung nicht lesbar: Ü");
  EXPECT_FALSE(host.Connect({{L"username", L"<<S2>>"}, {L"library", L"MAIN"}}));
  // Stops the test before the indexing below could run past the end; lines after the third are
  // left open.
  ASSERT_GE(host.log->lines.size(), 3u);
  EXPECT_EQ((LogLine{L"Looking for system placeholders (e.g. <<S1>>) in text: <<S2>>", 16}), host.log->lines[0]);
  EXPECT_EQ((LogLine{L"Found System Placeholder regex match: <<S2>>", 16}), host.log->lines[1]);
  // The trap writes its source, the description and then the number, so 1004 comes last.
  EXPECT_EQ((LogLine{L"Shared_Code.ReplaceSystemPlaceholders: Einstellung nicht lesbar: Ü: 1004", 1}),
            host.log->lines[2]);
}

TEST(ComHost, ALogThatRaisesNeverMakesACallFail) {
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  // Strikes a log write made during the connect. The test asks for the ordinary false and at least
  // one recorded line, without fixing which lines survive.
  host.log->RaiseOnNextCall(5, L"log full");
  EXPECT_FALSE(host.Connect({{L"username", L"ALICE"}, {L"library", L"MAIN"}}));
  EXPECT_FALSE(host.log->lines.empty());
}

}  // namespace
}  // namespace plexudo::windows::test
