// The folder look-up: the operator picks a folder (and, when asked, a document too) in the DM's
// Quick Retrieve form; its name and number are handed back.
#include <cstdint>
#include <memory>
#include <string>

#include "dm/dm_access.h"
#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

// Option flags of the Quick Retrieve form: folders only, or folders and documents (the bit of
// value 8 added).
constexpr int16_t kFoldersOnlyFlags = 1381;
constexpr int16_t kFoldersAndDocumentsFlags = 1389;

}  // namespace

int16_t EDocs_Class::ShowFolderLookup(bool show_documents, std::wstring& location_name, std::wstring& location_id) {
  std::shared_ptr<dm::QuickRetrieve> quick_retrieve;
  try {
    int16_t result = 0;

    LogMessage(L"Calling Docs Quick Retrieve Object", level::kProgress);

    const int16_t flags = show_documents ? kFoldersAndDocumentsFlags : kFoldersOnlyFlags;

    quick_retrieve = CreateQuickRetrieve();
    const int16_t answer = quick_retrieve->Show(flags);

    // Only the first selected item is used; any answer but 1 is 0, without a line.
    if (answer == 1 && quick_retrieve->SelectionCount() >= 1) {
      const std::shared_ptr<dm::Profile> item = Require(quick_retrieve->SelectionItem(1), L"selected item");
      location_id = std::to_wstring(item->DocumentNumber());
      location_name = item->DocumentName();
      LogMessage(L"User selected item '" + location_name + L"', No = " + location_id, level::kProgress);
      result = 1;
    }

    quick_retrieve.reset();
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // The Quick Retrieve object's own account of the failure; none when it was never made.
    std::wstring description;
    if (quick_retrieve) IgnoreErrors([&] { description = quick_retrieve->ErrDescription(); });
    IgnoreErrors([&] { LogError(kSource, L"ShowFolderLookup", description); });
    IgnoreErrors([&] { quick_retrieve.reset(); });
    return -1;
  }
}

}  // namespace plexudo
