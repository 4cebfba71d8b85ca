#pragma once
// The module's own type library, loaded once from the library's resources: the type information
// behind every dual interface, and the record information of the host's records.
#include "win32.h"
#include <oaidl.h>

#include <string>

namespace plexudo::windows {

// The full path of the loaded library.
std::wstring ModulePath();
// The type library embedded in the module; raises when it cannot be loaded.
ITypeLib* ModuleTypeLibrary();
// Type information of an interface or record of the library (not AddRef'd: the library keeps it).
ITypeInfo* TypeInfoOf(const GUID& id);
// Record information of a record of the library (not AddRef'd).
IRecordInfo* RecordInfoOf(const GUID& record_id);

}  // namespace plexudo::windows
