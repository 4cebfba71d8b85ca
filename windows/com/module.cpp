/*
 * Counts live published objects and lets the shared state go with the last of them. Each
 * PublishedObjectReference adds one for its lifetime; the destructor that reaches zero releases
 * the shared objects, the window class and the type library, in that order. At unload the shared
 * pointers are moved into raw static bytes instead.
 */
#include "com/module.h"

#include <atomic>
#include <memory>
#include <new>

#include "com/com_support.h"
#include "com/type_library.h"
#include "foundation/shared_objects.h"
#include "platform/win32_screen.h"

namespace plexudo::windows {
namespace {

std::atomic<long> published_objects{0};

// The shared objects, moved out of their variables and never destroyed.
struct Abandoned {
  std::shared_ptr<PluginLog> log;
  std::shared_ptr<SystemSettings> settings;
  std::shared_ptr<ParameterHelper> parameter_helper;
  std::shared_ptr<FileSystem> file_system;
  std::shared_ptr<EDocs_Class> edocs;
};
alignas(Abandoned) unsigned char abandoned[sizeof(Abandoned)];
bool abandoned_once = false;

}  // namespace

PublishedObjectReference::PublishedObjectReference() { ++published_objects; }

PublishedObjectReference::~PublishedObjectReference() {
  // Tests the value the atomic decrement itself returns, so when two destructors race just one
  // sees zero.
  if (--published_objects == 0) ReleaseModuleShared();
}

void ReleaseModuleShared() noexcept {
  ReleaseSharedObjects();
  ReleaseFormWindowClass();
  ReleaseTypeLibrary();
}

void AbandonSharedObjects() noexcept {
  if (abandoned_once) return;
  abandoned_once = true;
  new (abandoned) Abandoned{std::move(SharedPluginLog), std::move(SharedSystemSettings),
                            std::move(SharedParameterHelper), std::move(SharedFileSystem), std::move(SharedEDocs)};
}

}  // namespace plexudo::windows
