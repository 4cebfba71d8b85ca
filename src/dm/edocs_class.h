#pragma once
// EDocs_Class: the plug-in's wrapper around the DM client object model. One instance,
// SharedEDocs, serves every adapter. Its members are split by concern over dm/*.cpp:
// session.cpp (log-in), open_file.cpp (document retrieval), and one file per catalogue, filing
// and look-up operation. The module's export of these operations is generated from the one list
// in dm/edocs_operations.h: a new public operation is declared here and added there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dm/dm_client.h"
#include "foundation/secret_text.h"
#include "foundation/shared_objects.h"

namespace plexudo {

class EDocs_Class {
 public:
  EDocs_Class() = default;
  ~EDocs_Class();
  EDocs_Class(const EDocs_Class&) = delete;
  EDocs_Class& operator=(const EDocs_Class&) = delete;

  // Session.
  bool Connect(const std::wstring& library_name, const std::wstring& user_id, const std::wstring& user_password,
               std::wstring& error_message);
  void Disconnect() noexcept;
  bool IsConnected();
  void ChangeCurrentLibrary(const std::wstring& new_library);
  std::wstring LastLibrary() const { return last_library_; }
  std::wstring LastUserID() const { return last_user_id_; }
  // Kept in memory only; never logged, shown or written.
  std::wstring LastUserPassword() const { return last_user_password_.value(); }

  // Catalogue.
  std::vector<std::wstring> GetLibraryNames();
  std::vector<std::wstring> GetProfileFormNames(const std::wstring& filter);
  bool RequiresRecordInFile(const std::wstring& security_token, const std::wstring& library_name);

  // Filing. hide_form is a 16-bit Boolean: only True (-1) hides the form.
  int16_t SaveDocumentUsingProfileForm(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                                       int16_t hide_form, const std::wstring& parent_id, const std::wstring& docname,
                                       const std::wstring& profile_form, const std::wstring& application_id,
                                       const std::wstring& author_id, const std::wstring& type_id,
                                       const std::wstring& typist_id, const std::wstring& storage,
                                       std::vector<std::wstring>& udf_names, std::vector<std::wstring>& udf_values,
                                       std::wstring& profiled_record_id);
  int16_t SaveVersionUsingProfileForm(EDocs_Build_Enum edocs_build, const std::wstring& document_path,
                                      int16_t hide_form, const std::wstring& record_id, const std::wstring& docname,
                                      const std::wstring& profile_form, const std::wstring& application_id,
                                      const std::wstring& author_id, const std::wstring& typist_id);
  bool UploadDocument(EDocs_Build_Enum edocs_build, const std::wstring& document_path, const std::wstring& docname,
                      const std::wstring& profile_form, const std::wstring& parent_folder,
                      const std::wstring& application_id, const std::wstring& author_id,
                      std::vector<std::wstring>& document_trustees, const std::wstring& type_id,
                      const std::wstring& typist_id, const std::wstring& storage, std::vector<std::wstring>& udf_names,
                      std::vector<std::wstring>& udf_values, std::vector<std::wstring>& udf_types,
                      std::wstring& profiled_record_id);
  bool AddVersion(EDocs_Build_Enum edocs_build, const std::wstring& document_path, const std::wstring& parent_document,
                  const std::wstring& application_id, const std::wstring& author_id, const std::wstring& type_id,
                  const std::wstring& typeist_id, const std::wstring& version_comments,
                  std::wstring& profiled_record_id);
  bool GetProfileFormColumns(const std::wstring& profile_form, const std::wstring& application_id,
                             std::vector<std::wstring>& column_name, std::vector<Field_Types_Enum>& column_type,
                             std::vector<int16_t>& column_max_length, std::vector<bool>& column_readonly);

  // Look-ups and dialogs.
  int16_t ShowSelectLocationForm(std::wstring& location_name, std::wstring& location_id, std::wstring& library_name,
                                 std::wstring& profile_form);
  int16_t ShowProfileFormLookup(std::wstring& selected_text);
  int16_t ShowProfileFormColumnsLookup(const std::wstring& profile_form, const std::wstring& application_id,
                                       std::wstring& selected_text);
  int16_t ShowProfileFormColumnValueLookup(const std::wstring& profile_form_name, const std::wstring& column_name,
                                           std::wstring& selected_item);
  int16_t ShowFolderLookup(bool show_documents, std::wstring& location_name, std::wstring& location_id);
  int16_t ShowTrusteesLookup(const std::wstring& profile_form_name, std::wstring& document_security);

  // Document retrieval.
  int16_t OpenFile(const std::wstring& import_folder, std::wstring& file_name, std::wstring& record_id,
                   std::wstring& document_name);

 private:
  friend class ConnectRun;  // the steps of Connect (session.cpp)

  // The DM Application object, or the missing-object error. The caller holds the reference.
  std::shared_ptr<dm::Application> Application() const;
  // The library rule: an empty LastLibrary means the Application object's primary library,
  // otherwise its current library; the missing-object error when the DM gives none.
  std::shared_ptr<dm::Library> RuleLibrary() const;
  // The rule's line at level 8: "Using Primary Library ", or "Using " LastLibrary " Library ".
  void LogRuleLibrary() const;

  bool CreateConnectionObjects();
  void ClearLastLogin();
  // Releases DMApplication, then DMSession, ignoring any error.
  void ReleaseConnectionObjects() noexcept;

  std::shared_ptr<dm::Application> DMApplication;
  std::shared_ptr<dm::Session> DMSession;
  bool Connected = false;
  std::wstring last_library_;
  std::wstring last_user_id_;
  SecretText last_user_password_;
};

}  // namespace plexudo
