#pragma once
// The single composition point: the implementations of every boundary, installed once when the
// library is loaded (by the command-line host, a test, or the Windows shell).
#include <functional>
#include <memory>

#include "host/host_contract.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/screen.h"

namespace plexudo {
namespace dm {
class ClientFactory;
}

struct Platform {
  std::shared_ptr<Screen> screen;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<dm::ClientFactory> dm_client;
  // The plug-in creates its own file-system object and the host's parameter helper.
  std::function<std::shared_ptr<FileSystem>()> create_file_system;
  std::function<std::shared_ptr<ParameterHelper>()> create_parameter_helper;
};

void InstallPlatform(Platform platform);
// The installed platform; an empty record before InstallPlatform.
const Platform& CurrentPlatform();

// Screen helpers that tolerate a platform without a screen.
void SetMousePointer(MousePointer pointer);

// Sets the mouse pointer back to the default pointer when it leaves scope.
class DefaultPointerOnExit {
 public:
  DefaultPointerOnExit() = default;
  DefaultPointerOnExit(const DefaultPointerOnExit&) = delete;
  DefaultPointerOnExit& operator=(const DefaultPointerOnExit&) = delete;
  ~DefaultPointerOnExit();
};

}  // namespace plexudo
