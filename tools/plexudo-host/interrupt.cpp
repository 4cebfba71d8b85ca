#include "interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

namespace plexudo::host {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::set<std::filesystem::path>& Paths() {
  static std::set<std::filesystem::path> paths;
  return paths;
}

std::set<int>& Children() {
  static std::set<int> children;
  return children;
}

bool saved_terminal = false;
termios terminal{};

}  // namespace

void CleanUpOnInterrupt() {
  saved_terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &terminal) == 0;
  // The signals go to one thread that waits for them, so the clean-up runs as ordinary code,
  // not inside a signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    // The lock is held until the end: the main thread, which may reap the killed child first,
    // then waits here instead of reporting the child's death as a crash and exiting with 1.
    std::lock_guard<std::mutex> hold(Lock());
    for (const int child : Children()) ::kill(child, SIGKILL);
    for (const int child : Children()) ::waitpid(child, nullptr, 0);
    for (const auto& path : Paths()) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    if (saved_terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
    ::_exit(128 + signal);
  }).detach();
}

void RemoveOnInterrupt(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> hold(Lock());
  Paths().insert(path);
}

void KeepOnInterrupt(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> hold(Lock());
  Paths().erase(path);
}

void KillOnInterrupt(int pid) {
  std::lock_guard<std::mutex> hold(Lock());
  Children().insert(pid);
}

void ForgetOnInterrupt(int pid) {
  std::lock_guard<std::mutex> hold(Lock());
  Children().erase(pid);
}

}  // namespace plexudo::host
