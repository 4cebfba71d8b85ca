/*
 * Replaces remembered passwords by the mask in text on its way out. The stream buffer gathers
 * characters until a line is finished, so a password written in several pieces is still found, and
 * Apply then searches that line for each remembered text.
 */
#include "redaction.h"

#include <algorithm>
#include <vector>

#include "values.h"

namespace plexudo::host {

Redactor& Redactor::Instance() {
  static Redactor redactor;
  return redactor;
}

namespace {

constexpr size_t kShortest = 4;
constexpr size_t kMaskedAnywhere = 8;

bool IsPlaceholderToken(const std::wstring& text) {
  return text.size() > 4 && text.starts_with(L"<<") && text.ends_with(L">>");
}

// Letters and digits, and every byte of a character beyond ASCII (a letter, most likely).
bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

}  // namespace

void Redactor::Remember(const std::wstring& secret) {
  if (secret.size() >= kShortest && !IsPlaceholderToken(secret)) secrets_.insert(U8(secret));
}

std::string Redactor::Apply(std::string line) const {
  std::vector<std::string> ordered(secrets_.begin(), secrets_.end());
  // Longest first, so that a password containing another is masked whole. With "abcd" and
  // "abcd-efgh" remembered, starting with the short one would leave "-efgh" readable.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& secret : ordered) {
    const bool whole_word = W(secret).size() < kMaskedAnywhere;
    for (size_t at = line.find(secret); at != std::string::npos;) {
      const size_t end = at + secret.size();
      const bool alone = (at == 0 || !IsWordByte(line[at - 1])) && (end == line.size() || !IsWordByte(line[end]));
      if (whole_word && !alone) {
        // Moves on by one byte only, since a later match may overlap the one just passed over.
        at = line.find(secret, at + 1);
        continue;
      }
      line.replace(at, secret.size(), kMask);
      // sizeof counts the terminating null, hence the - 1. Searching on behind the mask keeps its
      // own text from being matched, which could loop forever.
      at = line.find(secret, at + sizeof kMask - 1);
    }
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
