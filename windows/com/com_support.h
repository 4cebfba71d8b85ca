#pragma once
// Small COM helpers of the shell: owning wrappers for what COM hands out, the module's object and
// lock count, and the barrier that every entry point runs its body in, so that no C++ exception
// crosses the binary interface.
#include "win32.h"
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "foundation/handled_error.h"

namespace plexudo::windows {

// A failure that is already an HRESULT (a null out-pointer, an array of the wrong kind).
struct ComFailure {
  HRESULT hr;
};
[[noreturn]] inline void FailWith(HRESULT hr) { throw ComFailure{hr}; }
inline void Check(HRESULT hr) {
  if (FAILED(hr)) FailWith(hr);
}

// A counted reference to a COM object. Made only by saying what happens to the reference handed
// in: Copy takes a new one (AddRef), Adopt takes over one the caller already owns.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  static ComPtr Copy(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }
  static ComPtr Adopt(T* p) { return ComPtr(p); }
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  // Hands the reference to the caller.
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  explicit ComPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// The one owning VARIANT: a VARIANT (so an array of them is an array of VARIANTs, as DISPPARAMS
// wants) that is cleared when it goes. Moving hands the value over; there is no copy.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  // Takes over the value of v, which the caller no longer clears.
  static Variant Adopt(const VARIANT& v) {
    Variant owned;
    static_cast<VARIANT&>(owned) = v;
    return owned;
  }
  static Variant Text(const std::wstring& text);
  static Variant Long(int32_t value);
  static Variant Short(int16_t value);
  static Variant Bool(bool value);
  // An object reference (a new reference); Nothing for null.
  static Variant Object(IDispatch* object);
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      VariantClear(this);
      static_cast<VARIANT&>(*this) = other;
      VariantInit(&other);
    }
    return *this;
  }
  ~Variant() { VariantClear(this); }
  VARIANT* get() { return this; }
  // Clears the value and hands out the slot, for a result to be written into.
  VARIANT* put() {
    VariantClear(this);
    return this;
  }
  // Hands the value to the caller, who clears it.
  VARIANT detach() {
    VARIANT out = *this;
    VariantInit(this);
    return out;
  }
};
static_assert(sizeof(Variant) == sizeof(VARIANT), "an array of Variant is an array of VARIANT");

// An owned BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR detach() { return std::exchange(b_, nullptr); }
  BSTR* put() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }

 private:
  BSTR b_ = nullptr;
};

// BSTR and wide text. A null BSTR is the empty text.
std::wstring ToWide(BSTR text);
// A new BSTR; raises bad_alloc when none can be made.
BSTR NewBstr(const std::wstring& text);
// Frees *slot and puts a new BSTR of text there.
void ReplaceBstr(BSTR* slot, const std::wstring& text);

inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The module's count of living objects (published objects and class objects) and of
// IClassFactory::LockServer locks, which DllCanUnloadNow answers from.
extern std::atomic<long> g_module_count;
class ModuleReference {
 public:
  ModuleReference() { ++g_module_count; }
  ModuleReference(const ModuleReference&) : ModuleReference() {}
  ModuleReference& operator=(const ModuleReference&) = default;
  ~ModuleReference() { --g_module_count; }
};

// Held by each published object. When the last one goes, the module lets go of what it shares
// between objects (the core's shared objects with their DM proxies and host objects, the form
// window class, the type library): on the host's thread, at a time COM is still up, instead of
// when the library is unloaded, under the loader lock.
class PublishedObjectReference {
 public:
  PublishedObjectReference();
  PublishedObjectReference(const PublishedObjectReference&) : PublishedObjectReference() {}
  PublishedObjectReference& operator=(const PublishedObjectReference&) = default;
  ~PublishedObjectReference();

 private:
  ModuleReference module_;
};

// The module's handle, set when the library is loaded.
extern HINSTANCE g_module;

// The HRESULT of a handled error: a number of the automation range (1 to 65535) in the control
// facility, as automation clients read error numbers; any other number taken as an HRESULT.
HRESULT ErrorNumberToHresult(int32_t number);
// The error number an automation client reads from an HRESULT: the code of the control facility,
// else the HRESULT itself.
int32_t HresultToErrorNumber(HRESULT hr);
// Hands the error to the caller as the thread's error information and answers its HRESULT.
HRESULT ReportError(const ErrorInfo& error, const GUID& interface_id) noexcept;

// Runs body; any error it raises becomes the entry point's failure HRESULT.
template <typename Body>
HRESULT Barrier(const GUID& interface_id, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const ComFailure& failure) {
    return failure.hr;
  } catch (...) {
    const ErrorTrap trap;
    return ReportError(trap.error(), interface_id);
  }
}

}  // namespace plexudo::windows
