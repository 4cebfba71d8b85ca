#pragma once
// The file system on POSIX, through std::filesystem. Failures are raised as HandledError with
// the numbers and texts the host's runtime uses (53 "File not found", 58 "File already exists",
// 70 "Permission denied", 76 "Path not found", 75 "Path/File access error").
#include <string>

#include "platform/file_system.h"

namespace plexudo::reference {

class PosixFileSystem : public FileSystem {
 public:
  std::wstring GetFileName(const std::wstring& path) override;
  std::wstring GetExtensionName(const std::wstring& path) override;
  // True for an existing regular file (or a link to one); never raises.
  bool FileExists(const std::wstring& path) override;
  // The kernel's copy (std::filesystem::copy_file) to a hidden name beside the target, which
  // then takes the target's name in one step: a process killed halfway leaves the old target or
  // none, never a cut file under its name. A target ending with "/" names a folder: the file
  // keeps its name there.
  void CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) override;
  std::wstring Separator() override { return L"/"; }
};

}  // namespace plexudo::reference
