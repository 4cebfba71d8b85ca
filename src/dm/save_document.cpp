// Filing a file as a new DM document through a profile: the profile made from a form or an
// application id, the form's defaults and the given columns, the DM's profile form shown or
// skipped, the save, and the file copied to the storage path the DM assigns to version 1.
#include <memory>
#include <string>

#include "dm/edocs_class.h"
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

}  // namespace

int16_t EDocs_Class::SaveDocumentUsingProfileForm(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                                                  int16_t hide_form, const std::wstring& parent_id,
                                                  const std::wstring& docname, const std::wstring& profile_form,
                                                  const std::wstring& application_id, const std::wstring& author_id,
                                                  const std::wstring& type_id, const std::wstring& typist_id,
                                                  const std::wstring& storage, std::vector<std::wstring>& udf_names,
                                                  std::vector<std::wstring>& udf_values,
                                                  std::wstring& profiled_record_id) {
  // Declared before the try so that the copy trap can still unlock the version and release the
  // document; the references drop on every path when the call returns.
  std::shared_ptr<dm::Profile> profile;
  std::shared_ptr<dm::Version> version;
  try {
    // 1.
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

    // 2. The profile is always made in the primary library; only the folder is looked up in
    // the current one.
    const std::shared_ptr<dm::Application> application = Application();
    if (!parent_id.empty()) {
      Progress(L"Creating Profile");
      profile = Require(application->PrimaryLibrary(), L"primary library")->NewProfileByFormName(profile_form);
      Progress(L"Creating a project (i.e.Folder) object for Folder ID = " + parent_id);
      const int32_t folder_number = ToInt32(TrimText(parent_id));
      std::shared_ptr<dm::Project> project =
          Require(application->CurrentLibrary(), L"current library")->GetProject(folder_number);
      Progress(L"Setting parent project/folder. Name = " + Require(project, L"project")->Name());
      // Without a profile this fails and the trap ends the call, before the test of step 3.
      Require(Require(profile, L"profile")->Parents(), L"parent projects")->AddParent(project);
      project.reset();
    } else if (!profile_form.empty()) {
      Progress(L"Creating Profile Form using DOCS Profile_Form = " + profile_form);
      profile = Require(application->PrimaryLibrary(), L"primary library")->NewProfileByFormName(profile_form);
    } else {
      Progress(L"Selecting Profile Form for DOCS Application_ID = " + application_id);
      profile = Require(application->PrimaryLibrary(), L"primary library")->NewProfileByApplicationId(0, application_id);
    }

    // 3.
    if (!profile) {
      LogText(
          L"Profile Form was not selected. Please ensure the PROFILE_NAME and APP_ID parameters have valid values.");
      return -1;
    }

    // 4.
    Progress(L"Profile form has been selected okay");
    Require(profile->Columns(), L"column collection")->ApplyFormDefaults();
    Progress(L"Profile form defaults applied");

    // 5. A form chosen from the application id already carries it.
    if (!profile_form.empty() && !application_id.empty()) {
      Progress(L"APP_ID = " + application_id);
      SetColumn(*profile, L"APP_ID", application_id);
    }
    Progress(L"DOCNAME = " + docname);
    SetColumn(*profile, L"DOCNAME", docname);
    if (!author_id.empty()) {
      Progress(L"AUTHOR_ID = " + author_id);
      SetColumn(*profile, L"AUTHOR_ID", author_id);
    }
    if (!typist_id.empty()) {
      Progress(L"TYPIST_ID = " + typist_id);
      SetColumn(*profile, L"TYPIST_ID", typist_id);
    }
    if (!type_id.empty()) {
      Progress(L"TYPE_ID = " + type_id);
      SetColumn(*profile, L"TYPE_ID", type_id);
    }
    if (!storage.empty()) {
      Progress(L"STORAGE = " + storage);
      SetColumn(*profile, L"STORAGE", storage);
    }
    const int16_t udf_count = ArrayCount(udf_names);
    for (int16_t i = 0; i < udf_count; ++i) {
      const std::wstring& name = udf_names[static_cast<size_t>(i)];
      if (static_cast<size_t>(i) >= udf_values.size())
        throw HandledError(error_number::kSubscriptOutOfRange, L"Subscript out of range (udf_values)");
      const std::wstring& value = udf_values[static_cast<size_t>(i)];
      if (!name.empty() && !value.empty()) {
        Progress(name + L" = " + value);
        SetColumn(*profile, name, value);
      }
    }

    // 6.
    int32_t form_result = 1;
    if (hide_form == kHideFormTrue) {
      Progress(L"Hiding Profile Form");
    } else {
      Progress(L"Displaying Profile Form");
      form_result = profile->ShowProfileForm(kShowProfileFormMode);
    }

    // 7.
    if (edocs_build == V_6X) SetColumn(*profile, L"ITEM_TYPE", L"D");

    // 8.
    Progress(L"Profile Form return value = " + std::to_wstring(form_result));

    // 9.
    if ((form_result & 1) != 1) return 0;

    // 10.
    Progress(L"Saving Profile");
    if (!profile->Save(kSaveMode)) {
      Progress(L"Profile was aborted for some reason");
      profiled_record_id.clear();
      return 0;
    }

    // 11.
    Progress(L"Attempting to set the Version");
    version = profile->CurrentVersion();

    // 12.
    Progress(L"Attempting to lock the Version for editing");
    Require(version, L"version")->Lock(kLockMode);

    // 13.
    Progress(L"The NFS Server must be started on the DM Server otherwise the file copy will fail!");
    Progress(L"Attempting to copy the file to the Version Filepath");
    Progress(L"Source file = " + document_path);

    // 14.
    Progress(L"Version file = " + version->FilePath());

    // 15.
    try {
      file_system->CopyFile(document_path, version->FilePath(), true);
    } catch (...) {
      const ErrorTrap trap;
      IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
      IgnoreErrors([] {
        LogMessage(L"File Copy Failed. Most likely because the NFS Server is not started on the DM Server!",
                   level::kError);
      });
      // The document stays without its file, but not locked: both clean-up calls run, and one
      // that fails is written like any trapped error.
      const auto clean_up = [](auto&& body) {
        try {
          body();
        } catch (...) {
          const ErrorTrap clean_up_trap;
          IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
        }
      };
      clean_up([&] { version->Unlock(kLockMode); });
      clean_up([&] { profile->ReleaseDocument(); });
      return -1;
    }

    // 16.
    Progress(L"Attempting to notify that upload is complete");
    version->NotifyUploadComplete(dm::ObjectRef{});

    // 17.
    Progress(L"Attempting to unlock the Version");
    version->Unlock(kLockMode);

    // 18.
    Progress(L"Attempting to release the Document");
    profile->ReleaseDocument();

    // 19.
    if (!profile->CurrentVersion()) {
      LogText(L"Error saving document: " + profile->ErrDescription());
      profiled_record_id.clear();
      return -1;
    }
    Progress(L"Saved Document Number = " + std::to_wstring(profile->DocumentNumber()));
    profiled_record_id = std::to_wstring(profile->DocumentNumber());
    return 1;
  } catch (...) {
    const ErrorTrap trap;
    // Should the host's log fail too, the failure result still reaches the caller.
    IgnoreErrors([] { LogError(kSource, kProcedure, CurrentError().description); });
    profile.reset();
    return -1;
  }
}

}  // namespace plexudo
