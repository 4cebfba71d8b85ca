#include "reference/platform/posix_file_system.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/handled_error.h"

namespace plexudo::reference {
namespace fs = std::filesystem;

namespace {
fs::path NativePath(const std::wstring& path) { return fs::path(ToUtf8(path)); }

[[noreturn]] void Raise(int32_t number, const wchar_t* text) { throw HandledError(number, text); }

// A name beside the target that no other copy uses: hidden, and marked as a partial copy.
fs::path PartialCopyName(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  // A string first: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
  return target.parent_path() / (std::string(".") + target.filename().string() + ".partial-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter++));
}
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
  if (source.empty() || target.empty()) Raise(error_number::kFileNotFound, error_text::kFileNotFound);
  const fs::path from = NativePath(source);
  fs::path to = NativePath(target);
  std::error_code ec;

  const fs::file_status from_status = fs::status(from, ec);
  if (ec == std::errc::permission_denied) Raise(error_number::kPermissionDenied, error_text::kPermissionDenied);
  if (!fs::is_regular_file(from_status)) Raise(error_number::kFileNotFound, error_text::kFileNotFound);

  if (target.back() == L'/') to /= from.filename();
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  ec.clear();
  if (!fs::is_directory(folder, ec)) {
    if (ec == std::errc::permission_denied) Raise(error_number::kPermissionDenied, error_text::kPermissionDenied);
    Raise(error_number::kPathNotFound, error_text::kPathNotFound);
  }

  ec.clear();
  const fs::file_status to_status = fs::status(to, ec);
  if (fs::exists(to_status)) {
    if (!overwrite) Raise(error_number::kFileAlreadyExists, error_text::kFileAlreadyExists);
    // A folder in the way, or the file onto itself, cannot be overwritten.
    if (fs::is_directory(to_status)) Raise(error_number::kPermissionDenied, error_text::kPermissionDenied);
    std::error_code same_ec;
    if (fs::equivalent(from, to, same_ec)) Raise(error_number::kPermissionDenied, error_text::kPermissionDenied);
  }

  // The copy goes to a new name beside the target, then takes the target's name in one step, so
  // that a process killed halfway leaves the old file, or none, under the target's name, never a
  // cut one the host would take for a whole import.
  if (fs::exists(to_status) && ::access(to.c_str(), W_OK) != 0)
    Raise(error_number::kPermissionDenied, error_text::kPermissionDenied);
  const fs::path partial = PartialCopyName(to);
  ec.clear();
  fs::copy_file(from, partial, fs::copy_options::none, ec);
  if (!ec) {
    // Without overwrite, link() refuses a target that appeared meanwhile; rename() replaces one.
    if (overwrite ? ::rename(partial.c_str(), to.c_str()) == 0 : ::link(partial.c_str(), to.c_str()) == 0) {
      if (!overwrite) ::unlink(partial.c_str());
      return;
    }
    ec.assign(errno, std::generic_category());
  }
  std::error_code ignored;
  fs::remove(partial, ignored);
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
      ec == std::errc::read_only_file_system || ec == std::errc::is_a_directory)
    Raise(error_number::kPermissionDenied, error_text::kPermissionDenied);
  if (ec == std::errc::file_exists) Raise(error_number::kFileAlreadyExists, error_text::kFileAlreadyExists);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    Raise(error_number::kPathNotFound, error_text::kPathNotFound);
  throw HandledError(error_number::kPathFileAccessError,
                    std::wstring(error_text::kPathFileAccessError) + L" (" + FromUtf8(ec.message()) + L")");
}

}  // namespace plexudo::reference
