#pragma once
// The whole reference platform composed and installed, for tests and the command-line host:
// the scripted operator behind the reference screen, an in-memory DM library with its storage
// in a private temporary folder, the recording log, the table settings, the POSIX file system,
// the reference parameter helper and a fixed clock. Construction installs it and empties the
// shared variables; destruction empties them again and removes the temporary folder.
#include <filesystem>
#include <memory>

#include "reference/dm/reference_dm.h"
#include "reference/fixture/fixture.h"
#include "reference/host/reference_host.h"
#include "reference/operator/scripted_operator.h"
#include "reference/platform/clocks.h"
#include "reference/platform/posix_file_system.h"
#include "reference/platform/reference_screen.h"

namespace plexudo::reference {

class Testbed {
 public:
  // With an empty db_file the library lives in memory.
  explicit Testbed(const std::filesystem::path& db_file = {});
  ~Testbed();
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;

  FixtureBuilder fixture() { return FixtureBuilder(*store); }
  // A folder of the test's own for documents and import targets.
  const std::filesystem::path& work_dir() const { return work_dir_; }
  // Writes a file under work_dir() and returns its path.
  std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& content);
  // Hands the host's log and settings to the shared variables, as IConnection_Initialise does.
  void ShareHostObjects();

  std::shared_ptr<ScriptedOperator> op;
  std::shared_ptr<ReferenceScreen> screen;
  std::shared_ptr<DmStore> store;
  std::shared_ptr<ReferenceDmClient> dm;
  std::shared_ptr<RecordingLog> log;
  std::shared_ptr<TableSettings> settings;
  std::shared_ptr<FixedClock> clock;

 private:
  std::filesystem::path work_dir_;
};

// Empties every shared variable of the component library.
void ResetSharedState();

}  // namespace plexudo::reference
