// plexudo_win_host.exe: the capture application's side of a scenario run under Wine. plexudo-host
// (on Linux) drives it over the bridge on its standard input and output: it creates
// Plexudo.Connection_Class through COM and calls the host interfaces early bound, through the
// type library's vtable interfaces; the host's log and settings are COM objects of this process
// that forward to Linux; the DM client's four classes are class objects of this process whose
// objects forward every dispatch call to the reference DM on Linux; the plug-in's dialogs are
// real windows, which the operator on Linux drives by window messages sent from here.
#include "win32.h"
#include <oaidl.h>
#include <ole2.h>
#include <commctrl.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "com/arrays.h"
#include "com/com_support.h"
#include "dm/dm_names.h"
#include "plexudo_h.h"
#include "reference/bridge_records.h"

namespace {

using plexudo::bridge::Channel;
using plexudo::bridge::RemoteError;
using plexudo::bridge::Value;
using plexudo::bridge::Values;
namespace pw = plexudo::windows;

// Points at the channel that lives on wmain's stack, and only while it serves: null before that
// and again once the stream has closed. The RemoteObject destructor tests it for this reason, as
// objects may be released after the other side has gone.
Channel* g_channel = nullptr;
// The first command-line argument, or the bare file name without one. The code elsewhere finds the
// loaded module by the name Plexudo.dll, so a path given here must end in that file name.
std::wstring g_dll_path;

using plexudo::bridge::FieldsOf;
using plexudo::bridge::FieldsValue;
using plexudo::bridge::ParametersOf;
using plexudo::bridge::ParametersValue;
using plexudo::bridge::TextsOf;
using plexudo::bridge::TextsValue;
using plexudo::bridge::U16;
using plexudo::bridge::Wide;
std::u16string U16(BSTR text) { return U16(pw::ToWide(text)); }

// The failure of this host itself, as against one the DLL reported. Channel::ServeOne catches the
// RemoteError and answers it as an 'X' message, so a bad request gets its answer and the stream
// goes on.
[[noreturn]] void Fail(const std::wstring& why) { throw RemoteError(5, U16(why)); }

// A SAFEARRAY slot for a by-reference argument, destroyed after the call.
struct ArraySlot {
  // Null for a result the call fills in; otherwise the array made for an argument. The call gets
  // its address and may put another array there, so the destructor destroys whatever the slot
  // holds at the end.
  SAFEARRAY* array = nullptr;
  // DestroyArray: Wine's own clearing of record arrays is wrong in a 32-bit process (arrays.h).
  ~ArraySlot() { pw::DestroyArray(array); }
};
// A BSTR for one call, freed afterwards. A by-reference argument passes &text, so the callee may
// free and replace the string, and the destructor frees the one found there; SysFreeString takes
// null, as in a slot never filled. Do not copy a slot, since both copies would free the same
// string.
struct BstrSlot {
  BSTR text = nullptr;
  explicit BstrSlot(const std::u16string& t) : text(pw::NewBstr(Wide(t))) {}
  BstrSlot() = default;
  ~BstrSlot() { SysFreeString(text); }
};

// ---------- VARIANTs and bridge values ----------

class RemoteDmObject;
// Declared ahead because RemoteObject::Invoke uses both conversions, while their bodies need
// RemoteObject complete: one reads its id, the other creates it.
Value FromVariant(VARIANT* v);
void ToVariant(const Value& value, VARIANT* out);

// ---------- the COM objects of this process that forward to Linux ----------

// An IDispatch whose members are found by any name (a process-wide table gives each name its
// id) and whose calls go to Linux.
std::vector<std::wstring> g_member_names;
// An id is the name's place in the table plus one, so 0, which is DISPID_VALUE, is never given.
// The search ignores case: if "Open" comes first it gets 1, and "OPEN" later also gets 1 and
// crosses the bridge spelled "Open". Entries must never be removed or reordered, because callers
// may keep an id and all RemoteObjects share the table.
DISPID MemberId(const std::wstring& name) {
  for (size_t i = 0; i < g_member_names.size(); ++i)
    if (_wcsicmp(g_member_names[i].c_str(), name.c_str()) == 0) return static_cast<DISPID>(i + 1);
  g_member_names.push_back(name);
  return static_cast<DISPID>(g_member_names.size());
}

// Marks the objects of this process, so an object handed back (a project to add as parent) is
// known by its id on Linux.
const IID IID_RemoteObject = {0x6d1b3e10, 0x2f41, 0x4c55, {0x9a, 0x1e, 0x41, 0x52, 0x49, 0x44, 0x47, 0x45}};

// One reference to an object on Linux, known there by id_. The request name decides which side
// table it belongs to and whether its end is reported: a "dm_invoke" object sends dm_release when
// destroyed, a "host_invoke" object sends nothing.
class RemoteObject : public IDispatch {
 public:
  // `request`: "dm_invoke" or "host_invoke"; id: the object's id on Linux.
  RemoteObject(const char* request, int64_t id) : request_(request), id_(id) {}
  virtual ~RemoteObject() {
    // Compares the text, not the pointer, since request_ is a plain character pointer. Nothing may
    // escape from here: an exception leaving a destructor would end the process, so a failed
    // dm_release is dropped.
    if (std::string(request_) == "dm_invoke" && g_channel) {
      try {
        g_channel->Call("dm_release", {Value::Int(id_)});
      } catch (...) {
      }
    }
  }
  int64_t id() const { return id_; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IID_RemoteObject is answered with the IDispatch pointer too. FromVariant takes that pointer
    // as a RemoteObject, which holds because IDispatch is the only base and lies at the start of
    // the object. A second base placed before it would break this.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_RemoteObject)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is not interlocked, so the object has to stay on the one thread of this process's
  // apartment.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first, because the member no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // No type information is offered, so a caller has to go through GetIDsOfNames and Invoke.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // The first name is the member and always gets an id, even if Linux has no such member; that
  // only shows when Invoke is answered with error 438. Further names would be named arguments,
  // which are not supported: they get DISPID_UNKNOWN and the lookup as a whole fails.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) ids[i] = i == 0 ? MemberId(names[i]) : DISPID_UNKNOWN;
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    // Valid ids run from 1 to the size of the table, so the default member, id 0, is refused here
    // without a round trip.
    if (id < 1 || static_cast<size_t>(id) > g_member_names.size()) return DISP_E_MEMBERNOTFOUND;
    // The layout Linux expects: object id, member name, the call's flags (method, property get or
    // put), then the arguments in written order. For f(1, 2) rgvarg holds 2 then 1, and the loop
    // below runs from the end to send 1 then 2. The new value of a property put is rgvarg[0] and
    // so goes last.
    Values values{Value::Int(id_), Value::Text(U16(g_member_names[static_cast<size_t>(id) - 1])), Value::Int(flags)};
    // The arguments arrive last first.
    if (parameters)
      for (UINT i = parameters->cArgs; i > 0; --i) values.push_back(FromVariant(&parameters->rgvarg[i - 1]));
    try {
      // The thread waits here, but Channel::Call goes on serving Linux's own requests until the
      // answer comes, so other functions of this program may run in between. Only the first value
      // of the answer is used; by-reference arguments are not written back.
      Values answer = g_channel->Call(request_, std::move(values));
      // A caller that wants no result passes null. With an empty answer the result stays VT_EMPTY.
      if (result) {
        VariantInit(result);
        if (!answer.empty()) ToVariant(answer[0], result);
      }
      return S_OK;
    } catch (const RemoteError& error) {
      // This number becomes the COM code for a missing member, without exception details, so the
      // DLL sees what a real object without that member would give.
      if (error.number == 438) return DISP_E_MEMBERNOTFOUND;
      if (exception) {
        *exception = EXCEPINFO{};
        // EXCEPINFO wants only one of wCode and scode set. A number from 1 to 65535 fits wCode, so
        // 91 goes there; a COM code such as -2147467259 (0x80004005) is negative and goes to
        // scode.
        if (error.number > 0 && error.number < 65536)
          exception->wCode = static_cast<WORD>(error.number);
        else
          exception->scode = error.number;
        // Both strings pass to the caller of Invoke, which frees them.
        exception->bstrDescription = pw::NewBstr(Wide(error.description));
        exception->bstrSource = pw::NewBstr(L"ReferenceDM");
      }
      return DISP_E_EXCEPTION;
    }
  }

 private:
  // Only the pointer is kept, so the text must outlive the object; the callers here all pass
  // string literals.
  const char* request_;
  int64_t id_;
  // Starts at one, the creator's own reference: ToVariant passes it on inside the VARIANT, while
  // CreateInstance gives it back after its QueryInterface.
  ULONG references_ = 1;
};

// The class objects of the DM client's four classes, registered in this process only.
class DmClassFactory final : public IClassFactory {
 public:
  // The kind, 0 to 3, is sent with dm_create and has to match the place of the class in
  // RegisterDmClasses.
  explicit DmClassFactory(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the factories are elements of a global array and are never deleted, so
  // references need no tracking.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    int64_t id = 0;
    try {
      // Linux makes the object and answers its id. A refusal and an id of 0 both end as
      // REGDB_E_CLASSNOTREG, which is what a machine without the DM client would give.
      id = g_channel->Call("dm_create", {Value::Int(kind_)}).at(0).i;
    } catch (const RemoteError&) {
      return REGDB_E_CLASSNOTREG;
    }
    if (id == 0) return REGDB_E_CLASSNOTREG;
    auto* object = new RemoteObject("dm_invoke", id);
    // QueryInterface adds the caller's reference and the Release below drops the creator's. If the
    // interface is refused, that Release takes the count from 1 to 0, which deletes the object and
    // so sends dm_release for the new id.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  int kind_;
};

// The order is that of the ids in RegisterDmClasses, and each number is the kind sent to Linux.
// Change all of them together.
DmClassFactory g_dm_factories[] = {DmClassFactory(0), DmClassFactory(1), DmClassFactory(2), DmClassFactory(3)};
// A zero cookie means that the class is not registered.
DWORD g_dm_cookies[4] = {};

// Needs an initialised apartment, so it follows each CoInitializeEx. REGCLS_MULTIPLEUSE lets one
// registration serve any number of creations.
void RegisterDmClasses() {
  const GUID* ids[] = {&plexudo::windows::dm_names::kApplication, &plexudo::windows::dm_names::kSession,
                       &plexudo::windows::dm_names::kQuickRetrieve, &plexudo::windows::dm_names::kSqlQuery};
  for (int k = 0; k < 4; ++k)
    CoRegisterClassObject(*ids[k], &g_dm_factories[k], CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &g_dm_cookies[k]);
}
// Must run before CoUninitialize. Zeroing each cookie makes a second call do nothing and leaves
// the array ready for the next registration.
void RevokeDmClasses() {
  for (DWORD& cookie : g_dm_cookies)
    if (cookie) {
      CoRevokeClassObject(cookie);
      cookie = 0;
    }
}

// Turns one argument into a value that can cross. References to a VARIANT are followed to their
// end first, so the switch sees the inner type.
Value FromVariant(VARIANT* v) {
  while (V_VT(v) == (VT_VARIANT | VT_BYREF)) v = V_VARIANTREF(v);
  switch (V_VT(v)) {
    case VT_EMPTY: return Value();
    case VT_NULL: return Value::MakeNull();
    case VT_BOOL: return Value::Bool(V_BOOL(v) != VARIANT_FALSE);
    case VT_BSTR: return Value::Text(U16(V_BSTR(v)));
    case VT_I2: return Value::Int(V_I2(v));
    case VT_I4: return Value::Int(V_I4(v));
    case VT_DISPATCH: case VT_UNKNOWN: {
      IUnknown* unknown = V_VT(v) == VT_DISPATCH ? V_DISPATCH(v) : V_UNKNOWN(v);
      // Object ids have three cases: 0 is Nothing, a positive id is an object Linux gave out, and
      // -1 is an object that is not one of ours. Keep 0 and -1 apart, as Nothing is a legitimate
      // argument.
      if (!unknown) return Value::Object(0);
      RemoteObject* remote = nullptr;
      if (SUCCEEDED(unknown->QueryInterface(IID_RemoteObject, reinterpret_cast<void**>(&remote))) && remote) {
        const int64_t id = remote->id();
        // Gives back the reference QueryInterface added; the id has been copied, so the object is
        // no longer needed.
        remote->Release();
        return Value::Object(id);
      }
      return Value::Object(-1);  // an object of another kind: the DM cannot use it
    }
    default: {
      VARIANT wide;
      VariantInit(&wide);
      // For the remaining types a whole number is tried first, then text. A VT_R8 of 2.6 therefore
      // crosses as the Int 3. What neither conversion accepts crosses as Empty. The VT_I8 result
      // owns nothing and needs no clearing.
      if (SUCCEEDED(VariantChangeType(&wide, v, 0, VT_I8))) return Value::Int(V_I8(&wide));
      VARIANT text;
      VariantInit(&text);
      if (SUCCEEDED(VariantChangeType(&text, v, 0, VT_BSTR))) {
        Value answer = Value::Text(U16(V_BSTR(&text)));
        // The converted string belongs to this local VARIANT and is freed here, after its text has
        // been copied into the answer.
        VariantClear(&text);
        return answer;
      }
      return Value();
    }
  }
}

// Numbers as a DM client gives them: VT_I4 (VT_I8 beyond its range).
void ToVariant(const Value& value, VARIANT* out) {
  // VariantInit does not free earlier contents, so out must not hold a string or an object on
  // entry.
  VariantInit(out);
  switch (value.kind) {
    case Value::Kind::Empty: break;
    case Value::Kind::Null: V_VT(out) = VT_NULL; break;
    case Value::Kind::Bool: V_VT(out) = VT_BOOL; V_BOOL(out) = value.b ? VARIANT_TRUE : VARIANT_FALSE; break;
    case Value::Kind::Int:
      if (value.i >= INT32_MIN && value.i <= INT32_MAX) {
        V_VT(out) = VT_I4;
        V_I4(out) = static_cast<LONG>(value.i);
      } else {
        V_VT(out) = VT_I8;
        V_I8(out) = value.i;
      }
      break;
    case Value::Kind::Text: V_VT(out) = VT_BSTR; V_BSTR(out) = pw::NewBstr(Wide(value.s)); break;
    case Value::Kind::Object:
      V_VT(out) = VT_DISPATCH;
      // Each object answer makes a new wrapper, whose single reference the VARIANT owns. Two
      // answers with id 7 give two wrappers, and Linux then gets two dm_release messages for 7,
      // one as each dies. Ids of 0 or below become Nothing.
      V_DISPATCH(out) = value.i > 0 ? new RemoteObject("dm_invoke", value.i) : nullptr;
      break;
    // An array is not passed on; out stays VT_EMPTY.
    case Value::Kind::Array: break;
  }
}

// ---------- what the DLL imports: the scenario's clock, and the screen's records ----------

decltype(&SetCursor) g_real_set_cursor = nullptr;
// The shared system wait cursor. Its handle is the same wherever it is loaded in this process,
// which lets HookSetCursor recognise it by comparing handles.
HCURSOR g_wait_cursor = nullptr;

// Sets the pointer for real, then tells Linux 1 for the wait cursor and 0 for another.
// g_real_set_cursor comes from this program's own imports, which PatchImports leaves alone, so the
// hook does not call itself. In this hook and the next ones no exception may pass into the DLL's
// code.
HCURSOR WINAPI HookSetCursor(HCURSOR cursor) {
  const HCURSOR previous = g_real_set_cursor(cursor);
  try {
    g_channel->Call("pointer", {Value::Int(cursor == g_wait_cursor ? 1 : 0)});
  } catch (...) {
  }
  return previous;
}
// Makes no sound; the beep is only recorded on Linux, and the DLL is told it succeeded in either
// case.
BOOL WINAPI HookMessageBeep(UINT) {
  try {
    g_channel->Call("beep", {});
  } catch (...) {
  }
  return TRUE;
}
void WINAPI HookGetLocalTime(SYSTEMTIME* now) {
  *now = SYSTEMTIME{};
  try {
    // Six numbers, from the year down to the second; weekday and milliseconds stay 0. A failed
    // call or a short answer, at which at() throws, ends in the handler below, where the real
    // clock overwrites whatever was already filled in.
    const Values t = g_channel->Call("clock_now", {});
    now->wYear = static_cast<WORD>(t.at(0).i);
    now->wMonth = static_cast<WORD>(t.at(1).i);
    now->wDay = static_cast<WORD>(t.at(2).i);
    now->wHour = static_cast<WORD>(t.at(3).i);
    now->wMinute = static_cast<WORD>(t.at(4).i);
    now->wSecond = static_cast<WORD>(t.at(5).i);
  } catch (...) {
    GetLocalTime(now);
  }
}
// Follows the Windows convention for text results, where counts include the terminator. For "/"
// the need is 2: size 0 answers 2 and writes nothing, size 1 answers 0 with
// ERROR_INSUFFICIENT_BUFFER, size 2 writes the sign and the terminator and answers 2.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (!buffer || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<wchar_t>(text[i]);
  buffer[text.size()] = 0;
  return needed;
}
int WINAPI HookGetLocaleInfoEx(LPCWSTR locale, LCTYPE item, LPWSTR buffer, int size) {
  // Only the date and time separators come from the scenario. Other items, and these two when
  // Linux cannot answer, go to the real function with the same arguments.
  if (item == LOCALE_SDATE || item == LOCALE_STIME) {
    try {
      return CopyOut(g_channel->Call("clock_separator", {Value::Bool(item == LOCALE_SDATE)}).at(0).s, buffer, size);
    } catch (...) {
    }
  }
  return GetLocaleInfoEx(locale, item, buffer, size);
}
int WINAPI HookGetDateFormatEx(LPCWSTR locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                               int size, LPCWSTR calendar) {
  // Only a given date without an explicit picture is formatted on Linux; locale, flags and
  // calendar are not sent. A call with its own picture, or for the current date, goes to Windows.
  if (date && !format) {
    try {
      return CopyOut(g_channel
                         ->Call("clock_format_date",
                                {Value::Int(date->wYear), Value::Int(date->wMonth), Value::Int(date->wDay)})
                         .at(0)
                         .s,
                     buffer, size);
    } catch (...) {
    }
  }
  return GetDateFormatEx(locale, flags, date, format, buffer, size, calendar);
}

// Points the DLL's imports of these functions at the hooks; the DLL's code stays as built.
void PatchImports(HMODULE module) {
  struct Hook {
    const char* name;
    void* to;
  };
  // Names must be written as the DLL imports them, since they are compared exactly. Each hook must
  // keep the signature and the WINAPI convention of the function it replaces, or a 32-bit caller's
  // stack would be left unbalanced.
  const Hook hooks[] = {{"SetCursor", reinterpret_cast<void*>(&HookSetCursor)},
                        {"MessageBeep", reinterpret_cast<void*>(&HookMessageBeep)},
                        {"GetLocalTime", reinterpret_cast<void*>(&HookGetLocalTime)},
                        {"GetLocaleInfoEx", reinterpret_cast<void*>(&HookGetLocaleInfoEx)},
                        {"GetDateFormatEx", reinterpret_cast<void*>(&HookGetDateFormatEx)}};
  // In a loaded image the addresses in the headers are offsets from the module's base, so every
  // table below is reached by adding base.
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!directory.VirtualAddress) return;
  // The descriptors, one for each imported DLL, end with one whose Name is zero.
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
       ++import) {
    // The loader has overwritten FirstThunk with function addresses, so the names survive only in
    // OriginalFirstThunk. A descriptor without that table cannot be searched and is passed over.
    if (!import->OriginalFirstThunk) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    // The two tables run in parallel: the third name belongs to the third slot. Both pointers must
    // advance together, also when an entry is skipped.
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal carries no name, and its value must not be read as an address.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      for (const Hook& hook : hooks) {
        if (strcmp(name, hook.name) != 0) continue;
        DWORD old = 0;
        // The table may lie on a read-only page, so it is made writable for the one store and then
        // put back. The last argument may not be null, hence the reuse of old.
        VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.to);
        VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
      }
    }
  }
}

// The module already patched, so PatchLoadedDll can be called after every step that may have
// loaded the DLL and does its work once for each load.
HMODULE g_patched = nullptr;
void PatchLoadedDll() {
  HMODULE loaded = GetModuleHandleW(L"Plexudo.dll");
  if (loaded && loaded != g_patched) {
    PatchImports(loaded);
    g_patched = loaded;
  }
}

// ---------- the plug-in's dialogs, driven from Linux ----------

constexpr int kFirstControlId = 100;

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One character more than the length, because GetWindowTextW writes a terminator; the resize
  // below cuts it off again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// What the form window shows: caption, client size, focus, and each control by its id.
// The screen wakes its modal loop with a message of its own once the model has ended the show.
bool ShowEnded(HWND form) {
  MSG wake;
  // The wake message is looked at but left in the queue, as the screen's modal loop still needs it
  // to end.
  return !IsWindow(form) || !IsWindowVisible(form) || PeekMessageW(&wake, form, WM_APP + 1, WM_APP + 1, PM_NOREMOVE);
}

BOOL CALLBACK CollectWindow(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
  return TRUE;
}

// The form's state in the order Linux reads it: shown flag, caption, client width and height, dots
// per inch across and down, the focused control, and the controls. A form whose show has ended
// gives the single value false, so a reader must test the first item before the others.
Value Snapshot(HWND form) {
  if (ShowEnded(form)) return Value::Array({Value::Bool(false)});
  RECT client{};
  GetClientRect(form, &client);
  HDC screen = GetDC(nullptr);
  const int dpi_x = GetDeviceCaps(screen, LOGPIXELSX), dpi_y = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  std::vector<HWND> children;
  // Visits all descendants, not only direct children, so controls inside a container window are
  // found too.
  EnumChildWindows(form, CollectWindow, reinterpret_cast<LPARAM>(&children));
  Values controls;
  for (HWND child : children) {
    const int id = GetDlgCtrlID(child);
    // The form's own controls start at id 100 and are reported from 0, so id 103 becomes 3.
    // Windows with lower ids are not reported.
    if (id < kFirstControlId) continue;
    const std::wstring kind = ClassOf(child);
    const bool list_box = _wcsicmp(kind.c_str(), WC_LISTBOXW) == 0;
    const bool combo = _wcsicmp(kind.c_str(), WC_COMBOBOXW) == 0;
    Values entries;
    int selected = -1;
    if (list_box || combo) {
      // List boxes and combo boxes answer the same questions under different message numbers. An
      // error answer of -1 makes the loop run zero times.
      const LRESULT count = SendMessageW(child, list_box ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
      for (LRESULT at = 0; at < count; ++at) {
        const LRESULT length = SendMessageW(child, list_box ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, at, 0);
        // One character more than the length, for the terminator that the control writes. An error
        // length counts as 0, so the buffer always has at least one character.
        std::wstring entry(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(child, list_box ? LB_GETTEXT : CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(wcslen(entry.c_str()));
        entries.push_back(Value::Text(U16(entry)));
      }
      // -1 when nothing is selected, which is also the value reported for controls without a list.
      selected = static_cast<int>(SendMessageW(child, list_box ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
    }
    RECT rect{};
    GetWindowRect(child, &rect);
    // Takes the two corners from screen to client coordinates of the form. With the client area
    // starting at (200, 150), a control at (210, 170) on the screen is reported at (10, 20).
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
    std::wstring text = WindowText(child);
    // A list box's window text is not its selection, so the selected entry stands in for it. This
    // has to come before the entries are moved into the answer below.
    if (list_box) text = selected >= 0 ? Wide(entries[static_cast<size_t>(selected)].s) : L"";
    // Eleven values in fixed order: index, class, text, enabled, visible, left, top, width,
    // height, entries, selection. Visibility is the control's own style bit, because
    // IsWindowVisible would also depend on its parents.
    controls.push_back(Value::Array({Value::Int(id - kFirstControlId), Value::Text(U16(kind)), Value::Text(U16(text)),
                                     Value::Bool(IsWindowEnabled(child) != FALSE),
                                     Value::Bool((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0),
                                     Value::Int(rect.left), Value::Int(rect.top), Value::Int(rect.right - rect.left),
                                     Value::Int(rect.bottom - rect.top), Value::Array(std::move(entries)),
                                     Value::Int(selected)}));
  }
  HWND focus = GetFocus();
  // -1 when the focus is nowhere on this form. GetFocus sees only windows of the calling thread,
  // which is the one that shows the forms.
  const int focus_id = focus && IsChild(form, focus) ? GetDlgCtrlID(focus) - kFirstControlId : -1;
  return Value::Array({Value::Bool(true), Value::Text(U16(WindowText(form))), Value::Int(client.right),
                       Value::Int(client.bottom), Value::Int(dpi_x), Value::Int(dpi_y), Value::Int(focus_id),
                       Value::Array(std::move(controls))});
}

struct ControlSearch {
  int id;
  HWND* found;
};
BOOL CALLBACK FindControl(HWND child, LPARAM data) {
  auto* s = reinterpret_cast<ControlSearch*>(data);
  // Returning TRUE goes on to the next window; FALSE ends the enumeration, so the first window
  // with the id wins.
  if (GetDlgCtrlID(child) != s->id) return TRUE;
  *s->found = child;
  return FALSE;
}

// The reverse of the numbering in Snapshot: index 3 looks for id 103. Null when the form has no
// such control.
HWND ControlOf(HWND form, int index) {
  HWND found = nullptr;
  ControlSearch search{index + kFirstControlId, &found};
  EnumChildWindows(form, FindControl, reinterpret_cast<LPARAM>(&search));
  return found;
}

// An operator's event on the form window: 1 type, 2 click, 3 select, 4 close box.
Values Act(HWND form, Values& values) {
  // Values 0 and 1 are read for every kind, so even a close must send an index. Typing also needs
  // the text as value 2, and selecting needs the position as value 3.
  const int64_t kind = values.at(0).i;
  const int index = static_cast<int>(values.at(1).i);
  if (!IsWindow(form)) return {Snapshot(form)};
  HWND control = kind == 4 ? nullptr : ControlOf(form, index);
  // With no such control nothing is done, and the operator gets the unchanged state instead of a
  // failure.
  if (kind != 4 && !control) return {Snapshot(form)};
  switch (kind) {
    case 1: {
      const std::wstring text = Wide(values.at(2).s);
      SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      break;
    }
    case 2:
      // Sends the form the message a button press would, without moving the mouse or the focus.
      // SendMessageW returns only when the form has handled it: if the click opens a second form,
      // WatchForms hands that one over within this call, and the snapshot below is taken after it
      // has closed.
      SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED), reinterpret_cast<LPARAM>(control));
      break;
    case 3: {
      const bool list_box = _wcsicmp(ClassOf(control).c_str(), WC_LISTBOXW) == 0;
      SendMessageW(control, list_box ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(values.at(3).i), 0);
      // Setting the selection by message does not notify the parent, so the change notification a
      // user's choice would cause is sent by hand. It must follow the selection, as the form's
      // handler may read it.
      SendMessageW(form, WM_COMMAND,
                   MAKEWPARAM(GetDlgCtrlID(control), list_box ? LBN_SELCHANGE : CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(control));
      break;
    }
    case 4:
      SendMessageW(form, WM_CLOSE, 0, 0);
      break;
  }
  return {Snapshot(form)};
}

// Forms that have been handed to Linux, kept until the window is destroyed. Without it each timer
// tick would hand the same open form over again.
std::set<HWND> g_forms_in_hand;
// The forms now being operated, innermost last. The "act" request works on the last one, so a form
// opened from another form gets the events until it is done.
std::vector<HWND> g_form_stack;

void HandleForm(HWND form) {
  // Recorded before the call, because messages handled during it can run WatchForms again, which
  // would otherwise start on the same form.
  g_forms_in_hand.insert(form);
  g_form_stack.push_back(form);
  try {
    // Lasts as long as the operator works on the form: the "act" requests arrive nested inside
    // this call, through Serve to Act. Whatever it throws is dropped, so that the stack is popped
    // and nothing escapes through the timer callback into Windows.
    g_channel->Call("form", {Snapshot(form)});
  } catch (...) {
  }
  g_form_stack.pop_back();
  // A form the operator left open is closed, so that the call returns.
  if (!ShowEnded(form)) PostMessageW(form, WM_CLOSE, 0, 0);
}

BOOL CALLBACK CollectForm(HWND window, LPARAM data) {
  // Keeps only visible top-level windows of the plug-in's own form class, so message boxes and
  // other windows are passed over.
  if (IsWindowVisible(window) && ClassOf(window) == L"PlexudoForm")
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

void CALLBACK WatchForms(HWND, UINT, UINT_PTR, DWORD) {
  std::vector<HWND> shown;
  // The windows are collected first and handled afterwards, because HandleForm lets messages run
  // and windows may come and go meanwhile.
  EnumThreadWindows(GetCurrentThreadId(), CollectForm, reinterpret_cast<LPARAM>(&shown));
  // Destroyed windows are forgotten first: Windows may give the same handle value to a later form,
  // which would then be taken for one already handled.
  for (auto it = g_forms_in_hand.begin(); it != g_forms_in_hand.end();)
    it = IsWindow(*it) ? std::next(it) : g_forms_in_hand.erase(it);
  for (HWND form : shown)
    if (!g_forms_in_hand.count(form)) HandleForm(form);
}

// ---------- the host's objects and calls ----------

struct HostObject {
  std::string kind;  // "connection", "output", "upload", "import", "quorf"
  // The object's IUnknown, by which COM defines identity. It holds a reference of its own and is
  // used for comparing.
  pw::ComPtr<IUnknown> identity;
  // Kept as an untyped pointer, so `kind` is the only record of its type. It carries the reference
  // that was handed to Publish, which Release(id) gives back.
  void* face = nullptr;  // the interface the kind names, held by `identity`
};
std::map<int64_t, HostObject> g_objects;
// Starts at 1 because 0 means Nothing. ResetAll does not turn it back, so an id from before a
// reset cannot name a newer object.
int64_t g_next_object = 1;

// Takes over the caller's reference to the interface and answers the id for Linux. An object
// already held under the same kind keeps its id, and the extra reference is dropped: asking twice
// for a handler that is the same object gives the same id both times. Under another kind the
// object gets a second id, since its interface pointer differs.
int64_t Publish(const std::string& kind, IUnknown* face_unknown, void* face) {
  if (!face_unknown) return 0;
  pw::ComPtr<IUnknown> identity;
  // Interface pointers of one object may differ, but asking for IUnknown always gives the same
  // pointer, so only that can be compared.
  face_unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.put()));
  for (const auto& [id, held] : g_objects)
    if (held.identity.get() == identity.get() && held.kind == kind) {
      face_unknown->Release();
      return id;
    }
  const int64_t id = g_next_object++;
  g_objects[id] = HostObject{kind, identity, face};
  return id;
}

template <typename T>
T* Face(int64_t id, const char* kind) {
  const auto found = g_objects.find(id);
  // The kind guards the cast below: calling through the wrong interface's function table would run
  // some other method.
  if (found == g_objects.end() || found->second.kind != kind) Fail(L"no such object");
  return static_cast<T*>(found->second.face);
}

void Release(int64_t id) {
  const auto found = g_objects.find(id);
  if (found == g_objects.end()) return;
  // The untyped pointer can be read as IUnknown because each interface stored here begins with
  // IUnknown's functions. The `identity` reference still holds the object during this call and
  // goes with the erase. An unknown id is ignored above.
  static_cast<IUnknown*>(found->second.face)->Release();
  g_objects.erase(found);
}

// A failed call: the error number and description of the thread's error information.
[[noreturn]] void RaiseCallFailure(HRESULT hr) {
  int32_t number = pw::HresultToErrorNumber(hr);
  std::wstring description;
  pw::ComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error information and clears it, so it must be read
  // before another COM call can replace it. When there is none, the description stays empty and
  // only the number tells the failure.
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    BSTR text = nullptr;
    info->GetDescription(&text);
    description = pw::ToWide(text);
    SysFreeString(text);
  }
  throw RemoteError(number, U16(description));
}
void Check(HRESULT hr) {
  // Only failure codes raise; other successes such as S_FALSE pass as S_OK does.
  if (FAILED(hr)) RaiseCallFailure(hr);
}

// The functions ending in Array make a new SAFEARRAY, which the caller puts into an ArraySlot to
// have it destroyed. Those ending in In copy an array's contents into a value and leave the array
// with its owner.
SAFEARRAY* ParameterArray(const Value& v) { return pw::MakeParameters(ParametersOf(v)); }
SAFEARRAY* FieldArray(const Value& v) { return pw::MakeUploadFields(FieldsOf(v)); }
SAFEARRAY* TextArray(const Value& v) { return pw::MakeTexts(TextsOf(v)); }
Value ParametersIn(SAFEARRAY* a) { return ParametersValue(pw::ReadParameters(a)); }
Value FieldsIn(SAFEARRAY* a) { return FieldsValue(pw::ReadUploadFields(a)); }
Value TextsIn(SAFEARRAY* a) { return TextsValue(pw::ReadTexts(a)); }
Value BoolValue(VARIANT_BOOL b) { return Value::Bool(b != VARIANT_FALSE); }

IDispatch* HostObjectOf(const Value& v) {
  // The caller owns the one reference and must release it after the call; the DLL adds its own if
  // it keeps the object.
  return v.i > 0 ? new RemoteObject("host_invoke", v.i) : nullptr;
}

// The host call `member` on object `id`: the answer is the result, then each argument as it is
// after the call.
Values CallMember(int64_t id, const std::string& member, Values& a) {
  // The prefix selects the interface, and Face then insists that the id was published under that
  // kind. A member unknown within its interface falls through all the blocks to the failure at the
  // end.
  if (member.rfind("IConnection_", 0) == 0) {
    auto* c = Face<::IConnection>(id, "connection");
    if (member == "IConnection_Initialise") {
      IDispatch* settings = HostObjectOf(a.at(0));
      IDispatch* log = HostObjectOf(a.at(1));
      // The DLL gets the addresses of these separate slots, while `settings` and `log` keep the
      // pointers made here. Both are released before Check, since Check may throw and would skip
      // the release.
      IDispatch* settings_slot = settings;
      IDispatch* log_slot = log;
      VARIANT_BOOL result = 0;
      const HRESULT hr = c->IConnection_Initialise(&settings_slot, &log_slot, &result);
      if (settings) settings->Release();
      if (log) log->Release();
      Check(hr);
      return {BoolValue(result), a.at(0), a.at(1)};
    }
    if (member == "IConnection_ConnectionParameters") {
      ArraySlot r;
      Check(c->get_IConnection_ConnectionParameters(&r.array));
      return {ParametersIn(r.array)};
    }
    if (member == "IConnection_Connect") {
      // The pattern of the calls below: build each array from its value, pass its address, then
      // read it back, since the DLL may have changed or replaced it. The answer is built before
      // the slot's destructor destroys the array.
      ArraySlot p{ParameterArray(a.at(0))};
      VARIANT_BOOL result = 0;
      Check(c->IConnection_Connect(&p.array, &result));
      return {BoolValue(result), ParametersIn(p.array)};
    }
    if (member == "IConnection_Disconnect") {
      Check(c->IConnection_Disconnect(a.at(0).b ? VARIANT_TRUE : VARIANT_FALSE));
      return {Value()};
    }
    if (member == "IConnection_RecentDocumentProperty") {
      BstrSlot v(a.at(1).s);
      LONG result = 0;
      Check(c->IConnection_RecentDocumentProperty(static_cast<LONG>(a.at(0).i), &v.text, &result));
      // An argument passed by value is answered as it came in; one passed by address is read back
      // from its slot. When adding a call, follow the interface's own by-value and by-reference
      // arguments here.
      return {Value::Int(result), a.at(0), Value::Text(U16(v.text))};
    }
    if (member == "IConnection_EditCustomParameter") {
      BstrSlot pid(a.at(0).s), v(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      Check(c->IConnection_EditCustomParameter(pid.text, &p.array, &v.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), Value::Text(U16(v.text))};
    }
    if (member == "IConnection_OutputHandler") {
      ::IOutput* h = nullptr;
      Check(c->get_IConnection_OutputHandler(&h));
      // The property's result already carries a reference, which Publish takes over, so there is
      // no Release here. A missing handler becomes id 0.
      return {Value::Object(Publish("output", h, h))};
    }
    if (member == "IConnection_ImportHandler") {
      ::IImport* h = nullptr;
      Check(c->get_IConnection_ImportHandler(&h));
      return {Value::Object(Publish("import", h, h))};
    }
    if (member == "IConnection_QuorfHandler") {
      ::IQuorf* h = nullptr;
      Check(c->get_IConnection_QuorfHandler(&h));
      return {Value::Object(Publish("quorf", h, h))};
    }
    if (member == "IConnection_UploadHandler") {
      ::IUpload* h = nullptr;
      Check(c->get_IConnection_UploadHandler(&h));
      return {Value::Object(Publish("upload", h, h))};
    }
  }
  if (member.rfind("IOutput_", 0) == 0) {
    auto* o = Face<::IOutput>(id, "output");
    if (member == "IOutput_OutputParameters") {
      ArraySlot r;
      Check(o->get_IOutput_OutputParameters(&r.array));
      return {ParametersIn(r.array)};
    }
    if (member == "IOutput_EditCustomParameter") {
      BstrSlot pid(a.at(0).s), v(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      Check(o->IOutput_EditCustomParameter(pid.text, &p.array, &v.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), Value::Text(U16(v.text))};
    }
    if (member == "IOutput_OutputDocument") {
      BstrSlot path(a.at(0).s), previous(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      // The previous value goes in by value, so the original is answered; in
      // IImport_ImportDocument the third argument goes by address and is read back.
      Check(o->IOutput_OutputDocument(path.text, &p.array, previous.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), a.at(2)};
    }
  }
  if (member.rfind("IImport_", 0) == 0) {
    auto* o = Face<::IImport>(id, "import");
    if (member == "IImport_ImportParameters") {
      ArraySlot r;
      Check(o->get_IImport_ImportParameters(&r.array));
      return {ParametersIn(r.array)};
    }
    if (member == "IImport_EditCustomParameter") {
      BstrSlot pid(a.at(0).s), v(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      Check(o->IImport_EditCustomParameter(pid.text, &p.array, &v.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), Value::Text(U16(v.text))};
    }
    if (member == "IImport_ImportDocument") {
      BstrSlot folder(a.at(0).s), returned(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      Check(o->IImport_ImportDocument(folder.text, &p.array, &returned.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), Value::Text(U16(returned.text))};
    }
  }
  if (member.rfind("IQuorf_", 0) == 0) {
    auto* o = Face<::IQuorf>(id, "quorf");
    if (member == "IQuorf_FieldBrowseParameters") {
      ArraySlot r;
      Check(o->get_IQuorf_FieldBrowseParameters(&r.array));
      return {ParametersIn(r.array)};
    }
    if (member == "IQuorf_FieldUsesOwnDialog" || member == "IQuorf_FieldReturnsHiddenData") {
      ArraySlot p{ParameterArray(a.at(0))};
      LONG result = 0;
      // Two members with the same signature share the block; the comparison picks the one to call.
      Check(member == "IQuorf_FieldUsesOwnDialog" ? o->IQuorf_FieldUsesOwnDialog(&p.array, &result)
                                                  : o->IQuorf_FieldReturnsHiddenData(&p.array, &result));
      return {Value::Int(result), ParametersIn(p.array)};
    }
    if (member == "IQuorf_BrowseField") {
      ArraySlot p{ParameterArray(a.at(0))}, values{TextArray(a.at(1))}, hidden{TextArray(a.at(2))};
      LONG result = 0;
      Check(o->IQuorf_BrowseField(&p.array, &values.array, &hidden.array, &result));
      return {Value::Int(result), ParametersIn(p.array), TextsIn(values.array), TextsIn(hidden.array)};
    }
    if (member == "IQuorf_EditCustomParameter") {
      BstrSlot pid(a.at(0).s), v(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      Check(o->IQuorf_EditCustomParameter(pid.text, &p.array, &v.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), Value::Text(U16(v.text))};
    }
  }
  if (member.rfind("IUpload_", 0) == 0) {
    auto* o = Face<::IUpload>(id, "upload");
    if (member == "IUpload_AllowArbitraryFieldNameEntry") {
      ArraySlot p{ParameterArray(a.at(0))};
      VARIANT_BOOL result = 0;
      Check(o->IUpload_AllowArbitraryFieldNameEntry(&p.array, &result));
      return {BoolValue(result), ParametersIn(p.array)};
    }
    if (member == "IUpload_GetBuiltinUploadFields") {
      ArraySlot f{FieldArray(a.at(0))};
      LONG result = 0;
      Check(o->IUpload_GetBuiltinUploadFields(&f.array, &result));
      return {Value::Int(result), FieldsIn(f.array)};
    }
    if (member == "IUpload_GetUploadFieldTypes") {
      ArraySlot t{TextArray(a.at(0))};
      LONG result = 0;
      Check(o->IUpload_GetUploadFieldTypes(&t.array, &result));
      return {Value::Int(result), TextsIn(t.array)};
    }
    if (member == "IUpload_UploadParameters") {
      ArraySlot r;
      Check(o->get_IUpload_UploadParameters(&r.array));
      return {ParametersIn(r.array)};
    }
    if (member == "IUpload_EditCustomParameter") {
      BstrSlot pid(a.at(0).s), v(a.at(2).s);
      ArraySlot p{ParameterArray(a.at(1))};
      LONG result = 0;
      Check(o->IUpload_EditCustomParameter(pid.text, &p.array, &v.text, &result));
      return {Value::Int(result), a.at(0), ParametersIn(p.array), Value::Text(U16(v.text))};
    }
    if (member == "IUpload_GetCustomUploadFields") {
      ArraySlot f{FieldArray(a.at(0))}, p{ParameterArray(a.at(1))}, c{FieldArray(a.at(2))};
      LONG result = 0;
      Check(o->IUpload_GetCustomUploadFields(&f.array, &p.array, &c.array, &result));
      return {Value::Int(result), FieldsIn(f.array), ParametersIn(p.array), FieldsIn(c.array)};
    }
    if (member == "IUpload_BrowseStaticFieldValue") {
      BstrSlot name(a.at(0).s), value(a.at(1).s);
      ArraySlot p{ParameterArray(a.at(2))}, f{FieldArray(a.at(3))};
      LONG result = 0;
      Check(o->IUpload_BrowseStaticFieldValue(name.text, &value.text, &p.array, &f.array, &result));
      return {Value::Int(result), a.at(0), Value::Text(U16(value.text)), ParametersIn(p.array), FieldsIn(f.array)};
    }
    if (member == "IUpload_UploadDocument") {
      BstrSlot path(a.at(0).s), index(a.at(1).s);
      ArraySlot f{FieldArray(a.at(2))}, p{ParameterArray(a.at(3))};
      IDispatch* status = HostObjectOf(a.at(4));
      VARIANT_BOOL result = 0;
      // While this runs the DLL may report through `status`, and each such call crosses to Linux
      // as "host_invoke". The result is kept in hr so that the status object is released on
      // failure too, before Check can throw.
      const HRESULT hr = o->IUpload_UploadDocument(path.text, index.text, &f.array, &p.array, status, &result);
      if (status) status->Release();
      Check(hr);
      return {BoolValue(result), a.at(0), a.at(1), FieldsIn(f.array), ParametersIn(p.array), a.at(4)};
    }
  }
  Fail(L"the Windows host does not know the call " + std::wstring(member.begin(), member.end()));
}

// ---------- the DLL's shared state, through the scenario copy's own exports ----------

HMODULE g_loaded = nullptr;  // the DLL as this process loaded it for its exports
void PatchLoadedDll();

template <typename Function>
Function ScenarioExport(const char* name) {
  // A DLL that COM has already loaded is used as it is. Otherwise it is loaded from its path and
  // held in g_loaded until ResetAll, and its imports are patched before any export is called.
  HMODULE dll = GetModuleHandleW(L"Plexudo.dll");
  if (!dll) {
    if (!g_loaded) g_loaded = LoadLibraryW(g_dll_path.c_str());
    dll = g_loaded;
    PatchLoadedDll();
  }
  auto* found = dll ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
  // A DLL without the scenario exports, or one that did not load, ends here with a failure for
  // Linux instead of a call through null.
  if (!found) Fail(L"the DLL has no scenario exports (build-windows/scenario/Plexudo.dll has them)");
  return found;
}

// The station's fault plan of the screen, the file system and the parameter helper, asked by the
// scenario copy of the DLL before each of their calls and creations: S_FALSE with the fault
// when one is due (and, for the screen, whether it comes once the call has done its work).
HRESULT WINAPI PlatformCallHook(const wchar_t* object, const wchar_t* operation, LONG* number, BSTR* description,
                                BOOL* after) {
  *after = FALSE;
  // Fills in the fault for the DLL and gives the S_FALSE that announces it. The description is a
  // new BSTR made by length; wchar_t and char16_t are both 16 bits wide on Windows, so the units
  // are taken as they are.
  auto fault = [&](int64_t n, const std::u16string& text) {
    *number = static_cast<LONG>(n);
    *description = SysAllocStringLen(reinterpret_cast<const wchar_t*>(text.data()), static_cast<UINT>(text.size()));
    return S_FALSE;
  };
  try {
    const Values answer = g_channel->Call("platform_call", {Value::Text(reinterpret_cast<const char16_t*>(object)),
                                                            Value::Text(reinterpret_cast<const char16_t*>(operation))});
    // The answer is four values: whether a fault is due, its number, its description, and whether
    // it comes after the work. A shorter answer or a first value of false means that the call goes
    // ahead.
    if (answer.size() < 4 || !answer[0].b) return S_OK;
    *after = answer[3].b ? TRUE : FALSE;
    return fault(answer[1].i, answer[2].s);
  } catch (const RemoteError& error) {
    // A failure raised on Linux is itself passed to the DLL as the fault, to come before the work.
    // Other exceptions count as no fault.
    return fault(error.number, error.description);
  } catch (...) {
    return S_OK;
  }
}

// SharedEDocs as the DLL's _EDocs_Class; the missing-object error of the core when it is absent.
pw::ComPtr<::_EDocs_Class> SharedEDocsObject(bool create) {
  using Function = HRESULT (*)(BOOL, IDispatch**);
  IDispatch* object = nullptr;
  // Without `create` the export may succeed and still give no object, so the null test follows the
  // check of the result.
  const HRESULT hr = ScenarioExport<Function>("PlexudoScenarioSharedEDocs")(create ? TRUE : FALSE, &object);
  Check(hr);
  if (!object) throw RemoteError(91, u"Object variable or With block variable not set");
  pw::ComPtr<::_EDocs_Class> edocs;
  object->QueryInterface(__uuidof(::_EDocs_Class), reinterpret_cast<void**>(edocs.put()));
  // The first reference is done with, since `edocs` holds its own from QueryInterface.
  object->Release();
  if (!edocs) Fail(L"SharedEDocs has no _EDocs_Class interface");
  return edocs;
}

SAFEARRAY* ShortArray(const Value& v) {
  std::vector<int16_t> values;
  // Items are cut to 16 bits, so they must lie within -32768 to 32767; 70000 would arrive as 4464.
  for (const auto& item : v.items) values.push_back(static_cast<int16_t>(item.i));
  return pw::MakeShorts(values);
}
SAFEARRAY* BoolArray(const Value& v) {
  std::vector<bool> values;
  for (const auto& item : v.items) values.push_back(item.b);
  return pw::MakeBools(values);
}
SAFEARRAY* FieldTypeArray(const Value& v) {
  std::vector<plexudo::Field_Types_Enum> values;
  for (const auto& item : v.items) values.push_back(static_cast<plexudo::Field_Types_Enum>(item.i));
  return pw::MakeFieldTypes(values);
}
Value ShortsIn(SAFEARRAY* a) {
  Values items;
  for (int16_t n : pw::ReadShorts(a)) items.push_back(Value::Int(n));
  return Value::Array(std::move(items));
}
Value BoolsIn(SAFEARRAY* a) {
  Values items;
  for (bool b : pw::ReadBools(a)) items.push_back(Value::Bool(b));
  return Value::Array(std::move(items));
}
Value FieldTypesIn(SAFEARRAY* a) {
  Values items;
  for (auto t : pw::ReadFieldTypes(a)) items.push_back(Value::Int(t));
  return Value::Array(std::move(items));
}
Value TextOf(BSTR text) { return Value::Text(U16(pw::ToWide(text))); }

// The operation `member` of EDocs_Class on SharedEDocs, early bound: the answer is the result,
// then each argument as it is after the call.
Values CallSharedEDocs(const std::string& member, Values& a) {
  // Never creates the shared object: when it is absent, error 91 is answered before any member is
  // looked at. The pointer holds it for the length of the call.
  const auto edocs = SharedEDocsObject(false);
  auto* e = edocs.get();
  // The save operations carry the build as their first value, an enumeration number.
  auto build = [&](size_t i) { return static_cast<::EDocs_Build_Enum>(a.at(i).i); };
  auto flag = [](const Value& v) { return v.b ? VARIANT_TRUE : VARIANT_FALSE; };
  if (member == "Connect") {
    // Only the message is passed by address, so it alone is read back after the call.
    BstrSlot library(a.at(0).s), user(a.at(1).s), password(a.at(2).s), message(a.at(3).s);
    VARIANT_BOOL result = 0;
    Check(e->Connect(library.text, user.text, password.text, &message.text, &result));
    return {BoolValue(result), a.at(0), a.at(1), a.at(2), TextOf(message.text)};
  }
  if (member == "Disconnect") {
    Check(e->Disconnect());
    return {Value()};
  }
  if (member == "IsConnected") {
    VARIANT_BOOL result = 0;
    Check(e->IsConnected(&result));
    return {BoolValue(result)};
  }
  if (member == "ChangeCurrentLibrary") {
    BstrSlot library(a.at(0).s);
    Check(e->ChangeCurrentLibrary(library.text));
    return {Value(), a.at(0)};
  }
  if (member == "LastLibrary" || member == "LastUserID" || member == "LastUserPassword") {
    BstrSlot result;
    Check(member == "LastLibrary" ? e->get_LastLibrary(&result.text)
          : member == "LastUserID" ? e->get_LastUserID(&result.text)
                                   : e->get_LastUserPassword(&result.text));
    return {TextOf(result.text)};
  }
  if (member == "GetLibraryNames") {
    ArraySlot result;
    Check(e->GetLibraryNames(&result.array));
    return {TextsIn(result.array)};
  }
  if (member == "GetProfileFormNames") {
    BstrSlot filter(a.at(0).s);
    ArraySlot result;
    Check(e->GetProfileFormNames(filter.text, &result.array));
    return {TextsIn(result.array), a.at(0)};
  }
  if (member == "RequiresRecordInFile") {
    BstrSlot token(a.at(0).s), library(a.at(1).s);
    VARIANT_BOOL result = 0;
    Check(e->RequiresRecordInFile(token.text, library.text, &result));
    return {BoolValue(result), a.at(0), a.at(1)};
  }
  if (member == "SaveDocumentUsingProfileForm") {
    // Slots follow the positions of the arguments. Missing here are 0, the build, 2, a number, and
    // 11 and 12, the arrays; 13, the record, goes by address and is read back.
    BstrSlot path(a.at(1).s), parent(a.at(3).s), name(a.at(4).s), form(a.at(5).s), application(a.at(6).s),
        author(a.at(7).s), type(a.at(8).s), typist(a.at(9).s), storage(a.at(10).s), record(a.at(13).s);
    ArraySlot names{TextArray(a.at(11))}, values{TextArray(a.at(12))};
    SHORT result = 0;
    Check(e->SaveDocumentUsingProfileForm(build(0), path.text, static_cast<SHORT>(a.at(2).i), parent.text, name.text,
                                          form.text, application.text, author.text, type.text, typist.text,
                                          storage.text, &names.array, &values.array, &record.text, &result));
    // Fifteen values for fourteen arguments: the result, arguments 0 to 10 as they came, then the
    // two arrays and the record as the call left them.
    Values answer{Value::Int(result)};
    for (size_t i = 0; i < 11; ++i) answer.push_back(a.at(i));
    answer.push_back(TextsIn(names.array));
    answer.push_back(TextsIn(values.array));
    answer.push_back(TextOf(record.text));
    return answer;
  }
  if (member == "SaveVersionUsingProfileForm") {
    BstrSlot path(a.at(1).s), record(a.at(3).s), name(a.at(4).s), form(a.at(5).s), application(a.at(6).s),
        author(a.at(7).s), typist(a.at(8).s);
    SHORT result = 0;
    Check(e->SaveVersionUsingProfileForm(build(0), path.text, static_cast<SHORT>(a.at(2).i), record.text, name.text,
                                         form.text, application.text, author.text, typist.text, &result));
    Values answer{Value::Int(result)};
    // No argument of this call goes by reference, so all are answered unchanged behind the result.
    for (const auto& v : a) answer.push_back(v);
    return answer;
  }
  if (member == "UploadDocument") {
    BstrSlot path(a.at(1).s), name(a.at(2).s), form(a.at(3).s), folder(a.at(4).s), application(a.at(5).s),
        author(a.at(6).s), type(a.at(8).s), typist(a.at(9).s), storage(a.at(10).s), record(a.at(14).s);
    // Four arrays go by address, at positions 7, 11, 12 and 13, and the record at 14. The answer
    // puts each back in its own place behind the result, sixteen values in all.
    ArraySlot trustees{TextArray(a.at(7))}, names{TextArray(a.at(11))}, values{TextArray(a.at(12))},
        types{TextArray(a.at(13))};
    VARIANT_BOOL result = 0;
    Check(e->UploadDocument(build(0), path.text, name.text, form.text, folder.text, application.text, author.text,
                            &trustees.array, type.text, typist.text, storage.text, &names.array, &values.array,
                            &types.array, &record.text, &result));
    return {BoolValue(result), a.at(0), a.at(1), a.at(2), a.at(3), a.at(4), a.at(5), a.at(6),
            TextsIn(trustees.array), a.at(8), a.at(9), a.at(10), TextsIn(names.array), TextsIn(values.array),
            TextsIn(types.array), TextOf(record.text)};
  }
  if (member == "AddVersion") {
    BstrSlot path(a.at(1).s), parent(a.at(2).s), application(a.at(3).s), author(a.at(4).s), type(a.at(5).s),
        typist(a.at(6).s), comments(a.at(7).s), record(a.at(8).s);
    VARIANT_BOOL result = 0;
    Check(e->AddVersion(build(0), path.text, parent.text, application.text, author.text, type.text, typist.text,
                        comments.text, &record.text, &result));
    Values answer{BoolValue(result)};
    for (size_t i = 0; i < 8; ++i) answer.push_back(a.at(i));
    answer.push_back(TextOf(record.text));
    return answer;
  }
  if (member == "GetProfileFormColumns") {
    BstrSlot form(a.at(0).s), application(a.at(1).s);
    // All four arrays go in and come back by address; the read-only flags and lengths have element
    // types of their own and so their own conversions.
    ArraySlot names{TextArray(a.at(2))}, types{FieldTypeArray(a.at(3))}, lengths{ShortArray(a.at(4))},
        read_only{BoolArray(a.at(5))};
    VARIANT_BOOL result = 0;
    Check(e->GetProfileFormColumns(form.text, application.text, &names.array, &types.array, &lengths.array,
                                   &read_only.array, &result));
    return {BoolValue(result),       a.at(0),
            a.at(1),                 TextsIn(names.array),
            FieldTypesIn(types.array), ShortsIn(lengths.array),
            BoolsIn(read_only.array)};
  }
  if (member == "ShowSelectLocationForm") {
    // All four texts are passed by address, so the answer holds what the form left in them and
    // none of the originals.
    BstrSlot name(a.at(0).s), id(a.at(1).s), library(a.at(2).s), form(a.at(3).s);
    SHORT result = 0;
    Check(e->ShowSelectLocationForm(&name.text, &id.text, &library.text, &form.text, &result));
    return {Value::Int(result), TextOf(name.text), TextOf(id.text), TextOf(library.text), TextOf(form.text)};
  }
  if (member == "ShowProfileFormLookup") {
    BstrSlot selected(a.at(0).s);
    SHORT result = 0;
    Check(e->ShowProfileFormLookup(&selected.text, &result));
    return {Value::Int(result), TextOf(selected.text)};
  }
  if (member == "ShowProfileFormColumnsLookup" || member == "ShowProfileFormColumnValueLookup") {
    BstrSlot first(a.at(0).s), second(a.at(1).s), selected(a.at(2).s);
    SHORT result = 0;
    Check(member == "ShowProfileFormColumnsLookup"
              ? e->ShowProfileFormColumnsLookup(first.text, second.text, &selected.text, &result)
              : e->ShowProfileFormColumnValueLookup(first.text, second.text, &selected.text, &result));
    return {Value::Int(result), a.at(0), a.at(1), TextOf(selected.text)};
  }
  if (member == "ShowFolderLookup") {
    BstrSlot name(a.at(1).s), id(a.at(2).s);
    SHORT result = 0;
    Check(e->ShowFolderLookup(flag(a.at(0)), &name.text, &id.text, &result));
    return {Value::Int(result), a.at(0), TextOf(name.text), TextOf(id.text)};
  }
  if (member == "ShowTrusteesLookup") {
    BstrSlot form(a.at(0).s), security(a.at(1).s);
    SHORT result = 0;
    Check(e->ShowTrusteesLookup(form.text, &security.text, &result));
    return {Value::Int(result), a.at(0), TextOf(security.text)};
  }
  if (member == "OpenFile") {
    BstrSlot folder(a.at(0).s), file(a.at(1).s), record(a.at(2).s), name(a.at(3).s);
    SHORT result = 0;
    Check(e->OpenFile(folder.text, &file.text, &record.text, &name.text, &result));
    return {Value::Int(result), a.at(0), TextOf(file.text), TextOf(record.text), TextOf(name.text)};
  }
  Fail(L"the Windows host does not know the operation " + std::wstring(member.begin(), member.end()));
}

// Every object of the run released and the DLL unloaded, as a fresh process finds it.
void ResetAll() {
  while (!g_objects.empty()) Release(g_objects.begin()->first);
  if (HMODULE dll = GetModuleHandleW(L"Plexudo.dll")) {
    using Function = HRESULT (*)();
    // Looked up directly, not through ScenarioExport, because a DLL without this export should
    // just be skipped and must not be loaded for a reset.
    if (auto reset = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, "PlexudoScenarioReset"))))
      reset();
  }
  // Drops this program's own hold on the DLL, without which it would stay loaded after COM lets go
  // of it.
  if (g_loaded) {
    FreeLibrary(g_loaded);
    g_loaded = nullptr;
  }
  // The class objects go before the apartment ends and are registered again in the new one. Ending
  // the apartment is what makes COM give up the DLLs it loaded.
  RevokeDmClasses();
  CoUninitialize();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  RegisterDmClasses();
  // A newly loaded DLL may land at the same address with unpatched imports, and an old handle kept
  // here would make PatchLoadedDll skip it.
  g_patched = nullptr;
  g_forms_in_hand.clear();
}

Values Serve(const std::string& name, Values& values) {
  if (name == "hello") return {Value::Text(u"plexudo_win_host 1")};
  if (name == "reset") {
    ResetAll();
    // True only if the DLL has really left the process; a reference still held somewhere keeps it
    // loaded and gives false.
    return {Value::Bool(GetModuleHandleW(L"Plexudo.dll") == nullptr)};
  }
  if (name == "create_connection") {
    CLSID clsid{};
    // A missing registration is answered as object 0, not as a failure, and so is a creation that
    // fails.
    if (FAILED(CLSIDFromProgID(L"Plexudo.Connection_Class", &clsid))) return {Value::Object(0)};
    // The DLL's file system and parameter helper are made by the connection: the plan goes in first.
    using PlanFunction = HRESULT (*)(decltype(&PlatformCallHook));
    Check(ScenarioExport<PlanFunction>("PlexudoScenarioPlatformFaults")(&PlatformCallHook));
    ::IConnection* connection = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(::IConnection),
                                        reinterpret_cast<void**>(&connection));
    // Covers a DLL that was already in the process, which ScenarioExport uses without patching; if
    // the patch is in place this does nothing.
    PatchLoadedDll();
    if (FAILED(hr) || !connection) return {Value::Object(0)};
    return {Value::Object(Publish("connection", connection, connection))};
  }
  if (name == "release") {
    Release(values.at(0).i);
    return {};
  }
  if (name == "call") {
    const int64_t id = values.at(0).i;
    // Copies UTF-16 units to single characters, which keeps the name intact only as long as it is
    // plain ASCII.
    const std::string member(values.at(1).s.begin(), values.at(1).s.end());
    Values arguments(values.begin() + 2, values.end());
    // While the call runs, a timer on this thread finds the dialogs the DLL shows.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, WatchForms);
    // The timer belongs to no window, so its ticks reach WatchForms through whatever message loop
    // runs on this thread, such as that of a dialog the DLL shows. It must be stopped on both ways
    // out, or it would go on ticking after the call.
    try {
      Values answer = CallMember(id, member, arguments);
      KillTimer(nullptr, timer);
      return answer;
    } catch (...) {
      KillTimer(nullptr, timer);
      throw;
    }
  }
  if (name == "edocs") {
    const std::string member(values.at(0).s.begin(), values.at(0).s.end());
    Values arguments(values.begin() + 1, values.end());
    // As for "call": operations on SharedEDocs can show forms too, so the same watch runs around
    // them and ends on both paths.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, WatchForms);
    try {
      Values answer = CallSharedEDocs(member, arguments);
      KillTimer(nullptr, timer);
      return answer;
    } catch (...) {
      KillTimer(nullptr, timer);
      throw;
    }
  }
  if (name == "edocs_present") {
    using Function = HRESULT (*)(BOOL, IDispatch**);
    IDispatch* object = nullptr;
    // FALSE asks without creating, so the question does not change the answer. After the release
    // the pointer is only compared with null.
    Check(ScenarioExport<Function>("PlexudoScenarioSharedEDocs")(FALSE, &object));
    if (object) object->Release();
    return {Value::Bool(object != nullptr)};
  }
  if (name == "edocs_create") {
    SharedEDocsObject(true);
    return {};
  }
  if (name == "shared_value") {
    using Function = HRESULT (*)(const wchar_t*, BSTR*);
    BstrSlot value;
    const std::wstring variable = Wide(values.at(0).s);
    Check(ScenarioExport<Function>("PlexudoScenarioSharedValue")(variable.c_str(), &value.text));
    return {TextOf(value.text)};
  }
  if (name == "act") {
    // Valid only while a "form" call from HandleForm waits for its answer, as the stack is empty
    // at other times.
    if (g_form_stack.empty()) Fail(L"no form is shown");
    return Act(g_form_stack.back(), values);
  }
  Fail(L"the Windows host does not know the request " + std::wstring(name.begin(), name.end()));
}

// Registers the DLL in the prefix when its ProgID is not there yet; answers whether it did.
bool RegisterWhenMissing() {
  CLSID clsid{};
  // An existing registration is left alone and answered with false, so wmain will not remove at
  // the end what this run did not add.
  if (SUCCEEDED(CLSIDFromProgID(L"Plexudo.Connection_Class", &clsid))) return false;
  HMODULE dll = LoadLibraryW(g_dll_path.c_str());
  if (!dll) return false;
  using Function = HRESULT(STDAPICALLTYPE*)();
  auto reg = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
  // A DLL without the export or whose registration fails also gives false; creation then finds no
  // ProgID and answers object 0.
  const bool done = reg && SUCCEEDED(reg());
  FreeLibrary(dll);
  return done;
}
void Unregister() {
  HMODULE dll = LoadLibraryW(g_dll_path.c_str());
  if (!dll) return;
  using Function = HRESULT(STDAPICALLTYPE*)();
  auto unreg = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
  if (unreg) unreg();
  FreeLibrary(dll);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  g_dll_path = argc > 1 ? argv[1] : L"Plexudo.dll";
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // This process's own copy of the shell reads the records' descriptions from the type library
  // embedded in this program.
  pw::g_module = GetModuleHandleW(nullptr);
  // This program's own import of SetCursor, which HookSetCursor calls.
  g_real_set_cursor = &SetCursor;
  g_wait_cursor = LoadCursorW(nullptr, IDC_WAIT);
  // The pointer rests in a corner, away from the forms, so they get no hover messages.
  SetCursorPos(0, 0);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const bool registered = RegisterWhenMissing();
  RegisterDmClasses();
  Channel channel(
      [in](char* data, size_t size) {
        // A pipe may deliver less than was asked: a 4-byte length can come as 1 and then 3 bytes,
        // so the loop goes on until size reaches 0. Zero bytes read means the other end has
        // closed, and false makes the channel raise ChannelClosed, which ends Serve.
        while (size > 0) {
          DWORD got = 0;
          if (!ReadFile(in, data, static_cast<DWORD>(size), &got, nullptr) || got == 0) return false;
          data += got;
          size -= got;
        }
        return true;
      },
      [out](const char* data, size_t size) {
        while (size > 0) {
          DWORD put = 0;
          // A write can also take only part of the data; the rest follows in the next round, since
          // a cut frame would throw the reader out of step.
          if (!WriteFile(out, data, static_cast<DWORD>(size), &put, nullptr) || put == 0) return false;
          data += put;
          size -= put;
        }
        return true;
      });
  // Set before serving starts, because the hooks, the class factories and the form watch all reach
  // Linux through it.
  g_channel = &channel;
  channel.set_server([](const std::string& name, Values& values) -> Values {
    // Channel::ServeOne answers only RemoteError, so other exceptions are turned into one here. A
    // request with too few values, for example, throws out_of_range from at() and is answered as
    // error 5, and the host goes on serving.
    try {
      return Serve(name, values);
    } catch (const RemoteError&) {
      throw;
    } catch (const std::exception& error) {
      const std::string what = error.what();
      throw RemoteError(5, std::u16string(what.begin(), what.end()));
    } catch (...) {
      throw RemoteError(5, u"the Windows host failed");
    }
  });
  channel.Serve();
  // Cleared before the objects go: releasing them can destroy RemoteObjects, which must not send
  // dm_release on a closed stream.
  g_channel = nullptr;
  while (!g_objects.empty()) Release(g_objects.begin()->first);
  // The rest is undone in reverse order of its setup, and COM is ended last because releasing and
  // revoking need it.
  RevokeDmClasses();
  if (registered) Unregister();
  CoUninitialize();
  return 0;
}
