// The COM boundary through Plexudo.dll and the test DM server: by-reference arrays read and written
// as their direction in the type library says (a locked array the member only reads leaves a filed
// document filed once; one the member writes is refused with error 10 before any DM work), script
// arrays of variants and Empty variables, and the DM's answers and errors as the binding reads them.
#include <gtest/gtest.h>

#include "com_client.h"
#include "test_dm/test_dm.h"

#include <algorithm>
#include <functional>

namespace plexudo::windows::test {
namespace {

constexpr HRESULT kFixedOrLocked = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 10);

std::wstring SystemText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"Automation error";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

long Count(const std::vector<std::wstring>& journal, const std::wstring& call) {
  return static_cast<long>(std::count(journal.begin(), journal.end(), call));
}

bool Called(const std::vector<std::wstring>& journal, const std::wstring& call) { return Count(journal, call) > 0; }

// A text array with the given lower bound.
SAFEARRAY* TextsFrom(LONG lower_bound, const std::vector<std::wstring>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, lower_bound, static_cast<ULONG>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    LONG at = lower_bound + static_cast<LONG>(i);
    SafeArrayPutElement(array, &at, Bstr(texts[i]).get());
  }
  return array;
}

// How the caller's array is held: locked (as a host walking it does), fixed in size, or plain.
enum class Hold { Plain, Locked, Fixed };
SAFEARRAY* Held(SAFEARRAY* array, Hold hold) {
  if (hold == Hold::Locked) SafeArrayLock(array);
  if (hold == Hold::Fixed) array->fFeatures |= FADF_FIXEDSIZE;
  return array;
}
void Free(SAFEARRAY* array) {
  if (!array) return;
  while (array->cLocks > 0) SafeArrayUnlock(array);
  array->fFeatures &= static_cast<USHORT>(~FADF_FIXEDSIZE);
  DestroyArray(array);
}

// A host with Connection_Class initialised, and EDocs_Class logged in to the test DM.
struct Connected {
  explicit Connected(const TestDm& dm) {
    EXPECT_TRUE(host.Initialise());
    edocs = CreateByProgId<_EDocs_Class>(L"Plexudo.EDocs_Class");
    BSTR message = SysAllocString(L"");
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_EQ(S_OK, edocs->Connect(Bstr(L"MAIN").get(), Bstr(L"ALICE").get(), Bstr(L"pw").get(), &message,
                                   &connected));
    SysFreeString(message);
    EXPECT_EQ(VARIANT_TRUE, connected);
    host.log->lines.clear();
    dm.Reset();
  }
  TestHost host;
  ComPtr<_EDocs_Class> edocs;
};

// The files of a filing: the scanned document and the DM's storage path of its first version.
struct FilingFiles {
  FilingFiles() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    document = std::wstring(temp) + L"plexudo-scan.tif";
    stored = std::wstring(temp) + L"plexudo-stored.tif";
    HANDLE file = CreateFileW(document.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "tif", 3, &written, nullptr);
    CloseHandle(file);
    DeleteFileW(stored.c_str());
  }
  ~FilingFiles() {
    DeleteFileW(document.c_str());
    DeleteFileW(stored.c_str());
  }
  std::wstring document, stored;
};

// The DM's answers for a profile saved from a form and its file stored.
void AnswersAFiling(const TestDm& dm, const std::wstring& stored) {
  dm.AnswerObject(L"Application.PrimaryLibrary", L"Library");
  dm.AnswerObject(L"Library.CreateProfile", L"Profile");
  dm.AnswerObject(L"Profile.Columns", L"Columns");
  dm.AnswerObject(L"Columns.Item", L"Column");
  dm.AnswerLong(L"Profile.Save", 1);
  dm.AnswerObject(L"Profile.CurrentVersion", L"Version");
  dm.AnswerText(L"Version.FilePath", stored);
  dm.AnswerLong(L"Profile.DocumentNumber", 4711);
}

// SaveDocumentUsingProfileForm of the scan, form hidden, with the two column arrays.
HRESULT SaveDocument(const Connected& connected, const FilingFiles& files, SAFEARRAY** names, SAFEARRAY** values,
                     SHORT& result, std::wstring& record_id) {
  BSTR record = SysAllocString(L"");
  const HRESULT hr = connected.edocs->SaveDocumentUsingProfileForm(
      ::V_5X, Bstr(files.document).get(), -1, Bstr(L"").get(), Bstr(L"Scan").get(), Bstr(L"DEF_PROF").get(),
      Bstr(L"ACROBAT").get(), Bstr(L"").get(), Bstr(L"").get(), Bstr(L"").get(), Bstr(L"").get(), names, values,
      &record, &result);
  record_id = ToWide(record);
  SysFreeString(record);
  return hr;
}

// The arrays the member only reads are the host's own, untouched, however it holds them; so a
// locked one cannot fail the call after the save, and the host has no reason to file again.
TEST(ComBoundary, ArraysTheMemberOnlyReadsAreNeverTouchedSoALockedOneLeavesTheDocumentFiledOnce) {
  const FilingFiles files;
  for (const Hold hold : {Hold::Locked, Hold::Fixed}) {
    SCOPED_TRACE(hold == Hold::Locked ? "locked" : "fixed");
    TestDm dm;
    Connected connected(dm);
    AnswersAFiling(dm, files.stored);
    SAFEARRAY* names = Held(TextsFrom(0, {L"CLIENT", L"MATTER"}), hold);
    SAFEARRAY* values = Held(TextsFrom(3, {L"Acme", L"M-17"}), hold);  // read from its lower bound 3
    SAFEARRAY* const names_given = names;
    SAFEARRAY* const values_given = values;
    SHORT result = 0;
    std::wstring record_id;
    EXPECT_EQ(S_OK, SaveDocument(connected, files, &names, &values, result, record_id));
    EXPECT_EQ(1, result);
    EXPECT_EQ(L"4711", record_id);
    const std::vector<std::wstring> journal = dm.Journal();
    EXPECT_EQ(1, Count(journal, L"Profile.Save(0)"));
    for (const wchar_t* call : {L"Columns.Item(CLIENT)", L"Column.SetValue(Acme)", L"Columns.Item(MATTER)",
                                L"Column.SetValue(M-17)"})
      EXPECT_TRUE(Called(journal, call)) << ToUtf8(call);
    EXPECT_EQ(names_given, names);
    EXPECT_EQ(values_given, values);
    EXPECT_EQ(3, LowerBound(values));
    EXPECT_EQ((std::vector<std::wstring>{L"Acme", L"M-17"}), ReadTexts(values));
    EXPECT_EQ(hold == Hold::Locked ? 1u : 0u, values->cLocks);
    Free(names);
    Free(values);
  }
}

// The DM's answers to Lock, Unlock and NotifyUploadComplete are not used, so an answer of any kind
// leaves the filing as it is.
TEST(ComBoundary, AnswersThePlugInDoesNotUseCannotFailAFilingAfterItsSave) {
  const FilingFiles files;
  TestDm dm;
  Connected connected(dm);
  AnswersAFiling(dm, files.stored);
  Variant huge;
  V_VT(&huge) = VT_R8;
  V_R8(&huge) = 1e15;
  dm.AnswerText(L"Version.Lock", L"locked by ALICE");
  dm.AnswerVariant(L"Version.NotifyUploadComplete", huge);
  dm.AnswerText(L"Version.Unlock", L"");
  SAFEARRAY* names = MakeTexts({});
  SAFEARRAY* values = MakeTexts({});
  SHORT result = 0;
  std::wstring record_id;
  EXPECT_EQ(S_OK, SaveDocument(connected, files, &names, &values, result, record_id));
  EXPECT_EQ(1, result);
  EXPECT_EQ(L"4711", record_id);
  const std::vector<std::wstring> journal = dm.Journal();
  EXPECT_EQ(1, Count(journal, L"Profile.Save(0)"));
  // Each odd answer was given.
  for (const std::wstring member : {L"Version.Lock(", L"Version.NotifyUploadComplete(", L"Version.Unlock("})
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [&](const std::wstring& call) {
      return call.rfind(member, 0) == 0;
    })) << ToUtf8(member) << testing::PrintToString(journal);
  DestroyArray(names);
  DestroyArray(values);
}

// An array the member writes must be one it may resize: a fixed or locked one is refused with
// error 10 before the DM is asked anything, and stays as it was.
TEST(ComBoundary, AnArrayTheMemberWritesThatIsFixedOrLockedGivesError10BeforeAnyDmWork) {
  struct Case {
    const char* title;
    std::function<HRESULT(const Connected&, SAFEARRAY**)> call;  // with the held array in the written slot
  };
  const auto columns = [](int held_slot) {
    return [held_slot](const Connected& connected, SAFEARRAY** held) {
      SAFEARRAY* arrays[4] = {MakeTexts({}), MakeFieldTypes({}), MakeShorts({}), MakeBools({})};
      SAFEARRAY* own = arrays[held_slot];
      arrays[held_slot] = *held;
      VARIANT_BOOL result = VARIANT_TRUE;
      const HRESULT hr = connected.edocs->GetProfileFormColumns(Bstr(L"DEF_PROF").get(), Bstr(L"").get(), &arrays[0],
                                                                &arrays[1], &arrays[2], &arrays[3], &result);
      *held = arrays[held_slot];
      arrays[held_slot] = own;
      for (SAFEARRAY* array : arrays) DestroyArray(array);
      return hr;
    };
  };
  const Case cases[] = {
      {"GetProfileFormColumns, column_name", columns(0)},
      {"GetProfileFormColumns, column_readonly", columns(3)},
      {"IQuorf_BrowseField, values_out",
       [](const Connected& connected, SAFEARRAY** held) {
         ComPtr<::IQuorf> quorf;
         EXPECT_EQ(S_OK, connected.host.connection->get_IConnection_QuorfHandler(quorf.put()));
         SAFEARRAY* parameters = MakeParameterArray({{L"browse_mode", L"Folders"}});
         SAFEARRAY* hidden = MakeTexts({});
         LONG result = -2;
         const HRESULT hr = quorf->IQuorf_BrowseField(&parameters, held, &hidden, &result);
         DestroyArray(parameters);
         DestroyArray(hidden);
         return hr;
       }},
  };
  for (const Case& c : cases) {
    for (const Hold hold : {Hold::Locked, Hold::Fixed}) {
      SCOPED_TRACE(std::string(c.title) + (hold == Hold::Locked ? ", locked" : ", fixed"));
      TestDm dm;
      Connected connected(dm);
      AnswersAFiling(dm, L"");
      SAFEARRAY* array = Held(TextsFrom(1, {L"kept"}), hold);
      SAFEARRAY* const given = array;
      EXPECT_EQ(kFixedOrLocked, c.call(connected, &array));
      EXPECT_EQ(L"This array is fixed or temporarily locked", LastErrorDescription());
      EXPECT_TRUE(dm.Journal().empty());
      EXPECT_EQ(given, array);
      EXPECT_EQ(1, LowerBound(array));
      Free(array);
    }
  }
}

// The Quorf browse resets values_out (written, so replaced by a new array of lower bound 0) and
// never touches hidden_values_out; an array the call leaves as it was stays the caller's own.
TEST(ComBoundary, TheQuorfBrowseReplacesOnlyTheValuesItWritesAndNeverTheHiddenValues) {
  TestDm dm;
  Connected connected(dm);
  ASSERT_TRUE(connected.host.Connect({{L"username", L"ALICE"}, {L"password", L"pw"}, {L"library", L"MAIN"}}));
  ComPtr<::IQuorf> quorf;
  ASSERT_EQ(S_OK, connected.host.connection->get_IConnection_QuorfHandler(quorf.put()));
  struct Case {
    const char* title;
    std::vector<std::wstring> values;
    bool replaced;
  };
  const Case cases[] = {{"values before the browse", {L"old", L"older"}, true}, {"already one empty value", {L""}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A browse mode in other letter case browses nothing, after values_out was reset.
    SAFEARRAY* parameters = MakeParameterArray({{L"browse_mode", L"folders"}});
    SAFEARRAY* values = TextsFrom(c.replaced ? 4 : 0, c.values);
    SAFEARRAY* hidden = Held(TextsFrom(2, {L"hidden"}), Hold::Locked);
    SAFEARRAY* const values_given = values;
    SAFEARRAY* const hidden_given = hidden;
    LONG result = -2;
    EXPECT_EQ(S_OK, quorf->IQuorf_BrowseField(&parameters, &values, &hidden, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(std::vector<std::wstring>{L""}, ReadTexts(values));
    EXPECT_EQ(c.replaced, values != values_given);
    EXPECT_EQ(0, LowerBound(values));
    EXPECT_EQ(hidden_given, hidden);
    EXPECT_EQ(2, LowerBound(hidden));
    EXPECT_EQ(std::vector<std::wstring>{L"hidden"}, ReadTexts(hidden));
    DestroyArray(parameters);
    DestroyArray(values);
    Free(hidden);
  }
}

// As a script calls them: arrays of variants and Empty variables for text and number arrays; what
// the member writes comes back into the script's variable as an array of variants.
TEST(ComBoundary, ScriptsHandArraysOfVariantsOrEmptyVariablesAndGetArraysOfVariantsBack) {
  TestDm dm;
  Connected connected(dm);
  // Logged in to MAIN: the columns come from the current library.
  dm.AnswerObject(L"Application.CurrentLibrary", L"Library");
  dm.AnswerObject(L"Library.CreateProfile", L"Profile");
  dm.AnswerObject(L"Profile.Columns", L"Columns");
  dm.AnswerLong(L"Columns.Count", 2);
  dm.AnswerObjectForCall(L"Columns.Item(1)", L"Author");
  dm.AnswerObjectForCall(L"Columns.Item(2)", L"Date");
  dm.AnswerText(L"Author.Name", L"AUTHOR_ID");
  dm.AnswerLong(L"Author.Type", 0);
  dm.AnswerLong(L"Author.ReadOnly", 0);
  dm.AnswerText(L"Date.Name", L"DOCDATE");
  dm.AnswerLong(L"Date.Type", 1);
  dm.AnswerLong(L"Date.ReadOnly", -1);

  // A script's Array("x") and three variables never assigned.
  SAFEARRAY* script_array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  LONG first = 0;
  Variant x = Variant::Text(L"x");
  SafeArrayPutElement(script_array, &first, x.get());
  Variant form = Variant::Text(L"DEF_PROF"), application = Variant::Text(L""), names, types, lengths, read_only;
  V_VT(&names) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&names) = script_array;
  LateResult late;
  CallByName(connected.edocs.get(), L"GetProfileFormColumns",
             {&form, &application, &names, &types, &lengths, &read_only}, late);
  ASSERT_EQ(S_OK, late.hr) << ToUtf8(late.description);
  ASSERT_EQ(VT_BOOL, V_VT(&late.value));
  EXPECT_EQ(VARIANT_TRUE, V_BOOL(&late.value)) << testing::PrintToString(connected.host.log->lines);
  // Each comes back as an array of variants holding values of the member's element type.
  const auto elements = [](VARIANT& variable, VARTYPE vt) {
    std::vector<std::wstring> texts;
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, V_VT(&variable));
    if (V_VT(&variable) != (VT_ARRAY | VT_VARIANT)) return texts;
    EXPECT_EQ(0, LowerBound(V_ARRAY(&variable)));
    for (LONG i = 0; i < 2; ++i) {
      Variant element;
      SafeArrayGetElement(V_ARRAY(&variable), &i, element.get());
      EXPECT_EQ(vt, V_VT(&element));
      Variant text;
      VariantChangeType(text.get(), element.get(), 0, VT_BSTR);
      texts.push_back(ToWide(V_BSTR(&text)));
    }
    return texts;
  };
  EXPECT_EQ((std::vector<std::wstring>{L"AUTHOR_ID", L"DOCDATE"}), elements(names, VT_BSTR));
  EXPECT_EQ((std::vector<std::wstring>{L"2", L"0"}), elements(types, VT_I4));  // StringType, DateType
  EXPECT_EQ((std::vector<std::wstring>{L"0", L"0"}), elements(lengths, VT_I2));
  EXPECT_EQ((std::vector<std::wstring>{L"0", L"-1"}), elements(read_only, VT_BOOL));

  // An Empty variable for the array a handler's member writes.
  ComPtr<::IUpload> upload;
  ASSERT_EQ(S_OK, connected.host.connection->get_IConnection_UploadHandler(upload.put()));
  Variant field_types;
  LateResult types_late;
  CallByName(upload.get(), L"IUpload_GetUploadFieldTypes", {&field_types}, types_late);
  ASSERT_EQ(S_OK, types_late.hr);
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, V_VT(&field_types));
  EXPECT_EQ(7u, ReadTexts(V_ARRAY(&field_types)).size());
}

// The DM's numbers and errors as the binding reads them.
TEST(ComBoundary, ADmNumberBeyondItsTypeIsAnOverflowAndAnEmptyExceptionKeepsItsHresult) {
  struct Case {
    const char* title;
    std::function<void(const TestDm&)> arrange;
    std::wstring error;
  };
  const Case cases[] = {
      {"ErrNumber answers a number too large for 32 bits",
       [](const TestDm& dm) {
         Variant huge;
         V_VT(&huge) = VT_R8;
         V_R8(&huge) = 1e12;
         dm.AnswerVariant(L"Application.ErrNumber", huge);
       },
       L"[6]Overflow"},
      {"LogIn fails with an empty exception", [](const TestDm& dm) { dm.Raise(L"Application.LogIn", 0, L""); },
       L"[" + std::to_wstring(static_cast<int32_t>(DISP_E_EXCEPTION)) + L"]" + SystemText(DISP_E_EXCEPTION)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TestDm dm;
    c.arrange(dm);
    TestHost host;
    ASSERT_TRUE(host.Initialise());
    EXPECT_FALSE(host.Connect({{L"username", L"ALICE"}, {L"password", L"pw"}, {L"library", L"MAIN"}}));
    const LogLine trapped{L"EDocs_Class.Connect: " + c.error, 1};
    EXPECT_NE(host.log->lines.end(), std::find(host.log->lines.begin(), host.log->lines.end(), trapped))
        << ToUtf8(trapped.text);
  }
}

// This program run as a host that ends without releasing its objects: its exit code, and what it
// wrote to its standard output (the DM server reports a call that reached it after it was
// unloaded). A host that has not ended after 60 seconds hangs, and is stopped.
struct Exited {
  DWORD code = 0;
  bool hung = false;
  std::string output;
};
Exited RunExitingHost(const std::wstring& mode) {
  Exited exited;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherited, 0)) return {1, false, "no pipe"};
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) + L"\" --exit-holding " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return {1, false, "not started"};
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    exited.hung = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &exited.code);
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0) exited.output.append(buffer, got);
  CloseHandle(read);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exited;
}

// What the objects share (the DM's proxies, the host's objects) goes with the last of them. A host
// that ends without releasing them leaves them to the process: nothing is released or called while
// the library is unloaded, when the DM client may be gone, and the process ends at once.
TEST(ComBoundary, AHostThatEndsWithoutReleasingItsObjectsEndsCleanly) {
  for (const wchar_t* mode : {L"objects", L"uninitialized"}) {
    SCOPED_TRACE(ToUtf8(mode));
    const Exited exited = RunExitingHost(mode);
    EXPECT_FALSE(exited.hung);
    EXPECT_EQ(0u, exited.code);
    EXPECT_EQ("", exited.output);
  }
  // The ended host left the DM server registered in the prefix.
  const TestDm dm;
}

}  // namespace
}  // namespace plexudo::windows::test
