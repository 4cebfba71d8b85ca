#include "adapters/import_class.h"

#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {

std::vector<PluginParameter> Import_Class::IImport_ImportParameters() { return import_parameters_; }

int32_t Import_Class::IImport_EditCustomParameter(const std::wstring& /*parameter_id*/,
                                                  std::vector<PluginParameter>& /*import_parameters*/,
                                                  std::wstring& /*value_out*/) {
  return 0;
}

int32_t Import_Class::IImport_ImportDocument(const std::wstring& import_folder,
                                             std::vector<PluginParameter>& /*import_parameters*/,
                                             std::wstring& returned_document_path) {
  try {
    if (!IsSessionConnected()) return 2;

    // Held for the call: the DM's forms pump the host's messages, and the host may release
    // Connection_Class, and SharedEDocs with it, while one is up.
    const std::shared_ptr<EDocs_Class> edocs = Require(SharedEDocs, L"SharedEDocs");
    LogMessage(L"Import folder path = " + import_folder, level::kProgress);
    // The shared variables are the outputs themselves: only a successful fetch overwrites them,
    // so after a cancel or a failure they still name the last document actually imported.
    const int32_t result = edocs->OpenFile(import_folder, returned_document_path, SharedLastImportedRecordID,
                                           SharedLastImportedDocumentName);
    if (!returned_document_path.empty()) {
      LogMessage(L"Returned document path = " + returned_document_path, level::kProgress);
    }
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the host.
    IgnoreErrors([] { LogError(L"Import_Class", L"IImport_ImportDocument", CurrentError().description); });
    return -1;
  }
}

}  // namespace plexudo
