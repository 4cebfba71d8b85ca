#pragma once
// The one IUnknown of every COM class here (the published objects, the class objects, the test
// servers and the tests' host objects): a reference count, and QueryInterface for the interfaces
// the class names, IUnknown, and IDispatch when one of them is a dispatch interface. Depends on
// nothing but the system headers, so the test servers use it too.
//
//   class Factory final : public ComObject<IClassFactory> { ... };
//   class Object final : public ComObject<IConnection, ISupportErrorInfo> { ... };
#include "win32.h"
#include <oaidl.h>

#include <atomic>
#include <type_traits>

namespace plexudo::windows {

template <typename First, typename... Others>
class ComObject : public First, public Others... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = Find(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  // Made with one reference, which its maker owns; it goes with the last Release.
  virtual ~ComObject() = default;

 private:
  void* Find(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown)) return static_cast<First*>(this);
    void* found = Match<First>(iid);
    ((found = found ? found : Match<Others>(iid)), ...);
    if (!found && IsEqualIID(iid, IID_IDispatch)) {
      if constexpr (std::is_base_of_v<IDispatch, First>) found = static_cast<IDispatch*>(static_cast<First*>(this));
    }
    return found;
  }
  template <typename Interface>
  void* Match(REFIID iid) {
    return IsEqualIID(iid, __uuidof(Interface)) ? static_cast<Interface*>(this) : nullptr;
  }

  std::atomic<long> references_{1};
};

}  // namespace plexudo::windows
