/*
 * Composes the reference platform over a private temporary folder and installs it, so component
 * code that asks CurrentPlatform() gets these parts. The constructor builds them in order of need:
 * the operator before the screen, the store and screen before the DM client. It leaves the log and
 * settings out of the shared variables; ShareHostObjects puts them there. The destructor takes the
 * platform out again.
 */
#include "reference/testbed/testbed.h"

#include <atomic>
#include <fstream>
#include <random>
#include <unistd.h>

#include "foundation/shared_objects.h"
#include "platform/platform.h"

namespace plexudo::reference {
namespace {
std::filesystem::path MakeWorkDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id and counter keep folders apart within a run, as in plexudo-812-0 and
  // plexudo-812-1; the random part covers a reused process id.
  auto dir = std::filesystem::temp_directory_path() /
             ("plexudo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
              std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}
}  // namespace

void ResetSharedState() { ClearSharedObjects(); }

Testbed::Testbed(const std::filesystem::path& db_file) : work_dir_(MakeWorkDir()) {
  ResetSharedState();
  op = std::make_shared<ScriptedOperator>();
  screen = std::make_shared<ReferenceScreen>(op);
  store = db_file.empty() ? DmStore::InMemory(work_dir_ / "dm-storage") : DmStore::OpenFile(db_file);
  dm = std::make_shared<ReferenceDmClient>(store, screen);
  log = std::make_shared<RecordingLog>();
  settings = std::make_shared<TableSettings>();
  clock = std::make_shared<FixedClock>(LocalDateTime{2026, 12, 18, 9, 5, 7});
  Platform platform;
  platform.screen = screen;
  platform.clock = clock;
  platform.dm_client = dm;
  platform.create_file_system = [] { return std::make_shared<PosixFileSystem>(); };
  platform.create_parameter_helper = [] { return std::make_shared<ReferenceParameterHelper>(); };
  InstallPlatform(std::move(platform));
}

Testbed::~Testbed() {
  ResetSharedState();
  InstallPlatform(Platform{});
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // a destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(work_dir_, ignored);
}

std::filesystem::path Testbed::WriteFile(const std::filesystem::path& relative, const std::string& content) {
  const auto path = work_dir_ / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

void Testbed::ShareHostObjects() {
  SharedPluginLog = log;
  SharedSystemSettings = settings;
}

}  // namespace plexudo::reference
