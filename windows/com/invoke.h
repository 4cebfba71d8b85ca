#pragma once
// Late-bound calls into a dual interface, answered from its type information. Script engines
// hand every argument as a reference to a VARIANT (VT_VARIANT | VT_BYREF) whatever the member's
// parameter type; such an argument is converted to the parameter's type for the call and, for a
// by-reference parameter, written back into the caller's VARIANT afterwards.
#include "win32.h"
#include <oaidl.h>

namespace plexudo::windows {

HRESULT InvokeDual(void* object, ITypeInfo* type, DISPID member, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argument_error);

}  // namespace plexudo::windows
