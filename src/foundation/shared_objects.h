#pragma once
// The module-level shared variables of the loaded component library. Object variables are
// absent (nullptr) until set; text variables start as "".
#include <memory>
#include <string>

#include "host/host_contract.h"
#include "platform/file_system.h"

namespace plexudo {

class EDocs_Class;

enum Field_Types_Enum : int32_t { DateType = 0, IntegerType = 1, StringType = 2 };
enum EDocs_Build_Enum : int32_t { V_5X = 0, V_6X = 1 };

extern std::shared_ptr<PluginLog> SharedPluginLog;
extern std::shared_ptr<SystemSettings> SharedSystemSettings;
extern std::shared_ptr<ParameterHelper> SharedParameterHelper;
extern std::shared_ptr<FileSystem> SharedFileSystem;
extern std::shared_ptr<EDocs_Class> SharedEDocs;
extern EDocs_Build_Enum SharedEDocsBuild;
extern std::wstring SharedLastSavedDocumentNumber;
extern std::wstring SharedLastImportedRecordID;
extern std::wstring SharedLastImportedDocumentName;

// Releases the object variables in the order the end of Connection_Class releases them:
// SharedFileSystem, SharedEDocs, SharedSystemSettings, SharedPluginLog, SharedParameterHelper.
void ReleaseSharedObjects() noexcept;
// Sets every shared variable back to its value at load: for a host or a test that runs the
// component library afresh without reloading it.
void ClearSharedObjects();

}  // namespace plexudo
