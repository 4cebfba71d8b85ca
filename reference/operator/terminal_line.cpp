#include "reference/operator/terminal_line.h"

#include <editline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace plexudo::reference {
namespace {

bool AtTheTerminal(const std::istream& in, const std::ostream& out) {
  return &in == &std::cin && &out == &std::cout && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

}  // namespace

bool ReadTypedLine(std::istream& in, std::ostream& out, const std::string& prompt, std::string& line) {
  if (!AtTheTerminal(in, out)) {
    out << prompt << std::flush;
    return static_cast<bool>(std::getline(in, line));
  }
  static const bool ready = [] {
    // The commands name controls, not files: Tab completes nothing.
    rl_inhibit_completion = 1;
    using_history();
    return true;
  }();
  (void)ready;
  out << std::flush;
  char* typed = ::readline(prompt.c_str());
  if (!typed) {
    out << "\n" << std::flush;
    return false;
  }
  line = typed;
  std::free(typed);
  if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
  return true;
}

}  // namespace plexudo::reference
