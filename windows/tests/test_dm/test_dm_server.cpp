// TestDmServer.dll: a DM client for the tests only, registered in the test prefix under the class
// identifiers of the four objects the plug-in creates. Its objects answer every member by name
// from a table the test sets through the exports below (an answer, another object, or an error),
// and record every call in a journal. A member without an answer returns Empty. An error raised
// on "create <class>" makes the class factory refuse to make that object. A call that reaches
// one of its objects after the server was unloaded (the process ending) is reported on the
// standard output, since no one may call into an unloaded library.
#include "win32.h"
#include <oaidl.h>
#include <olectl.h>

#include <atomic>
#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "dm/dm_names.h"

namespace {

struct Table {
  std::vector<std::wstring> member_names;  // dispatch id i + 1
  std::map<std::wstring, VARIANT> answers;
  std::map<std::wstring, std::wstring> objects;  // member -> class name of the object it answers
  std::map<std::wstring, std::wstring> call_objects;  // a call as journalled -> class name; before objects
  std::map<std::wstring, std::pair<long, std::wstring>> errors;
  std::vector<std::wstring> journal;
  std::map<std::wstring, HCURSOR> cursors;  // member -> the mouse pointer at its last call
  long generation = 0;  // objects made before a stop belong to an older generation
};

Table& table() {
  static Table t;
  return t;
}

std::atomic<long> living{0};
HINSTANCE module = nullptr;
bool unloaded = false;

using plexudo::windows::ComObject;

// A call into the server's objects after it was unloaded.
void ReportLateCall(const char* what) {
  if (!unloaded) return;
  const std::string line = std::string("TestDmServer: ") + what + " after the server was unloaded\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::wstring ArgumentText(const VARIANT& argument) {
  VARIANT text;
  VariantInit(&text);
  const VARIANT* value = &argument;
  if (V_VT(value) == (VT_VARIANT | VT_BYREF)) value = V_VARIANTREF(value);
  if (V_VT(value) == VT_DISPATCH) return V_DISPATCH(value) ? L"<object>" : L"Nothing";
  if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(value), 0, VT_BSTR))) return L"?";
  std::wstring out(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
  VariantClear(&text);
  return out;
}

class ScriptedObject final : public ComObject<IDispatch> {
 public:
  explicit ScriptedObject(std::wstring class_name)
      : class_name_(std::move(class_name)), generation_(table().generation) {
    ++living;
  }
  ~ScriptedObject() override {
    ReportLateCall("an object was released");
    --living;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    auto& member_names = table().member_names;
    for (UINT i = 0; i < count; ++i) {
      size_t at = 0;
      while (at < member_names.size() && member_names[at] != names[i]) ++at;
      if (at == member_names.size()) member_names.emplace_back(names[i]);
      ids[i] = static_cast<DISPID>(at + 1);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    ReportLateCall("an object was called");
    Table& t = table();
    if (id < 1 || static_cast<size_t>(id) > t.member_names.size()) return DISP_E_MEMBERNOTFOUND;
    const std::wstring member = class_name_ + L"." + t.member_names[static_cast<size_t>(id - 1)];
    std::wstring call = member + L"(";
    for (UINT i = parameters ? parameters->cArgs : 0; i > 0; --i) {
      call += ArgumentText(parameters->rgvarg[i - 1]);
      if (i > 1) call += L", ";
    }
    call += L")";
    t.journal.push_back(call);
    t.cursors[member] = GetCursor();
    // A client that has stopped: its objects' proxies answer every call as a dead server does.
    if (generation_ != t.generation) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    if (auto error = t.errors.find(member); error != t.errors.end()) {
      // Number 0: the exception information is left empty, as some servers leave it.
      if (exception && error->second.first == 0) *exception = EXCEPINFO{};
      if (exception && error->second.first != 0) {
        *exception = EXCEPINFO{};
        exception->scode = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, error->second.first);
        exception->bstrDescription = SysAllocString(error->second.second.c_str());
        exception->bstrSource = SysAllocString(L"TestDm");
      }
      return DISP_E_EXCEPTION;
    }
    if (!result) return S_OK;
    VariantInit(result);
    if (auto object = t.call_objects.find(call); object != t.call_objects.end()) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = new ScriptedObject(object->second);
    } else if (auto object = t.objects.find(member); object != t.objects.end()) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = new ScriptedObject(object->second);
    } else if (auto answer = t.answers.find(member); answer != t.answers.end()) {
      VariantCopy(result, &answer->second);
    }
    return S_OK;
  }

 private:
  std::wstring class_name_;
  long generation_;
};

struct Published {
  const GUID* clsid;
  const wchar_t* class_name;
};
const Published kObjects[] = {{&plexudo::windows::dm_names::kApplication, L"Application"},
                              {&plexudo::windows::dm_names::kSession, L"Session"},
                              {&plexudo::windows::dm_names::kQuickRetrieve, L"QuickRetrieve"},
                              {&plexudo::windows::dm_names::kSqlQuery, L"SqlQuery"}};

class Factory final : public ComObject<IClassFactory> {
 public:
  explicit Factory(const wchar_t* class_name) : class_name_(class_name) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    const std::wstring call = std::wstring(L"create ") + class_name_;
    table().journal.push_back(call);
    // A creation the test makes fail ("create QuickRetrieve" raised): the factory refuses.
    if (auto error = table().errors.find(call); error != table().errors.end()) {
      *out = nullptr;
      return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, error->second.first);
    }
    auto* object = new ScriptedObject(class_name_);
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  const wchar_t* class_name_;
};

std::wstring GuidText(const GUID& id) {
  wchar_t text[64] = {};
  StringFromGUID2(id, text, 64);
  return text;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) module = instance;
  if (reason == DLL_PROCESS_DETACH) unloaded = true;
  return TRUE;
}

void LoadScriptOnce();

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  LoadScriptOnce();
  for (const Published& published : kObjects) {
    if (!IsEqualCLSID(clsid, *published.clsid)) continue;
    auto* factory = new Factory(published.class_name);
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return living == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  for (const Published& published : kObjects) {
    const std::wstring key = L"CLSID\\" + GuidText(*published.clsid) + L"\\InprocServer32";
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr))
      return SELFREG_E_CLASS;
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t)));
    RegSetValueExW(handle, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Apartment"),
                   sizeof(L"Apartment"));
    RegCloseKey(handle);
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  for (const Published& published : kObjects)
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(*published.clsid)).c_str());
  return S_OK;
}

extern "C" __declspec(dllexport) void TestDmReset() {
  Table& t = table();
  for (auto& [member, value] : t.answers) VariantClear(&value);
  t.answers.clear();
  t.objects.clear();
  t.call_objects.clear();
  t.errors.clear();
  t.journal.clear();
  t.cursors.clear();
}

extern "C" __declspec(dllexport) void TestDmAnswerText(const wchar_t* member, const wchar_t* text) {
  VARIANT& v = table().answers[member];
  VariantClear(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(text);
}

extern "C" __declspec(dllexport) void TestDmAnswerLong(const wchar_t* member, long value) {
  VARIANT& v = table().answers[member];
  VariantClear(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
}

// Any value, of any VARIANT type (a number too large for the plug-in's type, a text where a
// number is expected).
extern "C" __declspec(dllexport) void TestDmAnswerVariant(const wchar_t* member, const VARIANT* value) {
  VARIANT& v = table().answers[member];
  VariantClear(&v);
  VariantCopy(&v, const_cast<VARIANT*>(value));
}

extern "C" __declspec(dllexport) void TestDmAnswerObject(const wchar_t* member, const wchar_t* class_name) {
  table().objects[member] = class_name;
}

// One call, with these arguments (as the journal writes them: "Libraries.Item(2)"), answers an
// object of its own, so the items of a collection can differ.
extern "C" __declspec(dllexport) void TestDmAnswerObjectForCall(const wchar_t* call, const wchar_t* class_name) {
  table().call_objects[call] = class_name;
}

extern "C" __declspec(dllexport) void TestDmRaise(const wchar_t* member, long number, const wchar_t* description) {
  table().errors[member] = {number, description};
}

// The mouse pointer the caller showed at the last call of `member` ("Libraries.Count"); null when
// it was not called.
extern "C" __declspec(dllexport) HCURSOR TestDmCursorAt(const wchar_t* member) {
  const auto at = table().cursors.find(member);
  return at == table().cursors.end() ? nullptr : at->second;
}

extern "C" __declspec(dllexport) int TestDmJournalCount() { return static_cast<int>(table().journal.size()); }

extern "C" __declspec(dllexport) const wchar_t* TestDmJournalEntry(int index) {
  return table().journal.at(static_cast<size_t>(index)).c_str();
}

// The client stops: every object made so far fails from now on; objects made later work.
extern "C" __declspec(dllexport) void TestDmStop() { ++table().generation; }

// A program that cannot call the exports above (plexudo-check.exe, which only knows Plexudo.dll)
// gets its answers from a script file named by PLEXUDO_TEST_DM_SCRIPT, read when the first object
// is made. One answer a line, UTF-8, "#" starts a comment:
//   text <member> <text to the end of the line>     long <member> <number>
//   object <member> <class>                         call <call as journalled> <class>
//   raise <member> <number> <description>
void LoadScriptOnce() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  wchar_t file[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"PLEXUDO_TEST_DM_SCRIPT", file, MAX_PATH)) return;
  HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(handle);
  std::wstring text(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                            nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      static_cast<int>(text.size()));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty() || line[0] == L'#') continue;
    // The next word, and the rest after it.
    auto word = [](std::wstring& rest) {
      const size_t space = rest.find(L' ');
      std::wstring first = rest.substr(0, space);
      rest = space == std::wstring::npos ? L"" : rest.substr(space + 1);
      return first;
    };
    std::wstring rest = line;
    const std::wstring kind = word(rest);
    const std::wstring member = word(rest);
    if (kind == L"text") {
      TestDmAnswerText(member.c_str(), rest.c_str());
    } else if (kind == L"long") {
      TestDmAnswerLong(member.c_str(), std::wcstol(rest.c_str(), nullptr, 10));
    } else if (kind == L"object") {
      TestDmAnswerObject(member.c_str(), rest.c_str());
    } else if (kind == L"call") {
      TestDmAnswerObjectForCall(member.c_str(), rest.c_str());
    } else if (kind == L"raise") {
      const std::wstring number = word(rest);
      TestDmRaise(member.c_str(), std::wcstol(number.c_str(), nullptr, 10), rest.c_str());
    }
  }
}
