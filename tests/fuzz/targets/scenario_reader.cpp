// The scenario reader and the fixture reader behind it, as plexudo-host reads a scenario: any
// text is either a scenario, whose fixture loads into a library, or a reason with its line
// (ScenarioError), never another error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/plexudo-host/runner.h"
#include "tools/plexudo-host/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plexudo;
  static const std::filesystem::path work = [] {
    auto folder = std::filesystem::temp_directory_path() / ("plexudo-fuzz-scenario-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const host::Variables variables{{"work", work.wstring()}, {"scenario_dir", work.wstring()}};
  try {
    const host::Scenario scenario = host::ReadScenarioText(text, "fuzz.yaml", variables);
    if (scenario.library == host::Scenario::Library::Fixture) (void)host::PrepareLibrary(scenario, work);
  } catch (const host::ScenarioError&) {
    // Refused with its reason and line.
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(work, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return 0;
}
