#pragma once
// The plug-in's exported entry point. A host loads the component library and asks this one
// C-linkage function for the module object, which installs the platform inside the library and
// hands out its classes: Connection_Class as IConnection, and the public operations of the DM
// wrapper run on SharedEDocs. Everything is executed by the library's own code, on its own
// shared variables, so a host that carries a copy of the core never mixes the two.
#include <cstdint>
#include <memory>
#include <string>

#include "dm/edocs_operations.h"
#include "host/host_contract.h"
#include "platform/platform.h"

namespace plexudo {

// Raised whenever a member below changes, so a host refuses a library built from other headers.
inline constexpr int32_t kModuleInterfaceVersion = 4;
inline constexpr char kModuleEntryName[] = "PlexudoModuleEntry";

// No error crosses the boundary between the library and its host: a call through the exported
// table answers a status record, which says whether the operation raised and with what number and
// description (the library's own error, read inside its own trap). The host turns it back into
// its own error if it wants one (tools/plexudo-host/module_loader.h does).
struct ModuleStatus {
  bool raised = false;
  int32_t number = 0;
  std::wstring description;
};

// The answer of a call through the table: its status and, when it did not raise, its result.
template <typename Result>
struct ModuleAnswer {
  ModuleStatus status;
  Result value{};
};
template <>
struct ModuleAnswer<void> {
  ModuleStatus status;
};

// The public operations of EDocs_Class, run on SharedEDocs inside the library. With SharedEDocs
// absent they answer the missing-object error, so callers ask Present() first.
class SharedEDocsTable {
 public:
  virtual ~SharedEDocsTable() = default;
  virtual bool Present() noexcept = 0;
  // Makes a new EDocs_Class the shared one, as IConnection_Connect does on first use.
  virtual ModuleStatus Create() noexcept = 0;

#define PLEXUDO_DECLARE_OPERATION(result, name, parameters, arguments) \
  virtual ModuleAnswer<result> name parameters noexcept = 0;
  PLEXUDO_EDOCS_OPERATIONS(PLEXUDO_DECLARE_OPERATION)
#undef PLEXUDO_DECLARE_OPERATION
};

// Every member answers; none raises.
class PlexudoModule {
 public:
  virtual ~PlexudoModule() = default;
  virtual int32_t InterfaceVersion() noexcept = 0;
  // Installs the platform into the library's own copy of the composition point.
  virtual void InstallPlatform(Platform platform) noexcept = 0;
  // A new Connection_Class; absent when it cannot be made.
  virtual std::shared_ptr<IConnection> CreateConnection() noexcept = 0;
  virtual SharedEDocsTable& SharedEDocs() noexcept = 0;
  // A text shared variable by name ("SharedLastSavedDocumentNumber", "SharedLastImportedRecordID",
  // "SharedLastImportedDocumentName"); "SharedEDocsBuild" as "V_5X" or "V_6X"; whether an object
  // shared variable is set ("SharedEDocs", "SharedPluginLog", ... answer "present" or "absent");
  // "" for any other name.
  virtual std::wstring SharedValue(const std::wstring& name) noexcept = 0;
  // Empties every shared variable, as a fresh load of the library finds them.
  virtual void ResetSharedState() noexcept = 0;
};

}  // namespace plexudo

#if defined(_WIN32)
#define PLEXUDO_MODULE_EXPORT __declspec(dllexport)
#else
#define PLEXUDO_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// The one exported symbol of the library.
extern "C" PLEXUDO_MODULE_EXPORT plexudo::PlexudoModule* PlexudoModuleEntry();
