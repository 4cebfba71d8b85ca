// Placeholders until the catalogue and look-up operations are built: each answers failure.
#include "dm/edocs_class.h"

namespace plexudo {

int16_t EDocs_Class::ShowSelectLocationForm(std::wstring&, std::wstring&, std::wstring&, std::wstring&) { return -1; }
int16_t EDocs_Class::ShowProfileFormLookup(std::wstring&) { return -1; }
int16_t EDocs_Class::ShowProfileFormColumnsLookup(const std::wstring&, const std::wstring&, std::wstring&) {
  return -1;
}
int16_t EDocs_Class::ShowProfileFormColumnValueLookup(const std::wstring&, const std::wstring&, std::wstring&) {
  return -1;
}
int16_t EDocs_Class::ShowFolderLookup(bool, std::wstring&, std::wstring&) { return -1; }

}  // namespace plexudo
