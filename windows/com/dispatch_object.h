/*
 * Carries a COM object from its creation to its last Release and routes late-bound calls into its
 * own vtable. CreateObject makes the object with one reference, lets QueryInterface add the
 * caller's, then drops its own. GetIDsOfNames and Invoke first fetch the interface's type
 * information and stop with the failure HRESULT if that fails; Invoke then passes it with the
 * object to InvokeDual. The object holds a module reference for as long as it lives.
 */
#pragma once
// The base of every published object: reference counting, QueryInterface for its one dual
// interface, and IDispatch answered from the module's type library, so late-bound callers reach
// the same vtable members as early-bound ones.
#include "win32.h"
#include <oaidl.h>

#include <atomic>

#include "com/com_support.h"
#include "com/invoke.h"
#include "com/type_library.h"

namespace plexudo::windows {

template <typename Interface>
class DispatchObject : public Interface, public ISupportErrorInfo {
 public:
  DispatchObject() = default;
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;
  virtual ~DispatchObject() = default;

  static const GUID& InterfaceId() { return __uuidof(Interface); }

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown and IDispatch are answered through the Interface base: both bases derive from
    // IUnknown, and COM needs the same IUnknown pointer from each query.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, InterfaceId())) {
      *out = static_cast<Interface*>(this);
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because references_ can't be read once the object is deleted.
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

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
  std::atomic<long> references_{1};
  ModuleReference module_reference_;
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
