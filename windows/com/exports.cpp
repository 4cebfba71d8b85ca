// The four exports of the in-process component library, and its class objects.
#include "win32.h"
#include <objbase.h>

#include <mutex>

#include "com/com_object.h"
#include "com/com_support.h"
#include "com/identifiers.h"
#include "com/module.h"
#include "com/objects.h"
#include "com/registration.h"
#include "platform/windows_platform.h"

namespace plexudo::windows {

// The platform goes into the core once, before the first object is made.
void InstallPlatformOnce() {
  static std::once_flag once;
  std::call_once(once, [] { InstallWindowsPlatform(); });
}

namespace {

class ClassObject final : public ComObject<IClassFactory> {
 public:
  explicit ClassObject(PublishedClass kind) : kind_(kind) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const HRESULT installed = Barrier(IID_IClassFactory, InstallPlatformOnce);
    if (FAILED(installed)) return installed;
    return CreatePublishedObject(kind_, iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++g_module_count;
    } else {
      --g_module_count;
    }
    return S_OK;
  }

 private:
  PublishedClass kind_;
  ModuleReference module_reference_;
};

}  // namespace
}  // namespace plexudo::windows

using namespace plexudo::windows;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  // No work under the loader lock: what the objects shared went with the last of them, and what
  // a host that ended without releasing its objects left is not released now.
  if (reason == DLL_PROCESS_DETACH) AbandonSharedObjects();
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ClassEntry& entry : kPublishedClasses) {
    if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
    // No Barrier surrounds this function, so the nothrow form reports lack of memory as a null
    // pointer.
    ClassObject* factory = new (std::nothrow) ClassObject(entry.kind);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    // Drops the creation reference: the caller's remains after a good query, and an unsupported
    // iid deletes the factory.
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return g_module_count.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return RegisterServer(); }

STDAPI DllUnregisterServer() { return UnregisterServer(); }
