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
std::map<std::pair<std::wstring, std::wstring>, std::vector<ParameterDirection>> directions;

std::wstring GuidText(const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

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

const std::vector<ParameterDirection>& ParameterDirections(const GUID& interface_id, const wchar_t* member) {
  const auto key = std::make_pair(GuidText(interface_id), std::wstring(member));
  {
    std::lock_guard lock(library_mutex);
    auto hit = directions.find(key);
    if (hit != directions.end()) return hit->second;
  }
  ITypeInfo* type = TypeInfoOf(interface_id);
  MEMBERID id = MEMBERID_NIL;
  LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
  Check(type->GetIDsOfNames(names, 1, &id));
  TYPEATTR* attributes = nullptr;
  Check(type->GetTypeAttr(&attributes));
  const WORD count = attributes->cFuncs;
  type->ReleaseTypeAttr(attributes);
  std::vector<ParameterDirection> found;
  bool known = false;
  for (WORD i = 0; i < count && !known; ++i) {
    FUNCDESC* function = nullptr;
    Check(type->GetFuncDesc(i, &function));
    if (function->memid == id) {
      known = true;
      for (SHORT k = 0; k < function->cParams; ++k) {
        const USHORT flags = function->lprgelemdescParam[k].paramdesc.wParamFlags;
        if (flags & PARAMFLAG_FRETVAL) continue;
        ParameterDirection direction;
        direction.out = (flags & PARAMFLAG_FOUT) != 0;
        direction.in = (flags & PARAMFLAG_FIN) != 0 || !direction.out;
        found.push_back(direction);
      }
    }
    type->ReleaseFuncDesc(function);
  }
  if (!known) FailWith(DISP_E_MEMBERNOTFOUND);
  std::lock_guard lock(library_mutex);
  return directions.emplace(key, std::move(found)).first->second;
}

void ReleaseTypeLibrary() noexcept {
  std::lock_guard lock(library_mutex);
  for (auto& [id, info] : record_infos) info->Release();
  record_infos.clear();
  for (auto& [id, info] : type_infos) info->Release();
  type_infos.clear();
  if (library) library->Release();
  library = nullptr;
}

}  // namespace plexudo::windows
