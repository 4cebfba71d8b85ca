#include "platform/platform.h"

#include <utility>

namespace plexudo {
namespace {
// Never destroyed on its own: the end of the component library empties it explicitly, after the
// shared objects that may still use it (see foundation/shared_objects.cpp).
Platform& installed() {
  static Platform* const platform = new Platform;
  return *platform;
}
}  // namespace

void InstallPlatform(Platform platform) {
  // The old implementations end only after the new ones are in place, and outside the record.
  Platform old = std::exchange(installed(), std::move(platform));
}

const Platform& CurrentPlatform() { return installed(); }

std::shared_ptr<Screen> CurrentScreen() { return installed().screen; }

void SetMousePointer(MousePointer pointer) {
  if (const std::shared_ptr<Screen> screen = installed().screen) screen->SetMousePointer(pointer);
}

DefaultPointerOnExit::DefaultPointerOnExit() : screen_(installed().screen) {}

DefaultPointerOnExit::DefaultPointerOnExit(std::shared_ptr<Screen> screen) : screen_(std::move(screen)) {}

DefaultPointerOnExit::~DefaultPointerOnExit() {
  try {
    if (screen_) screen_->SetMousePointer(MousePointer::Default);
  } catch (...) {
  }
}

}  // namespace plexudo
