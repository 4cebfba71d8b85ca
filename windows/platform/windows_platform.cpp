/*
 * Assembles the Windows services and hands them to the core in one step. The screen, clock and DM
 * client are single shared objects, while the two factories build a new file system or parameter
 * helper on each call.
 */
#include "platform/windows_platform.h"

#include <memory>

#include "dm/com_dm_client.h"
#include "host/record_helper.h"
#include "platform/platform.h"
#include "platform/win32_screen.h"
#include "platform/windows_clock.h"
#include "platform/windows_file_system.h"

namespace plexudo::windows {

void InstallWindowsPlatform() {
  Platform platform;
  platform.screen = std::make_shared<Win32Screen>();
  platform.clock = std::make_shared<WindowsClock>();
  platform.dm_client = std::make_shared<ComDmClient>();
  platform.create_file_system = [] { return std::make_shared<WindowsFileSystem>(); };
  platform.create_parameter_helper = [] { return std::make_shared<RecordHelper>(); };
  InstallPlatform(std::move(platform));
}

}  // namespace plexudo::windows
