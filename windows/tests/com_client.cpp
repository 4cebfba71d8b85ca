/*
 * Gives the tests both sides of a conversation with Plexudo.dll: late-bound calls into it, and
 * host objects that it can call back through IDispatch or by the Ex route. The DLL and its type
 * library are loaded once and shared by the whole run. A call on a host object goes from a name
 * lookup to a numeric id, then through InvokeEx to the subclass's Call, which records what it was
 * handed and answers. The helpers further down build record arrays from the type library's own
 * definition and pass arguments by reference, so that what a member writes can be read back.
 */
#include "com_client.h"

#include <algorithm>

#include "com/type_library.h"
#include "foundation/handled_error.h"

namespace plexudo::windows::test {

std::wstring PlexudoPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  // The +1 keeps the trailing separator; with no separator at all, npos + 1 wraps to 0 and only
  // the bare file name is left.
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + L"Plexudo.dll";
}

HMODULE PlexudoLibrary() {
  static HMODULE library = LoadLibraryW(PlexudoPath().c_str());
  return library;
}

// The static holds the one reference, so callers borrow the pointer and must not release it.
ITypeLib* PlexudoTypeLibrary() {
  static ITypeLib* library = [] {
    ITypeLib* loaded = nullptr;
    // REGKIND_NONE reads the library without writing its registration.
    LoadTypeLibEx(PlexudoPath().c_str(), REGKIND_NONE, &loaded);
    return loaded;
  }();
  return library;
}

// GetErrorInfo takes the error object off the thread, so a second call without a new error returns
// an empty text.
std::wstring LastErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return L"";
  BSTR description = nullptr;
  info->GetDescription(&description);
  info->Release();
  std::wstring text = ToWide(description);
  SysFreeString(description);
  return text;
}

// GoogleTest finds this by argument-dependent lookup when a failed comparison prints a LogLine.
void PrintTo(const LogLine& line, std::ostream* out) {
  *out << '{' << '"' << ToUtf8(line.text) << "\", ";
  if (line.level) {
    *out << *line.level;
  } else {
    *out << "no level";
  }
  *out << '}';
}

HRESULT HostObject::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT HostObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // Refusing here leaves GetDispID as the only way to get an id.
  if (names_through_ex_) return E_NOTIMPL;
  const std::vector<std::wstring> members = MemberNames();
  for (UINT i = 0; i < count; ++i) {
    auto hit = std::find(members.begin(), members.end(), names[i]);
    if (hit == members.end()) return DISP_E_UNKNOWNNAME;
    // Ids are positions in MemberNames counted from 1, so the second member gets 2; InvokeEx
    // checks against the same range. The match here is case-sensitive, while GetDispID ignores
    // case.
    ids[i] = static_cast<DISPID>(hit - members.begin() + 1);
  }
  return S_OK;
}

HRESULT HostObject::GetDispID(BSTR name, DWORD, DISPID* id) {
  const std::vector<std::wstring> members = MemberNames();
  auto hit = std::find_if(members.begin(), members.end(),
                          [&](const std::wstring& member) { return _wcsicmp(member.c_str(), name) == 0; });
  if (hit == members.end()) return DISP_E_UNKNOWNNAME;
  *id = static_cast<DISPID>(hit - members.begin() + 1);
  return S_OK;
}

HRESULT HostObject::Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                           EXCEPINFO* exception, UINT*) {
  return InvokeEx(id, locale, flags, parameters, result, exception, nullptr);
}

HRESULT HostObject::InvokeEx(DISPID id, LCID, WORD, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                             IServiceProvider*) {
  if (id < 1 || static_cast<size_t>(id) > MemberNames().size()) return DISP_E_MEMBERNOTFOUND;
  // A prepared error is raised once: the number is reset below, so the next call goes through to
  // Call. Number 10 gives the scode 0x800A000A.
  if (raise_number_ != 0) {
    if (exception) {
      *exception = EXCEPINFO{};
      exception->scode = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, raise_number_);
      exception->bstrDescription = SysAllocString(raise_description_.c_str());
      exception->bstrSource = SysAllocString(L"TestHost");
    }
    raise_number_ = 0;
    return DISP_E_EXCEPTION;
  }
  std::vector<VARIANT*> arguments;
  // DISPPARAMS holds arguments last to first; walking it backwards gives Call the order in which
  // they were written.
  for (UINT i = parameters->cArgs; i > 0; --i) arguments.push_back(&parameters->rgvarg[i - 1]);
  VARIANT value = Call(id, arguments);
  // Ownership of the value passes to the caller, or it is cleared here when no result is wanted.
  if (result) {
    *result = value;
  } else {
    VariantClear(&value);
  }
  return S_OK;
}

namespace {
std::wstring TextOf(VARIANT* argument) {
  // The conversion goes into a separate variant, leaving the caller's argument as it was.
  Variant text;
  VariantChangeType(text.get(), argument, 0, VT_BSTR);
  return ToWide(V_BSTR(&text));
}
}  // namespace

VARIANT TestLog::Call(DISPID id, const std::vector<VARIANT*>& arguments) {
  // Only the member with id 1 reads a second argument as the level; others log a line with no
  // level.
  if (id == 1) {
    VARIANT level;
    VariantInit(&level);
    VariantChangeType(&level, arguments.at(1), 0, VT_I4);
    lines.push_back({TextOf(arguments.at(0)), V_I4(&level)});
  } else {
    lines.push_back({TextOf(arguments.at(0)), std::nullopt});
  }
  VARIANT none;
  VariantInit(&none);
  return none;
}

VARIANT TestSettings::Call(DISPID, const std::vector<VARIANT*>& arguments) {
  const std::wstring path = TextOf(arguments.at(0));
  std::wstring text = TextOf(arguments.at(1));
  // Each question is kept with its path and text, whether or not it gets a non-empty answer.
  questions.emplace_back(path, text);
  std::wstring answer;
  if (path == L"System\\Global\\ReplaceSystemPlaceholders") {
    answer = text;
    for (const auto& [token, expansion] : placeholders) {
      // The search resumes after the inserted text, so an expansion containing its own token ends:
      // "A" to "AA" turns "A-A" into "AA-A", resumes at 2 and ends as "AA-AA". Later tokens do see
      // earlier expansions.
      for (size_t at = answer.find(token); at != std::wstring::npos; at = answer.find(token, at + expansion.size()))
        answer.replace(at, token.size(), expansion);
    }
  }
  VARIANT value;
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocStringLen(answer.data(), static_cast<UINT>(answer.size()));
  return value;
}

SAFEARRAY* MakeParameterArray(const std::vector<Parameter>& parameters, LONG lower_bound) {
  ITypeInfo* type = nullptr;
  PlexudoTypeLibrary()->GetTypeInfoOfGuid(__uuidof(::PluginParameter), &type);
  IRecordInfo* record = nullptr;
  GetRecordInfoFromTypeInfo(type, &record);
  type->Release();
  SAFEARRAYBOUND bound{static_cast<ULONG>(parameters.size()), lower_bound};
  SAFEARRAY* array = SafeArrayCreateEx(VT_RECORD, 1, &bound, record);
  // The array holds its own reference to the record description, which it needs to free the
  // strings inside each element when it is destroyed.
  record->Release();
  ::PluginParameter* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  for (size_t i = 0; i < parameters.size(); ++i) {
    // The data pointer counts from 0 whatever the lower bound: with bound 3, data[0] is element 3.
    // The strings belong to the array from here on.
    data[i].Identifier = SysAllocString(parameters[i].identifier.c_str());
    data[i].Value = SysAllocString(parameters[i].value.c_str());
  }
  // Ends the lock taken by SafeArrayAccessData; a locked array can be neither destroyed nor
  // resized.
  SafeArrayUnaccessData(array);
  return array;
}

LONG LowerBound(SAFEARRAY* array) {
  // Stays -1 if the bound cannot be read, as for a null array.
  LONG lower = -1;
  SafeArrayGetLBound(array, 1, &lower);
  return lower;
}

void CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT*> arguments, LateResult& result,
                WORD flags) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  result.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  // An unknown name ends here with the lookup's error, and nothing is invoked.
  if (FAILED(result.hr)) return;
  std::vector<VARIANT> references(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    // Arguments are stored in reverse, as Invoke expects: of three, the first goes to slot 2. Each
    // slot only refers to the caller's variant, so writes land there and the slots need no
    // clearing.
    VARIANT& reference = references[arguments.size() - 1 - i];
    V_VT(&reference) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&reference) = arguments[i];
  }
  DISPPARAMS parameters{references.data(), nullptr, static_cast<UINT>(references.size()), 0};
  EXCEPINFO exception{};
  UINT argument_error = 0;
  result.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result.value.put(), &exception,
                             &argument_error);
  // The exception's strings are the caller's to free, and SysFreeString accepts those left null.
  if (result.hr == DISP_E_EXCEPTION) {
    result.description = ToWide(exception.bstrDescription);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
  }
}

}  // namespace plexudo::windows::test
