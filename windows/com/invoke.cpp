#include "com/invoke.h"

#include <vector>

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

// One script argument converted for the call.
struct Converted {
  VARIANT* caller = nullptr;  // the caller's VARIANT, written back after the call
  VARIANT holder;             // the converted value the call's reference points into
};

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
  HRESULT hr = S_OK;
  for (UINT k = 0; k < count && k < static_cast<UINT>(function->cParams); ++k) {
    VARIANT& argument = arguments[count - 1 - k];  // arguments come last first
    if (V_VT(&argument) != (VT_VARIANT | VT_BYREF) || !V_VARIANTREF(&argument)) continue;
    VARIANT* inner = V_VARIANTREF(&argument);
    Converted& slot = converted[k];
    VariantInit(&slot.holder);
    const VARTYPE referenced = ReferencedType(function->lprgelemdescParam[k].tdesc);
    if (referenced == VT_EMPTY) {
      // By value: the referenced value itself.
      hr = VariantCopyInd(&slot.holder, inner);
      if (FAILED(hr)) break;
      argument = slot.holder;
      continue;
    }
    if (referenced == VT_ARRAY) {
      // An array by reference: the caller's own array slot; the call replaces it in place.
      const VARIANT* target = (V_VT(inner) & VT_BYREF) ? V_VARIANTREF(inner) : inner;
      if (!(V_VT(target) & VT_ARRAY)) {
        hr = DISP_E_TYPEMISMATCH;
        break;
      }
      V_VT(&argument) = static_cast<VARTYPE>(V_VT(target) | VT_BYREF);
      V_ARRAYREF(&argument) = const_cast<SAFEARRAY**>(&V_ARRAY(target));
      continue;
    }
    hr = VariantChangeType(&slot.holder, inner, 0, referenced);
    if (FAILED(hr)) break;
    slot.caller = inner;
    V_VT(&argument) = static_cast<VARTYPE>(referenced | VT_BYREF);
    V_BYREF(&argument) = &slot.holder.bstrVal;  // every member of the union starts here
  }
  type->ReleaseFuncDesc(const_cast<FUNCDESC*>(function));

  if (SUCCEEDED(hr)) {
    DISPPARAMS call{arguments.data(), nullptr, count, 0};
    hr = DispInvoke(object, type, member, flags, &call, result, exception, argument_error);
  } else if (argument_error) {
    *argument_error = 0;
  }
  for (Converted& slot : converted) {
    if (slot.caller && SUCCEEDED(hr)) {
      VariantClear(slot.caller);
      *slot.caller = slot.holder;  // the caller takes the value over
    } else {
      VariantClear(&slot.holder);
    }
  }
  return hr;
}

}  // namespace plexudo::windows
