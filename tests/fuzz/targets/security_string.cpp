// The document security string reader: any text is cut into entries and fields without an
// error escaping, and an entry the writer makes for a writable name reads back unchanged.
#include <cstddef>
#include <cstdint>

#include "dm/security_string.h"
#include "foundation/handled_error.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plexudo;
  const std::wstring security = fuzz::Widen(std::string(reinterpret_cast<const char*>(data), size));
  for (const std::wstring& entry : SecurityStringEntries(security)) {
    const auto fields = ReadSecurityEntry(entry);
    if (!fields) continue;
    (void)fields->is_person();
    try {
      (void)fields->rights();
    } catch (const HandledError&) {
      // A rights field that is no number: the reader's own refusal.
    }
  }
  // The same text as a trustee's name.
  if (IsWritableTrusteeName(security)) {
    for (const bool group : {false, true}) {
      const std::wstring written = SecurityEntry(security, group, 255);
      const auto entries = SecurityStringEntries(written);
      if (entries.size() != 1) fuzz::Finding("a writable name gave more than one entry");
      const auto fields = ReadSecurityEntry(entries.front());
      if (!fields || fields->name != security || fields->is_person() == group || fields->rights() != 255)
        fuzz::Finding("a writable name did not read back unchanged");
    }
  }
  return 0;
}
