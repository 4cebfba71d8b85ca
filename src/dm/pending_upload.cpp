// Placeholders until upload, versions and the trustees look-up are built: each answers failure.
#include "dm/edocs_class.h"

namespace plexudo {

// The parameters are unnamed, so the vectors and the last string, passed by non-const reference,
// keep what the caller put in them; false is the only signal, with nothing logged.
bool EDocs_Class::UploadDocument(EDocs_Build_Enum, const std::wstring&, const std::wstring&, const std::wstring&,
                                 const std::wstring&, const std::wstring&, const std::wstring&,
                                 std::vector<std::wstring>&, const std::wstring&, const std::wstring&,
                                 const std::wstring&, std::vector<std::wstring>&, std::vector<std::wstring>&,
                                 std::vector<std::wstring>&, std::wstring&) {
  return false;
}
bool EDocs_Class::AddVersion(EDocs_Build_Enum, const std::wstring&, const std::wstring&, const std::wstring&,
                             const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                             std::wstring&) {
  return false;
}
// -1 is also what ShowSelectLocationForm returns from its trap, whereas 1 there means a choice was
// made; the second string stays as passed.
int16_t EDocs_Class::ShowTrusteesLookup(const std::wstring&, std::wstring&) { return -1; }

}  // namespace plexudo
