#pragma once
// The module's own type library, loaded once from the library's resources: the type information
// behind every dual interface, and the record information of the host's records.
#include "win32.h"
#include <oaidl.h>

#include <string>
#include <vector>

namespace plexudo::windows {

// The full path of the loaded library.
std::wstring ModulePath();
// The type library embedded in the module; raises when it cannot be loaded.
ITypeLib* ModuleTypeLibrary();
// Type information of an interface or record of the library (not AddRef'd: the library keeps it).
ITypeInfo* TypeInfoOf(const GUID& id);
// Record information of a record of the library (not AddRef'd).
IRecordInfo* RecordInfoOf(const GUID& record_id);
// The direction of one parameter as the type library declares it: [in], [out] or both.
struct ParameterDirection {
  bool in = true;
  bool out = false;
};
// The directions of the parameters of an interface's member, in their order, without the
// [out, retval] result; raises when the member is not in the library.
const std::vector<ParameterDirection>& ParameterDirections(const GUID& interface_id, const wchar_t* member);

// Releases the loaded library and the information taken from it; the next use loads it again.
void ReleaseTypeLibrary() noexcept;

}  // namespace plexudo::windows
