/*
 * Drives a component through a fixed run of steps, from checking that it is usable to filing a
 * document, and turns what it answers and logs into a text or JSON report and an exit code. A
 * check opens with Begin and closes with End; log lines arriving in between are stored in that
 * step, and several verdicts are read from them. A step's log therefore has to be examined before
 * the next step opens. What cannot run because an earlier step failed is recorded as skipped. The
 * converters at the top carry text between wchar_t strings and UTF-8, whether wchar_t has 16 or 32
 * bits.
 */
#include "connection_check.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cwchar>
#include <deque>
#include <exception>
#include <sstream>

namespace plexudo::check {

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    // A UTF-16 surrogate pair (wchar_t is 16-bit on Windows).
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
        const uint32_t low = static_cast<uint32_t>(text[i + 1]);
        if (low >= 0xDC00 && low < 0xE000) {
          // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
          // 0x200 = 0x1F600. The extra ++i below consumes the low half, which would otherwise be
          // read again as a character of its own.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // A surrogate still present here has no partner, or stands in a 32-bit string where pairs have
    // no meaning. UTF-8 cannot carry it, so it becomes the replacement character U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte's high bits announce the length, and each following byte carries six bits:
      // U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC, U+1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Wide(const std::string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // These defaults stand when no branch below matches: a stray byte, or a lead byte whose
    // sequence is cut off by the end of the text, gives one U+FFFD and the loop moves on by a
    // single byte. A text ending in a lone C3 thus ends in U+FFFD, and nothing is read past the
    // end.
    uint32_t c = 0xFFFD;
    size_t length = 1;
    if (byte < 0x80) {
      c = byte;
    } else if ((byte >> 5) == 0x6 && i + 1 < text.size()) {
      // The lead byte gives its low five bits and the next byte six: C3 A9 is (3 << 6) | 0x29 =
      // 0xE9. The longer forms below work the same way with more bytes.
      c = ((byte & 0x1F) << 6) | (text[i + 1] & 0x3F);
      length = 2;
    } else if ((byte >> 4) == 0xE && i + 2 < text.size()) {
      c = ((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      length = 3;
    } else if ((byte >> 3) == 0x1E && i + 3 < text.size()) {
      c = ((byte & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      length = 4;
    }
    // The loop header has no increment, so this is the one place that advances; it comes before
    // the surrogate branch because that branch leaves with continue.
    i += length;
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0x10000) {
        // The reverse of the pairing in Utf8: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits
        // (0x3D) give D83D and lower ten (0x200) give DE00.
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        continue;
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

namespace {

// A text from the plug-in or the DM as shown: control characters escaped, so no text can forge
// or hide a line of the report.
std::string Shown(const std::wstring& text) {
  std::wstring safe;
  for (const wchar_t c : text) {
    if (c == L'\n') {
      safe += L"\\n";
    } else if (c == L'\r') {
      safe += L"\\r";
    } else if (c == L'\t') {
      safe += L"\\t";
    } else if (c < 0x20 || c == 0x7f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) {
      // The longest result, such as \x202e, takes six characters and the terminator, so eight are
      // enough. Besides the control characters this branch takes the Unicode direction marks 202A
      // to 202E and 2066 to 2069, which can make a line display in another order than it is
      // stored.
      wchar_t escaped[8];
      std::swprintf(escaped, 8, L"\\x%02x", static_cast<unsigned>(c) & 0xffff);
      safe += escaped;
    } else {
      safe += c;
    }
  }
  return Utf8(safe);
}

const char* TypeName(int32_t type) {
  switch (type) {
    case 0:
      return "Date";
    case 1:
      return "Integer";
    // A number other than 0 and 1 reads as String, not just 2.
    default:
      return "String";
  }
}

// The word for the text report, where End pads it to a column; VerdictName gives the JSON
// spelling.
std::string VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "ok";
    case Verdict::Failed:
      return "FAILED";
    case Verdict::Skipped:
      return "skipped";
  }
  return "?";
}

std::string VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "passed";
    case Verdict::Failed:
      return "failed";
    case Verdict::Skipped:
      return "skipped";
  }
  return "?";
}

// One run of the check: it collects the step results in steps_ and reports them in Finish. The
// results accumulate and are not reset, so an object serves for a single Run.
class Checker {
 public:
  // The component may be null, which ComponentStep turns into a failed check. The other arguments
  // are kept as references and have to outlive the object.
  Checker(const ComponentFound& found, Component* component, const CheckOptions& options, std::ostream& out)
      : found_(found), component_(component), options_(options), out_(out) {}

  // Each stage runs only when the one before it succeeded, and the else branches record the checks
  // left out, so the report lists the same checks however far the run gets. The filing check is
  // listed only when a file was given for it.
  int Run() {
    Header();
    const bool usable = ComponentStep();
    if (!usable) Skip("connection_class", "Connection_Class", "no usable component");
    const bool created = usable && ConnectionStep();
    if (!created) {
      Skip("dm_client", "the DM client", "no Connection_Class");
      Skip("log_in", "the log-in", "no Connection_Class");
    }
    const bool connected = created && ConnectStep();
    if (connected) {
      CatalogueSteps();
      if (!options_.try_filing.empty()) FilingStep();
    } else {
      Skip("libraries", "the libraries", "not logged in");
      Skip("profile_forms", "the profile forms", "not logged in");
      Skip("requires_record_in_file", "RequiresRecordInFile", "not logged in");
      if (!options_.try_filing.empty()) Skip("try_filing", "filing a document", "not logged in");
    }
    // Depends on created and not on connected, so a refused log-in is followed by a disconnect as
    // well.
    if (created) {
      try {
        // A step of its own catches the log lines of the disconnect, which would otherwise be
        // added to the last check. The empty title makes Finish leave it out of the counts and the
        // JSON.
        Begin("disconnect", "");
        component_->Disconnect();
      } catch (const std::exception&) {
        // The check is over; a release that fails changes no verdict.
      }
    }
    return Finish();
  }

 private:
  // Every line the component logs lands in the step running, and in text mode is shown at once.
  void OnLog(const LogEntry& entry) {
    // There is no current step before the first Begin or after Finish; a line logged then is not
    // stored.
    if (current_) current_->log.push_back(entry);
    if (options_.json) return;
    const std::string level = entry.level ? std::to_string(*entry.level) : std::string(" - ");
    Print("    log [" + level + "] " + Shown(entry.text));
  }

  // Text lines pass the mask here, so callers hand in unmasked text. The flush lets the reader
  // follow a slow step while it runs.
  void Print(const std::string& line) { out_ << Redact(line) << "\n" << std::flush; }
  // Without a mask function the text passes unchanged.
  std::string Redact(std::string text) const { return options_.redact ? options_.redact(std::move(text)) : text; }

  void Header() {
    if (options_.json) return;
    // The password's place shows whether one was given at all; the row of asterisks has a fixed
    // length and so does not tell the real one.
    Print("connection check: user " + Shown(options_.user) + ", library " +
          (options_.dm_library.empty() ? std::string("(the user's default library)") : Shown(options_.dm_library)) +
          ", password " + (options_.password.empty() ? "(empty)" : "********"));
  }

  // Makes the new step current, so that log lines, Errors, Logged and End refer to it from now on.
  // The reference returned stays valid when later steps are added, because a deque does not move
  // its elements on push_back.
  StepResult& Begin(const std::string& id, const std::string& title) {
    steps_.push_back({});
    current_ = &steps_.back();
    current_->id = id;
    current_->title = title;
    return *current_;
  }

  // Closes whichever step is current, so it has to be called before another Begin or Skip. In text
  // mode the details are printed here; one added afterwards would show up in the JSON only.
  void End(Verdict verdict, std::string summary) {
    StepResult& step = *current_;
    step.verdict = verdict;
    step.summary = std::move(summary);
    if (!options_.json) {
      std::string word = VerdictWord(verdict);
      // Eight columns fit the longest word, "skipped", and a space, and match the indent of the
      // detail lines below.
      word.resize(8, ' ');
      Print(word + step.title + ": " + step.summary);
      for (const auto& detail : step.details) Print("        " + detail);
    }
  }

  void Skip(const std::string& id, const std::string& title, const std::string& why) {
    Begin(id, title);
    End(Verdict::Skipped, why);
  }

  // The plug-in's own error lines (level 1) in the step running.
  std::vector<std::wstring> Errors() const {
    // Lines without a level are not counted as errors here; FilingStep reads its log more broadly.
    std::vector<std::wstring> errors;
    for (const auto& entry : current_->log)
      if (entry.level && *entry.level == 1) errors.push_back(entry.text);
    return errors;
  }
  // The text after `prefix` in the last line of the step that starts with it.
  std::optional<std::wstring> Logged(const std::wstring& prefix) const {
    // Searches from the end, so a later line replaces an earlier one with the same prefix. The
    // prefix has to stand at the very start: with "Using Library = ", the line "Using Library =
    // DEMO_LIB" answers "DEMO_LIB".
    for (auto it = current_->log.rbegin(); it != current_->log.rend(); ++it)
      if (it->text.rfind(prefix, 0) == 0) return it->text.substr(prefix.size());
    return std::nullopt;
  }

  bool ComponentStep() {
    StepResult& step = Begin("component", "the component");
    // The facts are filled in before the component is judged, so a failed check still reports
    // where it was found and for which architecture.
    step.facts["where"] = found_.where;
    step.facts["architecture"] = found_.architecture;
    step.facts["version"] = found_.version;
    step.details = found_.details;
    if (!found_.problem.empty() || !component_) {
      step.details.insert(step.details.begin(), found_.problem);
      End(Verdict::Failed, "not usable for " + found_.architecture);
      return false;
    }
    End(Verdict::Passed, "registered for " + found_.architecture + ", version " + found_.version + ": " +
                             found_.where);
    return true;
  }

  bool ConnectionStep() {
    StepResult& step = Begin("connection_class", "Connection_Class");
    try {
      std::string why;
      if (!component_->CreateConnection(why)) {
        step.details.push_back(why);
        End(Verdict::Failed, "the component made no Connection_Class");
        return false;
      }
      // The sink captures this object, so the component may log through it only while the Checker
      // lives. Lines go to the step current when they arrive, not to this one.
      if (!component_->Initialise([this](const LogEntry& entry) { OnLog(entry); })) {
        End(Verdict::Failed, "IConnection_Initialise answered False");
        return false;
      }
    } catch (const std::exception& error) {
      step.details.push_back(error.what());
      End(Verdict::Failed, "the component could not be driven");
      return false;
    }
    End(Verdict::Passed, "created and initialised with a console log");
    return true;
  }

  // One Connect call answers two checks: whether the DM client is there, and whether the log-in
  // was accepted. The plug-in's logged refusal text tells the two failures apart.
  bool ConnectStep() {
    StepResult& client = Begin("dm_client", "the DM client");
    bool connected = false;
    try {
      connected = component_->Connect(options_.dm_library, options_.user, options_.password);
    } catch (const std::exception& error) {
      client.details.push_back(error.what());
      End(Verdict::Failed, "IConnection_Connect could not be called");
      Skip("log_in", "the log-in", "IConnection_Connect could not be called");
      return false;
    }
    // Has to be read before the log-in step opens, since Logged looks only at the current step's
    // log and the lines of Connect are in this one.
    const std::optional<std::wstring> refusal = Logged(kConnectFailedPrefix);
    // Only this exact text means a missing client. With another refusal, or none logged, the
    // client counts as installed and the failure goes to the log-in step.
    if (!connected && refusal && *refusal == kDmClientMissing) {
      client.details.push_back(Shown(*refusal));
      client.details.push_back("what to do: " + options_.install_dm_client_hint);
      End(Verdict::Failed, "not installed");
      Skip("log_in", "the log-in", "no DM client");
      return false;
    }
    End(Verdict::Passed, "installed (the component created its objects)");
    // The log lines of the connect belong to the DM client's step; the log-in step repeats none.
    StepResult& log_in = Begin("log_in", "the log-in");
    const std::string library =
        options_.dm_library.empty() ? std::string("the default library") : Shown(options_.dm_library);
    if (connected) {
      End(Verdict::Passed, Shown(options_.user) + " is logged in to " + library);
      return true;
    }
    // A False answer without a logged refusal still fails the log-in, but then there is no DM text
    // to show.
    if (refusal) {
      log_in.facts["dm_text"] = Shown(*refusal);
      log_in.details.push_back("the DM says: " + Shown(*refusal));
    }
    End(Verdict::Failed, "refused for " + Shown(options_.user) + " on " + library);
    return false;
  }

  // Runs three checks that do not depend on each other's verdicts: a failure in one is recorded
  // and the next still runs.
  void CatalogueSteps() {
    StepResult& libraries = Begin("libraries", "the libraries");
    std::vector<std::wstring> names;
    try {
      names = component_->GetLibraryNames();
    } catch (const std::exception& error) {
      libraries.details.push_back(error.what());
    }
    for (const auto& name : names) libraries.lists["libraries"].push_back(Shown(name));
    std::string listed;
    for (const auto& name : names) listed += (listed.empty() ? "" : ", ") + Shown(name);
    // An error line fails the check even when names came back. A call that raised leaves the names
    // empty and so fails here too.
    if (!Errors().empty() || names.empty()) {
      for (const auto& error : Errors()) libraries.details.push_back("the plug-in reports: " + Shown(error));
      End(Verdict::Failed, names.empty() ? "GetLibraryNames gave none" : listed);
    } else {
      End(Verdict::Passed, std::to_string(names.size()) + (names.size() == 1 ? " library: " : " libraries: ") + listed);
    }

    StepResult& forms = Begin("profile_forms", "the profile forms");
    std::vector<std::wstring> form_names;
    bool failed = false;
    try {
      form_names = component_->GetProfileFormNames();
      for (const auto& form : form_names) {
        std::vector<FormColumn> columns;
        // One unreadable form marks the check as failed, but the loop goes on, so the report still
        // shows the columns of the others.
        if (!component_->GetProfileFormColumns(form, columns)) failed = true;
        forms.forms.emplace_back(form, columns);
      }
    } catch (const std::exception& error) {
      forms.details.push_back(error.what());
      failed = true;
    }
    // The library the log-in reached: the one named, else the one the DM reports as current.
    library_ = options_.dm_library;
    // Logged searches the profile forms step, so the line has to have been written by the calls
    // just above; without it the name stays empty and the report speaks of the current library.
    if (library_.empty()) library_ = Logged(L"Using Library = ").value_or(L"");
    forms.facts["library"] = Shown(library_);
    for (const auto& [form, columns] : forms.forms) {
      std::string line = Shown(form) + ": ";
      if (columns.empty()) line += "(no columns read)";
      for (size_t i = 0; i < columns.size(); ++i)
        line += (i ? ", " : "") + Shown(columns[i].name) + " " + TypeName(columns[i].type) +
                (columns[i].read_only ? " (read-only)" : "");
      forms.details.push_back(line);
    }
    for (const auto& error : Errors()) forms.details.push_back("the plug-in reports: " + Shown(error));
    const std::string where = library_.empty() ? std::string("the current library") : Shown(library_);
    if (failed || !Errors().empty() || form_names.empty()) {
      End(Verdict::Failed, form_names.empty() ? where + " offers no profile form" : "not all could be read in " + where);
    } else {
      End(Verdict::Passed, std::to_string(form_names.size()) + " in " + where + " (each with its columns' types)");
    }

    StepResult& setting = Begin("requires_record_in_file", "RequiresRecordInFile");
    bool required = false;
    try {
      required = component_->RequiresRecordInFile(library_);
    } catch (const std::exception& error) {
      setting.details.push_back(error.what());
    }
    const auto errors = Errors();
    for (const auto& error : errors) setting.details.push_back("the plug-in reports: " + Shown(error));
    // The flag alone cannot show a failed read, because it starts as false. An exception or an
    // error line has left a detail by now, and either one fails the check.
    if (!errors.empty() || !setting.details.empty()) {
      End(Verdict::Failed, "the library's setting could not be read");
    } else {
      setting.facts["value"] = required ? "true" : "false";
      End(Verdict::Passed, required ? "True: the library requires a record in file for each document"
                                    : "False: the library does not require a record in file");
    }
  }

  void FilingStep() {
    StepResult& step = Begin("try_filing", "filing a document");
    // Stays -1 when a call raises before an answer arrives; only 1 counts as filed.
    int32_t result = -1;
    std::wstring number;
    try {
      // The output step as the administrator configured it by default, the profile form hidden
      // and no location prompted, so no form comes up.
      auto parameters = component_->OutputParameters();
      // Values are changed in place, so the list keeps its published order and the parameters not
      // named here keep their defaults. An empty profile form or app_id option leaves the
      // published value standing.
      for (auto& [identifier, value] : parameters) {
        if (identifier == L"hide_profile") value = L"Yes";
        if (identifier == L"prompt_for_location") value = L"No";
        if (identifier == L"profile_form" && !options_.profile_form.empty()) value = options_.profile_form;
        if (identifier == L"app_id" && !options_.app_id.empty()) value = options_.app_id;
      }
      for (const auto& [identifier, value] : parameters)
        if (identifier == L"profile_form" || identifier == L"app_id") step.facts[Utf8(identifier)] = Shown(value);
      result = component_->OutputDocument(options_.try_filing, parameters);
      if (result == 1) number = component_->RecentDocumentNumber();
    } catch (const std::exception& error) {
      step.details.push_back(error.what());
    }
    // Read before the result is judged, because both the success and the failed copy report the
    // path.
    const std::optional<std::wstring> storage = Logged(L"Version file = ");
    if (storage) step.facts["storage_path"] = Shown(*storage);
    step.facts["result"] = std::to_string(result);
    if (result == 1) {
      step.facts["document_number"] = Shown(number);
      End(Verdict::Passed, "filed as document " + Shown(number) + "; its file was copied to " +
                               (storage ? Shown(*storage) : std::string("(the log names no storage path)")));
      return;
    }
    // Lines without a level are included along with level 1, unlike in Errors, so a message
    // written with WriteText is also shown when filing fails.
    for (const auto& entry : step.log)
      if (entry.level.value_or(1) == 1) step.details.push_back("the plug-in reports: " + Shown(entry.text));
    // Tested before the general failure because it means something narrower: the profile was saved
    // and only the file is lacking.
    if (Logged(L"File Copy Failed.")) {
      step.details.push_back(
          "the document's profile was saved, but not its file: the NFS server must be started on the DM server "
          "and its storage reachable from this PC");
      End(Verdict::Failed, "the file could not be copied to the storage path " +
                               (storage ? Shown(*storage) : std::string("(the log names none)")));
      return;
    }
    End(Verdict::Failed, "IOutput_OutputDocument answered " + std::to_string(result));
  }

  // Clears the current step, counts the verdicts and writes the closing line or the whole JSON
  // report. Skipped checks do not affect the exit code; a single failed one makes it kCheckFailed.
  int Finish() {
    current_ = nullptr;
    int passed = 0, failed = 0, skipped = 0;
    std::vector<const StepResult*> shown;
    for (const auto& step : steps_) {
      if (step.title.empty()) continue;  // the closing disconnect is no check
      shown.push_back(&step);
      if (step.verdict == Verdict::Passed) ++passed;
      if (step.verdict == Verdict::Failed) ++failed;
      if (step.verdict == Verdict::Skipped) ++skipped;
    }
    const int code = failed ? kCheckFailed : kCheckPassed;
    if (!options_.json) {
      Print(std::string(failed ? "the connection check FAILED: " : "every check passed: ") + std::to_string(passed) +
            " passed, " + std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped");
      return code;
    }
    using nlohmann::json;
    json checks = json::array();
    for (const StepResult* step : shown) {
      json entry = {{"id", step->id},
                    {"title", step->title},
                    {"verdict", VerdictName(step->verdict)},
                    {"summary", Redact(step->summary)}};
      json details = json::array();
      for (const auto& detail : step->details) details.push_back(Redact(detail));
      entry["details"] = details;
      // Facts and lists become keys of the check itself, beside id and summary, so a fact with one
      // of those names would overwrite it.
      for (const auto& [name, value] : step->facts) entry[name] = Redact(value);
      for (const auto& [name, values] : step->lists) {
        json list = json::array();
        for (const auto& value : values) list.push_back(Redact(value));
        entry[name] = list;
      }
      if (step->id == "profile_forms") {
        json forms = json::array();
        for (const auto& [form, columns] : step->forms) {
          json cols = json::array();
          for (const auto& column : columns)
            cols.push_back({{"name", Redact(Utf8(column.name))},
                            {"type", TypeName(column.type)},
                            {"read_only", column.read_only}});
          forms.push_back({{"name", Redact(Utf8(form))}, {"columns", cols}});
        }
        entry["forms"] = forms;
      }
      json log = json::array();
      for (const auto& line : step->log) {
        json record = {{"text", Redact(Utf8(line.text))}};
        // A line written without a level gets null, which keeps it distinct from every numbered
        // level.
        record["level"] = line.level ? json(*line.level) : json(nullptr);
        log.push_back(record);
      }
      entry["log"] = log;
      checks.push_back(entry);
    }
    json report = {{"user", Redact(Utf8(options_.user))},
                   {"dm_library", Redact(Utf8(options_.dm_library))},
                   {"checks", checks},
                   {"summary", {{"passed", passed}, {"failed", failed}, {"skipped", skipped}, {"exit_code", code}}}};
    // dump() escapes nothing beyond JSON's needs, so the masked texts stay masked; the whole text
    // passes the mask once more.
    out_ << Redact(report.dump(2, ' ', false, json::error_handler_t::replace)) << "\n" << std::flush;
    return code;
  }

  const ComponentFound& found_;
  // Not owned, and may be null; ComponentStep stops the run before it would be used.
  Component* component_;
  const CheckOptions& options_;
  std::ostream& out_;
  std::deque<StepResult> steps_;  // a deque: the log sink holds a pointer to the step running
  StepResult* current_ = nullptr;
  // Set in the profile forms step and used by the RequiresRecordInFile check after it, so the two
  // have to stay in this order.
  std::wstring library_;
};

}  // namespace

// Blocks until the run is over; the arguments need to live only for the duration of the call.
int RunConnectionCheck(const ComponentFound& found, Component* component, const CheckOptions& options,
                       std::ostream& out) {
  Checker checker(found, component, options, out);
  return checker.Run();
}

}  // namespace plexudo::check
