#pragma once
// Small COM helpers of the shell: owning wrappers for what COM hands out, the module's object and
// lock count, and the barrier that every entry point runs its body in, so that no C++ exception
// crosses the binary interface.
#include "win32.h"
#include <oleauto.h>

#include <atomic>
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

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }  // NOLINT: takes a new reference
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { if (p_) p_->Release(); }
  // Adopts a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    if (p_) p_->Release();
    p_ = nullptr;
    return &p_;
  }
  // Hands the reference to the caller.
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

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

// The module's count of living objects and of IClassFactory::LockServer locks.
extern std::atomic<long> g_module_count;
class ModuleReference {
 public:
  ModuleReference() { ++g_module_count; }
  ModuleReference(const ModuleReference&) : ModuleReference() {}
  ModuleReference& operator=(const ModuleReference&) = default;
  ~ModuleReference() { --g_module_count; }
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
