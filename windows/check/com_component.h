#pragma once
// Plexudo.dll as plexudo-check.exe drives it: through COM, the way the capture application does,
// with a console log and host settings that are COM objects of this program.
#include <memory>
#include <string>

#include "connection_check.h"

namespace plexudo::check {

// Where COM finds Plexudo.Connection_Class for a program of this architecture (the registry view
// of this process), and whether that DLL suits it; with its version resource.
ComponentFound FindComponent();

// The component; made after FindComponent found it usable, on a thread that initialised COM.
// `security_token` is handed to RequiresRecordInFile.
std::unique_ptr<Component> MakeComComponent(std::wstring security_token);

// This program's architecture as its package names it.
const char* ProgramArchitecture();

}  // namespace plexudo::check
