#include "platform/platform.h"

namespace plexudo {
namespace {
Platform& installed() {
  static Platform platform;
  return platform;
}
}  // namespace

void InstallPlatform(Platform platform) { installed() = std::move(platform); }

const Platform& CurrentPlatform() { return installed(); }

void SetMousePointer(MousePointer pointer) {
  if (installed().screen) installed().screen->SetMousePointer(pointer);
}

DefaultPointerOnExit::~DefaultPointerOnExit() {
  try {
    SetMousePointer(MousePointer::Default);
  } catch (...) {
  }
}

}  // namespace plexudo
