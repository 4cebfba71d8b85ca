// The host of ExitHolding: what the capture application does when it is closed abruptly.
#include "exiting_host.h"

#include <cstdio>
#include <vector>

#include "com_client.h"
#include "test_dm/test_dm.h"

namespace plexudo::windows::test {

int ExitHolding(const std::string& mode) {
  if (mode != "objects" && mode != "uninitialized") return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  // Plexudo.dll is loaded before the DM server, so the process unloads the server first: a
  // release of its objects while Plexudo.dll is unloaded reaches a server that is gone, and the
  // server says so.
  if (!PlexudoLibrary()) return 3;
  auto* host = new TestHost;  // never released, like everything below
  auto* dm = new TestDm;
  static_cast<void>(dm);
  const std::vector<Parameter> alice = {{L"username", L"ALICE"}, {L"password", L"pw"}, {L"library", L"MAIN"}};
  if (!host->Initialise() || !host->Connect(alice)) return 3;
  if (mode == "uninitialized") CoUninitialize();
  std::fflush(stdout);
  return 0;
}

}  // namespace plexudo::windows::test
