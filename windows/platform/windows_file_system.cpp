#include "platform/windows_file_system.h"

#include "win32.h"

#include <atomic>
#include <string>

#include "foundation/handled_error.h"

namespace plexudo::windows {
namespace {

namespace runtime_error {
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kPathNotFound = 76;
}  // namespace runtime_error

[[noreturn]] void Raise(int32_t number, const wchar_t* text) { throw HandledError(number, text); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A name beside the target that no other copy uses, marked as a partial copy: the target's folder,
// then ".<name>.partial-<process>-<n>".
std::wstring PartialCopyName(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  size_t name = target.size();
  while (name > 0 && !IsSeparator(target[name - 1]) && target[name - 1] != L':') --name;
  return target.substr(0, name) + L"." + target.substr(name) + L".partial-" + std::to_wstring(GetCurrentProcessId()) +
         L"-" + std::to_wstring(counter++);
}

// Whether two paths name one file (by its volume and file index), whatever their spelling.
bool IsSameFile(const std::wstring& first, const std::wstring& second) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::wstring* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    HANDLE file = CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL read = GetFileInformationByHandle(file, &info[i]);
    CloseHandle(file);
    if (!read) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace

std::wstring WindowsFileSystem::GetFileName(const std::wstring& path) {
  size_t end = path.size();
  // A trailing separator names the folder itself.
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && !IsSeparator(path[begin - 1]) && path[begin - 1] != L':') --begin;
  return path.substr(begin, end - begin);
}

std::wstring WindowsFileSystem::GetExtensionName(const std::wstring& path) {
  const std::wstring name = GetFileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? L"" : name.substr(dot + 1);
}

bool WindowsFileSystem::FileExists(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WindowsFileSystem::CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) {
  if (source.empty() || target.empty() || !FileExists(source)) Raise(runtime_error::kFileNotFound, L"File not found");
  std::wstring to = target;
  // A target ending in a separator is the folder to copy into.
  if (IsSeparator(to.back())) to += GetFileName(source);
  if (IsFolder(to)) Raise(runtime_error::kPermissionDenied, L"Permission denied");
  if (FileExists(to)) {
    if (!overwrite) Raise(runtime_error::kFileAlreadyExists, L"File already exists");
    // Neither a read-only file nor the source itself can be overwritten.
    if ((GetFileAttributesW(to.c_str()) & FILE_ATTRIBUTE_READONLY) || IsSameFile(source, to))
      Raise(runtime_error::kPermissionDenied, L"Permission denied");
  }

  // The copy goes to a new name beside the target, then takes the target's name in one step, so
  // that a process stopped halfway leaves the old file, or none, under the target's name, never a
  // cut one the host would take for a whole import.
  const std::wstring partial = PartialCopyName(to);
  DWORD error = ERROR_SUCCESS;
  if (!CopyFileW(source.c_str(), partial.c_str(), TRUE)) {
    error = GetLastError();
  } else if (!MoveFileExW(partial.c_str(), to.c_str(),
                          MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0))) {
    error = GetLastError();
  } else {
    return;
  }
  // The copy takes the source's attributes: a read-only one must be cleared before it can go.
  SetFileAttributesW(partial.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(partial.c_str());
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      Raise(runtime_error::kFileAlreadyExists, L"File already exists");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      Raise(runtime_error::kPermissionDenied, L"Permission denied");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      Raise(runtime_error::kPathNotFound, L"Path not found");
    case ERROR_FILE_NOT_FOUND:
      Raise(runtime_error::kFileNotFound, L"File not found");
    default:
      Raise(runtime_error::kPathFileAccessError, L"Path/File access error");
  }
}

}  // namespace plexudo::windows
