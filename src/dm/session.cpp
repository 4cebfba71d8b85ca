// EDocs_Class, session side: the two DM objects, the log-in with its reuse rule and the login
// dialog, recovery after a failure of a running DM client, disconnecting, and the recorded
// library.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "dialogs/login_form.h"
#include "dm/dm_access.h"
#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "platform/platform.h"

namespace plexudo {
namespace {

constexpr wchar_t kSource[] = L"EDocs_Class";

}  // namespace

bool IsSessionConnected() {
  const std::shared_ptr<EDocs_Class> edocs = SharedEDocs;
  return edocs != nullptr && edocs->IsConnected();
}

EDocs_Class::~EDocs_Class() {
  // No log-off: releasing the objects ends the log-in.
  ReleaseConnectionObjects();
}

void EDocs_Class::ReleaseConnectionObjects() noexcept {
  // Each object leaves its member before it ends, so nothing its end reaches finds it half gone;
  // the end itself never raises (the DM client's objects release without raising), and what a
  // release may still raise on the way is dropped here, the Application object first.
  IgnoreErrors([this] { std::shared_ptr<dm::Application> released = std::move(DMApplication); });
  IgnoreErrors([this] { std::shared_ptr<dm::Session> released = std::move(DMSession); });
}

void EDocs_Class::ClearLastLogin() {
  last_library_.clear();
  last_user_id_.clear();
  last_user_password_.Clear();
}

bool EDocs_Class::CreateConnectionObjects() {
  bool application_created = false;
  try {
    if (!DMApplication) {
      std::shared_ptr<dm::Application> application = DmClientFactory()->CreateApplication();
      if (!application) RaiseCannotCreateObject();
      DMApplication = std::move(application);
      application_created = true;
    }
    if (!DMSession) {
      std::shared_ptr<dm::Session> session = DmClientFactory()->CreateSession();
      if (!session) RaiseCannotCreateObject();
      DMSession = std::move(session);
    }
    return true;
  } catch (...) {
    const ErrorTrap trap;
    LogError(kSource, L"CreateConnectionObjects", CurrentError().description);
    LogMessage(L"eDOCS Application Object Instantiated = " + BoolText(application_created), level::kDetail);
    // Only reached when the Session object was not created.
    LogMessage(L"eDOCS Session Object Instantiated = " + BoolText(false), level::kDetail);
    return false;
  }
}

bool EDocs_Class::IsConnected() {
  if (!DMApplication || !DMSession) Connected = false;
  return Connected;
}

// One run of Connect: the working copies of the credentials, which the login dialog may
// replace, and the trap that is active. Every step runs under that trap; a step answers false
// when Connect must end now with False.
class ConnectRun {
 public:
  ConnectRun(EDocs_Class& edocs, const std::wstring& library_name, const std::wstring& user_id,
             const std::wstring& user_password, std::wstring& error_message)
      : edocs_(edocs),
        library_name_(library_name),
        error_message_(error_message),
        user_id_(user_id),
        password_(user_password),
        screen_(CurrentScreen()) {}

  bool Run() {
    if (!Start()) return false;
    trap_ = Trap::NoOpenLogin;
    bool connected = false;
    if (!Step([&] { connected = edocs_.IsConnected(); })) return false;
    if (connected) {
      if (ReuseOpenLogin()) {
        edocs_.Connected = true;
        return true;
      }
    } else if (!CreateObjects()) {
      return false;
    }
    if (user_id_.empty() && password_.value().empty() && !AskForLogin()) return false;
    return LogIn();
  }

 private:
  // Start: a failure is a login prompt error. NoOpenLogin: no log-in was open at the start.
  // OpenLogin: one was, and a failure may mean the DM client has gone away, so the run goes on.
  enum class Trap { Start, NoOpenLogin, OpenLogin };

  bool Step(const std::function<void()>& body) {
    try {
      body();
      return true;
    } catch (...) {
      const ErrorTrap handling;
      return Trapped(CurrentError());
    }
  }
  // Runs the steps in order; false as soon as one of them ends Connect.
  bool Steps(std::initializer_list<std::function<void()>> bodies) {
    for (const auto& body : bodies)
      if (!Step(body)) return false;
    return true;
  }

  // What the active trap does with a failed step; false when Connect ends.
  bool Trapped(const ErrorInfo& error) {
    const std::wstring number = std::to_wstring(error.number);
    switch (trap_) {
      case Trap::Start:
        IgnoreErrors([&] { LogError(kSource, L"Connect", L"[" + number + L"] " + error.description); });
        error_message_ = L"Login prompt error: [" + number + L"] " + error.description;
        break;
      case Trap::NoOpenLogin:
        IgnoreErrors([&] { LogError(kSource, L"Connect", L"[" + number + L"]" + error.description); });
        error_message_ = L"Problem connecting to eDocs DM Library, Error: [" + number + L"]" + error.description;
        break;
      case Trap::OpenLogin: {
        const std::wstring text =
            L"eDocs Session or Application error detected. Maybe DM client has shut down. Error: [" + number +
            L"] " + error.description;
        IgnoreErrors([&] { LogError(kSource, L"Connect", text); });
        error_message_ = text;
        IgnoreErrors(
            [&] { LogMessage(L"Attempting to re-intialise Application and Session objects.", level::kProgress); });
        IgnoreErrors([&] { edocs_.CreateConnectionObjects(); });
        return true;
      }
    }
    edocs_.ClearLastLogin();
    edocs_.Connected = false;
    return false;
  }

  // The normal pointer while nothing is asked of the DM, and no message from an earlier call.
  bool Start() {
    return Step([&] {
      if (screen_) screen_->SetMousePointer(MousePointer::Default);
      error_message_.clear();
    });
  }

  // A log-in still open is reused when no credentials are handed in, or the same ones for the
  // same library.
  bool ReuseOpenLogin() {
    trap_ = Trap::OpenLogin;
    bool reuse = false;
    Step([&] {
      const bool no_credentials = user_id_.empty() && password_.value().empty();
      const bool same_login = user_id_ == edocs_.last_user_id_ &&
                              password_.value() == edocs_.last_user_password_.value() &&
                              library_name_ == edocs_.last_library_;
      reuse = !edocs_.last_library_.empty() && !edocs_.last_user_id_.empty() && (no_credentials || same_login);
    });
    if (!reuse) return false;
    Step([&] {
      if (!library_name_.empty())
        LogMessage(L"Reusing library " + library_name_ + L", UserId = " + edocs_.last_user_id_, level::kProgress);
      else
        LogMessage(L"Reusing default library, UserId = " + edocs_.last_user_id_, level::kProgress);
    });
    return true;
  }

  // The DM's Application and Session objects, when no log-in is open.
  bool CreateObjects() {
    bool created = false;
    if (!Steps({[&] { LogMessage(L"Instantiating eDocs connection objects.", level::kProgress); },
                [&] { created = edocs_.CreateConnectionObjects(); }}))
      return false;
    if (!created) {
      error_message_ = L"Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC.";
      return false;
    }
    return true;
  }

  // Without credentials the login dialog asks for them; cancelled, Connect ends.
  bool AskForLogin() {
    std::unique_ptr<Login_Form> form;
    auto login_form = [&]() -> Login_Form& {
      if (!form) RaiseObjectMissing(L"Login_Form");
      return *form;
    };
    auto release_form = [&] {
      login_form().Unload();
      form.reset();
    };
    bool cancelled = false;  // a result that cannot be read counts as OK
    if (!Steps({[&] { LogMessage(L"UserId and Password is blank. Showing Login form.", level::kProgress); },
                [&] { form = std::make_unique<Login_Form>(); },
                [&] { login_form().caption = L"Enter eDocs DM login & password"; },
                [&] { login_form().control(L"txtUserName").text.clear(); },
                [&] { login_form().control(L"txtPassword").text.clear(); },
                [&] { Require(screen_, L"Screen")->ShowModal(login_form()); },
                [&] { cancelled = login_form().DialogResult != -1; }}))
      return false;
    if (cancelled) {
      if (!Steps({[&] { LogMessage(L"User canceled Login form.", level::kProgress); },
                  [&] { edocs_.ClearLastLogin(); },
                  [&] { error_message_ = L"eDocs Login/Password were not specified"; }}))
        return false;
      Step(release_form);
      return false;
    }
    return Steps({[&] {
                    LogMessage(L"Login form returned UserId = " + login_form().control(L"txtUserName").text,
                               level::kProgress);
                  },
                  [&] { user_id_ = login_form().control(L"txtUserName").text; },
                  [&] { password_.Set(login_form().control(L"txtPassword").text); },
                  release_form});
  }

  // The log-in under the hourglass, and the session started. From here on every return sets
  // the default pointer back first. An error number that cannot be read counts as a refusal.
  bool LogIn() {
    // Strong references for each DM call: a recovery or a disconnect may replace the members.
    auto application = [&] { return Require(edocs_.DMApplication, L"DMApplication"); };
    auto session = [&] { return Require(edocs_.DMSession, L"DMSession"); };
    if (!Steps({[&] {
                  pointer_back_.emplace(screen_);
                  if (screen_) screen_->SetMousePointer(MousePointer::Hourglass);
                },
                [&] {
                  if (!library_name_.empty())
                    LogMessage(L"Attempting login to library = " + library_name_ + L" ,Userid = " + user_id_,
                               level::kProgress);
                  else
                    LogMessage(L"Attempting login to default library, Userid = " + user_id_, level::kProgress);
                },
                [&] { application()->LogIn(library_name_, user_id_, password_.value()); }}))
      return false;
    bool refused = true;
    if (!Step([&] { refused = application()->ErrNumber() != 0; })) return false;
    if (refused) {
      if (!Steps({[&] { error_message_ = application()->ErrDescription(); },
                  [&] { LogMessage(error_message_, level::kDmCondition); }}))
        return false;
      edocs_.ClearLastLogin();
      edocs_.Connected = false;
      return false;
    }
    if (!Steps({[&] { session()->StartSession(); },
                [&] {
                  edocs_.last_library_ = library_name_;
                  edocs_.last_user_id_ = user_id_;
                  edocs_.last_user_password_.Set(password_.value());
                }}))
      return false;
    edocs_.Connected = true;
    return true;
  }

  EDocs_Class& edocs_;
  const std::wstring& library_name_;
  std::wstring& error_message_;
  std::wstring user_id_;
  SecretText password_;
  // Held for the whole call: the login dialog pumps the host's messages, and the host may
  // install another platform meanwhile.
  const std::shared_ptr<Screen> screen_;
  Trap trap_ = Trap::Start;
  // Last, so that it sets the default pointer back before anything else of the run goes.
  std::optional<DefaultPointerOnExit> pointer_back_;
};

bool EDocs_Class::Connect(const std::wstring& library_name, const std::wstring& user_id,
                          const std::wstring& user_password, std::wstring& error_message) {
  try {
    ConnectRun run(*this, library_name, user_id, user_password, error_message);
    return run.Run();
  } catch (...) {
    // Only the working copies can fail outside the steps (no memory); nothing was changed yet.
    return false;
  }
}

void EDocs_Class::Disconnect() noexcept {
  Connected = false;
  ClearLastLogin();
  ReleaseConnectionObjects();
}

void EDocs_Class::ChangeCurrentLibrary(const std::wstring& new_library) {
  if (ToUpperText(last_library_) == ToUpperText(new_library)) return;
  LogMessage(L"Changed library from " + last_library_ + L" to " + new_library, level::kProgress);
  last_library_ = new_library;
}

}  // namespace plexudo
