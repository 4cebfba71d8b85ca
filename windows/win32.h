#pragma once
// windows.h without the macros that rename the core's own members (FileSystem::CopyFile).
#include <windows.h>
#undef CopyFile
