// Placeholders until the catalogue and look-up operations are built: each answers failure.
#include "dm/edocs_class.h"

namespace plexudo {

std::vector<std::wstring> EDocs_Class::GetLibraryNames() { return {}; }
std::vector<std::wstring> EDocs_Class::GetProfileFormNames(const std::wstring&) { return {}; }
bool EDocs_Class::RequiresRecordInFile(const std::wstring&, const std::wstring&) { return false; }
bool EDocs_Class::GetProfileFormColumns(const std::wstring&, const std::wstring&, std::vector<std::wstring>&,
                                        std::vector<Field_Types_Enum>&, std::vector<int16_t>&, std::vector<bool>&) {
  return false;
}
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
