#pragma once
// The file-system boundary. Every operation raises HandledError on failure.
#include <string>

namespace plexudo {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The text after the last path separator.
  virtual std::wstring GetFileName(const std::wstring& path) = 0;
  // The text of the file name after its last ".", without the dot; "" when there is none.
  virtual std::wstring GetExtensionName(const std::wstring& path) = 0;
  virtual bool FileExists(const std::wstring& path) = 0;
  // Copies source to target; with overwrite a file already at target is replaced.
  virtual void CopyFile(const std::wstring& source, const std::wstring& target, bool overwrite) = 0;
  // The platform's path separator ("\" on Windows, "/" here).
  virtual std::wstring Separator() = 0;
  // Folder + separator + file name, as written: a folder that already ends with a separator
  // gives two in a row.
  std::wstring Join(const std::wstring& folder, const std::wstring& file_name) {
    return folder + Separator() + file_name;
  }
};

}  // namespace plexudo
