/*
 * Drives one COM call through a core member whose signature is taken apart at compile time.
 * MemberTraits turns the parameter types into a tuple of Argument objects; Forward or
 * ForwardResult builds that tuple from the raw COM values, calls the core, then writes back. A
 * throw at one step skips the later ones, so a failed conversion doesn't reach the core and a
 * failed core call leaves the by-reference slots untouched. A new parameter type needs an Argument
 * specialization, and a new result type a StoreResult overload.
 */
#pragma once
// Forwarding from a COM member to the core: each argument converted by the core parameter's type
// (BSTR, VARIANT_BOOL, SAFEARRAY, by-reference slots), the core member called, the by-reference
// arguments written back, the result converted, all inside the entry point's barrier.
//
//   return ForwardResult<&EDocs_Class::IsConnected>(*core_, IID, result);
//   return Forward<&EDocs_Class::Disconnect>(*core_, IID);
#include "win32.h"
#include <oaidl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "com/arrays.h"
#include "com/com_support.h"
#include "com/host_objects.h"
#include "plexudo_h.h"

namespace plexudo::windows {

// Throws ComFailure, so inside Barrier a null pointer comes back as plain E_POINTER, with no error
// information set.
template <typename T>
T* Required(T* pointer) {
  if (!pointer) FailWith(E_POINTER);
  return pointer;
}

// An argument: made from what COM hands in, gives the core its parameter, writes back.
template <typename P>
struct Argument;

template <>
struct Argument<const std::wstring&> {
  explicit Argument(BSTR b) : value(ToWide(b)) {}
  const std::wstring& get() { return value; }
  void WriteBack() {}
  std::wstring value;
};

template <>
struct Argument<std::wstring&> {
  // slot is declared before value and so is initialized first: Required rejects a null pointer
  // before *slot is read. A null BSTR in the slot is accepted and reads as empty text.
  explicit Argument(BSTR* slot) : slot(Required(slot)), value(ToWide(*slot)) {}
  std::wstring& get() { return value; }
  // Runs whether or not the core changed the text, so the caller's old BSTR is replaced even by an
  // equal one.
  void WriteBack() { ReplaceBstr(slot, value); }
  BSTR* slot;
  std::wstring value;
};

template <>
struct Argument<bool> {
  // Any nonzero value counts as true, so both VARIANT_TRUE (-1) and 1 give true.
  explicit Argument(VARIANT_BOOL b) : value(b != VARIANT_FALSE) {}
  bool get() { return value; }
  void WriteBack() {}
  bool value;
};

template <>
struct Argument<int16_t> {
  explicit Argument(SHORT v) : value(v) {}
  int16_t get() { return value; }
  void WriteBack() {}
  int16_t value;
};

template <>
struct Argument<int32_t> {
  explicit Argument(LONG v) : value(v) {}
  int32_t get() { return value; }
  void WriteBack() {}
  int32_t value;
};

template <>
struct Argument<plexudo::EDocs_Build_Enum> {
  // The number is carried over unchanged, so the two enums must keep the same values.
  explicit Argument(::EDocs_Build_Enum v) : value(static_cast<plexudo::EDocs_Build_Enum>(v)) {}
  plexudo::EDocs_Build_Enum get() { return value; }
  void WriteBack() {}
  plexudo::EDocs_Build_Enum value;
};

// An array by reference: read on the way in, replaced by a new array of lower bound 0 on the way
// out.
template <typename T, std::vector<T> (*Read)(SAFEARRAY*), SAFEARRAY* (*Make)(const std::vector<T>&)>
struct ArrayArgument {
  // As with text, the order of the members puts the null check before the read. The core works on
  // the vector, and its changes reach the caller's array only through WriteBack.
  explicit ArrayArgument(SAFEARRAY** slot) : slot(Required(slot)), value(Read(*slot)) {}
  std::vector<T>& get() { return value; }
  void WriteBack() { ReplaceArray(slot, Make(value)); }
  SAFEARRAY** slot;
  std::vector<T> value;
};

template <>
struct Argument<std::vector<std::wstring>&> : ArrayArgument<std::wstring, ReadTexts, MakeTexts> {
  using ArrayArgument::ArrayArgument;
};
template <>
struct Argument<std::vector<int16_t>&> : ArrayArgument<int16_t, ReadShorts, MakeShorts> {
  using ArrayArgument::ArrayArgument;
};
template <>
struct Argument<std::vector<bool>&> : ArrayArgument<bool, ReadBools, MakeBools> {
  using ArrayArgument::ArrayArgument;
};
template <>
struct Argument<std::vector<plexudo::Field_Types_Enum>&>
    : ArrayArgument<plexudo::Field_Types_Enum, ReadFieldTypes, MakeFieldTypes> {
  using ArrayArgument::ArrayArgument;
};
template <>
struct Argument<std::vector<plexudo::PluginParameter>&>
    : ArrayArgument<plexudo::PluginParameter, ReadParameters, MakeParameters> {
  using ArrayArgument::ArrayArgument;
};
template <>
struct Argument<std::vector<plexudo::UploadField>&>
    : ArrayArgument<plexudo::UploadField, ReadUploadFields, MakeUploadFields> {
  using ArrayArgument::ArrayArgument;
};

// The host's objects, handed by reference; the core keeps its own references.
template <>
struct Argument<const std::shared_ptr<plexudo::SystemSettings>&> {
  // A null slot fails with E_POINTER, but a null object in it gives the core an empty shared_ptr.
  explicit Argument(IDispatch** slot) : value(MakeHostSettings(*Required(slot))) {}
  const std::shared_ptr<plexudo::SystemSettings>& get() { return value; }
  void WriteBack() {}
  std::shared_ptr<plexudo::SystemSettings> value;
};

template <>
struct Argument<const std::shared_ptr<plexudo::PluginLog>&> {
  explicit Argument(IDispatch** slot) : value(MakeHostLog(*Required(slot))) {}
  const std::shared_ptr<plexudo::PluginLog>& get() { return value; }
  void WriteBack() {}
  std::shared_ptr<plexudo::PluginLog> value;
};

template <>
struct Argument<plexudo::UploadStatus*> {
  // The core gets a pointer into this Argument: non-null even when object is null, and valid only
  // until the tuple goes at the end of the call.
  explicit Argument(IDispatch* object) : value(object) {}
  plexudo::UploadStatus* get() { return &value; }
  void WriteBack() {}
  HostUploadStatus value;
};

// A result: stored into the [out, retval] slot.
inline void StoreResult(bool value, VARIANT_BOOL* out) { *out = ToVariantBool(value); }
inline void StoreResult(int16_t value, SHORT* out) { *out = value; }
inline void StoreResult(int32_t value, LONG* out) { *out = value; }
inline void StoreResult(const std::wstring& value, BSTR* out) { *out = NewBstr(value); }
inline void StoreResult(const std::vector<std::wstring>& value, SAFEARRAY** out) { *out = MakeTexts(value); }
inline void StoreResult(const std::vector<plexudo::PluginParameter>& value, SAFEARRAY** out) {
  *out = MakeParameters(value);
}

template <typename Member>
struct MemberTraits;
// noexcept is part of a member function's type, so it is deduced here and both kinds match; const
// members need the second specialization.
template <typename R, typename C, bool Noexcept, typename... P>
struct MemberTraits<R (C::*)(P...) noexcept(Noexcept)> {
  using Result = R;
  using Arguments = std::tuple<Argument<P>...>;
};
template <typename R, typename C, bool Noexcept, typename... P>
struct MemberTraits<R (C::*)(P...) const noexcept(Noexcept)> {
  using Result = R;
  using Arguments = std::tuple<Argument<P>...>;
};

template <auto Op, typename Target, typename Arguments>
decltype(auto) CallCore(Target& target, Arguments& arguments) {
  // get() returns references for by-reference parameters, so the core edits the values held in the
  // tuple, which WriteBackAll then reads.
  return std::apply([&](auto&... argument) -> decltype(auto) { return (target.*Op)(argument.get()...); },
                    arguments);
}

template <typename Arguments>
void WriteBackAll(Arguments& arguments) {
  std::apply([](auto&... argument) { (argument.WriteBack(), ...); }, arguments);
}

template <auto Op, typename Target, typename... Com>
HRESULT Forward(Target& target, const GUID& interface_id, Com... com) noexcept {
  using Traits = MemberTraits<decltype(Op)>;
  static_assert(std::is_void_v<typename Traits::Result>, "a member with a result goes through ForwardResult");
  return Barrier(interface_id, [&] {
    typename Traits::Arguments arguments(com...);
    CallCore<Op>(target, arguments);
    WriteBackAll(arguments);
  });
}

template <auto Op, typename Target, typename Out, typename... Com>
HRESULT ForwardResult(Target& target, const GUID& interface_id, Out* result, Com... com) noexcept {
  using Traits = MemberTraits<decltype(Op)>;
  // Checked before anything runs, so the core isn't called when its result has nowhere to go.
  if (!result) return E_POINTER;
  return Barrier(interface_id, [&] {
    typename Traits::Arguments arguments(com...);
    const typename Traits::Result value = CallCore<Op>(target, arguments);
    WriteBackAll(arguments);
    // Stored last: were a write-back to throw after this, the caller would see a failure and could
    // lose a BSTR or array already placed in *result.
    StoreResult(value, result);
  });
}

}  // namespace plexudo::windows
