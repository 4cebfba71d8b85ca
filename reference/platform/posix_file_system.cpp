#include "reference/platform/posix_file_system.h"

#include <filesystem>
#include <system_error>

#include "foundation/handled_error.h"

namespace plexudo::reference {
namespace fs = std::filesystem;

namespace {
namespace runtime_error {
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kPathNotFound = 76;
}  // namespace runtime_error

fs::path NativePath(const std::wstring& path) { return fs::path(ToUtf8(path)); }

[[noreturn]] void Raise(int32_t number, const wchar_t* text) { throw HandledError(number, text); }
}  // namespace

std::wstring PosixFileSystem::GetFileName(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring PosixFileSystem::GetExtensionName(const std::wstring& path) {
  const std::wstring name = GetFileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? L"" : name.substr(dot + 1);
}

bool PosixFileSystem::FileExists(const std::wstring& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(NativePath(path), ec);
}

void PosixFileSystem::CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) {
  if (source.empty() || target.empty()) Raise(runtime_error::kFileNotFound, L"File not found");
  const fs::path from = NativePath(source);
  fs::path to = NativePath(target);
  std::error_code ec;

  const fs::file_status from_status = fs::status(from, ec);
  if (ec == std::errc::permission_denied) Raise(runtime_error::kPermissionDenied, L"Permission denied");
  if (!fs::is_regular_file(from_status)) Raise(runtime_error::kFileNotFound, L"File not found");

  if (target.back() == L'/') to /= from.filename();
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  ec.clear();
  if (!fs::is_directory(folder, ec)) {
    if (ec == std::errc::permission_denied) Raise(runtime_error::kPermissionDenied, L"Permission denied");
    Raise(runtime_error::kPathNotFound, L"Path not found");
  }

  ec.clear();
  const fs::file_status to_status = fs::status(to, ec);
  if (fs::exists(to_status)) {
    if (!overwrite) Raise(runtime_error::kFileAlreadyExists, L"File already exists");
    // A folder in the way, or the file onto itself, cannot be overwritten.
    if (fs::is_directory(to_status)) Raise(runtime_error::kPermissionDenied, L"Permission denied");
    std::error_code same_ec;
    if (fs::equivalent(from, to, same_ec)) Raise(runtime_error::kPermissionDenied, L"Permission denied");
  }

  ec.clear();
  const fs::copy_options options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  fs::copy_file(from, to, options, ec);
  if (!ec) return;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system)
    Raise(runtime_error::kPermissionDenied, L"Permission denied");
  if (ec == std::errc::file_exists) Raise(runtime_error::kFileAlreadyExists, L"File already exists");
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    Raise(runtime_error::kPathNotFound, L"Path not found");
  throw HandledError(runtime_error::kPathFileAccessError, L"Path/File access error (" + FromUtf8(ec.message()) + L")");
}

}  // namespace plexudo::reference
