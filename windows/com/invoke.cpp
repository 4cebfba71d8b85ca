#include "com/invoke.h"

#include <vector>

#include "com/arrays.h"
#include "com/com_support.h"

namespace plexudo::windows {
namespace {

// The function a call names: the member id with a matching kind.
const FUNCDESC* FindFunction(ITypeInfo* type, DISPID member, WORD flags) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(type->GetTypeAttr(&attributes))) return nullptr;
  const WORD count = attributes->cFuncs;
  type->ReleaseTypeAttr(attributes);
  for (WORD i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(type->GetFuncDesc(i, &function))) continue;
    const bool kind_matches =
        (function->invkind == INVOKE_FUNC && (flags & DISPATCH_METHOD)) ||
        (function->invkind == INVOKE_PROPERTYGET && (flags & DISPATCH_PROPERTYGET)) ||
        (function->invkind == INVOKE_PROPERTYPUT && (flags & DISPATCH_PROPERTYPUT)) ||
        (function->invkind == INVOKE_PROPERTYPUTREF && (flags & DISPATCH_PROPERTYPUTREF));
    if (function->memid == member && kind_matches) return function;
    type->ReleaseFuncDesc(function);
  }
  return nullptr;
}

// The VARIANT type of a by-reference parameter's target; VT_EMPTY for a by-value parameter.
VARTYPE ReferencedType(const TYPEDESC& type) {
  if (type.vt != VT_PTR) return VT_EMPTY;
  const TYPEDESC& target = *type.lptdesc;
  if (target.vt == VT_SAFEARRAY) return VT_ARRAY;
  if (target.vt == VT_PTR || target.vt == VT_USERDEFINED) return VT_EMPTY;
  return target.vt;
}

// The element type of a by-reference array parameter: an enumeration's elements are VT_I4, a
// record's VT_RECORD.
VARTYPE ArrayElementType(ITypeInfo* type, const TYPEDESC& parameter) {
  const TYPEDESC& element = *parameter.lptdesc->lptdesc;
  if (element.vt != VT_USERDEFINED) return element.vt;
  ComPtr<ITypeInfo> referenced;
  Check(type->GetRefTypeInfo(element.hreftype, referenced.put()));
  TYPEATTR* attributes = nullptr;
  Check(referenced->GetTypeAttr(&attributes));
  const TYPEKIND kind = attributes->typekind;
  referenced->ReleaseTypeAttr(attributes);
  if (kind == TKIND_ENUM) return VT_I4;
  if (kind == TKIND_RECORD) return VT_RECORD;
  FailWith(DISP_E_TYPEMISMATCH);
}

// One script argument converted for the call.
struct Converted {
  VARIANT* caller = nullptr;  // the caller's VARIANT, written back after the call
  Variant holder;             // the converted value the call's reference points into
  // A script's array of variants (or an Empty variable) handed to a typed array parameter: the
  // typed copy the call gets, and what was handed in, to see whether the call replaced it.
  bool array_copy = false;
  SAFEARRAY* array = nullptr;
  SAFEARRAY* handed = nullptr;
  bool locked = false;
  ~Converted() {
    if (array && locked && array == handed) SafeArrayUnlock(array);
    DestroyArray(array);
  }
};

// Prepares the script's argument for parameter `index` of the function: `argument` is changed to
// what the call gets.
void Prepare(ITypeInfo* type, const FUNCDESC& function, UINT index, VARIANT& argument, Converted& slot) {
  VARIANT* inner = V_VARIANTREF(&argument);
  const ELEMDESC& parameter = function.lprgelemdescParam[index];
  const bool out = (parameter.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0;
  const VARTYPE referenced = ReferencedType(parameter.tdesc);
  if (referenced == VT_EMPTY) {
    // By value: the referenced value itself.
    Check(VariantCopyInd(slot.holder.get(), inner));
    argument = slot.holder;
    return;
  }
  if (referenced != VT_ARRAY) {
    Check(VariantChangeType(slot.holder.get(), inner, 0, referenced));
    if (out) slot.caller = inner;
    V_VT(&argument) = static_cast<VARTYPE>(referenced | VT_BYREF);
    V_BYREF(&argument) = &slot.holder.bstrVal;  // every member of the union starts here
    return;
  }
  // An array by reference.
  VARIANT* target = inner;
  while (V_VT(target) == (VT_VARIANT | VT_BYREF)) target = V_VARIANTREF(target);
  const VARTYPE element = ArrayElementType(type, parameter.tdesc);
  const VARTYPE typed = static_cast<VARTYPE>(VT_ARRAY | element);
  if (V_VT(target) == typed || V_VT(target) == (typed | VT_BYREF)) {
    // An array of the member's own type: the caller's own array slot, which the call replaces
    // in place when it writes it.
    SAFEARRAY** own = V_VT(target) & VT_BYREF ? V_ARRAYREF(target) : &V_ARRAY(target);
    V_VT(&argument) = static_cast<VARTYPE>(typed | VT_BYREF);
    V_ARRAYREF(&argument) = own;
    return;
  }
  const bool empty = V_VT(target) == VT_EMPTY;
  const bool variants = V_VT(target) == (VT_ARRAY | VT_VARIANT) || V_VT(target) == (VT_ARRAY | VT_VARIANT | VT_BYREF);
  if ((!empty && !variants) || (variants && element == VT_RECORD)) FailWith(DISP_E_TYPEMISMATCH);
  SAFEARRAY* script_array = empty ? nullptr : (V_VT(target) & VT_BYREF) ? *V_ARRAYREF(target) : V_ARRAY(target);
  slot.array_copy = true;
  slot.array = FromVariantArray(script_array, element);
  // A script's array that is locked (walked by For Each) stays locked for the call.
  if (slot.array && script_array->cLocks > 0) slot.locked = SUCCEEDED(SafeArrayLock(slot.array));
  slot.handed = slot.array;
  if (out) slot.caller = target;
  V_VT(&argument) = static_cast<VARTYPE>(typed | VT_BYREF);
  V_ARRAYREF(&argument) = &slot.array;
}

// After a successful call: what the call wrote goes into the script's variable.
void WriteBack(Converted& slot) {
  if (!slot.caller) return;
  if (!slot.array_copy) {
    VariantClear(slot.caller);
    *slot.caller = slot.holder.detach();  // the caller takes the value over
    return;
  }
  if (slot.array == slot.handed) return;  // the call left the array alone
  SAFEARRAY* variants = ToVariantArray(slot.array);
  VariantClear(slot.caller);
  V_VT(slot.caller) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(slot.caller) = variants;
}

}  // namespace

HRESULT InvokeDual(void* object, ITypeInfo* type, DISPID member, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argument_error) {
  if (!parameters || parameters->cArgs == 0 || parameters->cNamedArgs != 0)
    return DispInvoke(object, type, member, flags, parameters, result, exception, argument_error);
  const FUNCDESC* function = FindFunction(type, member, flags);
  if (!function) return DispInvoke(object, type, member, flags, parameters, result, exception, argument_error);

  const UINT count = parameters->cArgs;
  std::vector<VARIANT> arguments(parameters->rgvarg, parameters->rgvarg + count);
  std::vector<Converted> converted(count);
  HRESULT hr = Barrier(IID_IDispatch, [&] {
    for (UINT k = 0; k < count && k < static_cast<UINT>(function->cParams); ++k) {
      VARIANT& argument = arguments[count - 1 - k];  // arguments come last first
      if (V_VT(&argument) != (VT_VARIANT | VT_BYREF) || !V_VARIANTREF(&argument)) continue;
      Prepare(type, *function, k, argument, converted[k]);
    }
  });
  type->ReleaseFuncDesc(const_cast<FUNCDESC*>(function));

  if (SUCCEEDED(hr)) {
    DISPPARAMS call{arguments.data(), nullptr, count, 0};
    hr = DispInvoke(object, type, member, flags, &call, result, exception, argument_error);
  } else if (argument_error) {
    *argument_error = 0;
  }
  if (SUCCEEDED(hr)) {
    hr = Barrier(IID_IDispatch, [&] {
      for (Converted& slot : converted) WriteBack(slot);
    });
  }
  return hr;
}

}  // namespace plexudo::windows
