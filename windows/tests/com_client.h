#pragma once
// What the tests need as a COM client of Plexudo.dll: the loaded library and its exports, host log
// and settings objects written in C++ (recording what they are asked), record arrays, and calls
// through IDispatch the way scripts make them.
#include "win32.h"
#include <oaidl.h>
#include <dispex.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "com/arrays.h"
#include "com/com_object.h"
#include "com/com_support.h"
#include "com/identifiers.h"
#include "plexudo_h.h"

#include <gtest/gtest.h>

namespace plexudo::windows::test {

// Plexudo.dll beside the test program, loaded once for the whole run.
HMODULE PlexudoLibrary();
std::wstring PlexudoPath();
template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(PlexudoLibrary(), name)));
}
using DllFunction = HRESULT(STDAPICALLTYPE*)();
using DllGetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The DLL's own type library, read from its file.
ITypeLib* PlexudoTypeLibrary();

// An object of a published class, made through COM by its ProgID.
template <typename Interface>
ComPtr<Interface> CreateByProgId(const wchar_t* prog_id) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(prog_id, &clsid))) return {};
  ComPtr<Interface> object;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                              reinterpret_cast<void**>(object.put()))))
    return {};
  return object;
}

// The thread's error information, as a client reads it after a failed call.
std::wstring LastErrorDescription();

struct LogLine {
  std::wstring text;
  std::optional<int32_t> level;
  bool operator==(const LogLine&) const = default;
};
void PrintTo(const LogLine& line, std::ostream* out);

// A host object written in C++ that implements its members through IDispatch by name. With
// names_through_ex, GetIDsOfNames answers E_NOTIMPL and only IDispatchEx finds the members, as
// script objects do under Wine.
class HostObject : public ComObject<IDispatchEx> {
 public:
  explicit HostObject(bool names_through_ex) : names_through_ex_(names_through_ex) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override;
  HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD, DISPID* id) override;
  HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO* exception, IServiceProvider*) override;
  HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }

  // The next call of any member fails with this error number and description.
  void RaiseOnNextCall(int32_t number, std::wstring description) {
    raise_number_ = number;
    raise_description_ = std::move(description);
  }

 protected:
  // The members: name -> id (from 1), and the call with the arguments in their order.
  virtual std::vector<std::wstring> MemberNames() const = 0;
  virtual VARIANT Call(DISPID id, const std::vector<VARIANT*>& arguments) = 0;

 private:
  bool names_through_ex_;
  int32_t raise_number_ = 0;
  std::wstring raise_description_;
};

class TestLog final : public HostObject {
 public:
  using HostObject::HostObject;
  std::vector<LogLine> lines;

 protected:
  std::vector<std::wstring> MemberNames() const override { return {L"WriteLog", L"WriteText"}; }
  VARIANT Call(DISPID id, const std::vector<VARIANT*>& arguments) override;
};

class TestSettings final : public HostObject {
 public:
  using HostObject::HostObject;
  // Under the placeholder path, each known token in the text is expanded; any other question "".
  std::map<std::wstring, std::wstring> placeholders;
  std::vector<std::pair<std::wstring, std::wstring>> questions;

 protected:
  std::vector<std::wstring> MemberNames() const override { return {L"ReadSystemValue"}; }
  VARIANT Call(DISPID id, const std::vector<VARIANT*>& arguments) override;
};

// Parameter records for a call, made with the library's record information.
struct Parameter {
  std::wstring identifier;
  std::wstring value;
};
SAFEARRAY* MakeParameterArray(const std::vector<Parameter>& parameters, LONG lower_bound = 0);
LONG LowerBound(SAFEARRAY* array);

// A late-bound call by member name, with the arguments given as VARIANTs in their order. Script
// engines pass each one as a VT_VARIANT | VT_BYREF to a VARIANT of the script's.
struct LateResult {
  HRESULT hr = S_OK;
  Variant value;
  std::wstring description;  // from EXCEPINFO
};
void CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT*> arguments, LateResult& result,
                WORD flags = DISPATCH_METHOD);

// A host as the capture application is: Connection_Class made by its ProgID, with the test's own
// COM log and settings objects.
struct TestHost {
  explicit TestHost(bool names_through_ex = false)
      : log(new TestLog(names_through_ex)), settings(new TestSettings(names_through_ex)) {
    connection = CreateByProgId<::IConnection>(L"Plexudo.Connection_Class");
  }
  ~TestHost() {
    connection = ComPtr<::IConnection>();
    log->Release();
    settings->Release();
  }
  bool Initialise() {
    IDispatch* settings_object = settings;
    IDispatch* log_object = log;
    VARIANT_BOOL result = 0;
    EXPECT_EQ(S_OK, connection->IConnection_Initialise(&settings_object, &log_object, &result));
    return result == VARIANT_TRUE;
  }
  bool Connect(const std::vector<Parameter>& parameters) {
    SAFEARRAY* array = MakeParameterArray(parameters);
    VARIANT_BOOL result = 1;
    EXPECT_EQ(S_OK, connection->IConnection_Connect(&array, &result));
    DestroyArray(array);
    EXPECT_TRUE(result == VARIANT_TRUE || result == VARIANT_FALSE) << result;
    return result == VARIANT_TRUE;
  }
  TestLog* log;
  TestSettings* settings;
  ComPtr<::IConnection> connection;
};

}  // namespace plexudo::windows::test
