#include "platform/windows_file_system.h"

#include "win32.h"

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
  if (CopyFileW(source.c_str(), to.c_str(), overwrite ? FALSE : TRUE)) return;
  switch (GetLastError()) {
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
