// Logging to the host's plug-in log. The routines have no trap of their own: an error raised by
// the host's log reaches the caller's trap.
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {

// Each write holds the log for its own length: the host may release Connection_Class, and with
// it SharedPluginLog, while it writes the line.
void LogMessage(const std::wstring& text, int32_t level) {
  const std::shared_ptr<PluginLog> log = SharedPluginLog;
  if (!log) return;
  log->WriteLog(text, level);
}

void LogText(const std::wstring& text) {
  const std::shared_ptr<PluginLog> log = SharedPluginLog;
  if (!log) return;
  log->WriteText(text);
}

void LogError(const std::wstring& source, const std::wstring& procedure, const std::wstring& description) {
  const std::shared_ptr<PluginLog> log = SharedPluginLog;
  if (!log) return;
  std::wstring line = source + L"." + procedure + L": ";
  if (!description.empty()) {
    line += description;
  } else {
    const ErrorInfo error = CurrentError();
    line += error.description + L": " + std::to_wstring(error.number);
  }
  log->WriteLog(line, level::kError);
}

}  // namespace plexudo
