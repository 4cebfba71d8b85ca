#pragma once
// Forwarding from a COM member to the core: each argument converted by the core parameter's type
// (BSTR, VARIANT_BOOL, SAFEARRAY, by-reference slots), the core member called, the by-reference
// arguments the type library declares [out] written back, the result converted, all inside the
// entry point's barrier. The direction of an argument is the type library's, never the core's
// const-ness.
//
//   return ForwardResult<&EDocs_Class::IsConnected>(*core_, IID, L"IsConnected", result);
//   return Forward<&EDocs_Class::Disconnect>(*core_, IID, L"Disconnect");
#include "win32.h"
#include <oaidl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/arrays.h"
#include "com/com_support.h"
#include "com/host_objects.h"
#include "com/type_library.h"
#include "plexudo_h.h"

namespace plexudo::windows {

// Throws ComFailure, so inside Barrier a null pointer comes back as plain E_POINTER, with no error
// information set.
template <typename T>
T* Required(T* pointer) {
  if (!pointer) FailWith(E_POINTER);
  return pointer;
}

// An argument: made from what COM hands in and the parameter's direction in the type library,
// gives the core its parameter, and writes back into the caller's slot only what the parameter's
// direction lets out.
template <typename P>
struct Argument;

template <>
struct Argument<const std::wstring&> {
  Argument(BSTR b, ParameterDirection) : value(ToWide(b)) {}
  const std::wstring& get() { return value; }
  void WriteBack() {}
  std::wstring value;
};

template <>
struct Argument<std::wstring&> {
  Argument(BSTR* slot, ParameterDirection direction)
      : slot(Required(slot)), out(direction.out), value(ToWide(*slot)) {}
  std::wstring& get() { return value; }
  void WriteBack() {
    if (out) ReplaceBstr(slot, value);
  }
  BSTR* slot;
  bool out;
  std::wstring value;
};

template <>
struct Argument<bool> {
  Argument(VARIANT_BOOL b, ParameterDirection) : value(b != VARIANT_FALSE) {}
  bool get() { return value; }
  void WriteBack() {}
  bool value;
};

template <>
struct Argument<int16_t> {
  Argument(SHORT v, ParameterDirection) : value(v) {}
  int16_t get() { return value; }
  void WriteBack() {}
  int16_t value;
};

template <>
struct Argument<int32_t> {
  Argument(LONG v, ParameterDirection) : value(v) {}
  int32_t get() { return value; }
  void WriteBack() {}
  int32_t value;
};

template <>
struct Argument<plexudo::EDocs_Build_Enum> {
  Argument(::EDocs_Build_Enum v, ParameterDirection) : value(static_cast<plexudo::EDocs_Build_Enum>(v)) {}
  plexudo::EDocs_Build_Enum get() { return value; }
  void WriteBack() {}
  plexudo::EDocs_Build_Enum value;
};

// Whether two of the core's records are the same, field by field.
inline bool Same(const std::wstring& a, const std::wstring& b) { return a == b; }
inline bool Same(int16_t a, int16_t b) { return a == b; }
inline bool Same(bool a, bool b) { return a == b; }
inline bool Same(plexudo::Field_Types_Enum a, plexudo::Field_Types_Enum b) { return a == b; }
inline bool Same(const plexudo::PluginParameter& a, const plexudo::PluginParameter& b) {
  return a.identifier == b.identifier && a.display_name == b.display_name && a.value == b.value &&
         a.kind == b.kind && a.description == b.description && a.choices == b.choices &&
         a.further_text == b.further_text && a.flag == b.flag;
}
inline bool Same(const plexudo::UploadField& a, const plexudo::UploadField& b) {
  return a.name == b.name && a.value == b.value && a.further_text == b.further_text && a.type_list == b.type_list &&
         a.type_name == b.type_name && a.switches == b.switches && a.number_1 == b.number_1 &&
         a.number_2 == b.number_2 && a.reserved == b.reserved && a.next_to_last_flag == b.next_to_last_flag &&
         a.last_flag == b.last_flag;
}
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(static_cast<const T&>(a[i]), static_cast<const T&>(b[i]))) return false;
  return true;
}

// An array by reference. Read on the way in, whatever its lower bound. An [in] array is never
// written. An [in, out] array must be one the member may resize (else error 10, before the call),
// and it is replaced by a new array of lower bound 0 only when the call changed it: an array the
// call left alone stays the caller's own, with its bounds.
template <typename T, std::vector<T> (*Read)(SAFEARRAY*), SAFEARRAY* (*Make)(const std::vector<T>&)>
struct ArrayArgument {
  ArrayArgument(SAFEARRAY** slot, ParameterDirection direction) : slot(Required(slot)), out(direction.out) {
    if (out) CheckWritable(*slot);
    value = Read(*slot);
    if (out) before = value;
  }
  std::vector<T>& get() { return value; }
  void WriteBack() {
    if (out && !Same(value, before)) ReplaceArray(slot, Make(value));
  }
  SAFEARRAY** slot;
  bool out;
  std::vector<T> value;
  std::vector<T> before;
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
  Argument(IDispatch** slot, ParameterDirection) : value(MakeHostSettings(*Required(slot))) {}
  const std::shared_ptr<plexudo::SystemSettings>& get() { return value; }
  void WriteBack() {}
  std::shared_ptr<plexudo::SystemSettings> value;
};

template <>
struct Argument<const std::shared_ptr<plexudo::PluginLog>&> {
  Argument(IDispatch** slot, ParameterDirection) : value(MakeHostLog(*Required(slot))) {}
  const std::shared_ptr<plexudo::PluginLog>& get() { return value; }
  void WriteBack() {}
  std::shared_ptr<plexudo::PluginLog> value;
};

template <>
struct Argument<plexudo::UploadStatus*> {
  Argument(IDispatch* object, ParameterDirection) : value(object) {}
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

// The arguments of a call, each with its direction from the type library's declaration of the
// member (the interface's member of that name).
template <typename Arguments, typename... Com, size_t... I>
Arguments MakeArguments(const GUID& interface_id, const wchar_t* member, std::index_sequence<I...>, Com... com) {
  static_assert(std::tuple_size_v<Arguments> == sizeof...(Com), "one COM argument for each core parameter");
  if constexpr (sizeof...(Com) == 0) {
    return Arguments();
  } else {
    const std::vector<ParameterDirection>& directions = ParameterDirections(interface_id, member);
    if (directions.size() != sizeof...(Com)) FailWith(E_UNEXPECTED);
    return Arguments(std::tuple_element_t<I, Arguments>(com, directions[I])...);
  }
}

// Forwards the COM member `member` of interface_id, with its COM arguments, to the core's Op.
template <auto Op, typename Target, typename... Com>
HRESULT Forward(Target& target, const GUID& interface_id, const wchar_t* member, Com... com) noexcept {
  using Traits = MemberTraits<decltype(Op)>;
  static_assert(std::is_void_v<typename Traits::Result>, "a member with a result goes through ForwardResult");
  return Barrier(interface_id, [&] {
    auto arguments = MakeArguments<typename Traits::Arguments>(interface_id, member,
                                                               std::index_sequence_for<Com...>(), com...);
    CallCore<Op>(target, arguments);
    WriteBackAll(arguments);
  });
}

template <auto Op, typename Target, typename Out, typename... Com>
HRESULT ForwardResult(Target& target, const GUID& interface_id, const wchar_t* member, Out* result,
                      Com... com) noexcept {
  using Traits = MemberTraits<decltype(Op)>;
  if (!result) return E_POINTER;
  return Barrier(interface_id, [&] {
    auto arguments = MakeArguments<typename Traits::Arguments>(interface_id, member,
                                                               std::index_sequence_for<Com...>(), com...);
    const typename Traits::Result value = CallCore<Op>(target, arguments);
    WriteBackAll(arguments);
    StoreResult(value, result);
  });
}

}  // namespace plexudo::windows
