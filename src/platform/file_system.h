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
  // The file's name without the final "." and extension ("report.pdfx.pdf" gives
  // "report.pdfx"), asking for the name, then the extension; the name unchanged when it does
  // not end so.
  std::wstring BaseName(const std::wstring& path) {
    const std::wstring file_name = GetFileName(path);
    const std::wstring suffix = L"." + GetExtensionName(path);
    if (file_name.size() < suffix.size() || file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix))
      return file_name;
    return file_name.substr(0, file_name.size() - suffix.size());
  }
};

}  // namespace plexudo
