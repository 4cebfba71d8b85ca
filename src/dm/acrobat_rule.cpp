#include "dm/acrobat_rule.h"

#include "foundation/shared_code.h"

namespace plexudo {

bool IsRefusedByAcrobatRule(FileSystem& file_system, const std::wstring& application_id,
                            const std::wstring& document_path) {
  if (ToUpperText(application_id) != L"ACROBAT") return false;
  if (ToUpperText(file_system.GetExtensionName(document_path)) == L"PDF") return false;
  LogText(document_path + L" is not a PDF and Application ID is set to 'ACROBAT'");
  return true;
}

}  // namespace plexudo
