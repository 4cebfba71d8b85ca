#pragma once
// The Windows platform installed into the core: the Win32 screen, the Windows clock, the Windows
// file system, the host records' helper, and the DM client reached through COM.
namespace plexudo::windows {

void InstallWindowsPlatform();

}  // namespace plexudo::windows
