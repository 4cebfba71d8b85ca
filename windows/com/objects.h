#pragma once
// The six published classes as COM objects: each holds its core object and forwards every member
// of its dual interface to it.
#include "win32.h"

#include "com/identifiers.h"

namespace plexudo::windows {

// A new object of a published class, answered through iid. The core object's construction
// failing (an adapter made while no connection object has made the parameter helper) fails the
// creation with that error.
HRESULT CreatePublishedObject(PublishedClass kind, REFIID iid, void** out) noexcept;

}  // namespace plexudo::windows
