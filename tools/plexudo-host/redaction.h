#pragma once
// The last line of defence for passwords: every text the host printed as a password, handed in
// as one, or saw typed into a password box is remembered, and the transcript stream replaces
// it in free text by the mask before a line leaves the program. So even a plug-in that logged
// a password by mistake would not show it here. Where a password is shown as one (parameters,
// arguments, password boxes, the journal) it is masked there, whatever its length.
//
// In free text a remembered password is masked
//  - anywhere, when it is 8 characters or longer;
//  - as a word of its own (no letter or digit right before or after it), when it has 4 to 7;
//  - never when it is shorter, or when it is a placeholder token "<<...>>": those are common
//    texts (the placeholder log lines show the tokens), and masking them would garble unrelated
//    lines without protecting anything.
#include <ostream>
#include <set>
#include <streambuf>
#include <string>

namespace plexudo::host {

class Redactor {
 public:
  static Redactor& Instance();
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
