#pragma once
// A text kept in memory only, whose storage is overwritten when it is replaced, cleared or
// dropped, so that a password does not linger in freed memory.
#include <string>

namespace plexudo {

// Overwrites the whole storage of a text, then empties it.
inline void OverwriteText(std::wstring& text) {
  volatile wchar_t* p = text.data();
  for (size_t i = 0; i < text.capacity(); ++i) p[i] = L'\0';
  text.clear();
}

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(const std::wstring& value) : value_(value) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Clear(); }

  void Set(const std::wstring& value) {
    Clear();
    value_ = value;
  }
  void Clear() { OverwriteText(value_); }
  const std::wstring& value() const { return value_; }

 private:
  std::wstring value_;
};

}  // namespace plexudo
