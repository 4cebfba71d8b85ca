#pragma once
// The file system of Windows: names split at "\" or "/"; a copy goes to a partial file beside the
// target and is renamed over it, so the target is never left half written. Failures raise
// the runtime's file errors (53 File not found, 58 File already exists, 70 Permission denied,
// 75 Path/File access error, 76 Path not found).
#include "platform/file_system.h"

namespace plexudo::windows {

class WindowsFileSystem final : public FileSystem {
 public:
  std::wstring GetFileName(const std::wstring& path) override;
  std::wstring GetExtensionName(const std::wstring& path) override;
  bool FileExists(const std::wstring& path) override;
  void CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) override;
  std::wstring Separator() override { return L"\\"; }
};

}  // namespace plexudo::windows
