#pragma once
// What the module shares between its objects, and when it lets go of it.
namespace plexudo::windows {

// The last published object has gone: the core's shared objects (the DM wrapper with its DM
// proxies, the host's log and settings), the form window class and the type library are released.
void ReleaseModuleShared() noexcept;

// The library is being unloaded (DLL_PROCESS_DETACH): whatever the shared objects still hold, because
// the host ended without releasing its objects, is left to the process. Nothing is released or
// called under the loader lock, where COM or the DM client may already be gone; the pointers are
// only moved where no destructor runs.
void AbandonSharedObjects() noexcept;

}  // namespace plexudo::windows
