#include "foundation/shared_objects.h"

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

void ClearSharedObjects() {
  SharedEDocs.reset();
  SharedPluginLog.reset();
  SharedSystemSettings.reset();
  SharedParameterHelper.reset();
  SharedFileSystem.reset();
  SharedEDocsBuild = V_5X;
  SharedLastSavedDocumentNumber.clear();
  SharedLastImportedRecordID.clear();
  SharedLastImportedDocumentName.clear();
}

}  // namespace plexudo
