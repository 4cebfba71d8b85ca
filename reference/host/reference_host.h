#pragma once
// The reference host: the host's plug-in log (every line recorded with its level, or none),
// system settings answered from a table with the host's own placeholder expansion, and the
// parameter helper. Used by the tests, the demo and the command-line host.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_contract.h"
#include "host/record_parameter_helper.h"

namespace plexudo::reference {

// One line of the log; no level means it was written with WriteText.
struct LogLine {
  std::wstring text;
  std::optional<int32_t> level;
  bool operator==(const LogLine&) const = default;
};
// Readable test failure output.
void PrintTo(const LogLine& line, std::ostream* out);

class RecordingLog : public PluginLog {
 public:
  void WriteLog(const std::wstring& text, int32_t level) override;
  void WriteText(const std::wstring& text) override;

  const std::vector<LogLine>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  // From the write that follows `after_writes` further successful writes on, every write raises
  // HandledError(number, description) without recording its line, until StopRaising, or only
  // `times` writes when times > 0.
  void RaiseOnWrite(int32_t number, std::wstring description, int after_writes = 0, int times = 0);
  void StopRaising() { raising_ = false; }
  // The host at work while it writes: the next time a line of exactly this text is recorded,
  // `action` runs before the write returns (then it is forgotten). The host may release the
  // plug-in's objects there, as a host whose log pumps messages can.
  void OnLine(std::wstring text, std::function<void()> action);

 private:
  void Write(LogLine line);
  std::vector<LogLine> lines_;
  std::vector<std::pair<std::wstring, std::function<void()>>> on_line_;
  bool raising_ = false;
  int writes_before_raise_ = 0;
  int raises_left_ = 0;  // 0: until StopRaising
  int32_t raise_number_ = 0;
  std::wstring raise_description_;
};

// The path under which the host expands system and field placeholders.
inline constexpr wchar_t kPlaceholderPath[] = L"System\\Global\\ReplaceSystemPlaceholders";

class TableSettings : public SystemSettings {
 public:
  using Question = std::pair<std::wstring, std::wstring>;  // (path, text)

  // Every read is recorded in questions(). A (path, text) set with Set answers as set. Under
  // the placeholder path any other text comes back with every token of the placeholder table
  // that occurs in it expanded (longest token first at each place, left to right) and unknown
  // tokens left as they are. Any other unknown (path, text) answers "".
  std::wstring ReadSystemValue(const std::wstring& path, const std::wstring& text) override;

  void Set(const std::wstring& path, const std::wstring& text, const std::wstring& answer);
  // A token of the host's placeholder expansion, e.g. SetPlaceholder(L"<<S2>>", L"Operator").
  void SetPlaceholder(const std::wstring& token, const std::wstring& answer);
  // A job setting: path "System\Job\<name>", text "".
  void SetJob(const std::wstring& name, const std::wstring& value);
  // Every read of `path` (whatever the text) raises HandledError(number, description), after
  // recording the question.
  void RaiseFor(const std::wstring& path, int32_t number, const std::wstring& description);
  // Only the read of exactly (path, text) raises.
  void RaiseForText(const std::wstring& path, const std::wstring& text, int32_t number,
                    const std::wstring& description);
  void StopRaising() {
    raising_.clear();
    raising_text_.clear();
  }

  const std::vector<Question>& questions() const { return questions_; }
  void ClearQuestions() { questions_.clear(); }

  // The host's expansion of every known token within text (no question recorded).
  std::wstring ExpandTokens(const std::wstring& text) const;

 private:
  std::map<Question, std::wstring> table_;
  std::map<std::wstring, std::wstring> placeholders_;
  std::map<std::wstring, std::pair<int32_t, std::wstring>> raising_;
  std::map<Question, std::pair<int32_t, std::wstring>> raising_text_;
  std::vector<Question> questions_;
};

// The parameter helper: the shared record maker.
class ReferenceParameterHelper final : public RecordParameterHelper {};

}  // namespace plexudo::reference
