#include "foundation/shared_objects.h"

#include "foundation/handled_error.h"
#include "platform/platform.h"

namespace plexudo {

std::shared_ptr<PluginLog> SharedPluginLog;
std::shared_ptr<SystemSettings> SharedSystemSettings;
std::shared_ptr<ParameterHelper> SharedParameterHelper;
std::shared_ptr<FileSystem> SharedFileSystem;
std::shared_ptr<EDocs_Class> SharedEDocs;
EDocs_Build_Enum SharedEDocsBuild = V_5X;
std::wstring SharedLastSavedDocumentNumber;
std::wstring SharedLastImportedRecordID;
std::wstring SharedLastImportedDocumentName;

void ReleaseSharedObjects() noexcept {
  // Each is taken out of its variable before it ends, so whatever its end calls finds it absent.
  IgnoreErrors([] { std::shared_ptr<FileSystem> released = std::move(SharedFileSystem); });
  IgnoreErrors([] { std::shared_ptr<EDocs_Class> released = std::move(SharedEDocs); });
  IgnoreErrors([] { std::shared_ptr<SystemSettings> released = std::move(SharedSystemSettings); });
  IgnoreErrors([] { std::shared_ptr<PluginLog> released = std::move(SharedPluginLog); });
  IgnoreErrors([] { std::shared_ptr<ParameterHelper> released = std::move(SharedParameterHelper); });
}

void ClearSharedObjects() {
  ReleaseSharedObjects();
  SharedEDocsBuild = V_5X;
  SharedLastSavedDocumentNumber.clear();
  SharedLastImportedRecordID.clear();
  SharedLastImportedDocumentName.clear();
}

namespace {

// The end of the loaded component library, also when the host exits without releasing
// Connection_Class: the shared objects go first, in the order the end of Connection_Class
// releases them, and only then the platform whose screen, clock and DM client they may still use.
// Defined after the variables above, so it ends before them.
struct ReleaseAtUnload {
  ReleaseAtUnload() = default;
  ReleaseAtUnload(const ReleaseAtUnload&) = delete;
  ReleaseAtUnload& operator=(const ReleaseAtUnload&) = delete;
  ~ReleaseAtUnload() {
    ReleaseSharedObjects();
    IgnoreErrors([] { InstallPlatform(Platform{}); });
  }
};
const ReleaseAtUnload release_at_unload;

}  // namespace

}  // namespace plexudo
