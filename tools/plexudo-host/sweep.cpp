/*
 * Runs a scenario, records which DM, log, settings, screen and other platform calls its steps
 * make, then reruns it with one fault at a time planted at those calls and checks that a list of
 * invariants still holds after the steps. The records of the run without an added fault serve
 * twice: Positions turns their counts into faults, and Watcher compares the locks and selections
 * of a faulted run with them. Scenarios are edited as YAML nodes and emitted to text for a run, so
 * a printed reproducer has the form that was run. Failures travel from Watcher through RunResult
 * into the report, the output and the exit code.
 */
#include "sweep.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "foundation/handled_error.h"
#include "redaction.h"
#include "report.h"
#include "runner.h"
#include "scenario.h"
#include "values.h"

namespace plexudo::host {
namespace {

// The errors the sweep injects; each boundary has its own text, so that an error reaching the
// host tells where it came from.
constexpr int32_t kDmNumber = -2147467259;
// The number of the injected faults outside the DM. With the text of the fault it forms the pair
// that AllowError registers for a log fault.
constexpr int32_t kHostNumber = 5;
const char kDmText[] = "injected DM fault";
const char kLogText[] = "injected log fault";
const char kSettingText[] = "injected settings fault";
const char kScreenText[] = "injected screen fault";
const char kFileSystemText[] = "injected file-system fault";
const char kHelperText[] = "injected parameter-helper fault";
const char kCreateText[] = "injected creation fault";

// DM calls that can answer no object, or 0 for a count, instead of raising.
const std::set<std::wstring> kAnswersNone = {
    L"Application.CurrentLibrary",       L"Application.PrimaryLibrary", L"Application.LibraryCount",
    L"Library.FormCount",                L"Library.NewProfileByFormName", L"Library.NewProfileByApplicationId",
    L"Library.GetDocumentProfile",       L"Library.GetProject",         L"Profile.Trustees",
    L"Profile.CurrentVersion",           L"ColumnCollection.Count",     L"TrusteeList.Count",
    L"QuickRetrieve.SelectionCount",     L"SqlQuery.RowCount"};

// Marks the steps the sweep adds after the scenario's own: a new connection object must work.
const char kCheckTitle[] = "afterwards: a new connection object works";
const char kCheckName[] = "after the run";

// ---------- what a run did, step by step ----------

struct StepRecord {
  std::string member;
  // A list and not a map, because Positions walks it in this order and the labels then follow the
  // order in which the step made its calls.
  std::vector<std::pair<std::wstring, int>> dm;  // operation, calls; in the order of the first call
  // Positions makes two faults of each write counted here: one that fails once and one that goes
  // on failing.
  int log_writes = 0;
  std::vector<std::pair<std::wstring, std::wstring>> questions;  // distinct (path, text), in order
  std::map<std::wstring, int> platform;                          // "Screen.ShowModal", "create.file_system"
  // Entry nth - 1 is read as the result of the nth SetMousePointer call; that is how Positions
  // finds the calls that set the pointer back.
  std::vector<MousePointer> pointer_changes;
  // The state of the whole library when the step returned, not what the step changed; the two sets
  // below likewise. Comparing with the same step of the baseline turns it into a difference.
  std::set<std::pair<int32_t, int32_t>> locked;  // (document, version)
  std::set<int32_t> selected;                    // documents selected for editing
  std::set<int32_t> contentless;                 // documents without a version file
  bool connected = false;                        // an IConnection_Connect that answered True
  // Stays empty unless a log-in with at least two arguments went through in this step.
  std::vector<std::wstring> login;               // its Application.LogIn: library, user
};

// One call position with its fault.
struct Position {
  int step = 0;  // in the swept scenario, from 1
  std::string member, boundary, operation, kind;
  // Counts the calls of the operation within the step, from 1. It is 0 where the fault is not tied
  // to one call, and Label then leaves it out.
  int nth = 0;
  YAML::Node fault;
  bool stop_settings_next = false;  // the settings fault ends with its step
  bool log_fault = false;
  bool hits_pointer_reset = false;  // the fault stops the call that sets the default pointer back
  // Gives for example "step 3 IConnection_Connect: DM call Application.LogIn #1 raises". An empty
  // operation is left out, as in "step 3 IConnection_Connect: DM client stops before the step".
  std::string Label() const {
    std::string label = "step " + std::to_string(step) + " " + member + ": " + boundary;
    if (!operation.empty()) label += " " + operation;
    if (nth) label += " #" + std::to_string(nth);
    return label + " " + kind;
  }
};

// A step of 0 means that the failure belongs to no single step, as with a transcript line. The
// invariant's text is also its identity: SameInvariant compares it and Reproducer chooses its way
// by it, so a new wording has to be carried over there.
struct Failure {
  int step = 0;
  std::string invariant;
  std::string detail;
};

std::string Masked(const std::string& text) { return Redactor::Instance().Apply(text); }
// Works by difference: whatever the Redactor would alter counts as showing a password, so this
// check and the masking of the output follow the same rule.
bool ShowsPassword(const std::wstring& text) {
  const std::string line = U8(text);
  return Masked(line) != line;
}

// ---------- one run, watched ----------

class Watcher {
 public:
  // Both pointers are borrowed and must outlive the run. Without a baseline the locks and
  // selections are not compared; without a fault neither the pointer nor a missing content is
  // excused. Steps numbered above own_steps are the check that AppendCheck added.
  Watcher(const std::vector<StepRecord>* baseline, const Position* fault, int own_steps)
      : baseline_(baseline), fault_(fault), own_steps_(own_steps) {}

  // The callbacks capture this, so the Watcher has to live until the run is over. The transcript
  // is left unmasked because Sweeper::Run searches it for passwords, which masking would hide.
  RunOptions Options() {
    RunOptions options;
    options.mask_transcript = false;
    options.before_step = [this](int, const Step&, Station& station) { Before(station); };
    options.after_step = [this](const StepReport& report) { After(report); };
    return options;
  }
  // Registers a planned log fault by number and text. After lets such a pair reach the host from
  // ChangeCurrentLibrary alone.
  void AllowError(int32_t number, const std::wstring& description) { log_errors_.emplace(number, description); }

  // One record for each call of After, in order, so the record of step n has index n - 1, here and
  // in the baseline.
  std::vector<StepRecord> records;
  std::vector<Failure> failures;

 private:
  // Marks how far the journal, the log, the questions and the call counts have grown. After takes
  // only what lies beyond these marks as the work of the step.
  void Before(Station& station) {
    // Once, ahead of the first step: documents that have no content from the start must not be
    // blamed on the run.
    if (!started_) {
      StepRecord start;
      ReadLibrary(*station.store, start);
      contentless_at_start_ = std::move(start.contentless);
      started_ = true;
    }
    journal_before_ = station.dm->journal().entries().size();
    log_before_ = station.log->lines().size();
    questions_before_ = station.settings->questions().size();
    platform_before_ = station.platform_faults->calls();
  }

  // Builds the step's record first, since the checks below read it, then tests the invariants, and
  // appends the record at the very end.
  void After(const StepReport& report) {
    Station& station = report.station;
    StepRecord record;
    record.member = report.step.member->name;
    const auto& entries = station.dm->journal().entries();
    for (size_t i = journal_before_; i < entries.size(); ++i) {
      const auto& entry = entries[i];
      // Counts calls by operation and keeps the first position: the entries LogIn, Save, LogIn
      // become LogIn 2, Save 1.
      auto found = std::find_if(record.dm.begin(), record.dm.end(),
                                [&](const auto& counted) { return counted.first == entry.operation; });
      if (found == record.dm.end())
        record.dm.emplace_back(entry.operation, 1);
      else
        ++found->second;
      // Arguments are checked whether or not the call failed. The text is masked here already,
      // because the detail ends up in the output and the reports.
      for (const auto& argument : entry.arguments)
        if (ShowsPassword(argument))
          Fail(report.index, "no password in the DM journal",
               "the call " + U8(entry.operation) + " was handed a password: " + Masked(U8(argument)));
    }
    const auto& lines = station.log->lines();
    record.log_writes = static_cast<int>(lines.size() - log_before_);
    for (size_t i = log_before_; i < lines.size(); ++i)
      if (ShowsPassword(lines[i].text))
        Fail(report.index, "no password in the log", "the line " + Masked(FormatLogLine(lines[i])));
    const auto& questions = station.settings->questions();
    // Duplicates are dropped within this step only. The same question asked again in a later step
    // is recorded there too, and so gets its own fault.
    for (size_t i = questions_before_; i < questions.size(); ++i)
      if (std::find(record.questions.begin(), record.questions.end(), questions[i]) == record.questions.end())
        record.questions.push_back(questions[i]);
    for (const auto& [operation, calls] : station.platform_faults->calls()) {
      auto before = platform_before_.find(operation);
      // A total of 5 after the step and 3 before it makes 2 calls in this step. An operation not
      // seen before counts from 0, and one the step did not call gets no entry.
      const int made = calls - (before == platform_before_.end() ? 0 : before->second);
      if (made > 0) record.platform[operation] = made;
    }
    record.pointer_changes = station.screen->pointer_changes();
    ReadLibrary(*station.store, record);
    // Only a Bool True without an error counts, as the check repeats the last log-in that is known
    // to have worked.
    record.connected = record.member == "IConnection_Connect" && report.result.kind == Value::Kind::Bool &&
                       report.result.boolean && !report.raised;
    // A pass of its own, because failed log-ins count in the record's calls but must not be taken
    // as the user. A later success in the same step overwrites an earlier one.
    for (size_t i = journal_before_; i < entries.size(); ++i)
      if (entries[i].operation == L"Application.LogIn" && !entries[i].failed && entries[i].arguments.size() >= 2)
        record.login = {entries[i].arguments[0], entries[i].arguments[1]};

    // No error reaches the host, but a log write that fails inside ChangeCurrentLibrary.
    if (!report.escaped.empty()) Fail(report.index, "no error reaches the host", report.escaped);
    if (report.raised) {
      // Both number and text must match a log fault planned in the scenario. The same error
      // leaving another member is still a failure, and so is any other error leaving
      // ChangeCurrentLibrary.
      const bool allowed = record.member == "ChangeCurrentLibrary" && log_errors_.count(*report.raised);
      if (!allowed)
        Fail(report.index, "no error reaches the host",
             "the error " + std::to_string(report.raised->first) + " " + Quote(report.raised->second) +
                 " reached the host");
    }
    // The default pointer after the return, unless the fault stopped the reset itself; then
    // only until a later step sets the pointer again.
    if (fault_ && fault_->hits_pointer_reset && fault_->step == report.index) pointer_excused_ = true;
    else if (!record.pointer_changes.empty()) pointer_excused_ = false;
    // The excuse is settled just above, so the faulted step itself is already covered. A step that
    // does not touch the pointer leaves the excuse as it was.
    if (station.screen->pointer() != MousePointer::Default && !pointer_excused_)
      Fail(report.index, "the pointer is the default after every return",
           "the mouse pointer is " + PointerName(station.screen->pointer()) + " after the call returned");
    // Filing gives back what it holds in the DM on every failure: after a single fault no
    // version is locked and no document selected for editing that the run without the fault
    // did not leave at the same step.
    const size_t at = records.size();
    if (baseline_ && at < baseline_->size()) {
      // What the clean run also holds at this step is expected. If it has version 1 of document 12
      // locked and the faulted run has versions 1 and 2, only version 2 is a failure.
      const StepRecord& clean = (*baseline_)[at];
      for (const auto& [document, version] : record.locked)
        if (!clean.locked.count({document, version}))
          Fail(report.index, "no version is left locked",
               "version " + std::to_string(version) + " of document " + std::to_string(document) +
                   " is locked (not so without the fault)");
      for (const int32_t document : record.selected)
        if (!clean.selected.count(document))
          Fail(report.index, "no document is left selected for editing",
               "document " + std::to_string(document) + " is selected for editing (not so without the fault)");
    }
    // A document without content: never after a run without a fault; after a fault only where
    // the fault came after the DM's save in that step, since the DM cannot remove a document.
    const bool after_the_save = fault_ && fault_->step == report.index && SavedBeforeFault(entries);
    for (const int32_t document : record.contentless) {
      // Skips documents that were bare at the start and those already excused or reported, so a
      // document fails at most once in a run although it stays without content in the later steps.
      if (contentless_at_start_.count(document) || excused_contentless_.count(document)) continue;
      if (after_the_save) {
        excused_contentless_.insert(document);
        continue;
      }
      Fail(report.index, "no document is left without content",
           "document " + std::to_string(document) + " has no version with a file" +
               (baseline_ ? " (not after the DM's save in the step with the fault)" : ""));
      excused_contentless_.insert(document);  // said once
    }
    // The steps that check a new connection object say what they expect.
    if (report.index > own_steps_ && !report.failures.empty()) {
      // Step numbers start at 1, so with 7 own steps the check begins at step 8. All unmet
      // expectations of the step are joined into one failure.
      std::string what = record.member + " did not answer as expected";
      for (const auto& failure : report.failures) what += "; " + failure;
      Fail(report.index, "a new connection object works afterwards", what);
    }
    // Must stay last: until here the size of records is the index of the current step in the
    // baseline.
    records.push_back(std::move(record));
  }

  // Whether the step's journal holds a DM save that answered before the fault: before the
  // faulted DM call itself, or for a fault elsewhere (a log write, the file system) before the
  // first call that failed, since the operation stops at such a fault.
  bool SavedBeforeFault(const std::vector<reference::JournalEntry>& entries) const {
    // Empty for a fault outside the DM calls; the first failed entry then stands for the place of
    // the fault.
    const std::wstring faulted = fault_->boundary == "DM call" ? W(fault_->operation) : L"";
    int seen = 0;
    for (size_t i = journal_before_; i < entries.size(); ++i) {
      // The faulted call is looked for before the save is accepted. With the fault at Profile.Save
      // #1 the first save ends the search with false; at Profile.Save #2 the first save is not yet
      // the faulted one, and if it answered the result is true.
      if (!faulted.empty() ? entries[i].operation == faulted && ++seen == fault_->nth : entries[i].failed)
        return false;
      if (entries[i].operation == L"Profile.Save" && !entries[i].failed) return true;
    }
    return false;
  }

  // Adds the state of every library in the store to the record. When reading raises midway, the
  // sets keep what was read up to then and the run goes on.
  static void ReadLibrary(reference::DmStore& store, StepRecord& record) {
    try {
      for (const auto& library : store.LibraryNames())
        for (const int32_t number : store.DocumentNumbers(library)) {
          const auto document = store.Document(library, number);
          if (!document) continue;
          if (document->selected_for_editing) record.selected.insert(number);
          // Comes after the selection test on purpose: a folder can be left selected for editing,
          // but having no version file is no failure for it.
          if (document->is_folder()) continue;
          bool content = false;
          for (const auto& version : store.Versions(number)) {
            if (version.locked) record.locked.emplace(number, version.version_number);
            // With an error code a path that cannot be examined counts as no file, where the other
            // overload would raise and end the reading of the library. One version with a file is
            // enough for the document.
            std::error_code ignored;
            if (std::filesystem::is_regular_file(version.file, ignored)) content = true;
          }
          if (!content) record.contentless.insert(number);
        }
    } catch (const std::exception&) {
      // A library that cannot be read is seen by the scenario's own expectations.
    }
  }

  // Collects instead of raising, so one run can show several broken invariants and the steps after
  // the first are still watched.
  void Fail(int step, std::string invariant, std::string detail) {
    failures.push_back({step, std::move(invariant), std::move(detail)});
  }

  const std::vector<StepRecord>* baseline_;
  const Position* fault_;
  int own_steps_;
  std::set<std::pair<int32_t, std::wstring>> log_errors_;
  size_t journal_before_ = 0, log_before_ = 0, questions_before_ = 0;
  std::map<std::wstring, int> platform_before_;
  bool pointer_excused_ = false;
  bool started_ = false;
  std::set<int32_t> contentless_at_start_;
  std::set<int32_t> excused_contentless_;  // saved without content by a fault after the save, or reported
};

// ---------- the scenario as YAML ----------

YAML::Node Map(std::initializer_list<std::pair<const char*, YAML::Node>> entries) {
  YAML::Node node(YAML::NodeType::Map);
  for (const auto& [key, value] : entries) node[key] = value;
  return node;
}
YAML::Node Scalar(const std::string& text) { return YAML::Node(text); }
YAML::Node Scalar(int number) { return YAML::Node(number); }

// A step as a mapping (a step may be written as its member name alone).
YAML::Node StepMap(const YAML::Node& step) {
  // Cloned, since a copied YAML::Node shares its content with the source, and an edit of the step
  // would reach the loaded scenario.
  if (step.IsMap()) return YAML::Clone(step);
  return Map({{"call", Scalar(step.Scalar())}});
}

// The scenario as the sweep runs it: the connection object the host makes at the start is a
// step of its own (so its calls can be faulted too), every step is a mapping, and a library file
// is named by its full path.
YAML::Node Normalised(const YAML::Node& root, const std::filesystem::path& file) {
  // The added step counts as one of the scenario's own. A file with 4 steps and no connection
  // entry has 5 here, and its first step is step 2 in the labels.
  YAML::Node out = YAML::Clone(root);
  YAML::Node steps(YAML::NodeType::Sequence);
  const bool create = !root["connection"] || root["connection"].as<std::string>() != "false";
  if (create) steps.push_back(Map({{"call", Scalar("Connection_Class")}}));
  for (const auto& step : root["steps"]) steps.push_back(StepMap(step));
  out["steps"] = steps;
  // The object is now made by a step, so the entry is switched off; otherwise the host would make
  // a second one.
  out["connection"] = false;
  if (root["library"]) {
    // The words demo and empty name libraries and not files, so they stay as they are. A relative
    // path is resolved against the scenario's folder, which lets a reproducer saved elsewhere
    // still find its library.
    const std::string which = root["library"].as<std::string>();
    if (which != "demo" && which != "empty" && std::filesystem::path(which).is_relative())
      out["library"] = (std::filesystem::absolute(file).parent_path() / which).string();
  }
  return out;
}

// The scenario with its own expectations taken out: under a fault they no longer hold, and the
// invariants are what the sweep checks.
YAML::Node WithoutExpectations(const YAML::Node& root) {
  YAML::Node out = YAML::Clone(root);
  // The loop variable is a copy of a handle, so the removal takes effect in the steps of out. The
  // clone above keeps it away from root.
  for (auto step : out["steps"]) step.remove("expect");
  return out;
}

// The step is an index from 0 here; one past the end of the records answers false.
bool ConnectedIn(const std::vector<StepRecord>& records, size_t step) {
  return step < records.size() && records[step].connected;
}

// The steps that show that a new connection object works afterwards: every fault forgotten,
// a new Connection_Class beside the others, initialised, logged in as the scenario last did.
void AppendCheck(YAML::Node& root, const std::vector<StepRecord>* baseline, size_t own_steps) {
  // All the stops hang on the first step of the check. A fault that goes on raising would
  // otherwise fail the check by itself and say nothing about the new object.
  YAML::Node faults(YAML::NodeType::Sequence);
  for (const char* stop : {"clear", "log_stop_raising", "settings_stop_raising", "screen_stop_raising",
                           "file_system_stop_raising", "parameter_helper_stop_raising"})
    faults.push_back(Scalar(stop));
  // Shares its content with root, so the steps pushed below extend the scenario without being
  // written back.
  YAML::Node steps = root["steps"];
  steps.push_back(Map({{"call", Scalar("Connection_Class")},
                       {"title", Scalar(kCheckTitle)},
                       {"args", Map({{"name", Scalar(kCheckName)}})},
                       {"faults", faults}}));
  steps.push_back(Map({{"call", Scalar("IConnection_Initialise")}, {"expect", Map({{"result", YAML::Node(true)}})}}));
  // Without a baseline, or when no step connected, it is not known how to log in, and the check
  // ends after Initialise.
  if (!baseline) return;
  std::optional<size_t> login;
  // Runs to the end without a break, so the last step that connected wins: with steps 2 and 5
  // connected, login is index 4.
  for (size_t i = 0; i < own_steps; ++i)
    if (ConnectedIn(*baseline, i)) login = i;
  if (!login) return;
  YAML::Node connect = Map({{"call", Scalar("IConnection_Connect")}, {"expect", Map({{"result", YAML::Node(true)}})}});
  // The user it logged in as, by name when the fixture tells the password (whatever the
  // operator typed into a dialog then); else the step's own arguments.
  const auto& logged_in = (*baseline)[*login].login;
  // Stays empty when the fixture has no user of this id with a password. The user is the second
  // entry of logged_in, the library the first.
  std::optional<std::string> password;
  if (logged_in.size() == 2 && root["fixture"] && root["fixture"]["users"])
    for (const auto& user : root["fixture"]["users"])
      if (user["id"] && user["password"] && W(user["id"].as<std::string>()) == logged_in[1])
        password = user["password"].as<std::string>();
  if (password) {
    connect["args"] = Map({{"connection_parameters", Map({{"username", Scalar(U8(logged_in[1]))},
                                                          {"password", Scalar(*password)},
                                                          {"library", Scalar(U8(logged_in[0]))}})}});
  } else if (steps[*login]["args"]) {
    connect["args"] = YAML::Clone(steps[*login]["args"]);
  }
  steps.push_back(connect);
  // Carries no expectation of its own, so the disconnect is held only to the invariants that After
  // checks.
  steps.push_back(
      Map({{"call", Scalar("IConnection_Disconnect")}, {"args", Map({{"full_disconnect", YAML::Node(true)}})}}));
}

// Works in place through shared nodes, so the caller passes a scenario of its own. As the step
// counts from 1, index step - 1 is the faulted step and index step the one after it.
void AddFault(YAML::Node& root, const Position& position) {
  YAML::Node steps = root["steps"];
  YAML::Node step = steps[position.step - 1];
  if (!step["faults"]) step["faults"] = YAML::Node(YAML::NodeType::Sequence);
  step["faults"].push_back(position.fault);
  // The last step has no next one to carry the stop. That is why AddFault is called before
  // AppendCheck, whose first step then stops the settings fault.
  if (position.stop_settings_next && static_cast<size_t>(position.step) < steps.size()) {
    YAML::Node next = steps[position.step];
    if (!next["faults"]) next["faults"] = YAML::Node(YAML::NodeType::Sequence);
    YAML::Node faults(YAML::NodeType::Sequence);
    // Put ahead of the faults the next step already has, so that it ends the injected fault and
    // not a settings fault the scenario plans there.
    faults.push_back(Scalar("settings_stop_raising"));
    for (const auto& fault : next["faults"]) faults.push_back(fault);
    next["faults"] = faults;
  }
}

std::string Emit(const YAML::Node& root) {
  YAML::Emitter emitter;
  emitter << root;
  return std::string(emitter.c_str()) + "\n";
}

// ---------- the call positions ----------

YAML::Node FaultNode(const char* key, const std::wstring& operation, int nth, int32_t number, const char* text) {
  // With nth 0 the key is left out, and the fault is not bound to one call of the operation.
  YAML::Node fault = Map({{key, Scalar(U8(operation))}});
  if (nth) fault["nth"] = nth;
  fault["number"] = number;
  fault["description"] = text;
  return fault;
}

// Takes the scenario's own steps only, as the check steps have to run without faults. A step with
// two calls of Profile.Save and one log write gives five positions: two raises, one stopped client
// and two log faults.
std::vector<Position> Positions(const std::vector<StepRecord>& records, size_t own_steps) {
  std::vector<Position> positions;
  for (size_t i = 0; i < own_steps && i < records.size(); ++i) {
    const StepRecord& record = records[i];
    auto add = [&](std::string boundary, std::wstring operation, int nth, std::string kind, YAML::Node fault) {
      Position position;
      position.step = static_cast<int>(i + 1);
      position.member = record.member;
      position.boundary = std::move(boundary);
      position.operation = U8(operation);
      position.nth = nth;
      position.kind = std::move(kind);
      position.fault = std::move(fault);
      positions.push_back(std::move(position));
      // Points into the vector and is valid only until the next add, which may move the elements.
      // The callers set their flag through it at once.
      return &positions.back();
    };
    for (const auto& [operation, calls] : record.dm) {
      for (int nth = 1; nth <= calls; ++nth) {
        add("DM call", operation, nth, "raises", FaultNode("raise", operation, nth, kDmNumber, kDmText));
        if (kAnswersNone.count(operation)) {
          YAML::Node none = Map({{"answer_none", Scalar(U8(operation))}, {"nth", Scalar(nth)}});
          add("DM call", operation, nth, "answers no object", none);
        }
      }
      // Stands outside the loop over the calls, so a step gets one such position however often it
      // showed the dialog.
      if (operation == L"QuickRetrieve.Show")
        add("DM call", operation, 1, "answers -1",
            Map({{"quick_retrieve_answer", Scalar(-1)}, {"description", Scalar(kDmText)}}));
    }
    // A step that made no DM call in the clean run gets no stopped client.
    if (!record.dm.empty()) add("DM client", L"", 0, "stops before the step", Scalar("stop_client"));
    // The key after_writes tells how many writes pass first: 2 for the third write. With times 1
    // the writes after the failing one work again; without it they go on failing.
    for (int nth = 1; nth <= record.log_writes; ++nth) {
      YAML::Node once = Map({{"log_raises", Scalar(kHostNumber)},
                             {"description", Scalar(kLogText)},
                             {"after_writes", Scalar(nth - 1)},
                             {"times", Scalar(1)}});
      add("log write", L"", nth, "raises", once)->log_fault = true;
      YAML::Node on = Map({{"log_raises", Scalar(kHostNumber)},
                           {"description", Scalar(kLogText)},
                           {"after_writes", Scalar(nth - 1)}});
      add("log write", L"", nth, "raises from then on", on)->log_fault = true;
    }
    for (const auto& [path, text] : record.questions) {
      // Bound to the path and the text of the question and not to a count, so it raises each time
      // the question is asked until the stop in the next step.
      YAML::Node fault = FaultNode("setting_raises", path, 0, kHostNumber, kSettingText);
      fault["text"] = U8(text);
      add("setting", path + L" " + W(Quote(text)), 0, "raises", fault)->stop_settings_next = true;
    }
    for (const auto& [counted, calls] : record.platform) {
      // "Screen.ShowModal" splits into the object Screen and the operation ShowModal;
      // "create.file_system" into create and the thing that is created.
      const auto dot = counted.find(L'.');
      const std::wstring object = counted.substr(0, dot), operation = counted.substr(dot + 1);
      if (object == L"create") {
        // One position however often the step created the object, as the fault has no nth.
        add("creation of", operation, 0, "raises", FaultNode("create_raises", operation, 0, kHostNumber, kCreateText));
        continue;
      }
      // Only the three objects below get faults; calls of another object are counted in the record
      // and passed over here.
      for (int nth = 1; nth <= calls; ++nth) {
        if (object == L"Screen") {
          Position* before = add("screen call", operation, nth, "raises",
                                 FaultNode("screen_raises", operation, nth, kHostNumber, kScreenText));
          // True where the clean run set Default with this very call. If the step changed the
          // pointer twice and the second change was to Default, only nth 2 is marked, and After
          // then excuses the pointer. The size test covers calls without a recorded change.
          before->hits_pointer_reset = operation == L"SetMousePointer" &&
                                       static_cast<size_t>(nth) <= record.pointer_changes.size() &&
                                       record.pointer_changes[nth - 1] == MousePointer::Default;
          if (operation == L"ShowModal" || operation == L"SetMousePointer") {
            // The same call once more, with the error coming when its work is done. The pointer
            // has been set by then, so this position gets no hits_pointer_reset and the pointer is
            // not excused.
            YAML::Node after = FaultNode("screen_raises", operation, nth, kHostNumber, kScreenText);
            after["after"] = true;
            add("screen call", operation, nth, "raises after its work", after);
          }
        } else if (object == L"FileSystem") {
          add("file-system call", operation, nth, "raises",
              FaultNode("file_system_raises", operation, nth, kHostNumber, kFileSystemText));
        } else if (object == L"ParameterHelper") {
          add("parameter-helper call", operation, nth, "raises",
              FaultNode("parameter_helper_raises", operation, nth, kHostNumber, kHelperText));
        }
      }
    }
  }
  return positions;
}

// ---------- running ----------

struct RunResult {
  std::vector<StepRecord> records;
  std::vector<Failure> failures;
  // Kept as printed, without masking; Sweeper::Run reads it to look for passwords.
  std::string transcript;
};

// Runs the texts made from one scenario file against one module and counts the runs. Work folder,
// library and Watcher are made anew for each run, so what a fault leaves in the library does not
// reach the next one.
class Sweeper {
 public:
  Sweeper(PlexudoModule& module, const std::filesystem::path& file) : module_(module), file_(file) {}

  // Runs one text of the scenario; raises ScenarioError when it cannot be read.
  RunResult Run(const YAML::Node& root, const std::vector<StepRecord>* baseline, const Position* fault,
                int own_steps) {
    // Declared first and so destroyed last, after the store that was prepared in its folder.
    WorkFolder work;
    Variables variables{{"work", work.path().wstring()},
                        {"scenario_dir", std::filesystem::absolute(file_).parent_path().wstring()}};
    const Scenario scenario = ReadScenarioText(Emit(root), file_.string(), variables);
    auto store = PrepareLibrary(scenario, work.path());
    Watcher watcher(baseline, fault, own_steps);
    // Goes over the steps as read, so log faults that the scenario plans itself are allowed as
    // well as the injected one.
    for (const auto& step : scenario.steps)
      for (const auto& planned : step.faults)
        if (planned.kind == host::Fault::Kind::LogRaises)
          watcher.AllowError(planned.number.value_or(0), planned.description);
    std::ostringstream transcript;
    RunScenario(scenario, module_, store, work.path(), transcript, watcher.Options());
    RunResult result{std::move(watcher.records), std::move(watcher.failures), transcript.str()};
    // The transcript as printed unmasked. A step's head line is the scenario's own text (its
    // title may well name a password it is about), not something the plug-in said.
    std::istringstream lines(result.transcript);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      // Reported with step 0, as a line is not traced back to its step. The line number counts
      // head lines too, although they are not searched.
      if (!line.starts_with("[") && Masked(line) != line)
        result.failures.push_back({0, "no password in the transcript",
                                   "transcript line " + std::to_string(number) + ": " + Masked(line)});
    }
    // Not reached when reading the scenario raises, so such a text does not count as a run.
    ++runs_;
    return result;
  }
  int runs() const { return runs_; }

 private:
  PlexudoModule& module_;
  std::filesystem::path file_;
  int runs_ = 0;
};

// ---------- reporting ----------

std::string Describe(const Failure& failure) {
  return (failure.step ? "at step " + std::to_string(failure.step) + ": " : "") + failure.invariant + ": " +
         failure.detail;
}

// Looks at the name of the invariant only. Step and detail may differ, because leaving out steps
// shifts the numbers.
bool SameInvariant(const std::vector<Failure>& failures, const std::string& invariant) {
  return std::any_of(failures.begin(), failures.end(), [&](const Failure& f) { return f.invariant == invariant; });
}

// The steps after the one where the failure showed are not needed; nor, one at a time, any
// earlier step without which the same invariant still fails.
YAML::Node Reproducer(Sweeper& sweeper, const YAML::Node& swept, const Position& position, const Failure& failure,
                      const std::vector<StepRecord>& baseline, int own_steps) {
  // The fault is placed while the step numbers still match those of the position; only then are
  // steps cut away.
  YAML::Node root = WithoutExpectations(swept);
  AddFault(root, position);
  // The check shows its failure in the added steps, and step 0 names no step at all, so in both
  // cases the scenario keeps all its own steps and gets the check appended.
  const bool check = failure.invariant == "a new connection object works afterwards" || failure.step == 0;
  // These are judged against the baseline or the place of the fault. The shortening runs below
  // pass neither, so such a scenario is returned without dropping earlier steps.
  const bool by_baseline = failure.invariant.rfind("no version", 0) == 0 || failure.invariant.rfind("no document", 0) == 0;
  YAML::Node steps(YAML::NodeType::Sequence);
  // A failure may show later than its fault: planted in step 2 and seen in step 4, it needs the
  // first 4 steps.
  const int last = check ? own_steps : std::max(failure.step, position.step);
  for (int i = 0; i < last; ++i) steps.push_back(root["steps"][i]);
  root["steps"] = steps;
  // Writes the rule into the scenario as an expectation, so that a run which does not watch the
  // invariants can see it fail too.
  if (failure.invariant == "the pointer is the default after every return")
    root["steps"][failure.step - 1]["expect"] = Map({{"pointer", Scalar("Default")}});
  if (check) AppendCheck(root, &baseline, own_steps);
  if (by_baseline) return root;
  // Leave out earlier steps one at a time, the latest first, while the invariant still fails.
  int own = last;
  // Here i is the number of the step to leave out, always one before the faulted step. Going
  // downwards keeps the numbers of the steps still to try: with the fault in step 4 the order is
  // 3, 2, 1, and dropping 3 does not move 2 or 1.
  for (int i = position.step - 1; i >= 1; --i) {
    YAML::Node trial = YAML::Clone(root);
    YAML::Node kept(YAML::NodeType::Sequence);
    for (size_t j = 0; j < trial["steps"].size(); ++j)
      if (static_cast<int>(j) != i - 1) kept.push_back(trial["steps"][j]);
    trial["steps"] = kept;
    try {
      // One own step fewer, so that the check steps are still told from the scenario's own.
      // Baseline and fault are left out because their step numbers no longer fit the shortened
      // text.
      const RunResult result = sweeper.Run(trial, nullptr, nullptr, own - 1);
      if (SameInvariant(result.failures, failure.invariant)) {
        // Only a trial that still fails replaces root. Where the invariant holds, or the text
        // cannot be read without the step, the step stays in.
        root = trial;
        --own;
      }
    } catch (const ScenarioError&) {
    }
  }
  return root;
}

// Sweeps one file: reads it, makes the clean runs, then one run for each position. It appends a
// suite only when the file could be read; for an unreadable one it returns first and leaves the
// entry to SweepScenarioFile.
int SweepFile(const std::filesystem::path& file, PlexudoModule& module, std::ostream& out,
              const SweepOptions& options, std::vector<SuiteResult>& suites) {
  const auto started = std::chrono::steady_clock::now();
  YAML::Node original;
  try {
    // A folder reaches here only when it holds no scenario: the command line expands the others.
    if (std::filesystem::is_directory(file)) throw ScenarioError(file.string(), 0, "the folder holds no *.yaml scenario");
    original = YAML::LoadFile(file.string());
    CheckYamlLimits(original, file.string());
    if (!original.IsMap() || !original["steps"] || !original["steps"].IsSequence())
      throw ScenarioError(file.string(), 0, "a scenario needs steps: a list of host calls");
  } catch (const YAML::Exception& error) {
    out << "cannot read the scenario: " << file.string() << ": " << error.what() << "\n\n";
    return kUnreadable;
  } catch (const ScenarioError& error) {
    out << "cannot read the scenario: " << error.what() << "\n\n";
    return kUnreadable;
  }
  const YAML::Node swept = Normalised(original, file);
  const int own_steps = static_cast<int>(swept["steps"].size());
  Sweeper sweeper(module, file);
  SuiteResult suite;
  suite.name = "sweep " + file.string();
  suite.file = file.string();
  suite.started = std::time(nullptr);
  out << "sweep " << file.string() << "\n";

  // The run without an added fault: its counts say where the faults go.
  RunResult clean;
  try {
    YAML::Node first = WithoutExpectations(swept);
    // The baseline's own log-in is only known once it ran; the check steps come from a first run.
    RunResult counting = sweeper.Run(first, nullptr, nullptr, own_steps);
    // A second handle to the nodes of first, so the check steps appear in both. That does no harm,
    // since first has already run and is not used again.
    YAML::Node with_check = first;
    AppendCheck(with_check, &counting.records, own_steps);
    // This second run is the baseline. It contains the check steps just as the fault runs do, so
    // their records line up with it step by step.
    clean = sweeper.Run(with_check, nullptr, nullptr, own_steps);
  } catch (const ScenarioError& error) {
    out << "cannot read the scenario: " << error.what() << "\n\n";
    return kUnreadable;
  }
  CaseResult baseline_case;
  baseline_case.name = "without an added fault";
  baseline_case.file = file.string();
  // A failure here does not end the sweep. It counts as one failed run however many invariants
  // broke.
  for (const auto& failure : clean.failures) {
    baseline_case.failures.push_back(Masked(Describe(failure)));
    out << "  FAILED without an added fault " << Masked(Describe(failure)) << "\n";
  }
  suite.cases.push_back(baseline_case);
  int failed_runs = clean.failures.empty() ? 0 : 1;

  std::vector<Position> positions;
  // With once, only the run above is made. A reproducer already carries its fault, so replaying it
  // needs no further positions.
  if (!options.once) positions = Positions(clean.records, static_cast<size_t>(own_steps));
  std::map<std::string, int> by_boundary;
  for (const auto& position : positions) ++by_boundary[position.boundary];
  int reproduced = 0;
  int position_index = 0;
  for (const auto& position : positions) {
    if (options.begin) {
      CaseResult begun;
      begun.name = position.Label();
      begun.file = file.string();
      // The index is passed from 0 and increased afterwards.
      options.begin(begun, position_index, static_cast<int>(positions.size()));
    }
    ++position_index;
    // Built anew from swept for each position, so that faults do not add up from run to run.
    YAML::Node root = WithoutExpectations(swept);
    AddFault(root, position);
    AppendCheck(root, &clean.records, static_cast<size_t>(own_steps));
    RunResult result;
    CaseResult report;
    report.name = position.Label();
    report.file = file.string();
    try {
      result = sweeper.Run(root, &clean.records, &position, own_steps);
    } catch (const ScenarioError& error) {
      // A faulted text that cannot be read is a failure of this position, and the sweep goes on
      // with the next.
      result.failures.push_back({position.step, "the fault run can be read", error.what()});
    }
    for (const auto& failure : result.failures) report.failures.push_back(Masked(Describe(failure)));
    if (options.verbose || !result.failures.empty())
      out << "  " << (result.failures.empty() ? "ok     " : "FAILED ") << Masked(position.Label()) << "\n";
    if (!result.failures.empty()) {
      ++failed_runs;
      for (const auto& failure : result.failures) out << "         " << Masked(Describe(failure)) << "\n";
      // Shortening costs up to one run for each step before the fault, so only the first few
      // failing positions get it, and of each only its first failure.
      if (reproduced < options.reproducers) {
        ++reproduced;
        const YAML::Node minimal =
            Reproducer(sweeper, swept, position, result.failures.front(), clean.records, own_steps);
        std::string saved;
        if (!options.save.empty()) {
          std::filesystem::create_directories(options.save);
          const auto path = std::filesystem::path(options.save) /
                            (file.stem().string() + "-" + std::to_string(reproduced) + ".yaml");
          // Saved with its passwords in place, because a masked one could not log in; the copy
          // printed below is masked.
          std::ofstream(path) << "# " << position.Label() << "\n# " << Describe(result.failures.front()) << "\n"
                              << Emit(minimal);
          saved = ", saved as " + path.string();
        }
        out << "         a minimal scenario that shows it (plexudo-host sweep --once FILE replays it; passwords "
               "masked here"
            << (saved.empty() ? ", --save DIR writes it to run" : saved) << "):\n";
        std::istringstream text(Emit(minimal));
        std::string line;
        while (std::getline(text, line)) out << "           " << Masked(line) << "\n";
      }
    }
    // Called before the report is moved into the suite, which leaves it empty.
    if (options.finished) options.finished(report);
    suite.cases.push_back(std::move(report));
  }
  suite.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  out << "  " << own_steps << " steps, " << positions.size() << " call positions and faults";
  if (!by_boundary.empty()) {
    out << " (";
    bool first = true;
    for (const auto& [boundary, count] : by_boundary) {
      out << (first ? "" : ", ") << boundary << " " << count;
      first = false;
    }
    out << ")";
  }
  // The cases are the baseline and one run for each position; runs() also counts the counting run
  // and the trials of Reproducer. With 20 positions and no failure that is 22 runs less 21 cases,
  // so 1 more.
  out << "\n  " << (failed_runs ? "FAILED " : "PASSED ") << file.string() << ": " << suite.cases.size() << " runs, "
      << failed_runs << " with an invariant failure (" << sweeper.runs() - static_cast<int>(suite.cases.size())
      << " more to count the calls and to shorten the scenarios shown)\n\n";
  suites.push_back(std::move(suite));
  return failed_runs ? kExpectationFailed : kAllHeld;
}

}  // namespace

// Everything SweepFile prints passes through the redacting buffer on its way to the target, on top
// of the masking done line by line.
int SweepScenarioFile(const std::filesystem::path& file, PlexudoModule& module, std::ostream& target,
                      const SweepOptions& options, std::vector<SuiteResult>& suites) {
  RedactingBuffer redacting(target);
  std::ostream out(&redacting);
  const int result = SweepFile(file, module, out, options, suites);
  // SweepFile added no suite in this case. The entry with an error makes the file appear in the
  // reports and lets SweepSummary return the matching code.
  if (result == kUnreadable) suites.push_back({"sweep " + file.string(), file.string(), "cannot be read", {}, 0, 0});
  // Flushed while the redacting buffer still exists, so that the text reaches the target before
  // the next file starts.
  out << std::flush;
  return result;
}

// An unreadable file outranks a failed invariant: the code moves to kExpectationFailed only from
// kAllHeld, so a failed, an unreadable and a passed suite give kUnreadable in any order.
int SweepSummary(size_t files, const std::vector<SuiteResult>& suites, std::ostream& out, const SweepOptions& options) {
  int code = kAllHeld;
  int runs = 0, failed = 0;
  for (const auto& suite : suites) {
    if (suite.error) code = kUnreadable;
    if (suite.failed() && code == kAllHeld) code = kExpectationFailed;
    runs += static_cast<int>(suite.cases.size());
    failed += suite.failed();
  }
  out << "sweep: " << files << " scenarios, " << runs << " runs, " << failed << " invariant failures\n"
      << std::flush;
  // Written after the summary has been flushed, so the result is on the output even when a report
  // file cannot be written. An empty name skips that report.
  for (const auto& [file, junit] : {std::pair{options.junit, true}, std::pair{options.json, false}}) {
    if (file.empty()) continue;
    try {
      WriteReportFile(suites, file, junit, "plexudo-host sweep");
    } catch (const std::exception& error) {
      // Raised again with the option in front, so the user sees which of the two files failed.
      throw std::runtime_error(std::string(junit ? "--junit: " : "--json: ") + error.what());
    }
  }
  return code;
}

// Sweeps the files in the order given and collects their suites in one list. An unreadable file
// does not keep the ones after it from running, since the code of a single file is taken up only
// in the summary.
int SweepScenarioFiles(const std::vector<std::filesystem::path>& files, PlexudoModule& module, std::ostream& target,
                       const SweepOptions& options) {
  std::vector<SuiteResult> suites;
  for (const auto& file : files) SweepScenarioFile(file, module, target, options, suites);
  return SweepSummary(files.size(), suites, target, options);
}

}  // namespace plexudo::host
