#pragma once
// The last line of defence for passwords: every text the host printed as a password, handed in
// as one, or saw typed into a password box is remembered, and the transcript stream replaces
// any occurrence of it by the mask before a line leaves the program. So even a plug-in that
// logged a password by mistake would not show it here.
#include <ostream>
#include <set>
#include <streambuf>
#include <string>

namespace plexudo::host {

class Redactor {
 public:
  static Redactor& Instance();
  // Texts shorter than four characters are not remembered: masking them would garble the
  // transcript without protecting anything.
  void Remember(const std::wstring& secret);
  std::string Apply(std::string line) const;

 private:
  std::set<std::string> secrets_;
};

// An output stream buffer that hands each finished line, redacted, to the target stream.
class RedactingBuffer : public std::streambuf {
 public:
  explicit RedactingBuffer(std::ostream& target) : target_(target) {}
  ~RedactingBuffer() override { sync(); }

 protected:
  int overflow(int c) override;
  int sync() override;

 private:
  std::ostream& target_;
  std::string pending_;
};

}  // namespace plexudo::host
