/*
 * Writes and removes the registry entries through which COM finds the published classes.
 * Registering starts with the type library, then gives each class its CLSID key and a ProgID key
 * that points back to it. Unregistering removes the class keys first and the type library last.
 * Both loop over kPublishedClasses, so a class listed there is covered by both.
 */
#include "com/registration.h"

#include <string>

#include "com/com_support.h"
#include "com/identifiers.h"
#include "com/type_library.h"

namespace plexudo::windows {
namespace {

std::wstring GuidText(const GUID& id) {
  wchar_t text[64] = {};
  StringFromGUID2(id, text, 64);
  return text;
}

void SetValue(const std::wstring& key_path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) FailWith(HRESULT_FROM_WIN32(status));
  // The size is in bytes and includes the terminating null: "abc" gives (3 + 1) * 2 = 8. A null
  // name sets the key's default value.
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  // Closed before the status is examined, so that the handle is not lost when FailWith leaves the
  // function.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) FailWith(HRESULT_FROM_WIN32(status));
}

void DeleteTree(const std::wstring& key_path) {
  const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key_path.c_str());
  // A missing key counts as removed, so unregistering twice, or after a registration that stopped
  // halfway, still succeeds.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) FailWith(HRESULT_FROM_WIN32(status));
  // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
  const LONG removed = RegDeleteKeyW(HKEY_CLASSES_ROOT, key_path.c_str());
  if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) FailWith(HRESULT_FROM_WIN32(removed));
}

std::wstring ClassKey(const ClassEntry& entry) { return L"CLSID\\" + GuidText(*entry.clsid); }

}  // namespace

HRESULT RegisterServer() noexcept {
  return Barrier(IID_IUnknown, [] {
    const std::wstring path = ModulePath();
    ITypeLib* registered = nullptr;
    Check(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &registered));
    // Loading was needed for its side effect of registering; the returned reference is given back
    // at once.
    registered->Release();
    const std::wstring library = GuidText(LIBID_Plexudo);
    const std::wstring version = std::to_wstring(kTypeLibraryMajor) + L"." + std::to_wstring(kTypeLibraryMinor);
    for (const ClassEntry& entry : kPublishedClasses) {
      const std::wstring key = ClassKey(entry);
      SetValue(key, nullptr, entry.name);
      SetValue(key + L"\\InprocServer32", nullptr, path);
      SetValue(key + L"\\InprocServer32", L"ThreadingModel", kThreadingModel);
      SetValue(key + L"\\ProgID", nullptr, entry.prog_id);
      SetValue(key + L"\\TypeLib", nullptr, library);
      SetValue(key + L"\\Version", nullptr, version);
      SetValue(entry.prog_id, nullptr, entry.name);
      SetValue(std::wstring(entry.prog_id) + L"\\CLSID", nullptr, GuidText(*entry.clsid));
    }
  });
}

HRESULT UnregisterServer() noexcept {
  return Barrier(IID_IUnknown, [] {
    for (const ClassEntry& entry : kPublishedClasses) {
      DeleteTree(ClassKey(entry));
      DeleteTree(entry.prog_id);
    }
    BSTR registered_path = nullptr;
    if (FAILED(QueryPathOfRegTypeLib(LIBID_Plexudo, kTypeLibraryMajor, kTypeLibraryMinor, LOCALE_NEUTRAL,
                                     &registered_path)))
      return;  // not registered
    SysFreeString(registered_path);
    // The platform must match the one registered: 8-byte pointers select SYS_WIN64, 4-byte ones
    // SYS_WIN32.
    Check(UnRegisterTypeLib(LIBID_Plexudo, kTypeLibraryMajor, kTypeLibraryMinor, LOCALE_NEUTRAL,
                            sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32));
  });
}

}  // namespace plexudo::windows
