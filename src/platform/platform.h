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

// Installs the implementations; a call running meanwhile keeps those it holds (a modal form
// pumps the host's messages, and the host may install another platform while it is up).
void InstallPlatform(Platform platform);
// The installed platform; an empty record before InstallPlatform. An operation that uses one of
// its objects across a call that may pump messages copies the shared_ptr and holds it.
const Platform& CurrentPlatform();
// A strong reference to the installed screen; absent when none is installed.
std::shared_ptr<Screen> CurrentScreen();

// Sets the pointer on the installed screen; does nothing without one.
void SetMousePointer(MousePointer pointer);

// Sets the mouse pointer back to the default pointer when it leaves scope, on the screen it was
// made with (by default the one installed then), and never raises.
class DefaultPointerOnExit {
 public:
  DefaultPointerOnExit();
  explicit DefaultPointerOnExit(std::shared_ptr<Screen> screen);
  DefaultPointerOnExit(const DefaultPointerOnExit&) = delete;
  DefaultPointerOnExit& operator=(const DefaultPointerOnExit&) = delete;
  ~DefaultPointerOnExit();

 private:
  std::shared_ptr<Screen> screen_;
};

}  // namespace plexudo
