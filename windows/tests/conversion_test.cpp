// Argument conversion of every member kind, early bound (the vtable) and late bound (IDispatch,
// with arguments as scripts pass them): texts, Booleans, 16- and 32-bit results, in/out texts,
// record arrays and text arrays in both directions.
#include <gtest/gtest.h>

#include "com_client.h"

namespace plexudo::windows::test {
namespace {

// The VARIANT owns the new BSTR and has no destructor, so the caller clears it with VariantClear,
// and clears only one of any plain copies made of it.
VARIANT Text(const std::wstring& text) {
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = NewBstr(text);
  return v;
}

// The upload handler is fetched through the connection, so the connection must exist before the
// constructor's last line. CreateByProgId gives an empty pointer on failure, so the classes have
// to be registered before a test starts.
struct Objects {
  Objects() {
    connection = CreateByProgId<::IConnection>(L"Plexudo.Connection_Class");
    edocs = CreateByProgId<_EDocs_Class>(L"Plexudo.EDocs_Class");
    connection->get_IConnection_UploadHandler(upload.put());
  }
  ComPtr<::IConnection> connection;
  ComPtr<_EDocs_Class> edocs;
  ComPtr<::IUpload> upload;
};

// Texts beyond ASCII, a surrogate pair, an embedded NUL, and the empty text.
const std::wstring kTexts[] = {L"MAIN", L"Bibliothèque Ærø", L"Ωμέγα 日本語 𝄞", std::wstring(L"a\0b", 3), L""};

TEST(Conversion, TextsCrossInBothDirectionsUnchanged) {
  Objects objects;
  for (const std::wstring& text : kTexts) {
    SCOPED_TRACE(ToUtf8(text));
    // Early bound.
    EXPECT_EQ(S_OK, objects.edocs->ChangeCurrentLibrary(Bstr(text).get()));
    BSTR library = nullptr;
    EXPECT_EQ(S_OK, objects.edocs->get_LastLibrary(&library));
    EXPECT_EQ(text, ToWide(library));
    // SysStringLen reads the length stored with the BSTR, so the text with the embedded NUL must
    // give 3; counting up to the first NUL would give 1.
    EXPECT_EQ(text.size(), SysStringLen(library));
    SysFreeString(library);
    // Late bound, the argument by reference as from a script.
    VARIANT argument = Text(text + L"!");
    LateResult changed, read;
    // The added "!" makes this value differ from the one set early bound, so the read below cannot
    // pass on what the first call left behind. The empty text becomes "!".
    CallByName(objects.edocs.get(), L"ChangeCurrentLibrary", {&argument}, changed);
    EXPECT_EQ(S_OK, changed.hr);
    // A script's syntax cannot tell a property read from a call without arguments, so engines send
    // both flags together.
    CallByName(objects.edocs.get(), L"LastLibrary", {}, read, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    ASSERT_EQ(S_OK, read.hr);
    ASSERT_EQ(VT_BSTR, V_VT(&read.value));
    EXPECT_EQ(text + L"!", ToWide(V_BSTR(&read.value)));
    VariantClear(&argument);
  }
}

TEST(Conversion, BooleansAreMinusOneAndZero) {
  Objects objects;
  TestLog* log = new TestLog(false);
  TestSettings* settings = new TestSettings(false);
  IDispatch* settings_object = settings;
  IDispatch* log_object = log;
  // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a slot that the call leaves alone
  // fails the check. The two calls after it expect 0 and then -1, each differing from the value
  // before it.
  VARIANT_BOOL result = 1;
  EXPECT_EQ(S_OK, objects.connection->IConnection_Initialise(&settings_object, &log_object, &result));
  EXPECT_EQ(-1, result);
  EXPECT_EQ(S_OK, objects.edocs->IsConnected(&result));
  EXPECT_EQ(0, result);
  SAFEARRAY* parameters = MakeParameterArray({});
  EXPECT_EQ(S_OK, objects.upload->IUpload_AllowArbitraryFieldNameEntry(&parameters, &result));
  EXPECT_EQ(-1, result);
  DestroyArray(parameters);

  LateResult connected;
  CallByName(objects.edocs.get(), L"IsConnected", {}, connected);
  ASSERT_EQ(S_OK, connected.hr);
  EXPECT_EQ(VT_BOOL, V_VT(&connected.value));
  EXPECT_EQ(VARIANT_FALSE, V_BOOL(&connected.value));
  // A script's log and settings passed by reference, and its Boolean argument.
  VARIANT script_settings, script_log, full;
  // These two VARIANTs only borrow the pointers, without AddRef, so they must not be cleared; the
  // references from new are given up at the end of the test.
  V_VT(&script_settings) = VT_DISPATCH;
  V_DISPATCH(&script_settings) = settings;
  V_VT(&script_log) = VT_DISPATCH;
  V_DISPATCH(&script_log) = log;
  LateResult initialised;
  CallByName(objects.connection.get(), L"IConnection_Initialise", {&script_settings, &script_log}, initialised);
  ASSERT_EQ(S_OK, initialised.hr);
  EXPECT_EQ(VT_BOOL, V_VT(&initialised.value));
  EXPECT_EQ(VARIANT_TRUE, V_BOOL(&initialised.value));
  V_VT(&full) = VT_I2;
  V_I2(&full) = 1;  // any non-zero value is True
  LateResult disconnected;
  CallByName(objects.connection.get(), L"IConnection_Disconnect", {&full}, disconnected);
  EXPECT_EQ(S_OK, disconnected.hr);
  EXPECT_EQ((LogLine{L"Not currently connected", 8}), log->lines.back());
  // The connection goes before the test's own references, as in TestHost, so log and settings
  // still exist while it shuts down.
  objects.connection = ComPtr<::IConnection>();
  log->Release();
  settings->Release();
}

TEST(Conversion, InOutTextsAreReplacedAfterTheCall) {
  Objects objects;
  const std::wstring expected =
      L"Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC.";
  // Early bound: the caller's BSTR is freed and replaced.
  BSTR message = SysAllocString(L"before");
  // Starts as True so that the expected False must have been written by the call.
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(S_OK, objects.edocs->Connect(Bstr(L"MAIN").get(), Bstr(L"ALICE").get(), Bstr(L"pw").get(), &message,
                                         &result));
  EXPECT_EQ(VARIANT_FALSE, result);
  EXPECT_EQ(expected, ToWide(message));
  SysFreeString(message);

  // Late bound, both as a script passes it (VARIANT by reference) and as a typed caller does
  // (BSTR by reference).
  VARIANT library = Text(L"MAIN"), user = Text(L"ALICE"), password = Text(L"pw"), script_message = Text(L"before");
  LateResult connected;
  CallByName(objects.edocs.get(), L"Connect", {&library, &user, &password, &script_message}, connected);
  ASSERT_EQ(S_OK, connected.hr);
  ASSERT_EQ(VT_BSTR, V_VT(&script_message));
  EXPECT_EQ(expected, ToWide(V_BSTR(&script_message)));

  DISPID id = 0;
  LPOLESTR name[] = {const_cast<LPOLESTR>(L"Connect")};
  ASSERT_EQ(S_OK, objects.edocs->GetIDsOfNames(IID_NULL, name, 1, 0, &id));
  BSTR typed = SysAllocString(L"before");
  // DISPPARAMS holds arguments from last to first: library, the first, goes to index 3 and the
  // message, the fourth, to index 0. The first three are plain copies sharing their BSTRs with the
  // VARIANTs above, so only those originals are cleared.
  VARIANT arguments[4];
  arguments[3] = library;
  arguments[2] = user;
  arguments[1] = password;
  // The slot points at typed itself. The call frees "before" and stores a new BSTR there, and the
  // caller then frees whatever typed holds.
  V_VT(&arguments[0]) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&arguments[0]) = &typed;
  DISPPARAMS parameters{arguments, nullptr, 4, 0};
  VARIANT typed_result;
  VariantInit(&typed_result);
  EXPECT_EQ(S_OK, objects.edocs->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, &typed_result, nullptr,
                                        nullptr));
  EXPECT_EQ(expected, ToWide(typed));
  SysFreeString(typed);
  for (VARIANT* v : {&library, &user, &password, &script_message}) VariantClear(v);
}

TEST(Conversion, RecordArraysComeOutWithLowerBoundZeroAndEveryField) {
  Objects objects;
  SAFEARRAY* list = nullptr;
  ASSERT_EQ(S_OK, objects.connection->get_IConnection_ConnectionParameters(&list));
  // If the type cannot be read, vt stays VT_EMPTY and the comparison fails.
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(list, &vt);
  EXPECT_EQ(VT_RECORD, vt);
  EXPECT_EQ(1u, SafeArrayGetDim(list));
  EXPECT_EQ(0, LowerBound(list));
  const std::vector<PluginParameter> records = ReadParameters(list);
  // The checks below need only records, so the array is destroyed before an ASSERT can leave the
  // test early.
  DestroyArray(list);
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ(L"username", records[0].identifier);
  EXPECT_EQ(L"User", records[0].display_name);
  EXPECT_EQ(L"<<(Operator Name)>>", records[0].value);
  EXPECT_EQ(1, records[0].kind);
  EXPECT_EQ(L"Enter the userid to access the eDocs DM Library", records[0].description);
  EXPECT_TRUE(records[0].flag);
  EXPECT_EQ(2, records[1].kind);
}

TEST(Conversion, ArraysByReferenceAreReplacedByArraysOfLowerBoundZero) {
  Objects objects;
  struct Case {
    const char* title;
    SAFEARRAY* given;
  };
  // One element, whose only index is 5: the bound gives the count first and the lower bound
  // second.
  SAFEARRAYBOUND from_five{1, 5};
  SAFEARRAY* shifted = SafeArrayCreate(VT_BSTR, 1, &from_five);
  const Case cases[] = {
      {"an empty array", MakeTexts({})},
      {"an array with lower bound 5", shifted},
      {"no array at all", nullptr},
  };
  const std::vector<std::wstring> types = {L"String", L"Boolean", L"Currency", L"Date",
                                           L"Decimal", L"Integer", L"Text"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The call works on this copy of the pointer. Once it has replaced the array, c.given may
    // point at a destroyed one, so only array is used and destroyed from here on. In the last case
    // the slot exists and holds null, which is accepted, unlike a missing slot.
    SAFEARRAY* array = c.given;
    LONG result = 0;
    ASSERT_EQ(S_OK, objects.upload->IUpload_GetUploadFieldTypes(&array, &result));
    EXPECT_EQ(1, result);
    EXPECT_EQ(0, LowerBound(array));
    EXPECT_EQ(types, ReadTexts(array));
    DestroyArray(array);
  }

  // Records by reference: the eleven built-in upload fields.
  SAFEARRAY* fields = MakeUploadFields({});
  LONG result = 0;
  ASSERT_EQ(S_OK, objects.upload->IUpload_GetBuiltinUploadFields(&fields, &result));
  EXPECT_EQ(1, result);
  EXPECT_EQ(0, LowerBound(fields));
  const std::vector<UploadField> builtin = ReadUploadFields(fields);
  DestroyArray(fields);
  ASSERT_EQ(11u, builtin.size());
  for (const UploadField& field : builtin) {
    EXPECT_FALSE(field.name.empty());
    EXPECT_FALSE(field.type_list.empty());
  }

  // A script's array variable, replaced in place.
  VARIANT script_array;
  // The VARIANT holds the array directly, and CallByName passes the VARIANT by reference. The
  // seven type names must therefore end up in this same variable in place of "old", and
  // VariantClear then destroys the new array.
  V_VT(&script_array) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&script_array) = MakeTexts({L"old"});
  LateResult late;
  CallByName(objects.upload.get(), L"IUpload_GetUploadFieldTypes", {&script_array}, late);
  ASSERT_EQ(S_OK, late.hr);
  EXPECT_EQ(VT_I4, V_VT(&late.value));
  EXPECT_EQ(1, V_I4(&late.value));
  EXPECT_EQ(types, ReadTexts(V_ARRAY(&script_array)));
  VariantClear(&script_array);
}

TEST(Conversion, RecordArraysGoInWhateverTheirLowerBound) {
  TestLog* log = new TestLog(false);
  TestSettings* settings = new TestSettings(false);
  {
    Objects objects;
    IDispatch* settings_object = settings;
    IDispatch* log_object = log;
    VARIANT_BOOL result = 0;
    ASSERT_EQ(S_OK, objects.connection->IConnection_Initialise(&settings_object, &log_object, &result));
    // With lower bound 1 the library record is at index 1 and the username at index 2. A reader
    // that counted from 0 would miss the username.
    SAFEARRAY* parameters = MakeParameterArray({{L"library", L"MAIN"}, {L"username", L"Ünal"}}, 1);
    ASSERT_EQ(S_OK, objects.connection->IConnection_Connect(&parameters, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    DestroyArray(parameters);
  }
  ASSERT_FALSE(log->lines.empty());
  // The first log line already quotes the username, which proves that the last record was read,
  // whatever ends the connect afterwards.
  EXPECT_EQ((LogLine{L"Looking for system placeholders (e.g. <<S1>>) in text: Ünal", 16}), log->lines[0]);
  log->Release();
  settings->Release();
}

TEST(Conversion, AnArrayOfTheWrongKindOrAMissingSlotIsRefusedWithoutACall) {
  Objects objects;
  SAFEARRAY* texts = MakeTexts({L"username"});
  // Still 1 after the refused call below, which shows that nothing wrote to the result slot.
  VARIANT_BOOL result = 1;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, objects.connection->IConnection_Connect(&texts, &result));
  EXPECT_EQ(1, result);
  DestroyArray(texts);
  EXPECT_EQ(E_POINTER, objects.connection->IConnection_Connect(nullptr, &result));
  EXPECT_EQ(E_POINTER, objects.edocs->IsConnected(nullptr));
  // In COM a null BSTR stands for the empty text, while the fourth argument is a slot that the
  // call has to write back to.
  EXPECT_EQ(E_POINTER, objects.edocs->Connect(nullptr, nullptr, nullptr, nullptr, &result));
}

}  // namespace
}  // namespace plexudo::windows::test
