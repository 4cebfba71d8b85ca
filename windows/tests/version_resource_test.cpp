// Plexudo.dll's version resource, read back as Windows' file properties read it, and the type
// library's version, which follows the project's major and minor version.
#include <gtest/gtest.h>

#include "com_client.h"

// After windows.h, which WIN32_LEAN_AND_MEAN keeps from including it.
#include <winver.h>

namespace plexudo::windows::test {
namespace {

// Loads the DLL's whole version block afresh for each test. The assertions in SetUp are fatal, so
// when the block is absent or unreadable googletest skips the test body, and no query runs on an
// empty buffer.
class VersionResource : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = PlexudoPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_NE(0u, size) << "Plexudo.dll carries no version resource";
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data_.data()));
  }
  // Looks up one string by name in the loaded block. A failed lookup gives "(missing)", so the
  // caller's comparison fails with a readable value instead of reading through a null pointer.
  std::wstring Text(const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    // The string table's key is a language and a code page in hex: 0409 is US English, 04B0 is
    // 1200, Unicode.
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(data_.data(), query.c_str(), &value, &length) || !value) return L"(missing)";
    return static_cast<const wchar_t*>(value);
  }
  // VerQueryValueW hands out pointers into this buffer, so it must stay unchanged while they are
  // in use.
  std::vector<BYTE> data_;
};

TEST_F(VersionResource, FileAndProductVersionAreTheProjectsVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", &value, &length));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  // MAKELONG takes the low word first, so minor comes before major: 2.5.7 gives ms 0x00020005 and
  // ls 0x00070000, with the fourth part zero.
  const DWORD ms = MAKELONG(PLEXUDO_VERSION_MINOR, PLEXUDO_VERSION_MAJOR);
  const DWORD ls = MAKELONG(0, PLEXUDO_VERSION_PATCH);
  EXPECT_EQ(ms, fixed->dwFileVersionMS);
  EXPECT_EQ(ls, fixed->dwFileVersionLS);
  EXPECT_EQ(ms, fixed->dwProductVersionMS);
  EXPECT_EQ(ls, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
}

TEST_F(VersionResource, NamesTheProductCompanyAndFile) {
  const struct {
    const wchar_t* name;
    std::wstring value;
  } expected[] = {
      {L"FileVersion", PLEXUDO_VERSION_TEXT},
      {L"ProductVersion", PLEXUDO_VERSION_TEXT},
      {L"ProductName", L"Plexudo"},
      {L"CompanyName", L"Plexudo project"},
      {L"FileDescription", L"Plexudo plug-in: Corvane capture to eDocs DM"},
      {L"OriginalFilename", L"Plexudo.dll"},
  };
  for (const auto& entry : expected) EXPECT_EQ(entry.value, Text(entry.name)) << entry.name;
}

TEST(TypeLibraryVersion, IsTheProjectsMajorAndMinorVersionAndRegisteredAsSuch) {
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, PlexudoTypeLibrary()->GetLibAttr(&attributes));
  // These checks don't stop the test on failure, so the attributes are still released below.
  EXPECT_EQ(PLEXUDO_VERSION_MAJOR, attributes->wMajorVerNum);
  EXPECT_EQ(PLEXUDO_VERSION_MINOR, attributes->wMinorVerNum);
  PlexudoTypeLibrary()->ReleaseTLibAttr(attributes);
  // The program registered the DLL at its start: the library is found under that version.
  BSTR path = nullptr;
  // On success the path is a newly allocated BSTR that the caller frees.
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_Plexudo, PLEXUDO_VERSION_MAJOR, PLEXUDO_VERSION_MINOR,
                                        LOCALE_NEUTRAL, &path));
  SysFreeString(path);
}

}  // namespace
}  // namespace plexudo::windows::test
