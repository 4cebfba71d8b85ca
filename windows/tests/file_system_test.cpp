// The Windows file system's copy: an overwrite replaces the target whole, and a copy that fails
// leaves the target as it was and no partial file beside it.
#include <gtest/gtest.h>

#include "win32.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/handled_error.h"
#include "platform/windows_file_system.h"

namespace plexudo::windows::test {
namespace {

// A scratch folder under the system's temp folder. It is emptied both before use and at the end,
// so files left by an interrupted run cannot upset the check of the folder's entries.
struct Folder {
  Folder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path = std::wstring(temp) + L"plexudo-copy";
    Clear();
    CreateDirectoryW(path.c_str(), nullptr);
  }
  ~Folder() { Clear(); }
  // The read-only attribute is taken off first, because DeleteFileW refuses such files and one
  // case makes its target read-only. The folder goes last, as it must be empty to be removed.
  void Clear() const {
    for (const std::wstring& name : Names()) {
      SetFileAttributesW((path + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((path + L"\\" + name).c_str());
    }
    RemoveDirectoryW(path.c_str());
  }
  // Returns void because ASSERT_NE leaves the function with a plain return.
  void Write(const std::wstring& name, const std::string& content) const {
    HANDLE file = CreateFileW((path + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string Read(const std::wstring& name) const {
    HANDLE file = CreateFileW((path + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    char buffer[64] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
  }
  // The folder's entries, sorted.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    // The order in which the system lists entries depends on the file system, so sorting makes the
    // comparison stable.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::wstring path;
};

TEST(FileSystem, ACopyReplacesTheTargetWholeOrLeavesItAsItWas) {
  struct Case {
    const char* title;
    const wchar_t* source;  // in the folder
    const wchar_t* target;  // in the folder
    bool overwrite;
    bool read_only_target;
    bool held_open;  // another program holds the target open without sharing it
    std::optional<ErrorInfo> raised;
    const char* target_content;  // of target.txt afterwards
  };
  // A failed case expects target.txt to keep "old", even where the copy was aimed elsewhere: at
  // the missing folder, or at source.txt itself. Three different obstacles all end as error 70.
  const Case cases[] = {
      {"an overwrite replaces the target", L"source.txt", L"target.txt", true, false, false, std::nullopt, "new content"},
      {"a missing source", L"absent.txt", L"target.txt", true, false, false, ErrorInfo{53, L"File not found"}, "old"},
      {"a missing folder", L"source.txt", L"missing\\target.txt", true, false, false, ErrorInfo{76, L"Path not found"}, "old"},
      {"no overwrite asked", L"source.txt", L"target.txt", false, false, false, ErrorInfo{58, L"File already exists"}, "old"},
      {"a read-only target", L"source.txt", L"target.txt", true, true, false, ErrorInfo{70, L"Permission denied"}, "old"},
      {"the source onto itself", L"source.txt", L"source.txt", true, false, false, ErrorInfo{70, L"Permission denied"}, "old"},
      // The copy is made, but it cannot take the target's name.
      {"a target held open", L"source.txt", L"target.txt", true, false, true, ErrorInfo{70, L"Permission denied"}, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Made anew for each case, so a read-only or replaced target does not carry over to the next
    // one.
    const Folder folder;
    folder.Write(L"source.txt", "new content");
    folder.Write(L"target.txt", "old");
    if (c.read_only_target) SetFileAttributesW((folder.path + L"\\target.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The handle shares reading but neither writing nor deleting, so the target cannot be replaced
    // while it is open.
    HANDLE held = c.held_open ? CreateFileW((folder.path + L"\\target.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr)
                              : INVALID_HANDLE_VALUE;
    WindowsFileSystem file_system;
    std::optional<ErrorInfo> raised;
    try {
      file_system.CopyFile(folder.path + L"\\" + c.source, folder.path + L"\\" + c.target, c.overwrite);
    } catch (const HandledError& error) {
      raised = ErrorInfo{error.number(), error.description()};
    }
    // Closed before the checks, and before the folder's destructor, which could not delete a file
    // that is still held.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(c.raised.has_value(), raised.has_value());
    // A mismatch between expected and actual error has been reported by the line above; this
    // condition keeps an empty optional from being read.
    if (raised && c.raised) {
      EXPECT_EQ(c.raised->number, raised->number);
      EXPECT_EQ(c.raised->description, raised->description);
    }
    EXPECT_EQ(c.target_content, folder.Read(L"target.txt"));
    // The source must survive every case, above all the copy onto itself, where an early
    // truncation of the target would destroy it.
    EXPECT_EQ("new content", folder.Read(L"source.txt"));
    // No partial copy is left beside the target.
    EXPECT_EQ((std::vector<std::wstring>{L"source.txt", L"target.txt"}), folder.Names());
  }
}

}  // namespace
}  // namespace plexudo::windows::test
