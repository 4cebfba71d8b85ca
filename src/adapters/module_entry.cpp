/*
 * Gives a host one module object whose calls run on this library's own shared variables.
 * Operations on the DM wrapper pass through Answer, which turns a raised error into a status
 * record; the other guarded members swallow errors, and those with a result return an empty or
 * null one. The platform has to be installed before CreateConnection, because Connection_Class
 * takes its file system and parameter helper from it.
 */
#include "adapters/module_entry.h"

#include <type_traits>

#include "adapters/connection_class.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

// The status of the error being handled, read inside the library's own trap.
ModuleStatus RaisedStatus() noexcept {
  const ErrorInfo error = CurrentError();
  ModuleStatus status;
  status.raised = true;
  status.number = error.number;
  // Copying the text may fail for lack of memory; raised and number are already set by then, so
  // the host still learns of the error.
  IgnoreErrors([&] { status.description = error.description; });
  return status;
}

// Runs the call and answers its result, or the status of what it raised.
template <typename Result, typename Call>
ModuleAnswer<Result> Answer(Call&& call) noexcept {
  // After an error the value stays default-constructed, so it means nothing unless status.raised
  // is false. A void result has no value member, hence the compile-time branch.
  ModuleAnswer<Result> answer;
  try {
    if constexpr (std::is_void_v<Result>) {
      call();
    } else {
      answer.value = call();
    }
  } catch (...) {
    const ErrorTrap trap;
    answer.status = RaisedStatus();
  }
  return answer;
}

class SharedEDocsOnModule final : public SharedEDocsTable {
 public:
  bool Present() noexcept override { return SharedEDocs != nullptr; }
  ModuleStatus Create() noexcept override {
    return Answer<void>([] { SharedEDocs = std::make_shared<EDocs_Class>(); }).status;
  }

#define PLEXUDO_FORWARD_OPERATION(result, name, parameters, arguments) \
  ModuleAnswer<result> name parameters noexcept override {             \
    return Answer<result>([&]() -> result { return Wrapper()->name arguments; }); \
  }
  // Each listed operation becomes an override that fetches the wrapper inside the guarded lambda,
  // so an absent SharedEDocs also comes back as a status.
  PLEXUDO_EDOCS_OPERATIONS(PLEXUDO_FORWARD_OPERATION)
#undef PLEXUDO_FORWARD_OPERATION

 private:
  // The temporary keeps the wrapper alive to the end of the call even when the call releases
  // SharedEDocs, and no longer.
  static std::shared_ptr<EDocs_Class> Wrapper() { return Require(SharedEDocs, L"SharedEDocs"); }
};

class Module final : public PlexudoModule {
 public:
  int32_t InterfaceVersion() noexcept override { return kModuleInterfaceVersion; }
  void InstallPlatform(Platform platform) noexcept override {
    // The qualifier is needed: the bare name would find this member and not the free function.
    // SharedValue qualifies SharedEDocs for the same reason.
    IgnoreErrors([&] { plexudo::InstallPlatform(std::move(platform)); });
  }

  std::shared_ptr<IConnection> CreateConnection() noexcept override {
    try {
      return std::make_shared<Connection_Class>();
    } catch (...) {
      return nullptr;
    }
  }

  SharedEDocsTable& SharedEDocs() noexcept override { return edocs_; }

  std::wstring SharedValue(const std::wstring& name) noexcept override {
    try {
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
    } catch (...) {
      return L"";
    }
  }

  void ResetSharedState() noexcept override { IgnoreErrors([] { ClearSharedObjects(); }); }

 private:
  SharedEDocsOnModule edocs_;
};

}  // namespace
}  // namespace plexudo

extern "C" plexudo::PlexudoModule* PlexudoModuleEntry() {
  // Built on the first call and shared by later ones; the host gets a pointer it must not delete.
  static plexudo::Module module;
  return &module;
}
