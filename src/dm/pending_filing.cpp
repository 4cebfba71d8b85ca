// Placeholders until filing through the DM's profile form is built: each answers failure.
#include "dm/edocs_class.h"

namespace plexudo {

// The parameters stay unnamed because none is read. profiled_record_id and both udf arrays keep
// whatever the caller had in them.
int16_t EDocs_Class::SaveDocumentUsingProfileForm(EDocs_Build_Enum, const std::wstring&, int16_t, const std::wstring&,
                                                  const std::wstring&, const std::wstring&, const std::wstring&,
                                                  const std::wstring&, const std::wstring&, const std::wstring&,
                                                  const std::wstring&, std::vector<std::wstring>&,
                                                  std::vector<std::wstring>&, std::wstring&) {
  // The failure value that ShowFolderLookup and OpenFile also return from their traps, distinct
  // from their 0 for a cancelled pick.
  return -1;
}
// Has no output parameter, so the result is all a caller learns.
int16_t EDocs_Class::SaveVersionUsingProfileForm(EDocs_Build_Enum, const std::wstring&, int16_t, const std::wstring&,
                                                 const std::wstring&, const std::wstring&, const std::wstring&,
                                                 const std::wstring&, const std::wstring&) {
  // Returned without a log line.
  return -1;
}

}  // namespace plexudo
