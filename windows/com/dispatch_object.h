#pragma once
// The base of every published object: the one COM object base for its dual interface and error
// information support, and IDispatch answered from the module's type library, so late-bound
// callers reach the same vtable members as early-bound ones.
#include "win32.h"
#include <oaidl.h>

#include "com/com_object.h"
#include "com/com_support.h"
#include "com/invoke.h"
#include "com/type_library.h"

namespace plexudo::windows {

template <typename Interface>
class DispatchObject : public ComObject<Interface, ISupportErrorInfo> {
 public:
  static const GUID& InterfaceId() { return __uuidof(Interface); }

  // IDispatch.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return Barrier(InterfaceId(), [&] {
      ITypeInfo* type = TypeInfoOf(InterfaceId());
      // The caller will release what it gets, so it is given a reference of its own.
      type->AddRef();
      *info = type;
    });
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ITypeInfo* type = nullptr;
    const HRESULT hr = Barrier(InterfaceId(), [&] { type = TypeInfoOf(InterfaceId()); });
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(type, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argument_error) override {
    ITypeInfo* type = nullptr;
    const HRESULT hr = Barrier(InterfaceId(), [&] { type = TypeInfoOf(InterfaceId()); });
    if (FAILED(hr)) return hr;
    // The cast matters: InvokeDual takes a void*, so it must be handed the base whose vtable the
    // type information describes.
    return InvokeDual(static_cast<Interface*>(this), type, member, flags, parameters, result, exception,
                      argument_error);
  }

  // ISupportErrorInfo.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, InterfaceId()) ? S_OK : S_FALSE;
  }

 private:
  PublishedObjectReference reference_;
};

// A new object of class T (derived from DispatchObject), answered through iid.
template <typename T, typename... Args>
HRESULT CreateObject(REFIID iid, void** out, Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  const HRESULT hr = object->QueryInterface(iid, out);
  // If QueryInterface refused iid, this is the last reference and the object is deleted; otherwise
  // the caller's is left.
  object->Release();
  return hr;
}

}  // namespace plexudo::windows
