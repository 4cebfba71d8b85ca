/*
 * Loads the module's type library on first use and looks up type and record information in it by
 * GUID. What is found stays in maps for the life of the process, so callers get borrowed pointers.
 * One mutex guards the library pointer and both maps.
 */
#include "com/type_library.h"

#include <map>
#include <mutex>

#include "com/com_support.h"

namespace plexudo::windows {
namespace {

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return memcmp(&a, &b, sizeof(GUID)) < 0; }
};

std::mutex library_mutex;
ITypeLib* library = nullptr;
std::map<GUID, ITypeInfo*, GuidLess> type_infos;
std::map<GUID, IRecordInfo*, GuidLess> record_infos;

}  // namespace

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) FailWith(HRESULT_FROM_WIN32(GetLastError()));
    // A path that does not fit fills the buffer, so length equals the size; the buffer then
    // doubles, from 260 to 520 and on, until there is room to spare.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

ITypeLib* ModuleTypeLibrary() {
  std::lock_guard lock(library_mutex);
  // REGKIND_NONE loads the library without registering it.
  if (!library) Check(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &library));
  return library;
}

ITypeInfo* TypeInfoOf(const GUID& id) {
  // Has to run before the lock is taken: it locks the same mutex, which is not recursive.
  ITypeLib* lib = ModuleTypeLibrary();
  std::lock_guard lock(library_mutex);
  auto hit = type_infos.find(id);
  if (hit != type_infos.end()) return hit->second;
  ITypeInfo* info = nullptr;
  Check(lib->GetTypeInfoOfGuid(id, &info));
  // A dual interface is found as its dispatch view; calls go through its vtable view.
  TYPEATTR* attributes = nullptr;
  Check(info->GetTypeAttr(&attributes));
  const bool dual = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(attributes);
  if (dual) {
    HREFTYPE vtable = 0;
    ITypeInfo* interface_info = nullptr;
    // Index -1 asks for the vtable view of a dual interface. If that fails, the dispatch view is
    // kept.
    if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtable)) &&
        SUCCEEDED(info->GetRefTypeInfo(vtable, &interface_info))) {
      info->Release();
      info = interface_info;
    }
  }
  type_infos.emplace(id, info);
  return info;
}

IRecordInfo* RecordInfoOf(const GUID& record_id) {
  ITypeInfo* type = TypeInfoOf(record_id);
  std::lock_guard lock(library_mutex);
  auto hit = record_infos.find(record_id);
  if (hit != record_infos.end()) return hit->second;
  IRecordInfo* info = nullptr;
  Check(GetRecordInfoFromTypeInfo(type, &info));
  record_infos.emplace(record_id, info);
  return info;
}

}  // namespace plexudo::windows
