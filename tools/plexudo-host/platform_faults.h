#pragma once
// Faults in the host's own platform objects: the file system and the parameter helper the
// plug-in creates through the platform's factories. Each object is the reference one wrapped,
// so it behaves exactly like it until a planned call comes up; that call raises instead of
// doing its work, once.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "platform/file_system.h"
#include "platform/screen.h"

namespace plexudo::host {

class PlatformFaults {
 public:
  // The nth call of `operation` from now on raises (number, description); `operation` is a
  // member name of the file system or of the parameter helper.
  void RaiseAt(const std::wstring& operation, int nth, int32_t number, std::wstring description);
  // Forgets the planned calls of the file system ("FileSystem") or of the helper ("ParameterHelper").
  void StopRaising(const std::wstring& object);
  // The next creation of `object` ("file_system", "parameter_helper") raises.
  void RaiseOnCreate(const std::wstring& object, int32_t number, std::wstring description);

  // ---- used by the wrapped objects ----
  void OnCall(const std::wstring& object, const std::wstring& operation);
  void OnCreate(const std::wstring& object);
  // Counts a call that this plan does not fault (the screen's, which plans its own faults).
  void Count(const std::wstring& object, const std::wstring& operation) { ++calls_[object + L"." + operation]; }

  // Every call made so far, by "Object.Operation" ("FileSystem.CopyFile", "Screen.ShowModal",
  // "create.file_system"), a raising one included; the sweep counts a step's calls with it.
  const std::map<std::wstring, int>& calls() const { return calls_; }

 private:
  std::map<std::wstring, int> calls_;
  struct Planned {
    std::wstring object, operation;
    int remaining;
    int32_t number;
    std::wstring description;
  };
  std::vector<Planned> planned_;
};

inline constexpr const wchar_t* kFileSystemOperations[] = {L"CopyFile", L"FileExists", L"GetFileName",
                                                           L"GetExtensionName"};
inline constexpr const wchar_t* kParameterHelperOperations[] = {
    L"MakeParameter",   L"MakeListParameter", L"AppendParameter",  L"ParameterCount",
    L"MakeUploadField", L"AppendUploadField", L"UploadFieldCount"};

// The plan behind an object made by MakeFaultyFileSystem or MakeFaultyParameterHelper; absent
// for any other object.
std::shared_ptr<PlatformFaults> FaultsOf(const FileSystem* made);
std::shared_ptr<PlatformFaults> FaultsOf(const ParameterHelper* made);

std::shared_ptr<FileSystem> MakeFaultyFileSystem(std::shared_ptr<PlatformFaults> faults);
std::shared_ptr<ParameterHelper> MakeFaultyParameterHelper(std::shared_ptr<PlatformFaults> faults);
// The screen as the plug-in and the DM's forms see it: `screen` itself, each call counted.
// The screen inside one made by MakeCountingScreen, and the plan that counts its calls; absent
// for any other.
std::shared_ptr<Screen> CountedScreenOf(const Screen* counting);
std::shared_ptr<PlatformFaults> FaultsOf(const Screen* counting);
std::shared_ptr<Screen> MakeCountingScreen(std::shared_ptr<Screen> screen, std::shared_ptr<PlatformFaults> faults);

}  // namespace plexudo::host
