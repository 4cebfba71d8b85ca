/*
 * Implements the helpers that carry values and errors across the COM boundary: strings and
 * variants that own what they hold, and the mapping between error numbers and HRESULTs. Barrier
 * ends in ReportError, which leaves the description with the thread and returns the number as an
 * HRESULT.
 */
#include "com/com_support.h"

#include <new>

namespace plexudo::windows {

std::atomic<long> g_module_count{0};
HINSTANCE g_module = nullptr;

Bstr::Bstr(const std::wstring& text) : b_(NewBstr(text)) {}

Variant Variant::Text(const std::wstring& text) {
  Variant v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = NewBstr(text);
  return v;
}

Variant Variant::Long(int32_t value) {
  Variant v;
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

Variant Variant::Short(int16_t value) {
  Variant v;
  V_VT(&v) = VT_I2;
  V_I2(&v) = value;
  return v;
}

Variant Variant::Bool(bool value) {
  Variant v;
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = ToVariantBool(value);
  return v;
}

Variant Variant::Object(IDispatch* object) {
  Variant v;
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = object;
  // The variant's destructor releases the object, so it needs a reference of its own.
  if (object) object->AddRef();
  return v;
}

// Taken by its stored length, so null characters inside the text survive.
std::wstring ToWide(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

BSTR NewBstr(const std::wstring& text) {
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

void ReplaceBstr(BSTR* slot, const std::wstring& text) {
  // Made before the old one is freed: if it throws, *slot is still valid.
  BSTR b = NewBstr(text);
  SysFreeString(*slot);
  *slot = b;
}

HRESULT ErrorNumberToHresult(int32_t number) {
  // Error 10 becomes 0x800A000A, and HresultToErrorNumber turns that back into 10.
  if (number > 0 && number <= 0xFFFF) return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number);
  if (number < 0) return static_cast<HRESULT>(number);
  return E_FAIL;
}

int32_t HresultToErrorNumber(HRESULT hr) {
  if (HRESULT_FACILITY(hr) == FACILITY_CONTROL) return HRESULT_CODE(hr);
  return static_cast<int32_t>(hr);
}

HRESULT ReportError(const ErrorInfo& error, const GUID& interface_id) noexcept {
  const HRESULT hr = ErrorNumberToHresult(error.number);
  ICreateErrorInfo* create = nullptr;
  // Without an error object the caller still gets hr, only without the description.
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    create->SetGUID(interface_id);
    create->SetSource(const_cast<wchar_t*>(L"Plexudo"));
    create->SetDescription(const_cast<wchar_t*>(error.description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return hr;
}

}  // namespace plexudo::windows
