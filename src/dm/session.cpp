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

bool EDocs_Class::Connect(const std::wstring& library_name, const std::wstring& user_id,
                          const std::wstring& user_password, std::wstring& error_message) {
  try {
    // Working copies, which the login dialog may replace.
    std::wstring working_user_id = user_id;
    SecretText working_password(user_password);
    // Held for the whole call: the login dialog pumps the host's messages, and the host may
    // install another platform meanwhile.
    const std::shared_ptr<Screen> screen = CurrentScreen();

    // A: the start; B: no log-in was open at the start; C: a log-in was open, and a failure
    // may mean the DM client has gone away, so the run goes on after it.
    enum class Trap { A, B, C };
    Trap trap = Trap::A;
    std::optional<DefaultPointerOnExit> pointer_back;

    // Runs one step under the active trap. Answers false when Connect must end now with False.
    auto step = [&](const std::function<void()>& body) -> bool {
      try {
        body();
        return true;
      } catch (...) {
        const ErrorTrap handling;
        const ErrorInfo error = CurrentError();
        const std::wstring number = std::to_wstring(error.number);
        switch (trap) {
          case Trap::A:
            IgnoreErrors([&] { LogError(kSource, L"Connect", L"[" + number + L"] " + error.description); });
            error_message = L"Login prompt error: [" + number + L"] " + error.description;
            ClearLastLogin();
            Connected = false;
            return false;
          case Trap::B:
            IgnoreErrors([&] { LogError(kSource, L"Connect", L"[" + number + L"]" + error.description); });
            error_message = L"Problem connecting to eDocs DM Library, Error: [" + number + L"]" + error.description;
            ClearLastLogin();
            Connected = false;
            return false;
          case Trap::C: {
            const std::wstring text =
                L"eDocs Session or Application error detected. Maybe DM client has shut down. Error: [" + number +
                L"] " + error.description;
            IgnoreErrors([&] { LogError(kSource, L"Connect", text); });
            error_message = text;
            IgnoreErrors(
                [&] { LogMessage(L"Attempting to re-intialise Application and Session objects.", level::kProgress); });
            IgnoreErrors([&] { CreateConnectionObjects(); });
            return true;
          }
        }
        return false;
      }
    };
    // Runs the steps in order; false as soon as one of them ends Connect.
    auto steps = [&](std::initializer_list<std::function<void()>> bodies) -> bool {
      for (const auto& body : bodies)
        if (!step(body)) return false;
      return true;
    };
    // Strong references for each DM call: a recovery or a disconnect may replace the members.
    auto application = [&] { return Require(DMApplication, L"DMApplication"); };
    auto session = [&] { return Require(DMSession, L"DMSession"); };

    // 1.
    if (!step([&] {
          if (screen) screen->SetMousePointer(MousePointer::Default);
          error_message.clear();
        }))
      return false;

    // 2.
    trap = Trap::B;
    bool connected = false;
    if (!step([&] { connected = IsConnected(); })) return false;

    if (connected) {
      // 3.
      trap = Trap::C;
      bool reuse = false;
      step([&] {
        const bool no_credentials = working_user_id.empty() && working_password.value().empty();
        const bool same_login = working_user_id == last_user_id_ &&
                                working_password.value() == last_user_password_.value() &&
                                library_name == last_library_;
        reuse = !last_library_.empty() && !last_user_id_.empty() && (no_credentials || same_login);
      });
      if (reuse) {
        step([&] {
          if (!library_name.empty())
            LogMessage(L"Reusing library " + library_name + L", UserId = " + last_user_id_, level::kProgress);
          else
            LogMessage(L"Reusing default library, UserId = " + last_user_id_, level::kProgress);
        });
        Connected = true;
        return true;
      }
    } else {
      // 4.
      bool created = false;
      if (!steps({[&] { LogMessage(L"Instantiating eDocs connection objects.", level::kProgress); },
                  [&] { created = CreateConnectionObjects(); }}))
        return false;
      if (!created) {
        error_message = L"Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC.";
        return false;
      }
    }

    // 5.
    if (working_user_id.empty() && working_password.value().empty()) {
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
      if (!steps({[&] { LogMessage(L"UserId and Password is blank. Showing Login form.", level::kProgress); },
                  [&] { form = std::make_unique<Login_Form>(); },
                  [&] { login_form().caption = L"Enter eDocs DM login & password"; },
                  [&] { login_form().control(L"txtUserName").text.clear(); },
                  [&] { login_form().control(L"txtPassword").text.clear(); },
                  [&] { Require(screen, L"Screen")->ShowModal(login_form()); },
                  [&] { cancelled = login_form().DialogResult != -1; }}))
        return false;
      if (cancelled) {
        if (!steps({[&] { LogMessage(L"User canceled Login form.", level::kProgress); },
                    [&] { ClearLastLogin(); },
                    [&] { error_message = L"eDocs Login/Password were not specified"; }}))
          return false;
        step(release_form);
        return false;
      }
      if (!steps({[&] {
                    LogMessage(L"Login form returned UserId = " + login_form().control(L"txtUserName").text,
                               level::kProgress);
                  },
                  [&] { working_user_id = login_form().control(L"txtUserName").text; },
                  [&] { working_password.Set(login_form().control(L"txtPassword").text); },
                  release_form}))
        return false;
    }

    // 6. From here on every return sets the default pointer back first.
    if (!step([&] {
          pointer_back.emplace(screen);
          if (screen) screen->SetMousePointer(MousePointer::Hourglass);
        }))
      return false;

    // 7. and 8.
    if (!steps({[&] {
                  if (!library_name.empty())
                    LogMessage(L"Attempting login to library = " + library_name + L" ,Userid = " + working_user_id,
                               level::kProgress);
                  else
                    LogMessage(L"Attempting login to default library, Userid = " + working_user_id, level::kProgress);
                },
                [&] { application()->LogIn(library_name, working_user_id, working_password.value()); }}))
      return false;

    // 9. An error number that cannot be read counts as a refusal.
    bool refused = true;
    if (!step([&] { refused = application()->ErrNumber() != 0; })) return false;
    if (refused) {
      if (!steps({[&] { error_message = application()->ErrDescription(); },
                  [&] { LogMessage(error_message, level::kDmCondition); }}))
        return false;
      ClearLastLogin();
      Connected = false;
      return false;
    }
    if (!steps({[&] { session()->StartSession(); },
                [&] {
                  last_library_ = library_name;
                  last_user_id_ = working_user_id;
                  last_user_password_.Set(working_password.value());
                }}))
      return false;
    Connected = true;
    return true;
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
