#pragma once
// The document security string: a trustee list as one text. Entries are separated by "|||",
// the three fields of an entry (name, "P" or "G", rights) by "||". Nothing is quoted or
// escaped, so a name holding "|" cannot be told apart from the separators.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plexudo {

inline constexpr wchar_t kSecurityEntrySeparator[] = L"|||";
inline constexpr wchar_t kSecurityFieldSeparator[] = L"||";

// The rights weights of a trustee, one per right the DM reports.
namespace trustee_rights {
inline constexpr int32_t kCanViewProfile = 1;
inline constexpr int32_t kCanEditProfile = 2;
inline constexpr int32_t kCanViewDocument = 4;
inline constexpr int32_t kCanRetrieve = 8;
inline constexpr int32_t kCanEditDocument = 16;
inline constexpr int32_t kCanCopy = 32;
inline constexpr int32_t kCanDelete = 64;
inline constexpr int32_t kCanControlAccess = 128;
}  // namespace trustee_rights

// One entry as written: name "||" ("G" for a group, else "P") "||" rights in decimal.
std::wstring SecurityEntry(const std::wstring& name, bool is_group, int32_t rights);

// Whether a trustee's name can travel in a security string and read back unchanged.
bool IsWritableTrusteeName(const std::wstring& name);

// The first reading stage: "" gives no entries; any other text is cut at every "|||".
std::vector<std::wstring> SecurityStringEntries(const std::wstring& security);

// The fields of one entry, as read.
struct SecurityEntryFields {
  std::wstring name;         // unchanged, not trimmed
  std::wstring type;         // "P" in any letter case is a person; anything else a group
  std::wstring rights_text;  // as written in the entry
  bool is_person() const;
  // The rights as a signed 32-bit number; raises a type mismatch when the field is no number.
  int32_t rights() const;
};

// The second reading stage: the fields of an entry, or none when cutting it at "||" does not
// give exactly three pieces.
std::optional<SecurityEntryFields> ReadSecurityEntry(const std::wstring& entry);

}  // namespace plexudo
