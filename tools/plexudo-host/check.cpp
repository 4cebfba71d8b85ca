/*
 * Runs the connection check of the command line: it gathers a password and a library file, loads
 * the plug-in module and reports whether the module can connect and, if asked, file a document.
 * RunCheckCommand settles the inputs first, then hands check::RunConnectionCheck a
 * ModuleComponent, whose methods turn each step into calls on the module through a Station. Bad
 * inputs end the command before any report, while a module that does not load still gets one, with
 * a null component. The password and the security token go to the shared Redactor, and the report
 * is written through a buffer that applies it.
 */
#include "check.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "connection_check.h"
#include "demo.h"
#include "foundation/handled_error.h"
#include "module_loader.h"
#include "redaction.h"
#include "reference/dm/dm_store.h"
#include "runner.h"
#include "station.h"
#include "values.h"

namespace plexudo::host {
namespace {

constexpr char kArchitecture[] =
#if defined(__x86_64__)
    "x86-64";
#elif defined(__i386__)
    "x86";
#elif defined(__aarch64__)
    "arm64";
#else
    "this machine's architecture";
#endif

// The host's log as the check hands it over: every line goes to the check as it is written.
class ConsoleLog : public PluginLog {
 public:
  explicit ConsoleLog(std::function<void(const check::LogEntry&)> sink) : sink_(std::move(sink)) {}
  void WriteLog(const std::wstring& text, int32_t level) override { sink_({text, level}); }
  // Text without a level is passed on with nullopt, which lets the sink tell it from a log line at
  // level 0.
  void WriteText(const std::wstring& text) override { sink_({text, std::nullopt}); }

 private:
  std::function<void(const check::LogEntry&)> sink_;
};

// A call into the module that raised comes back as the check's kind of failure.
template <typename Call>
auto Calling(const char* what, Call&& call) {
  // Only HandledError is translated, and other exceptions pass through unchanged. Error 76 with
  // the description "Path not found", raised under the label GetLibraryNames, becomes
  // "GetLibraryNames raised 76 Path not found".
  try {
    return call();
  } catch (const HandledError& error) {
    throw std::runtime_error(std::string(what) + " raised " + std::to_string(error.number()) + " " +
                             U8(error.description()));
  }
}

// The loaded module on the reference platform, driven as the capture station drives it.
class ModuleComponent : public check::Component {
 public:
  ModuleComponent(PlexudoModule& module, std::shared_ptr<reference::DmStore> store, std::ostream& forms,
                  const std::filesystem::path& work, const CheckCommand& options)
      : station_(module, std::move(store), ClockSpec{true}, forms, work), security_token_(options.security_token) {
    // The faults are set in the constructor, so they are in place before CreateConnection asks the
    // station for anything.
    if (options.simulate == "dm-client-missing") station_.dm->faults().RefuseCreation();
    // The storage path of the DM server cannot be reached, as when its NFS server is stopped.
    if (options.simulate == "storage-unreachable") station_.platform_faults->RaiseAt(L"CopyFile", 1, 76, L"Path not found");
  }

  // A missing connection is answered as false with a reason, not thrown. The methods that go
  // through Connection() throw in that state, so this one has to succeed before them.
  bool CreateConnection(std::string& why) override {
    station_.CreateConnection();
    if (!station_.connection) why = "the module answered no object";
    return station_.connection != nullptr;
  }
  bool Initialise(std::function<void(const check::LogEntry&)> sink) override {
    log_ = std::make_shared<ConsoleLog>(std::move(sink));
    return Connection().IConnection_Initialise(station_.settings, log_);
  }
  // The parameter list comes from the module and is filled in by identifier, so parameters other
  // than these three keep the values the module gave them. The user name is kept because
  // RequiresRecordInFile may need it to have a token issued.
  bool Connect(const std::wstring& library, const std::wstring& user, const std::wstring& password) override {
    user_ = user;
    auto parameters = Connection().IConnection_ConnectionParameters();
    for (auto& parameter : parameters) {
      if (parameter.identifier == L"library") parameter.value = library;
      if (parameter.identifier == L"username") parameter.value = user;
      if (parameter.identifier == L"password") parameter.value = password;
    }
    return Connection().IConnection_Connect(parameters);
  }
  std::vector<std::wstring> GetLibraryNames() override {
    return Calling("GetLibraryNames", [&] { return station_.SharedEDocs().GetLibraryNames(); });
  }
  std::vector<std::wstring> GetProfileFormNames() override {
    return Calling("GetProfileFormNames", [&] { return station_.SharedEDocs().GetProfileFormNames(L""); });
  }
  bool GetProfileFormColumns(const std::wstring& form, std::vector<check::FormColumn>& columns) override {
    std::vector<std::wstring> names;
    std::vector<Field_Types_Enum> types;
    std::vector<int16_t> lengths;
    std::vector<bool> read_only;
    const bool read = Calling("GetProfileFormColumns", [&] {
      return station_.SharedEDocs().GetProfileFormColumns(form, L"", names, types, lengths, read_only);
    });
    // The names decide how many columns are reported. The other lists may be shorter: with three
    // names and two types, the third column gets type 2, and a column without a read-only entry
    // counts as writable. Columns are appended, so whatever the caller's vector already holds
    // stays.
    for (size_t i = 0; i < names.size(); ++i)
      columns.push_back({names[i], i < types.size() ? static_cast<int32_t>(types[i]) : 2,
                         i < read_only.size() && read_only[i]});
    return read;
  }
  bool RequiresRecordInFile(const std::wstring& library) override {
    // The token the DM issues to the user logged in, unless one was given.
    std::wstring token = W(security_token_);
    if (token.empty()) token = Calling("the DM's security token", [&] { return station_.dm->IssueSecurityToken(user_); });
    // The token is remembered before the call that uses it, so an error text quoting it can
    // already be redacted.
    Redactor::Instance().Remember(token);
    return Calling("RequiresRecordInFile", [&] { return station_.SharedEDocs().RequiresRecordInFile(token, library); });
  }
  std::vector<std::pair<std::wstring, std::wstring>> OutputParameters() override {
    // The full parameters are kept as well as the pairs returned, because OutputDocument builds
    // its own list from them.
    published_ = Output().IOutput_OutputParameters();
    std::vector<std::pair<std::wstring, std::wstring>> values;
    for (const auto& parameter : published_) values.emplace_back(parameter.identifier, parameter.value);
    return values;
  }
  int32_t OutputDocument(const std::wstring& path,
                         const std::vector<std::pair<std::wstring, std::wstring>>& values) override {
    // Starts from the parameters OutputParameters stored, so that method has to run first: with an
    // empty list no value would find a match. Values with an unknown identifier are dropped, and
    // when an identifier comes twice the later value wins.
    std::vector<PluginParameter> parameters = published_;
    for (const auto& [identifier, value] : values)
      for (auto& parameter : parameters)
        if (parameter.identifier == identifier) parameter.value = value;
    return Output().IOutput_OutputDocument(path, parameters, L"");
  }
  std::wstring RecentDocumentNumber() override {
    std::wstring number;
    Connection().IConnection_RecentDocumentProperty(0, number);
    return number;
  }
  void Disconnect() override {
    // Tests the pointer itself instead of using Connection(), which would throw, so the release
    // below also runs when no connection was ever made.
    if (station_.connection) station_.connection->IConnection_Disconnect(true);
    station_.ReleaseAllConnections();
  }

 private:
  IConnection& Connection() {
    if (!station_.connection) throw std::runtime_error("no Connection_Class");
    return *station_.connection;
  }
  // The handler is fetched on first use and then kept, so OutputParameters and OutputDocument talk
  // to the same one.
  IOutput& Output() {
    if (!output_) output_ = Connection().IConnection_OutputHandler();
    if (!output_) throw std::runtime_error("IConnection_OutputHandler answered no handler");
    return *output_;
  }

  // Declared first and therefore destroyed last: the output handler and the log held below are let
  // go while the station still exists.
  Station station_;
  std::string security_token_;
  std::shared_ptr<ConsoleLog> log_;
  std::shared_ptr<IOutput> output_;
  std::vector<PluginParameter> published_;
  std::wstring user_;
};

// The terminal's settings while echo is off, put back when the program is interrupted at the
// prompt, so that an interrupted check does not leave the terminal without echo.
termios saved_terminal{};
// A handler receives only the signal number, which is why the saved settings are a global.
// Restoring the default action and raising the signal again makes the program end by that signal,
// as it would have without the handler.
void RestoreTerminalAndStop(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Reads a password at the terminal without showing it; none when there is no terminal whose
// echo can be switched off.
std::optional<std::string> AskPassword(const std::string& user, std::ostream& err) {
  // The settings are read here, before the handler that writes them back can run.
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return std::nullopt;
  // The struct keyword is needed because sigaction also names the function called below.
  struct sigaction restore {}, interrupt_before{}, terminate_before{};
  // The handlers go in before echo is switched off. In the other order, an interrupt between the
  // two steps would leave the terminal without echo.
  restore.sa_handler = RestoreTerminalAndStop;
  ::sigemptyset(&restore.sa_mask);
  ::sigaction(SIGINT, &restore, &interrupt_before);
  ::sigaction(SIGTERM, &restore, &terminate_before);
  termios hidden = saved_terminal;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
  err << "password for " << user << ": " << std::flush;
  std::string password;
  std::getline(std::cin, password);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  ::sigaction(SIGINT, &interrupt_before, nullptr);
  ::sigaction(SIGTERM, &terminate_before, nullptr);
  // The user's Enter was not echoed, so the line is ended here.
  err << "\n";
  // End of input gives an empty password, not nullopt, so the caller carries on with it.
  return password;
}

}  // namespace

// The parser keeps references to the fields of options and fills them while parsing, so options
// must outlive command's parse.
void AddCheckOptions(CLI::App& command, CheckCommand& options) {
  command.add_option("--user", options.user, "the DM user to log in as (the connection's \"username\")")
      ->type_name("U")
      ->required();
  command.add_option("--password", options.password,
                     "the user's password (asked for at the terminal, without echo, when absent)")
      ->type_name("P");
  command.add_option("--dm-library", options.dm_library,
                     "the DM library to log in to (the connection's \"library\"; default: the user's default library)")
      ->type_name("NAME");
  command.add_option("--library", options.library,
                     "the reference DM's library file (default: the demo library, made when missing, as demo uses)")
      ->type_name("FILE");
  command.add_option("--try-filing", options.try_filing,
                     "also file this file through the output step (profile form hidden) and report its number "
                     "and where its file was copied")
      ->check(CLI::ExistingFile.description(""))
      ->type_name("FILE");
  command.add_option("--profile-form", options.profile_form,
                     "the profile form --try-filing uses (default: the output step's, DEF_PROF)")
      ->type_name("NAME");
  command.add_option("--app-id", options.app_id, "the application id --try-filing uses (default: the output step's)")
      ->type_name("ID");
  command.add_option("--security-token", options.security_token,
                     "the token for reading RequiresRecordInFile (default: the one the DM issues to the user)")
      ->type_name("T");
  command.add_option("--simulate", options.simulate,
                     "play a fault on the reference platform to see the check's verdicts: dm-client-missing (the DM "
                     "client is not installed) or storage-unreachable (the DM server's storage cannot be reached)")
      ->check(CLI::IsMember({"dm-client-missing", "storage-unreachable"}).description(""))
      ->type_name("FAULT");
  command.add_flag("--json", options.json, "write the report as JSON");
  command.footer(
      "Exit codes of check:\n"
      "  0  every check passed\n"
      "  1  a check failed (the plug-in module not loading too)\n"
      "  2  an argument or the library file could not be used\n");
}

int RunCheckCommand(CheckCommand options, std::ostream& target, std::ostream& err) {
  // The password is optional so that one never given can be told from an empty one; only the
  // former leads to the prompt.
  if (!options.password) {
    options.password = AskPassword(options.user, err);
    if (!options.password) {
      err << "plexudo-host check: no --password given, and no terminal to ask for it on: give --password P, "
             "or run the check at a terminal\n";
      return check::kCheckUsage;
    }
  }
  // Has to precede the first output to the report, since the buffer can only replace what the
  // Redactor already knows.
  Redactor::Instance().Remember(W(*options.password));
  RedactingBuffer redacting(target);
  std::ostream out(&redacting);

  std::filesystem::path library;
  std::shared_ptr<reference::DmStore> store;
  try {
    if (options.library.empty()) {
      library = DefaultDemoLibrary();
      // Messages about the library go to the error stream, so that a JSON report stays JSON.
      PrepareDemoLibrary(library, err);
    } else {
      library = options.library;
      // A library named by the user is examined and refused if unsuitable; only the default one is
      // created when missing.
      if (const auto problem = LibraryFileProblem(library)) {
        err << "plexudo-host check: " << library.string() << " is not a library file: " << *problem << "\n";
        return check::kCheckUsage;
      }
    }
    store = reference::DmStore::OpenFile(library);
  } catch (const std::exception& error) {
    err << "plexudo-host check: the library " << library.string() << " cannot be used: " << error.what() << "\n";
    return check::kCheckUsage;
  }

  // From here on a variable shares the namespace's name. Before :: the language looks only for
  // namespaces and types, so check::ComponentFound still resolves.
  check::CheckOptions check;
  check.user = W(options.user);
  check.password = W(*options.password);
  check.dm_library = W(options.dm_library);
  // A relative path is fixed against the current directory: scan.pdf given in /tmp becomes
  // /tmp/scan.pdf. Without the option the field keeps its default.
  if (!options.try_filing.empty()) check.try_filing = std::filesystem::absolute(options.try_filing).wstring();
  check.profile_form = W(options.profile_form);
  check.app_id = W(options.app_id);
  check.json = options.json;
  // The Redactor is consulted at each call, so a token remembered later during the check is
  // covered too.
  check.redact = [](std::string text) { return Redactor::Instance().Apply(std::move(text)); };
  check.install_dm_client_hint =
      "install the eDocs DM client (DM Extensions) on this PC for the capture application's architecture, then run "
      "the check again (here the reference DM client stands in for it; --simulate dm-client-missing plays its "
      "absence)";

  check::ComponentFound found;
  found.architecture = kArchitecture;
  found.version = PLEXUDO_VERSION;
  std::unique_ptr<LoadedModule> loaded;
  try {
    loaded = std::make_unique<LoadedModule>(options.module_file.empty() ? DefaultModuleFile()
                                                                        : std::filesystem::path(options.module_file));
    found.where = loaded->file().string();
    found.details.push_back("module interface version " + std::to_string(loaded->module().InterfaceVersion()) +
                            ", the DM library file " + library.string());
  } catch (const std::exception& error) {
    found.where = options.module_file.empty() ? DefaultModuleFile().string() : options.module_file;
    // A load failure is a finding of the check, so its text goes into the report and the exit code
    // comes from RunConnectionCheck.
    found.problem = error.what();
    return check::RunConnectionCheck(found, nullptr, check, out);
  }
  WorkFolder work;
  // A form the plug-in should not show (the check answers none) is narrated beside the report.
  std::ostream& forms = options.json ? err : out;
  // Declared after the module and the work folder, so it is destroyed before both and never
  // outlives the code or the folder it uses.
  ModuleComponent component(loaded->module(), store, forms, work.path(), options);
  return check::RunConnectionCheck(found, &component, check, out);
}

}  // namespace plexudo::host
