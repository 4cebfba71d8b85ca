// The reference DM client: factory, journal, fault plan, and the Application, Session,
// Library, form description and project objects.
#include "reference/dm/reference_dm.h"

#include <algorithm>

#include "foundation/shared_code.h"
#include "reference/dm/dm_objects.h"
#include "reference/dm/sha256.h"

namespace plexudo::reference {

// ---- Journal ----

std::vector<JournalEntry> CallJournal::Calls(const std::wstring& operation) const {
  // Returns copies in the order of recording, so the caller's list does not follow later calls or
  // later failure marks.
  std::vector<JournalEntry> out;
  for (const auto& e : entries_)
    if (e.operation == operation) out.push_back(e);
  return out;
}

int CallJournal::Count(const std::wstring& operation) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [&](const JournalEntry& e) { return e.operation == operation; }));
}

std::vector<std::wstring> CallJournal::Operations() const {
  std::vector<std::wstring> out;
  for (const auto& e : entries_) out.push_back(e.operation);
  return out;
}

// An index past the end is ignored. That also covers callers that pass size() - 1 on an empty
// journal, where the subtraction wraps to the largest size_t.
void CallJournal::MarkFailed(size_t index) {
  if (index < entries_.size()) entries_[index].failed = true;
}

// ---- Fault plan ----

void FaultPlan::RaiseAt(const std::wstring& operation, int nth, int32_t number, std::wstring description) {
  // The count starts at the moment of planning, not at the first call in the journal. With nth 3,
  // the next two calls of the operation pass and the third raises; 0 or a negative nth means the
  // very next call.
  planned_.push_back({operation, std::max(nth, 1), false, {number, std::move(description)}, false});
}

void FaultPlan::AnswerNoneAt(const std::wstring& operation, int nth, std::optional<Raise> error) {
  // A plan holds a Raise even when no error was given, so has_error records whether it means
  // anything. OnCall turns the pair back into an optional.
  Planned p{operation, std::max(nth, 1), true, {}, error.has_value()};
  if (error) p.raise = *error;
  planned_.push_back(std::move(p));
}

// Marks every generation handed out so far as stopped. OnCall refuses objects at or below the
// mark, so there is no list of objects to update.
void FaultPlan::StopClient() { stopped_before_ = generation_; }

void FaultPlan::QuickRetrieveAnswer(int16_t answer, std::wstring description) {
  quick_retrieve_answer_ = std::make_pair(answer, std::move(description));
}

// The generation counter is left alone, so live objects keep their place in the order. With the
// mark back at 0, objects with a generation above 0 answer again, even those made before the stop.
void FaultPlan::Clear() {
  planned_.clear();
  none_now_.clear();
  refuse_creation_ = false;
  stopped_before_ = 0;
  quick_retrieve_answer_.reset();
}

// Decides the fate of one call: a returned Raise makes it fail, and a due "answer none" is put in
// none_now_ for TakeAnswerNone to pick up during the same call.
std::optional<FaultPlan::Raise> FaultPlan::OnCall(const std::wstring& operation, int64_t object_generation) {
  // An "answer none" planned for an earlier call that never got to use it does not carry over.
  none_now_.clear();
  // This comes before the plans are counted, so calls on a stopped object use up none of them.
  if (object_generation <= stopped_before_) return Raise{dm_error::kStopped, L"The RPC server is unavailable."};
  std::optional<Raise> raise;
  for (auto it = planned_.begin(); it != planned_.end();) {
    // The order of the two tests matters: the count goes down only for a matching operation. A
    // plan with remaining 2 drops to 1 and stays on the first matching call, then drops to 0 on
    // the second and is carried out below.
    if (it->operation != operation || --it->remaining > 0) {
      ++it;
      continue;
    }
    if (it->answer_none) {
      none_now_[operation] = it->has_error ? std::optional<Raise>(it->raise) : std::nullopt;
    } else if (!raise) {
      // When several raises fall due on the same call, the one planned first wins. The others are
      // erased with it and do not move on to a later call.
      raise = it->raise;
    }
    // erase returns the element after the removed one, so this path must not advance the iterator
    // as well.
    it = planned_.erase(it);
  }
  return raise;
}

// Gives each due answer once, as the entry is erased on reading. The error is written only when an
// answer is found, and may then be nullopt, meaning an empty answer without an error.
bool FaultPlan::TakeAnswerNone(const std::wstring& operation, std::optional<Raise>* error) {
  auto it = none_now_.find(operation);
  if (it == none_now_.end()) return false;
  if (error) *error = it->second;
  none_now_.erase(it);
  return true;
}

std::optional<std::pair<int16_t, std::wstring>> FaultPlan::TakeQuickRetrieveAnswer() {
  auto answer = std::move(quick_retrieve_answer_);
  // Moving the value out of an optional leaves it engaged, so without this reset the next Show
  // would be given a moved-from answer.
  quick_retrieve_answer_.reset();
  return answer;
}

// ---- Client state ----

void ClientState::Enter(const std::wstring& operation, std::vector<std::wstring> arguments, int64_t generation) {
  // The call is recorded before the fault plan is asked, so a call that is made to fail still
  // shows in the journal. The entry starts as not failed and is marked below if a fault is due.
  journal.Record({operation, std::move(arguments), false, std::nullopt});
  if (auto raise = faults.OnCall(operation, generation)) {
    journal.MarkFailed(journal.entries().size() - 1);
    throw HandledError(raise->number, raise->description);
  }
}

// Dropping the application's earlier entry first keeps it to one log-in at most, and adding the
// new one at the end makes it the current log-in. Because the old entry goes first, a user who
// logs in again loses their tokens unless another application also has them logged in.
void ClientState::NoteLogIn(const void* application, const std::wstring& user_id, const std::wstring& library) {
  NoteLogOut(application);
  log_ins.push_back({application, user_id, library});
}

void ClientState::NoteLogOut(const void* application) {
  // The log-in must go before the tokens are sifted, since IsLoggedIn reads this same list. A user
  // logged in through two applications keeps their tokens until the second one logs out.
  std::erase_if(log_ins, [&](const LogIn& l) { return l.application == application; });
  // A token lives only while its user is logged in somewhere.
  std::erase_if(tokens, [&](const auto& t) { return !IsLoggedIn(t.second); });
}

// The latest log-in still standing counts as current: if A logs in, then B, and B logs out, A is
// current again. The pointer leads into the vector, so use it or copy from it before the next
// log-in or log-out.
const ClientState::LogIn* ClientState::CurrentLogIn() const { return log_ins.empty() ? nullptr : &log_ins.back(); }

bool ClientState::IsLoggedIn(const std::wstring& user_id) const {
  return std::any_of(log_ins.begin(), log_ins.end(), [&](const LogIn& l) { return l.user_id == user_id; });
}

// ---- The client ----

ReferenceDmClient::ReferenceDmClient(std::shared_ptr<DmStore> store, std::shared_ptr<Screen> screen)
    : state_(std::make_shared<ClientState>()) {
  state_->store = std::move(store);
  state_->screen = std::move(screen);
}

namespace {
// The counterpart of Enter for calls that have no object yet. A general refusal is tested before
// the plans, so refused creations do not count towards a planned nth call.
void EnterCreation(ClientState& state, const wchar_t* operation) {
  state.journal.Record({operation, {}, false, std::nullopt});
  if (state.faults.refuse_creation()) {
    state.journal.MarkFailed(state.journal.entries().size() - 1);
    throw HandledError(dm_error::kCannotCreate, L"ActiveX component can't create object");
  }
  // Creation is never subject to the stopped client: a new object is a restarted client.
  if (auto raise = state.faults.OnCall(operation, INT64_MAX)) {
    state.journal.MarkFailed(state.journal.entries().size() - 1);
    throw HandledError(raise->number, raise->description);
  }
}
}  // namespace

std::shared_ptr<dm::Application> ReferenceDmClient::CreateApplication() {
  // This runs before the object is made, so a failed creation leaves no object behind and takes no
  // generation number. The other Create methods keep the same order.
  EnterCreation(*state_, L"ClientFactory.CreateApplication");
  return detail::MakeApplication(state_);
}

std::shared_ptr<dm::Session> ReferenceDmClient::CreateSession() {
  EnterCreation(*state_, L"ClientFactory.CreateSession");
  return detail::MakeSession(state_);
}

std::shared_ptr<dm::QuickRetrieve> ReferenceDmClient::CreateQuickRetrieve() {
  EnterCreation(*state_, L"ClientFactory.CreateQuickRetrieve");
  return detail::MakeQuickRetrieve(state_);
}

std::shared_ptr<dm::SqlQuery> ReferenceDmClient::CreateSqlQuery() {
  EnterCreation(*state_, L"ClientFactory.CreateSqlQuery");
  return detail::MakeSqlQuery(state_);
}

// Works without a journal entry or a fault check, unlike the Create methods. The user id must
// match a log-in exactly, including case.
std::wstring ReferenceDmClient::IssueSecurityToken(const std::wstring& user_id) {
  if (!state_->IsLoggedIn(user_id))
    throw HandledError(dm_error::kNotLoggedIn, L"The user " + user_id + L" is not logged in.");
  const auto bytes = RandomBytes(24);
  // The 24 random bytes become 48 hex digits. Each call adds another token, so one user may hold
  // several; NoteLogOut removes them all once the user has no log-in left.
  const std::wstring token = FromUtf8(ToHex(bytes.data(), bytes.size()));
  state_->tokens[token] = user_id;
  return token;
}

namespace detail {

void Raise(int32_t number, const std::wstring& description) { throw HandledError(number, description); }

std::wstring ArgText(bool value) { return value ? L"True" : L"False"; }
// A missing value gets its own text, so the journal can tell it from an empty string.
std::wstring ArgText(const std::optional<std::wstring>& value) { return value ? *value : L"<none>"; }

// The generation is read through the member state_, because the parameter has been moved from by
// then. Members are set in the order of their declaration, so state_ has to be declared before
// generation_.
ObjectBase::ObjectBase(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error)
    : state_(std::move(state)), generation_(state_->faults.NextGeneration()), error_(std::move(error)) {}

// Takes the answer that OnCall set aside for this operation. A planned error is only stored in
// error_, not thrown, so the caller returns its empty value and the error has to be asked for
// separately.
bool ObjectBase::AnswerNone(const wchar_t* operation) {
  std::optional<FaultPlan::Raise> error;
  if (!state_->faults.TakeAnswerNone(operation, &error)) return false;
  if (error) error_->Set(error->number, error->description);
  return true;
}

// The screen is optional when the client is built; its absence shows only when a form is about to
// be opened.
Screen& ObjectBase::screen() {
  if (!state_->screen) Raise(error_number::kObjectMissing, L"The DM client has no screen to show its forms on.");
  return *state_->screen;
}

// The entry is given by index instead of taken as the last one, so the right call is marked even
// if others were recorded after it.
void ObjectBase::Failed(size_t entry, int32_t number, const std::wstring& description) {
  state_->journal.MarkFailed(entry);
  error_->Set(number, description);
}

namespace {

[[noreturn]] void RaiseCollection(const std::wstring& what) {
  Raise(dm_error::kCollection, L"Item " + what + L" was not found in the collection.");
}

void RequireLogIn(const LogInState& login) {
  if (!login.logged_in) Raise(dm_error::kNotLoggedIn, L"No user is logged in to the DM.");
}

// Holds copies of the form's name and type, so the answers stay the same if the form changes in
// the store.
class FormDescriptionImpl : public dm::FormDescription, ObjectBase {
 public:
  FormDescriptionImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error, std::wstring name,
                      int16_t type_code)
      : ObjectBase(std::move(state), std::move(error)), name_(std::move(name)), type_code_(type_code) {}
  std::wstring Name() override {
    return Call(L"FormDescription.Name", {}, Reset::Keep, [&] { return name_; });
  }
  int16_t FormTypeCode() override {
    return Call(L"FormDescription.FormTypeCode", {}, Reset::Keep, [&] { return type_code_; });
  }

 private:
  std::wstring name_;
  int16_t type_code_;
};

// A snapshot of a folder, taken when it was fetched. The number and library are kept beside the
// name so that ProjectNumber can identify the folder later.
class ProjectImpl : public dm::Project, ObjectBase {
 public:
  ProjectImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error, const DocumentInfo& document)
      : ObjectBase(std::move(state), std::move(error)),
        number_(document.number),
        library_(document.library),
        name_(document.document_name()) {}
  std::wstring Name() override {
    return Call(L"Project.Name", {}, Reset::Keep, [&] { return name_; });
  }
  int32_t number() const { return number_; }
  const std::wstring& library() const { return library_; }

 private:
  int32_t number_;
  std::wstring library_;
  std::wstring name_;
};

// Shares the log-in and error state of the application that made it. When that application logs in
// anew, a library obtained earlier follows: it raises errors after a refused log-in and works for
// the new user after a successful one. Its own name stays fixed.
class LibraryImpl : public dm::Library, ObjectBase {
 public:
  LibraryImpl(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
              std::shared_ptr<LogInState> login, std::wstring name)
      : ObjectBase(std::move(state), std::move(error)), login_(std::move(login)), name_(std::move(name)) {}

  std::wstring Name() override {
    return Call(L"Library.Name", {}, Reset::Keep, [&] { return name_; });
  }
  int32_t FormCount() override {
    return Call(L"Library.FormCount", {}, Reset::Keep, [&] {
      // The log-in is tested before AnswerNone, so a call without a log-in raises an error even
      // when an empty answer is planned for it. The other methods here that use both keep this
      // order.
      RequireLogIn(*login_);
      if (AnswerNone(L"Library.FormCount")) return int32_t{0};
      return static_cast<int32_t>(state_->store->Forms(name_).size());
    });
  }
  std::shared_ptr<dm::FormDescription> Form(int32_t index) override {
    return Call(L"Library.Form", {std::to_wstring(index)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::FormDescription> {
                  RequireLogIn(*login_);
                  const auto forms = state_->store->Forms(name_);
                  // The list is fetched on each call and counted from 1, so an index refers to the
                  // forms as they are now, not as they were when FormCount was called.
                  if (index < 1 || index > static_cast<int32_t>(forms.size())) RaiseCollection(std::to_wstring(index));
                  const auto& form = forms[static_cast<size_t>(index - 1)];
                  return std::make_shared<FormDescriptionImpl>(state_, error_, form.name, form.type_code);
                });
  }
  std::shared_ptr<dm::Profile> NewProfileByFormName(const std::wstring& form_name) override {
    return Call(L"Library.NewProfileByFormName", {form_name}, Reset::Keep, [&]() -> std::shared_ptr<dm::Profile> {
      RequireLogIn(*login_);
      if (AnswerNone(L"Library.NewProfileByFormName")) return nullptr;
      // An unknown form, or one of another type, gives null and not an error, so the caller has to
      // test the result.
      auto form = ProfileFormNamed(form_name);
      if (!form) return nullptr;
      return MakeNewProfile(state_, name_, std::move(*form), login_->user_id, {});
    });
  }
  // Goes from the application to its default form and then to a new profile with APP_ID already
  // filled in. The value comes from the store's record, not from the argument. The first parameter
  // is only journaled and has no effect on the result.
  std::shared_ptr<dm::Profile> NewProfileByApplicationId(int32_t first, const std::wstring& application_id) override {
    return Call(L"Library.NewProfileByApplicationId", {std::to_wstring(first), application_id}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::Profile> {
                  RequireLogIn(*login_);
                  if (AnswerNone(L"Library.NewProfileByApplicationId")) return nullptr;
                  const auto application = state_->store->Application(name_, application_id);
                  if (!application) return nullptr;
                  auto form = ProfileFormNamed(application->default_form);
                  if (!form) return nullptr;
                  return MakeNewProfile(state_, name_, std::move(*form), login_->user_id,
                                        {{L"APP_ID", application->app_id}});
                });
  }
  std::shared_ptr<dm::Profile> GetDocumentProfile(int32_t document_number) override {
    return Call(L"Library.GetDocumentProfile", {std::to_wstring(document_number)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::Profile> {
                  RequireLogIn(*login_);
                  if (AnswerNone(L"Library.GetDocumentProfile")) return nullptr;
                  const auto document = state_->store->Document(name_, document_number);
                  if (!document) return nullptr;
                  return MakeDocumentProfile(state_, *document, login_->user_id);
                });
  }
  std::shared_ptr<dm::Project> GetProject(int32_t document_number) override {
    return Call(L"Library.GetProject", {std::to_wstring(document_number)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::Project> {
                  RequireLogIn(*login_);
                  if (AnswerNone(L"Library.GetProject")) return nullptr;
                  const auto document = state_->store->Document(name_, document_number);
                  // A document that is missing and one that is not a folder both give null, so the
                  // caller cannot tell the two apart.
                  if (!document || !document->is_folder()) return nullptr;
                  return std::make_shared<ProjectImpl>(state_, error_, *document);
                });
  }

 private:
  // Profiles are made from forms of type 1 or 33 only.
  std::optional<FormInfo> ProfileFormNamed(const std::wstring& form_name) {
    // Names are compared exactly here, while LogIn ignores case for library names. Form lists
    // every type, so a form found there may still be turned down here.
    for (auto& form : state_->store->Forms(name_))
      if (form.name == form_name && (form.type_code == 1 || form.type_code == 33)) return form;
    return std::nullopt;
  }
  std::shared_ptr<LogInState> login_;
  std::wstring name_;
};

// Owns a fresh error and log-in state, which it hands on to the libraries it gives out. An error
// stored by one of those libraries can therefore be read through ErrNumber and ErrDescription
// here.
class ApplicationImpl : public dm::Application, ObjectBase {
 public:
  explicit ApplicationImpl(std::shared_ptr<ClientState> state)
      : ObjectBase(std::move(state), std::make_shared<ErrorState>()), login_(std::make_shared<LogInState>()) {}
  // Log-ins are keyed by the object's address. Leaving the entry would keep the user logged in and
  // could match a later object at the same address.
  ~ApplicationImpl() override { state_->NoteLogOut(this); }

  // Refusals are stored in error_ and not thrown, so the caller must read ErrNumber to learn the
  // outcome. The password is masked in the journal.
  void LogIn(const std::wstring& library_name, const std::wstring& user_id, const std::wstring& password) override {
    Call(L"Application.LogIn", {library_name, user_id, L"***"}, Reset::Clear, [&] {
      // A new log-in replaces the one before, refused or not.
      *login_ = LogInState{};
      // The client's shared list must drop the old log-in together with login_, or a refused
      // attempt would leave the earlier user current for Quick Retrieve and Session.
      state_->NoteLogOut(this);
      DmStore& store = *state_->store;
      const auto user = store.User(user_id);
      // An unknown user and a wrong password give the same number and text, so the caller cannot
      // tell which it was.
      if (!user || !store.CheckPassword(user_id, password)) {
        error_->Set(dm_error::kLogInRefused, L"Invalid user name or password.");
        return;
      }
      std::wstring library;
      // An empty name asks for the user's default library, which must exist in the store.
      if (library_name.empty()) {
        if (!store.HasLibrary(user->default_library)) {
          error_->Set(dm_error::kUnknownLibrary,
                      L"The default library of " + user_id + L" is not available: " + user->default_library);
          return;
        }
        library = user->default_library;
      } else {
        // The store's own spelling is kept, not the caller's: asking for "main" when the store has
        // "MAIN" gives "MAIN". Later lookups and comparisons use that name. If names differ only
        // in case, the last one wins.
        for (const auto& name : store.LibraryNames())
          if (EqualsIgnoreCase(name, library_name)) library = name;
        if (library.empty()) {
          error_->Set(dm_error::kUnknownLibrary, L"The library '" + library_name + L"' is not available.");
          return;
        }
      }
      // Nothing is filled in until every check has passed, so a refused log-in leaves login_
      // empty.
      login_->logged_in = true;
      login_->user_id = user_id;
      login_->current_library = library;
      // The primary library is the user's default even when another was asked for: with default
      // MAIN and a request for ARCHIVE, current is ARCHIVE and primary is MAIN. If the store has
      // no MAIN, both are ARCHIVE.
      login_->primary_library = store.HasLibrary(user->default_library) ? user->default_library : library;
      state_->NoteLogIn(this, user_id, library);
    });
  }
  int32_t ErrNumber() override {
    return Call(L"Application.ErrNumber", {}, Reset::Keep, [&] { return error_->number; });
  }
  std::wstring ErrDescription() override {
    return Call(L"Application.ErrDescription", {}, Reset::Keep, [&] { return error_->description; });
  }
  int32_t LibraryCount() override {
    return Call(L"Application.LibraryCount", {}, Reset::Keep, [&] {
      RequireLogIn(*login_);
      if (AnswerNone(L"Application.LibraryCount")) return int32_t{0};
      return static_cast<int32_t>(state_->store->LibraryNames().size());
    });
  }
  std::shared_ptr<dm::Library> LibraryItem(int32_t index) override {
    return Call(L"Application.LibraryItem", {std::to_wstring(index)}, Reset::Keep,
                [&]() -> std::shared_ptr<dm::Library> {
                  RequireLogIn(*login_);
                  const auto names = state_->store->LibraryNames();
                  if (index < 1 || index > static_cast<int32_t>(names.size())) RaiseCollection(std::to_wstring(index));
                  // Passing login_ and error_ on, instead of new ones, is what ties the library to
                  // this application's later log-ins and error calls.
                  return std::make_shared<LibraryImpl>(state_, error_, login_, names[static_cast<size_t>(index - 1)]);
                });
  }
  std::shared_ptr<dm::Library> CurrentLibrary() override {
    return Call(L"Application.CurrentLibrary", {}, Reset::Keep, [&]() -> std::shared_ptr<dm::Library> {
      // AnswerNone comes first, so a planned answer is used up even without a log-in. No log-in
      // gives null here, while LibraryItem raises an error.
      if (AnswerNone(L"Application.CurrentLibrary") || !login_->logged_in) return nullptr;
      return std::make_shared<LibraryImpl>(state_, error_, login_, login_->current_library);
    });
  }
  std::shared_ptr<dm::Library> PrimaryLibrary() override {
    return Call(L"Application.PrimaryLibrary", {}, Reset::Keep, [&]() -> std::shared_ptr<dm::Library> {
      if (AnswerNone(L"Application.PrimaryLibrary") || !login_->logged_in) return nullptr;
      return std::make_shared<LibraryImpl>(state_, error_, login_, login_->primary_library);
    });
  }

 private:
  std::shared_ptr<LogInState> login_;
};

class SessionImpl : public dm::Session, ObjectBase {
 public:
  explicit SessionImpl(std::shared_ptr<ClientState> state)
      : ObjectBase(std::move(state), std::make_shared<ErrorState>()) {}
  void StartSession() override {
    Call(L"Session.StartSession", {}, Reset::Clear, [&] {
      // Any application's log-in on this client will do, as the session is not tied to a
      // particular one. The started mark is client-wide too.
      if (!state_->CurrentLogIn()) Raise(dm_error::kNotLoggedIn, L"No user is logged in to the DM.");
      state_->session_started = true;
    });
  }
};

}  // namespace

std::shared_ptr<dm::Application> MakeApplication(std::shared_ptr<ClientState> state) {
  return std::make_shared<ApplicationImpl>(std::move(state));
}

std::shared_ptr<dm::Session> MakeSession(std::shared_ptr<ClientState> state) {
  return std::make_shared<SessionImpl>(std::move(state));
}

std::shared_ptr<dm::Project> MakeProject(std::shared_ptr<ClientState> state, std::shared_ptr<ErrorState> error,
                                         const DocumentInfo& document) {
  return std::make_shared<ProjectImpl>(std::move(state), std::move(error), document);
}

int32_t ProjectNumber(const std::shared_ptr<dm::Project>& project, const std::wstring& library) {
  // The cast gives null both for a null project and for one of another implementation, so both end
  // in the same error.
  auto* impl = dynamic_cast<ProjectImpl*>(project.get());
  if (!impl) Raise(dm_error::kInvalidArgument, L"The parent is not a project of this DM.");
  // Document numbers are looked up per library, so a folder from another library is refused before
  // its number can be used in the wrong one.
  if (impl->library() != library)
    Raise(dm_error::kInvalidArgument, L"The project " + std::to_wstring(impl->number()) + L" is in another library.");
  return impl->number();
}

}  // namespace detail
}  // namespace plexudo::reference
