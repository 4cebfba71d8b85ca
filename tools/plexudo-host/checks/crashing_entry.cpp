// A plug-in module whose entry point crashes, as a broken build would; with
// PLEXUDO_TEST_ENTRY=hang it never answers instead. The host must report either and go on.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" __attribute__((visibility("default"))) void* PlexudoModuleEntry() {
  const char* mode = std::getenv("PLEXUDO_TEST_ENTRY");
  if (mode && std::strcmp(mode, "hang") == 0)
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  std::raise(SIGSEGV);
  return nullptr;
}
