#pragma once
// The connection check an administrator runs when a capture station cannot file: does the
// plug-in reach the DM from here? It drives the component as the host does (Connection_Class,
// IConnection_Initialise with a console log, IConnection_Connect) and gives each step a plain
// verdict, as text or as JSON. Which component it drives, and how, is the caller's: the
// command-line host hands in the loaded module on the reference platform, plexudo-check.exe
// the Plexudo.dll it creates through COM. This part uses the standard library (and
// nlohmann-json) alone, so both build it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace plexudo::check {

// One line of the console log the component writes to; no level: written with WriteText.
struct LogEntry {
  std::wstring text;
  std::optional<int32_t> level;
};

struct FormColumn {
  std::wstring name;
  int32_t type = 2;  // Field_Types_Enum: 0 Date, 1 Integer, 2 String
  bool read_only = false;
};

// Where the component was found: its file (or registration), the architecture it runs in, its
// version. `problem` names why it cannot be used; then nothing else is asked of it.
struct ComponentFound {
  std::string where;
  std::string architecture;
  std::string version;
  std::vector<std::string> details;  // further facts worth showing (registration, interface version)
  std::string problem;
};

// The component as the check drives it. A call that cannot be made at all (the object is
// missing, COM refuses the call) raises std::runtime_error with the reason.
class Component {
 public:
  virtual ~Component() = default;
  // Creates Connection_Class; false when the component makes none (`why` says what happened).
  virtual bool CreateConnection(std::string& why) = 0;
  // IConnection_Initialise with a console log whose every line goes to `sink`.
  virtual bool Initialise(std::function<void(const LogEntry&)> sink) = 0;
  virtual bool Connect(const std::wstring& library, const std::wstring& user, const std::wstring& password) = 0;
  // EDocs_Class's catalogue, on the log-in just made.
  virtual std::vector<std::wstring> GetLibraryNames() = 0;
  virtual std::vector<std::wstring> GetProfileFormNames() = 0;
  virtual bool GetProfileFormColumns(const std::wstring& form, std::vector<FormColumn>& columns) = 0;
  // `library` is the library logged in to (its name as the DM reported it).
  virtual bool RequiresRecordInFile(const std::wstring& library) = 0;
  // The output step's parameter list as published: identifier and default value, in order.
  virtual std::vector<std::pair<std::wstring, std::wstring>> OutputParameters() = 0;
  // IOutput_OutputDocument with these parameter values, then the number of the document filed.
  virtual int32_t OutputDocument(const std::wstring& path,
                                 const std::vector<std::pair<std::wstring, std::wstring>>& parameters) = 0;
  virtual std::wstring RecentDocumentNumber() = 0;
  // IConnection_Disconnect(True) and the release of Connection_Class.
  virtual void Disconnect() = 0;
};

struct CheckOptions {
  std::wstring user, password, dm_library;  // dm_library "": the DM's default library
  std::wstring try_filing;                  // "": no filing
  std::wstring profile_form, app_id;        // "": the output step's defaults
  bool json = false;
  // Texts the report must never show (the password), masked the way the host masks them.
  std::function<std::string(std::string)> redact;
  // What an administrator does when the DM client is missing on this platform.
  std::string install_dm_client_hint;
};

enum class Verdict { Passed, Failed, Skipped };

struct StepResult {
  std::string id;       // "component", "log_in", ... (the JSON names)
  std::string title;    // "the component", "the log-in", ...
  Verdict verdict = Verdict::Skipped;
  std::string summary;  // one line: what was found
  std::vector<std::string> details;
  std::vector<LogEntry> log;
  std::map<std::string, std::string> facts;            // e.g. document_number, storage_path
  std::map<std::string, std::vector<std::string>> lists;  // e.g. libraries
  std::vector<std::pair<std::wstring, std::vector<FormColumn>>> forms;
};

// The exit codes of the check.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;
inline constexpr int kCheckUsage = 2;

// Runs every step, writes the report to `out` (the log lines as they come in text mode) and
// answers the exit code.
int RunConnectionCheck(const ComponentFound& found, Component* component, const CheckOptions& options,
                       std::ostream& out);

// The texts the plug-in itself writes, which the check reads its verdicts from.
inline constexpr wchar_t kDmClientMissing[] =
    L"Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC.";
inline constexpr wchar_t kConnectFailedPrefix[] = L"Connect to eDocs library failed. Error = ";

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

}  // namespace plexudo::check
