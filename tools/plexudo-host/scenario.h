#pragma once
// A scenario file read into steps that the runner can execute. Reading checks everything a
// run needs (member names, argument names and kinds, actions, faults, expectations), so a
// mistake is reported with its file and line before anything runs. The format is described in
// docs/scenarios.md.
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "reference/operator/scripted_operator.h"
#include "station.h"
#include "step_table.h"

namespace plexudo::host {

// A scenario that cannot be read: where and why.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& file, int line, const std::string& reason)
      : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason) {}
  ScenarioError(const std::string& file, int line, int column, const std::string& reason)
      : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason) {}
};

// A parameter or upload-field array as a step gives it: values set by identifier (or field
// name) on the published list, or the whole array record by record.
struct ArrayArg {
  bool whole = false;
  std::vector<std::pair<std::wstring, std::wstring>> values;  // identifier (name) -> value
  std::vector<PluginParameter> parameters;                    // whole parameter array
  std::vector<UploadField> fields;                            // whole upload-field array
};

struct StepArg {
  Value value;     // scalars and text lists
  ArrayArg array;  // parameter and upload-field arrays
};

struct Fault {
  enum class Kind {
    Raise,
    AnswerNone,
    RefuseCreation,
    StopClient,
    QuickRetrieveAnswer,
    ClearDm,
    LogRaises,
    LogStopRaising,
    SettingRaises,
    SettingsStopRaising,
    ScreenRaises,
    ScreenStopRaising,
    FileSystemRaises,
    FileSystemStopRaising,
    ParameterHelperRaises,
    ParameterHelperStopRaising,
    CreateRaises
  };
  Kind kind = Kind::Raise;
  std::wstring operation;  // Raise, AnswerNone, ScreenRaises, ...Raises; SettingRaises: the path;
                           // CreateRaises: the object
  int nth = 1;
  std::optional<int32_t> number;
  std::wstring description;
  std::optional<std::wstring> text;  // SettingRaises: only this text
  int after_writes = 0, times = 0;   // LogRaises
  int16_t answer = 0;                // QuickRetrieveAnswer
  bool after = false;                // ScreenRaises: once the call has done its work
};

struct LogExpect {
  std::wstring text;
  bool contains = false;  // text is a part of the line
  bool any_level = false;
  std::optional<int32_t> level;  // none: written without level
};

struct JournalExpect {
  std::wstring operation;
  std::optional<std::vector<std::wstring>> arguments;
  std::optional<bool> failed;
  std::optional<MousePointer> pointer;  // the mouse pointer when the call was made
};

// A question the plug-in asks the host's settings (ReadSystemValue).
struct SettingsReadExpect {
  std::wstring path, text;
};

// One record of an expected array: the fields that must match, as texts.
using RecordExpect = std::vector<std::pair<std::string, std::wstring>>;

struct ValueExpect {
  Value::Kind kind = Value::Kind::None;
  Value scalar;                                               // Bool, Int, Text, Texts, Handler
  std::optional<std::vector<RecordExpect>> records;           // arrays: every record, in order
  std::vector<std::pair<std::wstring, std::wstring>> values;  // arrays: identifier (name) -> value
  int line = 0;
};

struct DocumentExpect {
  int32_t number = 0;
  int line = 0;
  std::optional<bool> exists;
  std::optional<std::wstring> library, form, name;
  std::map<std::wstring, std::wstring> columns;
  std::optional<int> versions;
  std::optional<std::vector<int32_t>> locked;  // version numbers locked
  std::optional<bool> selected_for_editing;     // between the DM's select for editing and release
  std::optional<std::vector<int32_t>> parents;
  std::optional<std::vector<std::wstring>> trustees;  // "NAME:rights", groups "NAME(group):rights"
};

struct VersionExpect {
  int32_t document = 0, version = 0;
  int line = 0;
  std::optional<bool> exists;
  std::optional<std::string> content;
  std::optional<std::wstring> comment, author_id, typist_id;
  std::optional<bool> locked;
};

struct FileExpect {
  std::filesystem::path path;
  int line = 0;
  bool exists = true;
  std::optional<std::string> content;
};

// An error the call lets reach the host, expected as its outcome.
struct RaisesExpect {
  std::optional<int32_t> number;           // none: any number
  std::optional<std::wstring> description;  // none: any description
};

struct Expectations {
  std::optional<ValueExpect> result;
  std::optional<RaisesExpect> raises;
  std::vector<std::pair<std::string, ValueExpect>> out;
  std::optional<std::vector<LogExpect>> log;  // exactly these lines, in order
  std::vector<LogExpect> log_contains;        // these lines among others, in order
  std::optional<std::vector<JournalExpect>> journal;
  std::vector<JournalExpect> journal_contains;
  std::vector<std::pair<std::wstring, int>> journal_count;
  std::optional<std::vector<SettingsReadExpect>> settings_reads;  // exactly these, in order
  std::optional<int> settings_read_count;
  std::optional<MousePointer> pointer;
  std::optional<std::vector<MousePointer>> pointer_changes;
  std::optional<int> beeps;
  std::vector<std::pair<std::wstring, std::wstring>> shared;
  std::map<std::wstring, int> documents;  // library -> number of documents
  std::vector<DocumentExpect> document;
  std::vector<VersionExpect> version;
  std::vector<FileExpect> files;
};

struct Step {
  int line = 0;
  const MemberRow* member = nullptr;
  std::string title;
  std::string on;                       // the connection the step works on ("" the current one)
  std::map<std::string, StepArg> args;  // only those the step gives
  std::vector<FormAnswer> forms;
  std::vector<Fault> faults;
  Expectations expect;
  bool has_expectations = false;
};

struct SettingsSpec {
  std::vector<std::pair<std::wstring, std::wstring>> placeholders;
  std::vector<std::pair<std::wstring, std::wstring>> jobs;
  struct Entry {
    std::wstring path, text, answer;
  };
  std::vector<Entry> values;
};

struct Scenario {
  std::filesystem::path file;
  std::string name;
  enum class Library { Empty, Fixture, Demo, File } library = Library::Empty;
  YAML::Node fixture;
  int fixture_line = 0;
  std::filesystem::path library_file;
  int library_line = 0;
  SettingsSpec settings;
  ClockSpec clock;
  std::vector<std::pair<std::filesystem::path, std::string>> files;  // written before the steps
  std::vector<std::filesystem::path> folders;                        // made before the steps
  bool create_connection = true;
  std::vector<Step> steps;
  // The users' passwords of the fixture: never printed.
  std::vector<std::wstring> secrets;
};

// Texts of the form ${name} are replaced by the variable's value (work, scenario_dir, ...).
using Variables = std::map<std::string, std::wstring>;

Scenario ReadScenarioFile(const std::filesystem::path& file, const Variables& variables);
// `origin` names the text in messages.
Scenario ReadScenarioText(const std::string& text, const std::string& origin, const Variables& variables);

// What any file read as a scenario may hold: its size, how deep its values nest and how many
// values it expands to through its aliases. A scenario needs a small part of each.
inline constexpr size_t kMaxScenarioBytes = 16 * 1024 * 1024;
inline constexpr int kMaxYamlDepth = 64;
inline constexpr size_t kMaxYamlValues = 200000;
// Raises ScenarioError at the line where a limit is passed.
void CheckYamlLimits(const YAML::Node& root, const std::string& origin);

std::string PointerName(MousePointer pointer);

}  // namespace plexudo::host
