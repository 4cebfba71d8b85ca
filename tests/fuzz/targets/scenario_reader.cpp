// The scenario reader and the fixture reader behind it: any text is either a scenario or a
// reason with its line, never another error; a fixture that reads is loaded into a library or
// refused with the fixture's own error.
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/handled_error.h"
#include "reference/dm/dm_store.h"
#include "reference/fixture/fixture.h"
#include "tools/plexudo-host/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plexudo;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const host::Variables variables{{"work", L"/nonexistent/work"}, {"scenario_dir", L"/nonexistent"}};
  try {
    (void)host::ReadScenarioText(text, "fuzz.yaml", variables);
  } catch (const host::ScenarioError&) {
    // Refused with its reason and line.
  }
  // The fixture reader on its own: the whole text, or its fixture: node.
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::Exception&) {
    return 0;  // not YAML at all: the scenario reader said so above
  }
  const YAML::Node fixture = root.IsMap() && root["fixture"] ? root["fixture"] : root;
  if (!fixture.IsMap()) return 0;
  static const std::filesystem::path storage = [] {
    auto folder = std::filesystem::temp_directory_path() / ("plexudo-fuzz-fixture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
  }();
  {
    auto store = reference::DmStore::InMemory(storage);
    try {
      reference::LoadFixture(*store, fixture);
    } catch (const HandledError&) {
      // The fixture's own refusal (FixtureError is one).
    }
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(storage, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return 0;
}
