// Filing a file as a new DM document through a profile: the profile made from a form or an
// application id, the form's defaults and the given columns, the DM's profile form shown or
// skipped, the save, and the file copied to the storage path the DM assigns to version 1.
#include <memory>
#include <string>

#include "dm/edocs_class.h"
#include "dm/held_document.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"
#include "platform/file_system.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";
constexpr wchar_t kProcedure[] = L"SaveDocumentUsingProfileForm";

// Fixed arguments of the DM calls.
constexpr int16_t kShowProfileFormMode = 1;
constexpr int32_t kSaveMode = 0;
constexpr int32_t kLockMode = 0;
constexpr int16_t kHideFormTrue = -1;

void Progress(const std::wstring& text) { LogMessage(text, level::kProgress); }

void SetColumn(dm::Profile& profile, const std::wstring& name, const std::wstring& value) {
  Require(Require(profile.Columns(), L"column collection")->ItemByName(name), L"column")->SetValue(value);
}

// The columns the caller hands in, as the column step writes them.
struct GivenColumns {
  const std::wstring& profile_form;
  const std::wstring& application_id;
  const std::wstring& docname;
  const std::wstring& author_id;
  const std::wstring& typist_id;
  const std::wstring& type_id;
  const std::wstring& storage;
  const std::vector<std::wstring>& udf_names;
  const std::vector<std::wstring>& udf_values;
};

// The new profile: for a folder, from the named form with the folder as its parent; else from
// the named form; else from the application id. It is always made in the primary library; only
// the folder is looked up in the current one. None when the DM gives no profile.
std::shared_ptr<dm::Profile> MakeProfile(dm::Application& application, const std::wstring& parent_id,
                                         const std::wstring& profile_form, const std::wstring& application_id) {
  const auto primary = [&application] { return Require(application.PrimaryLibrary(), L"primary library"); };
  if (parent_id.empty() && !profile_form.empty()) {
    Progress(L"Creating Profile Form using DOCS Profile_Form = " + profile_form);
    return primary()->NewProfileByFormName(profile_form);
  }
  if (parent_id.empty()) {
    Progress(L"Selecting Profile Form for DOCS Application_ID = " + application_id);
    return primary()->NewProfileByApplicationId(0, application_id);
  }
  Progress(L"Creating Profile");
  std::shared_ptr<dm::Profile> profile = primary()->NewProfileByFormName(profile_form);
  Progress(L"Creating a project (i.e.Folder) object for Folder ID = " + parent_id);
  const int32_t folder_number = ToInt32(TrimText(parent_id));
  std::shared_ptr<dm::Project> project =
      Require(application.CurrentLibrary(), L"current library")->GetProject(folder_number);
  Progress(L"Setting parent project/folder. Name = " + Require(project, L"project")->Name());
  // Without a profile this fails and the trap ends the call, before the profile is tested.
  Require(Require(profile, L"profile")->Parents(), L"parent projects")->AddParent(project);
  return profile;
}

// The standard columns that were given, then each user-defined pair with both parts set.
void SetGivenColumns(dm::Profile& profile, const GivenColumns& given) {
  // A form chosen from the application id already carries it.
  if (!given.profile_form.empty() && !given.application_id.empty()) {
    Progress(L"APP_ID = " + given.application_id);
    SetColumn(profile, L"APP_ID", given.application_id);
  }
  Progress(L"DOCNAME = " + given.docname);
  SetColumn(profile, L"DOCNAME", given.docname);
  const std::pair<const wchar_t*, const std::wstring*> optional_columns[] = {
      {L"AUTHOR_ID", &given.author_id},
      {L"TYPIST_ID", &given.typist_id},
      {L"TYPE_ID", &given.type_id},
      {L"STORAGE", &given.storage}};
  for (const auto& [column, value] : optional_columns) {
    if (value->empty()) continue;
    Progress(column + (L" = " + *value));
    SetColumn(profile, column, *value);
  }
  const int16_t udf_count = ArrayCount(given.udf_names);
  for (int16_t i = 0; i < udf_count; ++i) {
    const std::wstring& name = given.udf_names[static_cast<size_t>(i)];
    if (static_cast<size_t>(i) >= given.udf_values.size())
      throw HandledError(error_number::kSubscriptOutOfRange, L"Subscript out of range (udf_values)");
    const std::wstring& value = given.udf_values[static_cast<size_t>(i)];
    if (name.empty() || value.empty()) continue;
    Progress(name + L" = " + value);
    SetColumn(profile, name, value);
  }
}

// The DM's profile form shown, or skipped as if confirmed; its answer widened to 32 bits.
int32_t ShowOrSkipForm(dm::Profile& profile, int16_t hide_form) {
  if (hide_form == kHideFormTrue) {
    Progress(L"Hiding Profile Form");
    return 1;
  }
  Progress(L"Displaying Profile Form");
  return profile.ShowProfileForm(kShowProfileFormMode);
}

// The file copied to the storage path of the saved profile's first version, between the lock
// and the unlock, then the document released. A failed copy is written under a trap of its own
// and answers false; the version is unlocked and the document released all the same.
bool StoreContent(FileSystem& file_system, const std::shared_ptr<dm::Profile>& profile,
                  const std::wstring& document_path, HeldDocument& held) {
  Progress(L"Attempting to set the Version");
  const std::shared_ptr<dm::Version> version = Require(profile->CurrentVersion(), L"version");
  Progress(L"Attempting to lock the Version for editing");
  version->Lock(kLockMode);
  held.Selected(profile);
  held.Locked(version);

  Progress(L"The NFS Server must be started on the DM Server otherwise the file copy will fail!");
  Progress(L"Attempting to copy the file to the Version Filepath");
  Progress(L"Source file = " + document_path);
  Progress(L"Version file = " + version->FilePath());
  try {
    file_system.CopyFile(document_path, version->FilePath(), true);
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
    IgnoreErrors([] {
      LogMessage(L"File Copy Failed. Most likely because the NFS Server is not started on the DM Server!",
                 level::kError);
    });
    held.Undo();
    return false;
  }

  Progress(L"Attempting to notify that upload is complete");
  version->NotifyUploadComplete(dm::ObjectRef{});
  Progress(L"Attempting to unlock the Version");
  version->Unlock(kLockMode);
  held.Unlocked();
  Progress(L"Attempting to release the Document");
  profile->ReleaseDocument();
  held.Released();
  return true;
}

// The answer: the new document's number, or the DM's error when the document is not there
// after the release.
int16_t ReadResult(dm::Profile& profile, std::wstring& profiled_record_id) {
  if (!profile.CurrentVersion()) {
    LogText(L"Error saving document: " + profile.ErrDescription());
    profiled_record_id.clear();
    return -1;
  }
  Progress(L"Saved Document Number = " + std::to_wstring(profile.DocumentNumber()));
  profiled_record_id = std::to_wstring(profile.DocumentNumber());
  return 1;
}

}  // namespace

int16_t EDocs_Class::SaveDocumentUsingProfileForm(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                                                  int16_t hide_form, const std::wstring& parent_id,
                                                  const std::wstring& docname, const std::wstring& profile_form,
                                                  const std::wstring& application_id, const std::wstring& author_id,
                                                  const std::wstring& type_id, const std::wstring& typist_id,
                                                  const std::wstring& storage, std::vector<std::wstring>& udf_names,
                                                  std::vector<std::wstring>& udf_values,
                                                  std::wstring& profiled_record_id) {
  // Declared before the try so that the trap can still give back what the DM holds for the
  // saved document; the references drop on every path when the call returns.
  std::shared_ptr<dm::Profile> profile;
  HeldDocument held(kSource, kProcedure);
  try {
    if (application_id.empty()) {
      LogText(L"Unable to upload document, APP_ID parameter must have a value (e.g. ACROBAT).");
      return 0;
    }
    // A missing file is refused before the DM stores anything: otherwise a profile would be
    // saved and left in the library without content.
    const std::shared_ptr<FileSystem> file_system = Require(SharedFileSystem, L"SharedFileSystem");
    if (!file_system->FileExists(document_path)) {
      LogText(L"Missing upload file " + document_path);
      return -1;
    }

    profile = MakeProfile(*Application(), parent_id, profile_form, application_id);
    if (!profile) {
      LogText(
          L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid values.");
      return -1;
    }

    Progress(L"Profile form has been selected okay");
    Require(profile->Columns(), L"column collection")->ApplyFormDefaults();
    Progress(L"Profile form defaults applied");
    SetGivenColumns(*profile, {profile_form, application_id, docname, author_id, typist_id, type_id, storage,
                               udf_names, udf_values});

    const int32_t form_result = ShowOrSkipForm(*profile, hide_form);
    // The build's item type goes in after the form, just before the save.
    if (edocs_build == V_6X) SetColumn(*profile, L"ITEM_TYPE", L"D");
    Progress(L"Profile Form return value = " + std::to_wstring(form_result));
    if ((form_result & 1) != 1) return 0;

    Progress(L"Saving Profile");
    if (!profile->Save(kSaveMode)) {
      Progress(L"Profile was aborted for some reason");
      profiled_record_id.clear();
      return 0;
    }
    if (!StoreContent(*file_system, profile, document_path, held)) return -1;
    return ReadResult(*profile, profiled_record_id);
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
