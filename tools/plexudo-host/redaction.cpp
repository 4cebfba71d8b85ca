#include "redaction.h"

#include <algorithm>
#include <vector>

#include "values.h"

namespace plexudo::host {

Redactor& Redactor::Instance() {
  static Redactor redactor;
  return redactor;
}

void Redactor::Remember(const std::wstring& secret) {
  if (secret.size() >= 4) secrets_.insert(U8(secret));
}

std::string Redactor::Apply(std::string line) const {
  std::vector<std::string> ordered(secrets_.begin(), secrets_.end());
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& secret : ordered) {
    for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + sizeof kMask - 1))
      line.replace(at, secret.size(), kMask);
  }
  return line;
}

int RedactingBuffer::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  pending_ += static_cast<char>(c);
  if (c == '\n') {
    target_ << Redactor::Instance().Apply(pending_);
    pending_.clear();
  }
  return c;
}

int RedactingBuffer::sync() {
  if (!pending_.empty()) {
    target_ << Redactor::Instance().Apply(pending_);
    pending_.clear();
  }
  target_.flush();
  return 0;
}

}  // namespace plexudo::host
