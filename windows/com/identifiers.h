#pragma once
// The identifiers Plexudo.dll publishes that the generated header does not carry: the records'
// GUIDs, and the one table of the published classes (class identifier, class name, ProgID) that
// registration and the class objects both read.
#include "win32.h"

#include "plexudo_h.h"

__CRT_UUID_DECL(PluginParameter, 0x3e954cfa, 0xd297, 0x497e, 0xa5, 0xd2, 0x3b, 0x4d, 0x93, 0xc7, 0x52, 0xc0)
__CRT_UUID_DECL(UploadField, 0x22b85aee, 0x62ab, 0x49f8, 0xaf, 0xf7, 0x12, 0xe9, 0x45, 0xa1, 0x20, 0x40)

namespace plexudo::windows {

enum class PublishedClass { Connection, Output, Upload, Import, QuorfBrowse, EDocs };

struct ClassEntry {
  PublishedClass kind;
  const GUID* clsid;
  const wchar_t* name;
  const wchar_t* prog_id;
};

inline constexpr wchar_t kThreadingModel[] = L"Apartment";
// The type library's version: the project's major and minor version, as the IDL states it.
inline constexpr WORD kTypeLibraryMajor = PLEXUDO_TYPELIB_MAJOR;
inline constexpr WORD kTypeLibraryMinor = PLEXUDO_TYPELIB_MINOR;

inline const ClassEntry kPublishedClasses[] = {
    {PublishedClass::Connection, &CLSID_Connection_Class, L"Connection_Class", L"Plexudo.Connection_Class"},
    {PublishedClass::Output, &CLSID_Output_Class, L"Output_Class", L"Plexudo.Output_Class"},
    {PublishedClass::Upload, &CLSID_Upload_Class, L"Upload_Class", L"Plexudo.Upload_Class"},
    {PublishedClass::Import, &CLSID_Import_Class, L"Import_Class", L"Plexudo.Import_Class"},
    {PublishedClass::QuorfBrowse, &CLSID_QuorfBrowse_Class, L"QuorfBrowse_Class", L"Plexudo.QuorfBrowse_Class"},
    {PublishedClass::EDocs, &CLSID_EDocs_Class, L"EDocs_Class", L"Plexudo.EDocs_Class"},
};

}  // namespace plexudo::windows
