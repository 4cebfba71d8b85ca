// Logging to the host's plug-in log. The routines have no trap of their own: an error raised by
// the host's log reaches the caller's trap.
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "foundation/shared_objects.h"

namespace plexudo {

void LogMessage(const std::wstring& text, int32_t level) {
  if (!SharedPluginLog) return;
  SharedPluginLog->WriteLog(text, level);
}

void LogText(const std::wstring& text) {
  if (!SharedPluginLog) return;
  SharedPluginLog->WriteText(text);
}

void LogError(const std::wstring& source, const std::wstring& procedure, const std::wstring& description) {
  if (!SharedPluginLog) return;
  std::wstring line = source + L"." + procedure + L": ";
  if (!description.empty()) {
    line += description;
  } else {
    const ErrorInfo error = CurrentError();
    line += error.description + L": " + std::to_wstring(error.number);
  }
  SharedPluginLog->WriteLog(line, level::kError);
}

}  // namespace plexudo
