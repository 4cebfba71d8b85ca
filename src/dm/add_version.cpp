// A new version of a document named by number, from a file, without any DM form.
#include <memory>
#include <optional>
#include <string>

#include "dm/dm_client.h"
#include "dm/edocs_class.h"
#include "dm/acrobat_rule.h"
#include "dm/held_document.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";
constexpr wchar_t kProcedure[] = L"AddVersion";
// Arguments of the DM's calls for a silent new version.
constexpr int32_t kSelectForEditingMode = 1;
constexpr int32_t kCreateVersionMode = 1;

}  // namespace

bool EDocs_Class::AddVersion(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                             const std::wstring& parent_document, const std::wstring& application_id,
                             const std::wstring& author_id, const std::wstring& /*type_id*/,
                             const std::wstring& typeist_id, const std::wstring& version_comments,
                             std::wstring& profiled_record_id) {
  HeldDocument held(kSource, kProcedure);
  try {
    const std::shared_ptr<FileSystem> file_system = Require(SharedFileSystem, L"SharedFileSystem");
    LogMessage(L"Verifying the upload file exists!", level::kProgress);
    if (!file_system->FileExists(document_path)) {
      LogText(L"Missing upload file " + document_path);
      return false;
    }

    // The library line; the library itself is asked for only once the refusals below are past.
    LogRuleLibrary();
    if (IsRefusedByAcrobatRule(*file_system, application_id, document_path)) return false;

    if (parent_document.empty()) {
      LogText(L"Parent Document Number Must Not Be Blank!");
      return false;
    }

    const int32_t document_number = ToInt32(parent_document);
    const std::shared_ptr<dm::Library> library = RuleLibrary();
    const std::shared_ptr<dm::Profile> profile =
        Require(library->GetDocumentProfile(document_number), L"document profile");

    profile->SelectForEditing(kSelectForEditingMode);
    held.Selected(profile);

    // A folder ("Paper Docs") takes no version.
    std::optional<std::wstring> failure;
    const std::shared_ptr<dm::ColumnCollection> columns = Require(profile->Columns(), L"columns");
    if (Require(columns->ItemByName(L"APP_ID"), L"column")->Value() == L"FOLDER") {
      failure = L"attaching versions to Paper Docs is not currently supported.";
    } else {
      if (edocs_build == V_6X) Require(columns->ItemByName(L"ITEM_TYPE"), L"column")->SetValue(L"D");
      LogMessage(L"Attaching document as new version to document " + parent_document, level::kProgress);
      // The version the DM answers is not looked at: the profile's error and current version tell.
      profile->CreateVersionFromFile(kCreateVersionMode, document_path, author_id, typeist_id, std::wstring(),
                                     version_comments);
      if (profile->ErrNumber() != 0) failure = profile->ErrDescription();
    }

    profile->ReleaseDocument();
    held.Released();

    // The DM is asked for the current version as always, but a failure that was
    // noted decides, whatever version it reports: an existing document always has one.
    const bool has_current_version = profile->CurrentVersion() != nullptr;
    if (failure) {
      LogText(*failure);
      return false;
    }
    if (has_current_version) {
      profiled_record_id = ToLowerText(TrimText(std::to_wstring(profile->DocumentNumber())));
      LogMessage(L"(Document Number = " + profiled_record_id + L")", level::kProgress);
      return true;
    }
    LogText(L"");
    return false;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the caller.
    IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
    held.Undo();
    return false;
  }
}

}  // namespace plexudo
