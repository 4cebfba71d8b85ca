// The scenario runner's way to the DLL's shared state (plexudo-host run --windows): the shared
// EDocs_Class object, the shared variables and their reset, which a scenario calls and checks
// as it does through the Linux module's table. Linked only into the scenario copy of the DLL
// (build-windows/scenario/Plexudo.dll); the DLL that is installed has the four COM exports alone.
#include "win32.h"
#include <objbase.h>

#include "com/com_support.h"
#include "com/objects.h"
#include "dm/edocs_class.h"
#include "foundation/shared_objects.h"

using namespace plexudo::windows;
using plexudo::SharedEDocs;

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
