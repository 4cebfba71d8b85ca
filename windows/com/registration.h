#pragma once
// What DllRegisterServer writes and DllUnregisterServer removes: for each published class its
// class key (name, in-process server with its threading model, ProgID, type library) and its ProgID
// key; and the type library with its interfaces.
#include "win32.h"

namespace plexudo::windows {

HRESULT RegisterServer() noexcept;
HRESULT UnregisterServer() noexcept;

}  // namespace plexudo::windows
