// Document retrieval: the operator picks a document in the DM's Quick Retrieve form and one of
// its versions in the DM's version form; the version's file is fetched and copied into the
// caller's folder.
#include <memory>
#include <string>

#include "dm/dm_access.h"
#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

// Option flags of the Quick Retrieve form for a document pick (the folder look-up uses others).
constexpr int16_t kQuickRetrieveDocumentFlags = 1;
// Arguments of the DM's version form.
constexpr int16_t kChooseVersionMode = 0;
constexpr wchar_t kChooseVersionCaption[] = L"Versions";

}  // namespace

int16_t EDocs_Class::OpenFile(const std::wstring& import_folder, std::wstring& file_name, std::wstring& record_id,
                              std::wstring& document_name) {
  try {
    // Held from the start: the DM's forms pump the host's messages, and the host may release
    // Connection_Class, and SharedFileSystem with it, while one is up. An absent one fails the
    // copy, where it is first used.
    const std::shared_ptr<FileSystem> held_file_system = SharedFileSystem;
    // Declared before the profile and version so that they are dropped first on every path.
    std::shared_ptr<dm::QuickRetrieve> quick_retrieve;
    int16_t result = 0;

    LogMessage(L"Intialising Quick Retrieve form", level::kProgress);
    quick_retrieve = CreateQuickRetrieve();

    LogMessage(L"Displaying Quick Retrieve form", level::kProgress);
    const int16_t answer = quick_retrieve->Show(kQuickRetrieveDocumentFlags);

    if (answer == 1) {
      if (quick_retrieve->SelectionCount() <= 0) {
        LogMessage(L"User cancelled Quick Retrieve form", level::kProgress);
        result = 0;
      } else {
        LogMessage(L"Selecting document profile", level::kProgress);
        std::shared_ptr<dm::Profile> profile =
            Require(quick_retrieve->SelectionItem(1), L"Quick Retrieve selection item");

        LogMessage(L"Attempting to get document version.", level::kProgress);
        std::shared_ptr<dm::Version> version = profile->ChooseVersion(kChooseVersionMode, kChooseVersionCaption);
        if (!version) {
          LogMessage(L"User cancelled version form", level::kProgress);
          result = 0;
        } else {
          LogMessage(L"Attempting to download file from eDocs", level::kProgress);
          version->Fetch(dm::ObjectRef{});
          LogMessage(L"Download completed", level::kDetail);

          const std::wstring version_path = version->FilePath();
          const std::shared_ptr<FileSystem> file_system = Require(held_file_system, L"SharedFileSystem");
          file_name = file_system->Join(import_folder, file_system->GetFileName(version_path));
          file_system->CopyFile(version_path, file_name, true);

          document_name = profile->DocumentName();
          record_id = std::to_wstring(profile->DocumentNumber());

          LogMessage(L"eDocs DM file imported to " + import_folder, level::kProgress);
          result = 1;
        }
      }
    } else if (answer == 0) {
      LogMessage(L"Quick retrieve form cancelled", level::kProgress);
      result = 0;
    } else {
      LogText(L"Quick retrieve open file error: " + quick_retrieve->ErrDescription());
      result = -1;
    }
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the caller.
    IgnoreErrors([] { LogError(L"EDocs_Class", L"OpenFile", CurrentError().description); });
    return -1;
  }
}

}  // namespace plexudo
