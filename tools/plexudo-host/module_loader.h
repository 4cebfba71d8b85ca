#pragma once
// Loads the plug-in's component library the way the capture application loads an in-process
// component: open the library, look up its one entry point, check the interface version.
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "adapters/module_entry.h"

namespace plexudo::host {

// The public operations of EDocs_Class as this host calls them: each call goes through the
// library's table, which answers a status record, and an operation that raised inside the
// library is raised again here as this host's own HandledError, with the library's number and
// description.
class SharedEDocsOperations {
 public:
  explicit SharedEDocsOperations(SharedEDocsTable& table) : table_(table) {}

  bool Present() { return table_.Present(); }
  void Create() { RaiseIfRaised(table_.Create()); }

#define PLEXUDO_CALL_OPERATION(result, name, parameters, arguments) \
  result name parameters { return Unwrap(table_.name arguments); }
  PLEXUDO_EDOCS_OPERATIONS(PLEXUDO_CALL_OPERATION)
#undef PLEXUDO_CALL_OPERATION

 private:
  static void RaiseIfRaised(const ModuleStatus& status);
  template <typename Result>
  static Result Unwrap(ModuleAnswer<Result> answer) {
    RaiseIfRaised(answer.status);
    if constexpr (!std::is_void_v<Result>) return std::move(answer.value);
  }

  SharedEDocsTable& table_;
};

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

// Where the module is looked for: the file named (`given`, by --module or validate's MODULE,
// else $PLEXUDO_MODULE; a bare file name is one in the current folder), else beside this program,
// else where an installation puts it. `searched` lists each place, for a message.
struct ModuleSearch {
  std::filesystem::path file;
  std::vector<std::string> searched;
  // `reason`, then every place searched.
  std::string Explain(const std::string& reason) const;
};
ModuleSearch FindModule(const std::string& given, const std::string& given_by = "");

}  // namespace plexudo::host
