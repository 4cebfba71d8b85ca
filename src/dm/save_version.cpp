// Filing a file as a new version of an existing DM document: the DM makes the version from the
// file itself, silently or through its new-version form.
#include <memory>
#include <optional>
#include <string>

#include "dm/edocs_class.h"
#include "dm/held_document.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";
constexpr wchar_t kProcedure[] = L"SaveVersionUsingProfileForm";

// Fixed arguments of the DM calls.
constexpr int32_t kSelectForEditingMode = 32;
constexpr int32_t kSilentVersionMode = 3;
constexpr int32_t kNewVersionFormMode = 4;
constexpr int16_t kHideFormTrue = -1;

void Progress(const std::wstring& text) { LogMessage(text, level::kProgress); }

}  // namespace

int16_t EDocs_Class::SaveVersionUsingProfileForm(EDocs_Build_Enum /*edocs_build*/, const std::wstring& document_path,
                                                 int16_t hide_form, const std::wstring& record_id,
                                                 const std::wstring& /*docname*/,
                                                 const std::wstring& /*profile_form*/,
                                                 const std::wstring& application_id, const std::wstring& author_id,
                                                 const std::wstring& typist_id) {
  std::shared_ptr<dm::Profile> profile;
  HeldDocument held(kSource, kProcedure);
  try {
    if (application_id.empty()) {
      LogText(L"Unable to upload document, APP_ID parameter must have a value (e.g. ACROBAT).");
      return 0;
    }

    Progress(L"Retrieving Profile");
    const int32_t document_number = ToInt32(TrimText(record_id));
    profile = Require(Application()->CurrentLibrary(), L"current library")->GetDocumentProfile(document_number);

    if (!profile) {
      LogText(
          L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid values.");
      return -1;
    }

    // The log shows the number the DM reports, not the text handed in.
    Progress(L"Retrieved profile form of document id " + std::to_wstring(profile->DocumentNumber()));
    profile->SelectForEditing(kSelectForEditingMode);
    held.Selected(profile);
    Progress(L"Document profile form has been selected for edit");

    // The DM makes the version itself, silently or through its new-version form.
    int32_t mode = kNewVersionFormMode;
    if (hide_form == kHideFormTrue) {
      Progress(L"Creating new version of document - not showing profile form");
      mode = kSilentVersionMode;
    } else {
      Progress(L"Creating new version of document - showing profile form");
    }
    std::shared_ptr<dm::Version> version =
        profile->CreateVersionFromFile(mode, document_path, author_id, typist_id, std::nullopt, std::nullopt);

    // Released whatever the DM answered; its error number tells a failure from a cancel.
    profile->ReleaseDocument();
    held.Released();
    int16_t result = 0;
    if (version) {
      Progress(L"Create version from file successful");
      result = 1;
    } else if (profile->ErrNumber() != 0) {
      LogText(L"Create new version from file failed! Error = " + profile->ErrDescription());
      result = -1;
    } else {
      Progress(L"User cancelled New Version form");
      result = 0;
    }

    version.reset();
    profile.reset();
    return result;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the caller.
    IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
    held.Undo();
    profile.reset();
    return -1;
  }
}

}  // namespace plexudo
