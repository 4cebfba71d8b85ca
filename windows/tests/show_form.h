#pragma once
#include <string>

namespace plexudo::windows::test {

// Shows the named dialog for the given time, then cancels it; 2 for an unknown name.
int ShowForm(const std::wstring& name, unsigned milliseconds);

}  // namespace plexudo::windows::test
