#pragma once
// One line typed by a person: with line editing and a history of what was typed (libedit) when
// the input and the output are the terminal, else read as it comes (a file, a pipe, a test).
#include <istream>
#include <ostream>
#include <string>

namespace plexudo::reference {

// Shows `prompt` and reads a line into `line`; false when the input has ended.
bool ReadTypedLine(std::istream& in, std::ostream& out, const std::string& prompt, std::string& line);

}  // namespace plexudo::reference
