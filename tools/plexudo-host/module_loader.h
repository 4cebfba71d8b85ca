#pragma once
// Loads the plug-in's component library the way the capture application loads an in-process
// component: open the library, look up its one entry point, check the interface version.
#include <filesystem>
#include <string>

#include "adapters/module_entry.h"

namespace plexudo::host {

class LoadedModule {
 public:
  // Raises std::runtime_error with the loader's reason when the library cannot be used.
  explicit LoadedModule(const std::filesystem::path& file);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  PlexudoModule& module() { return *module_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  void* handle_ = nullptr;
  PlexudoModule* module_ = nullptr;
};

// The module built beside this program, unless PLEXUDO_MODULE names another file.
std::filesystem::path DefaultModuleFile();

}  // namespace plexudo::host
