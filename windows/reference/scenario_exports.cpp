// The scenario runner's way to the DLL's shared state (plexudo-host run --windows): the shared
// EDocs_Class object, the shared variables and their reset, which a scenario calls and checks
// as it does through the Linux module's table. Linked only into the scenario copy of the DLL
// (build-windows/scenario/Plexudo.dll); the DLL that is installed has the four COM exports alone.
#include "win32.h"
#include <objbase.h>

#include "com/com_support.h"
#include "com/objects.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_objects.h"
#include "platform/platform.h"

using namespace plexudo::windows;
using plexudo::SharedEDocs;

namespace {

// Asks the host whether a call of the file system or the parameter helper (object "FileSystem",
// "ParameterHelper"), or a creation of one (object "create", operation "file_system",
// "parameter_helper"), or of the screen ("Screen"), raises: S_FALSE with the number and
// description of the planned fault, and for the screen whether it raises once the call is done.
using PlatformCallHook = HRESULT(WINAPI*)(const wchar_t* object, const wchar_t* operation, LONG* number,
                                          BSTR* description, BOOL* after);
PlatformCallHook g_platform_hook = nullptr;

// The fault due at this call, if any: raised at once unless it comes after the call's work.
struct PlannedFault {
  bool fires = false;
  bool after = false;
  LONG number = 0;
  std::wstring description;

  void Raise() const {
    if (fires) throw plexudo::HandledError(number, description);
  }
};

PlannedFault AskPlan(const wchar_t* object, const wchar_t* operation) {
  PlannedFault fault;
  if (!g_platform_hook) return fault;
  BSTR description = nullptr;
  BOOL after = FALSE;
  fault.fires = g_platform_hook(object, operation, &fault.number, &description, &after) == S_FALSE;
  if (description) fault.description.assign(description, SysStringLen(description));
  SysFreeString(description);
  fault.after = after != FALSE;
  if (fault.fires && !fault.after) fault.Raise();
  return fault;
}

void RaiseIfPlanned(const wchar_t* object, const wchar_t* operation) { AskPlan(object, operation).Raise(); }

// The Win32 screen, each call first offered to the host's fault plan; a fault planned after
// the call raises once the call has done its work (a form after the operator answered it).
class PlannedScreen final : public plexudo::Screen {
 public:
  explicit PlannedScreen(std::shared_ptr<plexudo::Screen> real) : real_(std::move(real)) {}
  void ShowModal(plexudo::FormModel& form) override {
    const PlannedFault fault = AskPlan(L"Screen", L"ShowModal");
    real_->ShowModal(form);
    fault.Raise();
  }
  void SetMousePointer(plexudo::MousePointer pointer) override {
    const PlannedFault fault = AskPlan(L"Screen", L"SetMousePointer");
    real_->SetMousePointer(pointer);
    fault.Raise();
  }
  plexudo::MousePointer GetMousePointer() override {
    const PlannedFault fault = AskPlan(L"Screen", L"GetMousePointer");
    const plexudo::MousePointer pointer = real_->GetMousePointer();
    fault.Raise();
    return pointer;
  }
  void Beep() override {
    const PlannedFault fault = AskPlan(L"Screen", L"Beep");
    real_->Beep();
    fault.Raise();
  }
  void DoEvents() override {
    const PlannedFault fault = AskPlan(L"Screen", L"DoEvents");
    real_->DoEvents();
    fault.Raise();
  }

 private:
  std::shared_ptr<plexudo::Screen> real_;
};

// The Windows file system, each call first offered to the host's fault plan.
class PlannedFileSystem final : public plexudo::FileSystem {
 public:
  explicit PlannedFileSystem(std::shared_ptr<plexudo::FileSystem> real) : real_(std::move(real)) {}
  std::wstring GetFileName(const std::wstring& path) override {
    RaiseIfPlanned(L"FileSystem", L"GetFileName");
    return real_->GetFileName(path);
  }
  std::wstring GetExtensionName(const std::wstring& path) override {
    RaiseIfPlanned(L"FileSystem", L"GetExtensionName");
    return real_->GetExtensionName(path);
  }
  bool FileExists(const std::wstring& path) override {
    RaiseIfPlanned(L"FileSystem", L"FileExists");
    return real_->FileExists(path);
  }
  void CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) override {
    RaiseIfPlanned(L"FileSystem", L"CopyFile");
    real_->CopyFile(source, target, overwrite);
  }
  std::wstring Separator() override { return real_->Separator(); }

 private:
  std::shared_ptr<plexudo::FileSystem> real_;
};

// The record helper, each call first offered to the host's fault plan.
class PlannedParameterHelper final : public plexudo::ParameterHelper {
 public:
  explicit PlannedParameterHelper(std::shared_ptr<plexudo::ParameterHelper> real) : real_(std::move(real)) {}
  plexudo::PluginParameter MakeParameter(const std::wstring& identifier, const std::wstring& display_name,
                                         int32_t kind, const std::wstring& default_value,
                                         const std::wstring& description, bool flag) override {
    RaiseIfPlanned(L"ParameterHelper", L"MakeParameter");
    return real_->MakeParameter(identifier, display_name, kind, default_value, description, flag);
  }
  plexudo::PluginParameter MakeListParameter(const std::wstring& identifier, const std::wstring& display_name,
                                             int32_t kind, const std::wstring& default_value,
                                             const std::wstring& description,
                                             const std::vector<std::wstring>& choices, bool flag) override {
    RaiseIfPlanned(L"ParameterHelper", L"MakeListParameter");
    return real_->MakeListParameter(identifier, display_name, kind, default_value, description, choices, flag);
  }
  void AppendParameter(std::vector<plexudo::PluginParameter>& parameters,
                       const plexudo::PluginParameter& record) override {
    RaiseIfPlanned(L"ParameterHelper", L"AppendParameter");
    real_->AppendParameter(parameters, record);
  }
  int32_t ParameterCount(const std::vector<plexudo::PluginParameter>& parameters) override {
    RaiseIfPlanned(L"ParameterHelper", L"ParameterCount");
    return real_->ParameterCount(parameters);
  }
  plexudo::UploadField MakeUploadField(const std::wstring& name, const std::wstring& value, bool first_switch,
                                       const std::vector<std::wstring>& type_list, const std::wstring& type_name,
                                       bool second_switch, bool third_switch, int32_t number_1, int32_t number_2,
                                       bool fourth_switch) override {
    RaiseIfPlanned(L"ParameterHelper", L"MakeUploadField");
    return real_->MakeUploadField(name, value, first_switch, type_list, type_name, second_switch, third_switch,
                                  number_1, number_2, fourth_switch);
  }
  void AppendUploadField(std::vector<plexudo::UploadField>& fields, const plexudo::UploadField& record) override {
    RaiseIfPlanned(L"ParameterHelper", L"AppendUploadField");
    real_->AppendUploadField(fields, record);
  }
  int32_t UploadFieldCount(const std::vector<plexudo::UploadField>& fields) override {
    RaiseIfPlanned(L"ParameterHelper", L"UploadFieldCount");
    return real_->UploadFieldCount(fields);
  }

 private:
  std::shared_ptr<plexudo::ParameterHelper> real_;
};

}  // namespace

// Puts the screen, and the file system and the parameter helper the DLL creates, under the
// host's fault plan: each creation and each call first asks `hook`. Once per load of the DLL, before the first object.
extern "C" __declspec(dllexport) HRESULT PlexudoScenarioPlatformFaults(PlatformCallHook hook) {
  return Barrier(IID_IUnknown, [&] {
    InstallPlatformOnce();
    const bool wrapped = g_platform_hook != nullptr;
    g_platform_hook = hook;
    if (wrapped || !hook) return;
    plexudo::Platform platform = plexudo::CurrentPlatform();
    platform.screen = std::make_shared<PlannedScreen>(platform.screen);
    platform.create_file_system = [real = platform.create_file_system]() -> std::shared_ptr<plexudo::FileSystem> {
      RaiseIfPlanned(L"create", L"file_system");
      return std::make_shared<PlannedFileSystem>(real());
    };
    platform.create_parameter_helper = [real = platform.create_parameter_helper]()
        -> std::shared_ptr<plexudo::ParameterHelper> {
      RaiseIfPlanned(L"create", L"parameter_helper");
      return std::make_shared<PlannedParameterHelper>(real());
    };
    plexudo::InstallPlatform(std::move(platform));
  });
}

// An _EDocs_Class object on SharedEDocs: with `create`, on a new EDocs_Class made the shared one,
// as IConnection_Connect makes it on first use. S_FALSE and no object when SharedEDocs is absent.
extern "C" __declspec(dllexport) HRESULT PlexudoScenarioSharedEDocs(BOOL create, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Barrier(IID_IUnknown, [&] {
    InstallPlatformOnce();
    if (create) SharedEDocs = std::make_shared<plexudo::EDocs_Class>();
  });
  if (FAILED(hr)) return hr;
  if (!SharedEDocs) return S_FALSE;
  return CreateEDocsObjectOn(SharedEDocs, IID_IDispatch, reinterpret_cast<void**>(out));
}

// A shared variable as text, named as the Linux module's table names them.
extern "C" __declspec(dllexport) HRESULT PlexudoScenarioSharedValue(const wchar_t* name, BSTR* out) {
  if (!name || !out) return E_POINTER;
  *out = nullptr;
  std::wstring value;
  const HRESULT hr = Barrier(IID_IUnknown, [&] {
    const std::wstring n = name;
    auto presence = [](const auto& object) { return std::wstring(object ? L"present" : L"absent"); };
    if (n == L"SharedLastSavedDocumentNumber") value = plexudo::SharedLastSavedDocumentNumber;
    if (n == L"SharedLastImportedRecordID") value = plexudo::SharedLastImportedRecordID;
    if (n == L"SharedLastImportedDocumentName") value = plexudo::SharedLastImportedDocumentName;
    if (n == L"SharedEDocsBuild") value = plexudo::SharedEDocsBuild == plexudo::V_6X ? L"V_6X" : L"V_5X";
    if (n == L"SharedEDocs") value = presence(SharedEDocs);
    if (n == L"SharedPluginLog") value = presence(plexudo::SharedPluginLog);
    if (n == L"SharedSystemSettings") value = presence(plexudo::SharedSystemSettings);
    if (n == L"SharedParameterHelper") value = presence(plexudo::SharedParameterHelper);
    if (n == L"SharedFileSystem") value = presence(plexudo::SharedFileSystem);
  });
  if (FAILED(hr)) return hr;
  *out = NewBstr(value);
  return S_OK;
}

// Every shared variable emptied, as a fresh load of the library finds them.
extern "C" __declspec(dllexport) HRESULT PlexudoScenarioReset() {
  return Barrier(IID_IUnknown, [] { plexudo::ClearSharedObjects(); });
}
