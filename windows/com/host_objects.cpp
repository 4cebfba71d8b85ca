#include "com/host_objects.h"

#include <dispex.h>

#include <algorithm>
#include <vector>

namespace plexudo::windows {
namespace {

constexpr int32_t kObjectDoesNotSupport = 438;
constexpr wchar_t kObjectDoesNotSupportText[] = L"Object doesn't support this property or method";

class HostLog final : public PluginLog {
 public:
  explicit HostLog(IDispatch* object) : caller_(object) {}
  void WriteLog(const std::wstring& text, int32_t level) override {
    Variant arguments[] = {Variant::Text(text), Variant::Long(level)};
    caller_.Call(L"WriteLog", arguments, 2);
  }
  void WriteText(const std::wstring& text) override {
    Variant argument = Variant::Text(text);
    caller_.Call(L"WriteText", &argument, 1);
  }

 private:
  DispatchCaller caller_;
};

class HostSettings final : public SystemSettings {
 public:
  explicit HostSettings(IDispatch* object) : caller_(object) {}
  std::wstring ReadSystemValue(const std::wstring& path, const std::wstring& text) override {
    Variant arguments[] = {Variant::Text(path), Variant::Text(text)};
    Variant result = caller_.Call(L"ReadSystemValue", arguments, 2);
    if (V_VT(&result) == VT_BSTR) return ToWide(V_BSTR(&result));
    Variant text_value;
    const HRESULT hr = VariantChangeType(text_value.get(), result.get(), VARIANT_ALPHABOOL, VT_BSTR);
    if (FAILED(hr)) {
      if (hr == DISP_E_TYPEMISMATCH) throw HandledError(error_number::kTypeMismatch, L"Type mismatch");
      throw HandledError(HresultToErrorNumber(hr), SystemText(hr));
    }
    return ToWide(V_BSTR(&text_value));
  }

 private:
  DispatchCaller caller_;
};

}  // namespace

std::wstring SystemText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in buffer, hence the cast and
  // the LocalFree. Without IGNORE_INSERTS a message holding %1 would look for arguments that
  // aren't passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"Automation error";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

void RaiseDispatchFailure(HRESULT hr, EXCEPINFO& exception) {
  if (hr == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    // An object that fills in neither code still failed: its number is the HRESULT, never 0.
    const int32_t number = exception.wCode    ? exception.wCode
                           : exception.scode ? HresultToErrorNumber(exception.scode)
                                             : HresultToErrorNumber(hr);
    std::wstring description = ToWide(exception.bstrDescription);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    exception = EXCEPINFO{};
    if (description.empty()) description = SystemText(ErrorNumberToHresult(number));
    throw HandledError(number, description);
  }
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
    throw HandledError(kObjectDoesNotSupport, kObjectDoesNotSupportText);
  throw HandledError(HresultToErrorNumber(hr), SystemText(hr));
}

DispatchCaller::Member DispatchCaller::Find(const wchar_t* name) {
  auto hit = members_.find(name);
  if (hit != members_.end()) return hit->second;
  Member member;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member.id);
  if (FAILED(hr)) {
    // Any lookup failure leads here, not just E_NOTIMPL; once found, the interface is kept for
    // later names and for InvokeEx.
    if (!object_ex_) object_->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(object_ex_.put()));
    if (!object_ex_) {
      EXCEPINFO none{};
      RaiseDispatchFailure(hr, none);
    }
    Bstr b(name);
    hr = object_ex_->GetDispID(b.get(), fdexNameCaseInsensitive, &member.id);
    if (FAILED(hr)) {
      EXCEPINFO none{};
      RaiseDispatchFailure(hr, none);
    }
    // Ids from GetDispID belong to IDispatchEx, so Call must use InvokeEx for them.
    member.extended = true;
  }
  members_.emplace(name, member);
  return member;
}

Variant DispatchCaller::Call(const wchar_t* name, VARIANT* arguments, UINT count, WORD flags) {
  if (!object_) RaiseObjectMissing(name);
  const Member member = Find(name);
  // Automation takes the arguments last first.
  std::vector<VARIANT> reversed(arguments, arguments + count);
  std::reverse(reversed.begin(), reversed.end());
  DISPPARAMS parameters{reversed.data(), nullptr, count, 0};
  Variant result;
  EXCEPINFO exception{};
  HRESULT hr;
  if (member.extended) {
    hr = object_ex_->InvokeEx(member.id, LOCALE_USER_DEFAULT, flags, &parameters, result.get(), &exception, nullptr);
  } else {
    UINT argument_error = 0;
    hr = object_->Invoke(member.id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result.get(), &exception,
                         &argument_error);
  }
  if (FAILED(hr)) RaiseDispatchFailure(hr, exception);
  return result;
}

std::shared_ptr<PluginLog> MakeHostLog(IDispatch* object) {
  // A null object gives an empty pointer, not a wrapper whose calls would fail.
  return object ? std::make_shared<HostLog>(object) : nullptr;
}

std::shared_ptr<SystemSettings> MakeHostSettings(IDispatch* object) {
  return object ? std::make_shared<HostSettings>(object) : nullptr;
}

}  // namespace plexudo::windows
