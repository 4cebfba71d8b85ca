#include "module_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

#include "foundation/handled_error.h"

namespace plexudo::host {

void SharedEDocsOperations::RaiseIfRaised(const ModuleStatus& status) {
  if (status.raised) throw HandledError(status.number, status.description);
}

LoadedModule::LoadedModule(const std::filesystem::path& file) : file_(file) {
  // RTLD_LOCAL keeps the library's symbols to itself; RTLD_NOW reports a missing symbol here
  // instead of at the first call.
  handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot load the plug-in " + file.string() + ": " + ::dlerror());
  using Entry = PlexudoModule* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle_, kModuleEntryName));
  if (!entry) {
    std::string reason = "the plug-in " + file.string() + " has no entry point " + kModuleEntryName;
    ::dlclose(handle_);
    throw std::runtime_error(reason);
  }
  module_ = entry();
  if (!module_) {
    ::dlclose(handle_);
    throw std::runtime_error("the plug-in's entry point answered no module object");
  }
  if (module_->InterfaceVersion() != kModuleInterfaceVersion) {
    std::string reason = "the plug-in " + file.string() + " speaks module interface version " +
                         std::to_string(module_->InterfaceVersion()) + ", this host " +
                         std::to_string(kModuleInterfaceVersion);
    ::dlclose(handle_);
    throw std::runtime_error(reason);
  }
}

LoadedModule::~LoadedModule() {
  // Whatever the library made must be released by now; what remains of its shared state is
  // emptied so that no object of ours outlives the host's objects it refers to.
  if (module_) {
    module_->ResetSharedState();
    module_->InstallPlatform(Platform{});
  }
  // The library stays mapped: its static objects hold vtables that live there, and the process
  // is about to end anyway.
}

std::filesystem::path DefaultModuleFile() { return FindModule("").file; }

ModuleSearch FindModule(const std::string& given, const std::string& given_by) {
  ModuleSearch search;
  std::error_code error;
  std::string named = given;
  std::string by = given_by;
  if (named.empty()) {
    if (const char* set = std::getenv("PLEXUDO_MODULE"); set && *set) {
      named = set;
      by = "$PLEXUDO_MODULE";
    }
  }
  if (!named.empty()) {
    // A bare file name is a file of the current folder, as a path is: the loader would search
    // the system's library folders for it instead.
    std::filesystem::path file = named;
    if (named.find('/') == std::string::npos) file = std::filesystem::path(".") / named;
    search.file = file;
    search.searched.push_back(file.string() + " (" + (by.empty() ? "named" : "named by " + by) + ")");
    return search;
  }
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    search.file = std::filesystem::path(".") / PLEXUDO_MODULE_FILE;
    search.searched.push_back(search.file.string() + " (the current folder)");
    return search;
  }
  // Beside the program (the build tree), else where an installation puts it.
  const auto beside = self.parent_path() / PLEXUDO_MODULE_FILE;
  const auto installed = (self.parent_path() / PLEXUDO_INSTALLED_MODULE_DIR / PLEXUDO_MODULE_FILE).lexically_normal();
  search.searched.push_back(beside.string() + " (beside the program)");
  search.searched.push_back(installed.string() + " (where an installation puts it)");
  search.file = beside;
  if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) search.file = installed;
  return search;
}

std::string ModuleSearch::Explain(const std::string& reason) const {
  std::string text = reason + "\nsearched:";
  for (const auto& place : searched) text += "\n  " + place;
  text += "\nname the module with --module FILE or $PLEXUDO_MODULE";
  return text;
}

}  // namespace plexudo::host
