#pragma once
// `--windows`: the plug-in is Plexudo.dll, run under Wine by plexudo_win_host.exe. The module
// below stands for it on Linux: its connections and handlers forward every host call over the
// bridge (windows/reference/bridge_wire.h) to the Windows host, which makes the call early bound
// on the DLL; the platform the station installs stays here and answers what the Windows host
// forwards: the reference DM (the DLL reaches it through COM), the host's log and settings, the
// scenario's clock, the screen's records and the operator of the plug-in's real dialogs.
// docs/windows.md describes the design and the checks that are skipped.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "adapters/module_entry.h"
#include "isolated_run.h"

namespace plexudo::host {

struct Step;
struct Expectations;

// The folder of the Windows build for an architecture ("x64" or "x86"): `given` when not empty,
// else build-windows/<arch> of the source tree (found from this program's place, else the
// current folder); the single-architecture layout build-windows/ is taken while that is the one
// that holds the DLL.
std::filesystem::path WindowsBuildFolder(const std::string& arch, const std::string& given);

// Starts the Windows host under Wine for the DLL of that folder, with Wine's loader for the
// architecture (the 32-bit one for "x86"); raises std::runtime_error with the reason when it
// cannot.
std::unique_ptr<PlexudoModule> StartWindowsModule(const std::filesystem::path& build_folder, const std::string& arch);

// What a run through the DLL shares across its files, made ready in the parent before the first
// child: the Wine prefix of the scenario folder (made when missing), a virtual display when there
// is none, and one persistent Wine server; ended with the run. Each child that runs a file starts
// its own Windows host (Source), so a crash or a hang fails only that file.
class WindowsSession {
 public:
  WindowsSession(std::filesystem::path build_folder, std::string arch);
  ~WindowsSession();
  WindowsSession(const WindowsSession&) = delete;
  WindowsSession& operator=(const WindowsSession&) = delete;
  ModuleSource Source() const;

 private:
  void Stop();
  std::filesystem::path build_;
  std::string arch_;
  pid_t display_ = -1;
};
std::unique_ptr<WindowsSession> PrepareWindows(const std::filesystem::path& build_folder, const std::string& arch);

// Why a step cannot run through the DLL (a short list, docs/windows.md); none when it can.
std::optional<std::string> WindowsSkipOfStep(const Step& step);
// Why a checked part of a step's expectations has no meaning through the DLL; none when all do.
std::optional<std::string> WindowsSkipOfExpectations(const Expectations& expect);

}  // namespace plexudo::host
