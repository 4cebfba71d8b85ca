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

#define PLEXUDO_FORWARD_OPERATION(result, name, parameters, arguments) \
  result name parameters override { return Wrapper()->name arguments; }
  PLEXUDO_EDOCS_OPERATIONS(PLEXUDO_FORWARD_OPERATION)
#undef PLEXUDO_FORWARD_OPERATION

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
