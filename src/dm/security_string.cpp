/*
 * Writes trustee entries as text and reads them back in two stages, entries before fields, because
 * the field separator also matches inside the longer entry separator.
 */
#include "dm/security_string.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {

std::wstring SecurityEntry(const std::wstring& name, bool is_group, int32_t rights) {
  return name + kSecurityFieldSeparator + (is_group ? L"G" : L"P") + kSecurityFieldSeparator + std::to_wstring(rights);
}

// Even one bar is refused: "A|" would be written as "A|||P||1" and cut inside the entry.
bool IsWritableTrusteeName(const std::wstring& name) { return name.find(L'|') == std::wstring::npos; }

std::vector<std::wstring> SecurityStringEntries(const std::wstring& security) {
  if (security.empty()) return {};
  return SplitText(security, kSecurityEntrySeparator);
}

bool SecurityEntryFields::is_person() const { return ToUpperText(type) == L"P"; }

// Converted only on call, so ReadSecurityEntry still accepts an entry whose rights are no number.
int32_t SecurityEntryFields::rights() const { return ToInt32(rights_text); }

std::optional<SecurityEntryFields> ReadSecurityEntry(const std::wstring& entry) {
  const std::vector<std::wstring> pieces = SplitText(entry, kSecurityFieldSeparator);
  if (pieces.size() != 3) return std::nullopt;
  return SecurityEntryFields{pieces[0], pieces[1], pieces[2]};
}

}  // namespace plexudo
