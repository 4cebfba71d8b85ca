#pragma once
// What a run leaves behind when it is interrupted (Ctrl-C, kill): its work folders and a demo
// library half built are removed, and the terminal gets its echo back.
#include <filesystem>

namespace plexudo::host {

// From now on SIGINT, SIGTERM and SIGHUP remove every path registered below and end the
// program with 128 + the signal's number. Call once, before any other thread starts.
void CleanUpOnInterrupt();

// A path (file or folder) to remove if the program is interrupted, until it is released.
void RemoveOnInterrupt(const std::filesystem::path& path);
void KeepOnInterrupt(const std::filesystem::path& path);

// A child process of the run is ended with it when the run is interrupted.
void KillOnInterrupt(int pid);
void ForgetOnInterrupt(int pid);

}  // namespace plexudo::host
