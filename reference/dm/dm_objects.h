#pragma once
// The objects of the reference DM client. Internal to reference/dm: the rest of the world sees
// them only through the boundary classes of dm/dm_client.h.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dm/dm_client.h"
#include "foundation/handled_error.h"
#include "reference/dm/reference_dm.h"

namespace plexudo::reference::detail {

// What an object reports through ErrNumber and ErrDescription.
struct ErrorState {
  int32_t number = 0;
  std::wstring description;
  void Clear() {
    number = 0;
    description.clear();
  }
  void Set(int32_t n, std::wstring d) {
    number = n;
    description = std::move(d);
  }
};

[[noreturn]] void Raise(int32_t number, const std::wstring& description);

// Every object: the shared client state, the generation it was made in (for a stopped
// client) and the error record it writes its failures to.
class ObjectBase {
 protected:
  ObjectBase(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error);

  enum class Reset { Keep, Clear };
  // Journals the call, raises a planned fault, runs body; every error raised on the way is
  // written to the error record and raised again as a HandledError.
  template <class Body>
  auto Call(const wchar_t* operation, std::vector<std::wstring> arguments, Reset reset, Body&& body)
      -> decltype(body()) {
    const size_t entry = state_->journal.entries().size();
    try {
      state_->Enter(operation, std::move(arguments), generation_);
      if (reset == Reset::Clear) error_->Clear();
      return body();
    } catch (const HandledError& e) {
      Failed(entry, e.number(), e.description());
      throw;
    } catch (const std::exception& e) {
      const std::wstring text = FromUtf8(e.what());
      Failed(entry, error_number::kStandardLibrary, text);
      throw HandledError(error_number::kStandardLibrary, text);
    }
  }
  // The planned "answer none" for this call, if any; records its error.
  bool AnswerNone(const wchar_t* operation);
  void Failed(size_t entry, int32_t number, const std::wstring& description);
  // The screen the DM's forms are shown on; raises when the client has none.
  Screen& screen();

  std::shared_ptr<ClientState> state_;
  int64_t generation_;
  std::shared_ptr<ErrorState> error_;
};

// The log-in of one Application object, shared with the libraries it hands out.
struct LogInState {
  bool logged_in = false;
  std::wstring user_id;
  std::wstring primary_library;
  std::wstring current_library;
};

// A profile's working copy: values, trustees and parents until they are saved.
struct ProfileState {
  std::wstring library;
  FormInfo form;
  std::map<std::wstring, std::wstring> values;
  int32_t number = 0;  // 0 until the first save
  std::wstring user_id;
  std::vector<TrusteeInfo> trustees;
  bool trustees_changed = false;
  std::optional<std::vector<TrusteeInfo>> editing;
  std::vector<int32_t> new_parents;
};

std::shared_ptr<dm::Application> MakeApplication(std::shared_ptr<ClientState> state);
std::shared_ptr<dm::Session> MakeSession(std::shared_ptr<ClientState> state);
std::shared_ptr<dm::QuickRetrieve> MakeQuickRetrieve(std::shared_ptr<ClientState> state);
std::shared_ptr<dm::SqlQuery> MakeSqlQuery(std::shared_ptr<ClientState> state);

// A new, unsaved profile of a form (its error record is new too).
std::shared_ptr<dm::Profile> MakeNewProfile(std::shared_ptr<ClientState> state, const std::wstring& library,
                                            FormInfo form, const std::wstring& user_id,
                                            const std::map<std::wstring, std::wstring>& preset);
// The profile of a stored document.
std::shared_ptr<dm::Profile> MakeDocumentProfile(std::shared_ptr<ClientState> state, const DocumentInfo& document,
                                                 const std::wstring& user_id);
std::shared_ptr<dm::Project> MakeProject(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
                                         const DocumentInfo& document);
// The document number of a project made by MakeProject; raises for any other object.
int32_t ProjectNumber(const std::shared_ptr<dm::Project>& project, const std::wstring& library);

// The rows of a column's look-up list: the form's own rows, else the users for "AUTHOR_ID"
// and "TYPIST_ID" and the applications for "APP_ID".
std::vector<LookupRowSpec> LookupRows(DmStore& store, const std::wstring& library, const ColumnSpec& column);

// Text of a Boolean argument in the journal.
std::wstring ArgText(bool value);
std::wstring ArgText(const std::optional<std::wstring>& value);

}  // namespace plexudo::reference::detail
