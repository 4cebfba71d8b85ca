#pragma once
// The Acrobat rule of the silent filing operations: the application "ACROBAT" (any letter
// case) takes only a file whose extension is "pdf" (any letter case).
#include <string>

#include "platform/file_system.h"

namespace plexudo {

// True, with the operator's line written, when the rule refuses the file.
bool IsRefusedByAcrobatRule(FileSystem& file_system, const std::wstring& application_id,
                            const std::wstring& document_path);

}  // namespace plexudo
