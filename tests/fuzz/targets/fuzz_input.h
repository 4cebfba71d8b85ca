#pragma once
// Turns a fuzzer's bytes into the texts a target hands on: fields cut at a separator byte, and
// each field widened so that both ASCII and letters beyond it (a byte from 0xC0 on starts a
// two-byte letter) reach the code under test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plexudo::fuzz {

inline std::wstring Widen(const std::string& bytes) {
  std::wstring text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0xC0 && i + 1 < bytes.size()) {
      text.push_back(static_cast<wchar_t>(((byte & 0x3F) << 8) | static_cast<unsigned char>(bytes[++i])));
    } else {
      text.push_back(static_cast<wchar_t>(byte));
    }
  }
  return text;
}

// The fields of the input, cut at every `separator`.
inline std::vector<std::string> Fields(const uint8_t* data, size_t size, char separator = '\n') {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == separator)
      fields.emplace_back();
    else
      fields.back().push_back(static_cast<char>(data[i]));
  }
  return fields;
}

// A finding: the target's own check did not hold.
[[noreturn]] inline void Finding(const char* what) {
  __builtin_trap();
  (void)what;
}

}  // namespace plexudo::fuzz
