// Registration and unregistration: what regsvr32 calls, checked in the registry itself.
#include <gtest/gtest.h>

#include <set>

#include "com_client.h"

namespace plexudo::windows::test {
namespace {

// Exercises the library's two exported registration functions and reads the outcome straight from
// HKEY_CLASSES_ROOT. The first test registers and checks the values under each class key, then
// asks COM itself to resolve the ProgIDs and the type library. The second takes key snapshots
// before registering, after registering and after unregistering, and compares them with Added.
// Both tests work on the same registry, so the second starts by unregistering and ends by
// registering again.
const GUID* const kInterfaces[] = {&IID_IConnection, &IID_IOutput,      &IID_IUpload,     &IID_IImport,
                                   &IID_IQuorf,      &IID__EDocs_Class, &IID_PluginLog, &IID_SystemSettings};

std::wstring GuidText(const GUID& id) {
  wchar_t text[64] = {};
  StringFromGUID2(id, text, 64);
  return text;
}

// A null name reads the key's default value. A missing key, a value that is not REG_SZ and a text
// too long for the buffer all give nullopt, which stays distinct from an empty string.
std::optional<std::wstring> ReadValue(const std::wstring& key_path, const wchar_t* name = nullptr) {
  wchar_t buffer[1024] = {};
  // RegGetValueW takes the size in bytes, not characters, and ends the text with a null itself.
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key_path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

// An empty path lists the top level of HKEY_CLASSES_ROOT. A key that cannot be opened gives an
// empty list, the same as one without subkeys.
std::vector<std::wstring> Children(const std::wstring& path) {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  wchar_t name[512];
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyExW overwrites the length with that of the name it returned, so it is set back to
    // the buffer's size on each pass.
    DWORD length = 512;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  RegCloseKey(key);
  return names;
}

// Adds the path and, recursively, every key below it. A key that does not exist adds nothing, so
// Snapshot can walk the library's keys while they are unregistered.
void Walk(const std::wstring& path, std::set<std::wstring>& keys) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  RegCloseKey(key);
  keys.insert(path);
  for (const std::wstring& child : Children(path)) Walk(path + L"\\" + child, keys);
}

// The keys registration can touch: the names at the top level and in the CLSID, TypeLib and
// Interface branches, and every key below the library's own ones.
std::set<std::wstring> Snapshot() {
  std::set<std::wstring> keys;
  for (const std::wstring& name : Children(L"")) {
    keys.insert(name);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "Plexudo.Connection_Class" passes.
    if (name.rfind(L"Plexudo", 0) == 0) Walk(name, keys);
  }
  // One level only. The walks below add the same paths again for the library's own keys, and the
  // set keeps one of each.
  for (const wchar_t* branch : {L"CLSID", L"TypeLib", L"Interface"})
    for (const std::wstring& name : Children(branch)) keys.insert(std::wstring(branch) + L"\\" + name);
  for (const ClassEntry& entry : kPublishedClasses) Walk(L"CLSID\\" + GuidText(*entry.clsid), keys);
  Walk(L"TypeLib\\" + GuidText(LIBID_Plexudo), keys);
  for (const GUID* iid : kInterfaces) Walk(L"Interface\\" + GuidText(*iid), keys);
  return keys;
}

// Works in one direction: keys present before and gone after are not reported.
std::set<std::wstring> Added(const std::set<std::wstring>& before, const std::set<std::wstring>& after) {
  std::set<std::wstring> added;
  for (const std::wstring& key : after)
    if (!before.count(key)) added.insert(key);
  return added;
}

TEST(Registration, WritesEachClassWithItsServerThreadingModelProgIdAndTypeLibrary) {
  ASSERT_EQ(S_OK, Export<DllFunction>("DllRegisterServer")());
  for (const ClassEntry& entry : kPublishedClasses) {
    SCOPED_TRACE(entry.name);
    const std::wstring key = L"CLSID\\" + GuidText(*entry.clsid);
    EXPECT_EQ(entry.name, ReadValue(key));
    const std::optional<std::wstring> server = ReadValue(key + L"\\InprocServer32");
    // Stops the test here if the value is missing, since the next line dereferences it.
    ASSERT_TRUE(server);
    EXPECT_EQ(0, _wcsicmp(server->c_str(), PlexudoPath().c_str())) << ToUtf8(*server);
    EXPECT_EQ(L"Apartment", ReadValue(key + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_EQ(entry.prog_id, ReadValue(key + L"\\ProgID"));
    EXPECT_EQ(GuidText(LIBID_Plexudo), ReadValue(key + L"\\TypeLib"));
    EXPECT_EQ(GuidText(*entry.clsid), ReadValue(std::wstring(entry.prog_id) + L"\\CLSID"));
    CLSID from_prog_id{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(entry.prog_id, &from_prog_id));
    EXPECT_TRUE(IsEqualCLSID(from_prog_id, *entry.clsid));
  }
  ITypeLib* registered = nullptr;
  // Succeeds only if the registered path leads to a type library that loads; the reference it
  // returns must be released.
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_Plexudo, kTypeLibraryMajor, kTypeLibraryMinor, LOCALE_NEUTRAL, &registered));
  registered->Release();
  EXPECT_TRUE(ReadValue(L"Interface\\" + GuidText(IID_IConnection)));
}

TEST(Registration, UnregistrationRemovesEveryKeyThatRegistrationWrote) {
  // Keys left from an earlier registration would be in the first snapshot and so be missing from
  // the added ones.
  ASSERT_EQ(S_OK, Export<DllFunction>("DllUnregisterServer")());
  const std::set<std::wstring> before = Snapshot();
  ASSERT_EQ(S_OK, Export<DllFunction>("DllRegisterServer")());
  const std::set<std::wstring> registered = Snapshot();
  const std::set<std::wstring> added = Added(before, registered);
  // Per class: its class key with four subkeys, its ProgID key with one; the type library; the
  // eight interfaces.
  for (const ClassEntry& entry : kPublishedClasses) {
    EXPECT_TRUE(added.count(L"CLSID\\" + GuidText(*entry.clsid) + L"\\InprocServer32")) << ToUtf8(entry.name);
    EXPECT_TRUE(added.count(std::wstring(entry.prog_id) + L"\\CLSID")) << ToUtf8(entry.name);
  }
  EXPECT_TRUE(added.count(L"TypeLib\\" + GuidText(LIBID_Plexudo)));
  for (const GUID* iid : kInterfaces)
    EXPECT_TRUE(added.count(L"Interface\\" + GuidText(*iid))) << ToUtf8(GuidText(*iid));

  ASSERT_EQ(S_OK, Export<DllFunction>("DllUnregisterServer")());
  const std::set<std::wstring> left = Added(before, Snapshot());
  // Each leftover key is reported as its own failure, without ending the test.
  for (const std::wstring& key : left) ADD_FAILURE() << "left after unregistration: " << ToUtf8(key);
  CLSID none{};
  EXPECT_NE(S_OK, CLSIDFromProgID(L"Plexudo.Connection_Class", &none));

  // Unregistering twice is harmless; the rest of the run needs the classes registered.
  EXPECT_EQ(S_OK, Export<DllFunction>("DllUnregisterServer")());
  ASSERT_EQ(S_OK, Export<DllFunction>("DllRegisterServer")());
}

}  // namespace
}  // namespace plexudo::windows::test
