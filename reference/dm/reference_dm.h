#pragma once
// The reference DM client: the DM client object model (src/dm/dm_client.h) implemented on a
// DmStore. Its own forms (Quick Retrieve, profile form, version chooser, new-version form,
// access form, look-up list) are FormModels shown on the Screen handed in, so the operator that
// answers the plug-in's dialogs answers these too. Every object-model call is written to the
// call journal, and the fault plan can make chosen calls fail. Form and control names, error
// numbers and texts are listed in docs/reference-dm.md.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dm/dm_client.h"
#include "platform/screen.h"
#include "reference/dm/dm_store.h"

namespace plexudo::reference {

// One object-model call: "Application.LogIn", "Profile.Save", "QuickRetrieve.Show", ... with
// its arguments as texts (passwords as "***"; an absent optional argument as "<none>").
struct JournalEntry {
  std::wstring operation;
  std::vector<std::wstring> arguments;
  bool failed = false;  // the call raised an injected fault or a stopped-client error
  std::optional<MousePointer> pointer;  // the mouse pointer when the call was made, when known
};

class CallJournal {
 public:
  void Record(JournalEntry entry) {
    if (pointer_source_) entry.pointer = pointer_source_();
    entries_.push_back(std::move(entry));
  }
  // Where the journal sees the mouse pointer of the moment a call is made (without a call on
  // the screen, which would count as one).
  void set_pointer_source(std::function<MousePointer()> source) { pointer_source_ = std::move(source); }
  const std::vector<JournalEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }
  void MarkFailed(size_t index);
  // The calls of one operation, in order.
  std::vector<JournalEntry> Calls(const std::wstring& operation) const;
  int Count(const std::wstring& operation) const;
  // Every operation name in order of the calls.
  std::vector<std::wstring> Operations() const;

 private:
  std::vector<JournalEntry> entries_;
  std::function<MousePointer()> pointer_source_;
};

// Numbers and texts of the reference DM's own errors.
namespace dm_error {
inline constexpr int32_t kCannotCreate = 429;  // "ActiveX component can't create object"
inline constexpr int32_t kStopped = -2147023174;  // "The RPC server is unavailable."
inline constexpr int32_t kCollection = -2147220992;  // an item the collection lacks
inline constexpr int32_t kNotLoggedIn = -2147220991;
inline constexpr int32_t kLogInRefused = -2147220990;
inline constexpr int32_t kUnknownLibrary = -2147220989;
inline constexpr int32_t kSaveRefused = -2147220988;
inline constexpr int32_t kVersionFailed = -2147220987;
inline constexpr int32_t kReadOnly = -2147220986;
inline constexpr int32_t kInvalidArgument = -2147220985;
inline constexpr int32_t kNoSuchProperty = 438;  // "Object doesn't support this property or method"
inline constexpr int32_t kSqlFailed = -2147220984;
}  // namespace dm_error

// Faults to inject. Calls are counted from the moment a fault is planned: nth 1 is the next
// call of that operation. A planned fault fires once.
class FaultPlan {
 public:
  struct Raise {
    int32_t number = 0;
    std::wstring description;
  };
  // The nth call of `operation` raises HandledError(number, description) before doing anything.
  // Creation operations are named "ClientFactory.CreateApplication", "...CreateSession",
  // "...CreateQuickRetrieve", "...CreateSqlQuery".
  void RaiseAt(const std::wstring& operation, int nth, int32_t number, std::wstring description);
  // The nth call of an operation that answers an object answers none instead
  // (e.g. "Application.CurrentLibrary", "Profile.CurrentVersion", "Library.GetProject"),
  // and a count ("Application.LibraryCount", "Library.FormCount", "ColumnCollection.Count",
  // "TrusteeList.Count", "QuickRetrieve.SelectionCount", "SqlQuery.RowCount") answers 0 (an
  // empty collection); the object's ErrNumber and ErrDescription are set to `error` when one
  // is given.
  void AnswerNoneAt(const std::wstring& operation, int nth, std::optional<Raise> error = std::nullopt);
  // Every creation raises 429 "ActiveX component can't create object" (DM client not installed).
  void RefuseCreation(bool refuse = true) { refuse_creation_ = refuse; }
  // The DM client stops: every call on an object created before now raises kStopped
  // "The RPC server is unavailable."; objects created afterwards work (a restarted client).
  void StopClient();
  // The next QuickRetrieve.Show answers `answer` without showing its form, and its
  // ErrDescription then reads `description`.
  void QuickRetrieveAnswer(int16_t answer, std::wstring description);
  // Forgets every planned fault and restarts the client.
  void Clear();

  // ---- used by the client ----
  // Counts the call; answers the fault to raise now, if any.
  std::optional<Raise> OnCall(const std::wstring& operation, int64_t object_generation);
  // After OnCall: whether this call answers none, and the error to record with it.
  bool TakeAnswerNone(const std::wstring& operation, std::optional<Raise>* error);
  bool refuse_creation() const { return refuse_creation_; }
  int64_t NextGeneration() { return ++generation_; }
  std::optional<std::pair<int16_t, std::wstring>> TakeQuickRetrieveAnswer();

 private:
  struct Planned {
    std::wstring operation;
    int remaining;  // calls still to let through
    bool answer_none;
    Raise raise;
    bool has_error = false;  // answer_none: record raise as the object's error
  };
  std::vector<Planned> planned_;
  std::map<std::wstring, std::optional<Raise>> none_now_;
  bool refuse_creation_ = false;
  int64_t generation_ = 0;
  int64_t stopped_before_ = 0;  // objects of a generation <= this fail
  std::optional<std::pair<int16_t, std::wstring>> quick_retrieve_answer_;
};

// What the client's objects share: the store, the screen, the journal, the fault plan and who is
// logged in. Held by every object, so an object outlives the client that made it.
struct ClientState {
  std::shared_ptr<DmStore> store;
  std::shared_ptr<Screen> screen;
  CallJournal journal;
  FaultPlan faults;
  // Log-ins by Application object, in order of log-in; the last one is the client's current
  // log-in, which the Quick Retrieve form searches.
  struct LogIn {
    const void* application;
    std::wstring user_id;
    std::wstring library;  // the current library
  };
  std::vector<LogIn> log_ins;
  std::map<std::wstring, std::wstring> tokens;  // token -> user id
  bool session_started = false;

  // Journals the call, then raises the fault planned for it (or the stopped-client error).
  void Enter(const std::wstring& operation, std::vector<std::wstring> arguments, int64_t generation);
  void NoteLogIn(const void* application, const std::wstring& user_id, const std::wstring& library);
  void NoteLogOut(const void* application);
  const LogIn* CurrentLogIn() const;
  bool IsLoggedIn(const std::wstring& user_id) const;
};

class ReferenceDmClient : public dm::ClientFactory {
 public:
  ReferenceDmClient(std::shared_ptr<DmStore> store, std::shared_ptr<Screen> screen);

  std::shared_ptr<dm::Application> CreateApplication() override;
  std::shared_ptr<dm::Session> CreateSession() override;
  std::shared_ptr<dm::QuickRetrieve> CreateQuickRetrieve() override;
  std::shared_ptr<dm::SqlQuery> CreateSqlQuery() override;

  CallJournal& journal() { return state_->journal; }
  FaultPlan& faults() { return state_->faults; }
  DmStore& store() { return *state_->store; }
  const std::shared_ptr<DmStore>& shared_store() const { return state_->store; }
  void set_screen(std::shared_ptr<Screen> screen) { state_->screen = std::move(screen); }

  // The security token for a user who is logged in through an Application object of this
  // client (a reference-only call, not part of the object model and not journaled): a fresh
  // random text each time, accepted by the SQL object while that user stays logged in.
  // Raises HandledError(dm_error::kNotLoggedIn, ...) when the user is not logged in.
  std::wstring IssueSecurityToken(const std::wstring& user_id);

 private:
  std::shared_ptr<ClientState> state_;
};

}  // namespace plexudo::reference
