#include "adapters/module_entry.h"

#include "adapters/connection_class.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

class SharedEDocsOnModule final : public SharedEDocsOperations {
 public:
  bool Present() override { return SharedEDocs != nullptr; }
  void Create() override { SharedEDocs = std::make_shared<EDocs_Class>(); }

  bool Connect(const std::wstring& library_name, const std::wstring& user_id, const std::wstring& user_password,
               std::wstring& error_message) override {
    return Wrapper()->Connect(library_name, user_id, user_password, error_message);
  }
  void Disconnect() override { Wrapper()->Disconnect(); }
  bool IsConnected() override { return Wrapper()->IsConnected(); }
  void ChangeCurrentLibrary(const std::wstring& new_library) override { Wrapper()->ChangeCurrentLibrary(new_library); }
  std::wstring LastLibrary() override { return Wrapper()->LastLibrary(); }
  std::wstring LastUserID() override { return Wrapper()->LastUserID(); }
  std::wstring LastUserPassword() override { return Wrapper()->LastUserPassword(); }
  int16_t OpenFile(const std::wstring& import_folder, std::wstring& file_name, std::wstring& record_id,
                   std::wstring& document_name) override {
    return Wrapper()->OpenFile(import_folder, file_name, record_id, document_name);
  }

 private:
  // The temporary keeps the wrapper alive to the end of the call even when the call releases
  // SharedEDocs, and no longer.
  static std::shared_ptr<EDocs_Class> Wrapper() {
    auto wrapper = SharedEDocs;
    if (!wrapper) RaiseObjectMissing(L"SharedEDocs");
    return wrapper;
  }
};

class Module final : public PlexudoModule {
 public:
  int32_t InterfaceVersion() override { return kModuleInterfaceVersion; }
  void InstallPlatform(Platform platform) override { plexudo::InstallPlatform(std::move(platform)); }

  std::shared_ptr<IConnection> CreateConnection() override {
    try {
      return std::make_shared<Connection_Class>();
    } catch (...) {
      return nullptr;
    }
  }

  SharedEDocsOperations& SharedEDocs() override { return edocs_; }

  std::wstring SharedValue(const std::wstring& name) override {
    auto presence = [](const auto& object) { return std::wstring(object ? L"present" : L"absent"); };
    if (name == L"SharedLastSavedDocumentNumber") return SharedLastSavedDocumentNumber;
    if (name == L"SharedLastImportedRecordID") return SharedLastImportedRecordID;
    if (name == L"SharedLastImportedDocumentName") return SharedLastImportedDocumentName;
    if (name == L"SharedEDocsBuild") return SharedEDocsBuild == V_6X ? L"V_6X" : L"V_5X";
    if (name == L"SharedEDocs") return presence(plexudo::SharedEDocs);
    if (name == L"SharedPluginLog") return presence(SharedPluginLog);
    if (name == L"SharedSystemSettings") return presence(SharedSystemSettings);
    if (name == L"SharedParameterHelper") return presence(SharedParameterHelper);
    if (name == L"SharedFileSystem") return presence(SharedFileSystem);
    return L"";
  }

  void ResetSharedState() override { ClearSharedObjects(); }

 private:
  SharedEDocsOnModule edocs_;
};

}  // namespace
}  // namespace plexudo

extern "C" plexudo::PlexudoModule* PlexudoModuleEntry() {
  static plexudo::Module module;
  return &module;
}
