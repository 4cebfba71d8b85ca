#pragma once
// EDocs_Class: the plug-in's wrapper around the DM client object model. One instance,
// SharedEDocs, serves every adapter. Its members are split by concern over dm/*.cpp:
// session.cpp (log-in), open_file.cpp (document retrieval), and the filing and look-up files
// as they arrive.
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
  void Disconnect();
  bool IsConnected();
  void ChangeCurrentLibrary(const std::wstring& new_library);
  std::wstring LastLibrary() const { return last_library_; }
  std::wstring LastUserID() const { return last_user_id_; }
  // Kept in memory only; never logged, shown or written.
  std::wstring LastUserPassword() const { return last_user_password_.value(); }

  // Document retrieval.
  int16_t OpenFile(const std::wstring& import_folder, std::wstring& file_name, std::wstring& record_id,
                   std::wstring& document_name);

 private:
  bool CreateConnectionObjects();
  void ClearLastLogin();

  std::shared_ptr<dm::Application> DMApplication;
  std::shared_ptr<dm::Session> DMSession;
  bool Connected = false;
  std::wstring last_library_;
  std::wstring last_user_id_;
  SecretText last_user_password_;
};

}  // namespace plexudo
