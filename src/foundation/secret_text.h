#pragma once
// A text kept in memory only, whose characters are overwritten when it is replaced, cleared or
// dropped, so that a password does not linger in freed memory.
//
// Where copies of a password still live, outside what this type holds:
// - the host's own records: the "password" PluginParameter it hands to IConnection_Connect, and
//   whatever it keeps of it;
// - the login dialog's txtPassword box, a form model text the operator types into (the plug-in
//   overwrites it when Login_Form ends, which Connect does right after reading it; a box that
//   grew while typing may have left earlier, shorter buffers behind in the screen's toolkit);
// - the answer of LastUserPassword, a plain text the caller owns;
// - the DM client, which receives it in LogIn.
#include <string>

namespace plexudo {

// Overwrites every character the text holds, up to its capacity (the storage it owns, through
// the string's own interface), then empties it. The storage is kept, not freed.
inline void OverwriteText(std::wstring& text) noexcept {
  text.resize(text.capacity());  // within the capacity: no new storage
  volatile wchar_t* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = L'\0';
  text.clear();
}

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(const std::wstring& value) { Set(value); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Clear(); }

  // The new value goes into storage reserved before the copy, so no intermediate buffer holding
  // part of it is ever freed unwiped.
  void Set(const std::wstring& value) {
    Clear();
    if (value.size() > value_.capacity()) {
      std::wstring fresh;
      fresh.reserve(value.size());
      value_.swap(fresh);
    }
    value_.assign(value);
  }
  void Clear() noexcept { OverwriteText(value_); }
  const std::wstring& value() const { return value_; }

 private:
  std::wstring value_;
};

}  // namespace plexudo
