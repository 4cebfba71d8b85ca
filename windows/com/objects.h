#pragma once
// The six published classes as COM objects: each holds its core object and forwards every member
// of its dual interface to it.
#include "win32.h"

#include <memory>

#include "com/identifiers.h"

namespace plexudo {
class EDocs_Class;
}

namespace plexudo::windows {

// A new object of a published class, answered through iid. The core object's construction
// failing (an adapter made while no connection object has made the parameter helper) fails the
// creation with that error.
HRESULT CreatePublishedObject(PublishedClass kind, REFIID iid, void** out) noexcept;
// The Windows platform into the core, once for the library (defined with its exports).
void InstallPlatformOnce();
// An EDocs_Class object on a core object that exists already (the scenario runner's way to the
// DLL's SharedEDocs, windows/reference/scenario_exports.cpp).
HRESULT CreateEDocsObjectOn(std::shared_ptr<EDocs_Class> core, REFIID iid, void** out) noexcept;

}  // namespace plexudo::windows
