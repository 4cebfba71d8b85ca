#pragma once
#include <string>

namespace plexudo::windows::test {

// `plexudo_windows_tests.exe --exit-holding objects|uninitialized`: a host that logs in through
// Connection_Class and then ends without releasing anything, with its apartment still up
// ("objects") or after CoUninitialize ("uninitialized"). 0 once it got that far, 2 for an unknown
// mode, 3 when the log-in failed.
int ExitHolding(const std::string& mode);

}  // namespace plexudo::windows::test
