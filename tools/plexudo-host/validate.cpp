/*
 * Calls the plug-in's objects as the host would and compares what they answer with tables of
 * expected records, fields and types. RunValidation builds a Validator, whose Run passes named
 * checks to Check; each returns a list of problems, and an empty list is a pass. Checks share one
 * Station at a time, made by Fresh on a small fixture library; the later ones replace it to start
 * unlogged, stopped or without a DM client. Sweep then calls the operations of MemberTable and
 * records errors that escape. The results go to the output stream and, if asked for, into a
 * SuiteResult.
 */
#include "validate.h"

#include <chrono>
#include <functional>
#include <sstream>

#include "foundation/handled_error.h"
#include "reference/fixture/fixture.h"
#include "runner.h"
#include "step_table.h"
#include "values.h"

namespace plexudo::host {
namespace {

using K = Value::Kind;

// Closes every form it is shown: the validator answers no question.
class DismissingOperator : public reference::Operator {
 public:
  // The form is counted before it is closed, so forms() also includes one that closes itself at
  // once. CloseBox may leave the form visible; Unload then takes it down.
  void Drive(FormModel& form) override {
    ++forms_;
    form.CloseBox();
    if (form.visible()) form.Unload();
  }
  int forms() const { return forms_; }
  void reset() { forms_ = 0; }

 private:
  int forms_ = 0;
};

// One expected PluginParameter, matched by its position in the table. Display name and description
// have no column, because CheckParameters only asks that they are not empty.
struct ParameterRow {
  const wchar_t* identifier;
  int32_t kind;
  const wchar_t* default_value;
  bool flag;
  std::vector<std::wstring> choices;
};

// Copied into the rows below while those tables are constructed, so it has to stay above them.
const std::vector<std::wstring> kYesNo{L"Yes", L"No"};

// The order of the rows is part of what is checked: row i is compared with record i, not looked up
// by identifier.
const std::vector<ParameterRow> kConnectionParameters{
    {L"username", 1, L"<<(Operator Name)>>", true, {}},
    {L"password", 2, L"", true, {}},
    {L"library", 1, L"", true, {}},
};

// Adding or removing a row changes the count that is enforced; the 17 in the check's name in Run
// is only text and has to be changed along with it.
const std::vector<ParameterRow> kOutputParameters{
    {L"app_id", 8, L"ACROBAT", true, {}},
    {L"profile_form", 8, L"DEF_PROF", true, {}},
    {L"hide_profile", 3, L"No", false, kYesNo},
    {L"prompt_for_location", 3, L"No", false, kYesNo},
    {L"docname", 1, L"", false, {}},
    {L"author_id", 8, L"%AUTHOR_ID%", false, {}},
    {L"type_id", 8, L"", false, {}},
    {L"typist_id", 8, L"", false, {}},
    {L"storage", 1, L"", false, {}},
    {L"udf_name_1", 8, L"", false, {}},
    {L"udf_value_1", 1, L"", false, {}},
    {L"udf_name_2", 8, L"", false, {}},
    {L"udf_value_2", 1, L"", false, {}},
    {L"udf_name_3", 8, L"", false, {}},
    {L"udf_value_3", 1, L"", false, {}},
    {L"udf_name_4", 8, L"", false, {}},
    {L"udf_value_4", 1, L"", false, {}},
};

// Choices are compared as whole vectors, so their order counts as well: Folders before Column
// Values would fail.
const std::vector<ParameterRow> kQuorfParameters{
    {L"browse_mode", 3, L"Folders", false, {L"Column Values", L"Folders", L"Trustees"}},
    {L"display_documents", 3, L"No", false, kYesNo},
    {L"profile_form_name", 8, L"DEF_PROF", false, {}},
    {L"column_name", 8, L"AUTHOR_ID", false, {}},
};

// Only what differs between the fields has a column. The type String, its one-entry type list and
// the two zero numbers hold for every row and are tested directly in the check.
struct UploadFieldRow {
  const wchar_t* name;
  const wchar_t* default_value;
  // Compared as a whole number, so a switch too many fails just as a missing one does.
  int32_t switches;
};
constexpr int32_t S1 = upload_switch::kFirst, S3 = upload_switch::kThird, S4 = upload_switch::kFourth;
const std::vector<UploadFieldRow> kBuiltinUploadFields{
    {L"DOCNAME", L"", S3},
    {L"APP_ID", L"ACROBAT", S1 | S4},
    {L"AUTHOR_ID", L"", S4},
    {L"Document Trustees", L"", S4},
    {L"Parent Document Number", L"", S4},
    {L"Parent Folder Number", L"", S4},
    {L"PROFILE_FORM", L"DEF_PROF", S1 | S4},
    {L"STORAGE", L"", S4},
    {L"TYPIST_ID", L"", S4},
    {L"TYPE_ID", L"", S4},
    {L"VERSION_COMMENT", L"", 0},
};

// Compared with the plug-in's answer as a whole vector: one type moved, added or missing fails the
// check, and the message then prints both lists.
const std::vector<std::wstring> kUploadFieldTypes{L"String",  L"Boolean", L"Currency", L"Date",
                                                  L"Decimal", L"Integer", L"Text"};

// Fresh creates the account from these three constants and LogIn signs in with them, so a change
// here keeps both sides in step.
const wchar_t kUser[] = L"VALIDATOR";
const wchar_t kPassword[] = L"validator-secret";
const wchar_t kLibrary[] = L"VALIDATION_LIB";

// Joins for messages only: Yes and No give "Yes;No", an empty list gives an empty string. The
// comparisons use the vectors themselves, so a semicolon inside a choice cannot hide a difference.
std::string Choices(const std::vector<std::wstring>& choices) {
  std::string out;
  // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
  for (size_t i = 0; i < choices.size(); ++i) out.append(i ? ";" : "").append(U8(choices[i]));
  return out;
}

// Collects every difference instead of stopping at the first, so one run shows the whole
// deviation. An empty result means that all records match.
std::vector<std::string> CheckParameters(const std::vector<PluginParameter>& actual,
                                         const std::vector<ParameterRow>& want) {
  std::vector<std::string> problems;
  if (actual.size() != want.size())
    problems.push_back(std::to_string(actual.size()) + " records, expected " + std::to_string(want.size()));
  // A wrong count does not end the comparison; the part both lists have is still compared. If
  // username were missing from the connection parameters, the result would be "2 records, expected
  // 3", and then records 0 and 1 would each report a wrong identifier, since everything has moved
  // up by one.
  for (size_t i = 0; i < actual.size() && i < want.size(); ++i) {
    const auto& a = actual[i];
    const auto& w = want[i];
    const std::string at = "record " + std::to_string(i) + " " + Quote(a.identifier) + ": ";
    if (a.identifier != w.identifier) problems.push_back(at + "identifier, expected " + Quote(w.identifier));
    if (a.kind != w.kind)
      problems.push_back(at + "kind " + std::to_string(a.kind) + ", expected " + std::to_string(w.kind));
    if (a.value != w.default_value)
      problems.push_back(at + "default " + ParameterValueText(a) + ", expected " + Quote(w.default_value));
    if (a.flag != w.flag)
      problems.push_back(at + "flag " + (a.flag ? "True" : "False") + ", expected " + (w.flag ? "True" : "False"));
    if (a.choices != w.choices)
      problems.push_back(at + "choices [" + Choices(a.choices) + "], expected [" + Choices(w.choices) + "]");
    // The wording shown to the user is free; only its absence is a problem.
    if (a.display_name.empty()) problems.push_back(at + "no display name");
    if (a.description.empty()) problems.push_back(at + "no description");
  }
  return problems;
}

// Owns the current station and what it needs. A Station reference handed out by Fresh, and
// anything reached through it, ends with the next call of Fresh, so a check must not keep one
// across that call.
class Validator {
 public:
  Validator(PlexudoModule& module, std::ostream& out, bool verbose) : module_(module), out_(out), verbose_(verbose) {}

  // Runs one check and records it as a case. An exception becomes a problem of that check, so the
  // checks after it still run.
  void Check(const std::string& name, const std::function<std::vector<std::string>()>& check) {
    ++checks_;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> problems;
    try {
      // If the check throws, this assignment never happens: problems it had already gathered are
      // lost and only the exception is reported.
      problems = check();
    } catch (const HandledError& error) {
      problems.push_back("an error left the plug-in: " + std::to_string(error.number()) + " " +
                         Quote(error.description()));
    } catch (const std::exception& error) {
      problems.push_back(std::string("an exception left the plug-in or the host: ") + error.what());
    } catch (...) {
      problems.push_back("an exception of unknown type left the plug-in");
    }
    CaseResult result;
    result.name = name;
    // A copy, because the list is still needed below to decide between PASS and FAIL and to print
    // the lines.
    result.failures = problems;
    // Includes the time for building a station when the check calls Fresh itself.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    results_.cases.push_back(std::move(result));
    if (problems.empty()) {
      out_ << "  PASS  " << name << "\n";
    } else {
      ++failed_;
      out_ << "  FAIL  " << name << "\n";
      for (const auto& problem : problems) out_ << "          " << problem << "\n";
    }
    if (verbose_ && !narration_.str().empty()) {
      std::istringstream lines(narration_.str());
      for (std::string line; std::getline(lines, line);) out_ << "          | " << line << "\n";
    }
    // Emptied even when not verbose, so the next check shows only its own lines. The first check
    // also shows what the station made at the start of Run has written.
    narration_.str("");
  }

  // A fresh station on a small library with one user, one document and its version.
  // Only one station at a time: each installs its platform into the module.
  Station& Fresh(bool initialise = true) {
    // The station goes first, because it was built on the folder's path and on a store inside it.
    // Both are gone before the new folder is made, so nothing carries over from one check to the
    // next.
    station_.reset();
    work_.reset();
    work_ = std::make_unique<WorkFolder>();
    auto store = reference::DmStore::InMemory(work_->path() / "dm-storage");
    reference::FixtureBuilder fixture(*store);
    fixture.Library(kLibrary).User(kUser, kPassword, kLibrary, L"Validation user");
    fixture.StandardProfileForm(kLibrary, L"DEF_PROF");
    fixture.Application(kLibrary, L"ACROBAT", L"pdf", L"DEF_PROF");
    // Names the library, user, form and application created in the lines above; a change to one of
    // those names has to be made here too.
    fixture.Document(kLibrary, L"DEF_PROF", L"Validation document", L"ACROBAT",
                     {{"%PDF-1.4\n", kUser, kUser, L"", false}});
    station_ = std::make_unique<Station>(module_, store, ClockSpec{}, narration_, work_->path());
    // A new operator for each station, so its count starts at 0. It is set before the plug-in's
    // object is created, so that a form shown from the first call on is closed and counted.
    dismiss_ = std::make_shared<DismissingOperator>();
    station_->op->set_person(dismiss_, "closed by the validator");
    station_->CreateConnection();
    // Callers use the connection without testing it. Inside a check this exception becomes a
    // failure of that check.
    if (!station_->connection) throw std::runtime_error("the plug-in made no Connection_Class");
    // Passing false leaves the plug-in without settings and log, the state that the check on early
    // logging needs.
    if (initialise) station_->connection->IConnection_Initialise(station_->settings, station_->log);
    return *station_;
  }

  // Starts from the records the plug-in itself hands out and changes only the three values, so
  // kinds, flags and any other record go back as they came. Answers what IConnection_Connect
  // answers; an error it raises passes on to the caller.
  bool LogIn(Station& station) {
    auto parameters = station.connection->IConnection_ConnectionParameters();
    for (auto& parameter : parameters) {
      if (parameter.identifier == L"username") parameter.value = kUser;
      if (parameter.identifier == L"password") parameter.value = kPassword;
      if (parameter.identifier == L"library") parameter.value = kLibrary;
    }
    return station.connection->IConnection_Connect(parameters);
  }

  // Every public operation of the table, called with its default arguments; an error that
  // leaves the plug-in is a problem.
  std::vector<std::string> Sweep(Station& station, bool initialise = true) {
    // The rows run in table order on the same station, so each operation meets the state the
    // earlier ones left behind.
    std::vector<std::string> problems;
    for (const auto& row : MemberTable()) {
      if (row.owner == "host") continue;
      // Initialising in the middle of the sweep would hand over the log and spoil the check that
      // nothing is logged before that.
      if (!initialise && row.name == "IConnection_Initialise") continue;
      // New arguments for each row, so values written by one operation do not reach the next. This
      // stands outside the try: an error here ends the sweep and is reported by Check.
      auto args = DefaultArguments(row, station);
      try {
        CallContext context(station, args);
        // The answer is dropped on purpose: an operation may refuse or report failure by its
        // return value, and only an error that escapes is a problem. With a try for each row, one
        // such error does not stop the others.
        row.invoke(context);
      } catch (const HostCallError&) {
        // Nothing to call (SharedEDocs absent): not the plug-in's failure.
      } catch (const HandledError& error) {
        problems.push_back(CallName(row) + ": an error left the plug-in: " + std::to_string(error.number()) + " " +
                           Quote(error.description()));
      } catch (const std::exception& error) {
        problems.push_back(CallName(row) + ": an exception left the plug-in: " + error.what());
      } catch (...) {
        problems.push_back(CallName(row) + ": an exception of unknown type left the plug-in");
      }
    }
    return problems;
  }

  // Answers 0 if all checks passed and 1 otherwise. The order of the checks matters: those on the
  // first station come before the ones that replace it.
  int Run() {
    out_ << "plexudo-host validate: the plug-in against the host contract\n";
    // Made outside Check, so an exception here leaves Run and reaches the caller of RunValidation
    // instead of becoming a failed check.
    Station* station = &Fresh();
    // Valid only until the next Fresh. A new check that uses this reference or the station pointer
    // belongs above the one on logging before IConnection_Initialise.
    IConnection& connection = *station->connection;

    Check("connection parameters: 3, in order, with kinds, defaults and flags",
          [&] { return CheckParameters(connection.IConnection_ConnectionParameters(), kConnectionParameters); });
    Check("output parameters: 17, in order, with kinds, defaults, choices and flags", [&] {
      auto handler = connection.IConnection_OutputHandler();
      if (!handler) return std::vector<std::string>{"no output handler"};
      return CheckParameters(handler->IOutput_OutputParameters(), kOutputParameters);
    });
    Check("Quorf parameters: 4, in order, with kinds, defaults, choices and flags", [&] {
      auto handler = connection.IConnection_QuorfHandler();
      if (!handler) return std::vector<std::string>{"no Quorf handler"};
      return CheckParameters(handler->IQuorf_FieldBrowseParameters(), kQuorfParameters);
    });
    // With an empty table any record is a problem: one record gives "1 records, expected 0", and
    // the loop over the records does not run.
    Check("import parameters: none", [&] {
      auto handler = connection.IConnection_ImportHandler();
      if (!handler) return std::vector<std::string>{"no import handler"};
      return CheckParameters(handler->IImport_ImportParameters(), {});
    });
    Check("upload parameters: none", [&] {
      auto handler = connection.IConnection_UploadHandler();
      if (!handler) return std::vector<std::string>{"no upload handler"};
      return CheckParameters(handler->IUpload_UploadParameters(), {});
    });
    Check("upload built-in fields: 11, in order, with defaults, types and switches", [&] {
      std::vector<std::string> problems;
      auto handler = connection.IConnection_UploadHandler();
      if (!handler) return std::vector<std::string>{"no upload handler"};
      std::vector<UploadField> fields;
      const int32_t answer = handler->IUpload_GetBuiltinUploadFields(fields);
      // A wrong answer is noted, but the fields are compared all the same, since they may have
      // been filled in.
      if (answer != 1)
        problems.push_back("IUpload_GetBuiltinUploadFields answered " + std::to_string(answer) + ", expected 1");
      if (fields.size() != kBuiltinUploadFields.size())
        problems.push_back(std::to_string(fields.size()) + " fields, expected " +
                           std::to_string(kBuiltinUploadFields.size()));
      for (size_t i = 0; i < fields.size() && i < kBuiltinUploadFields.size(); ++i) {
        const auto& a = fields[i];
        const auto& w = kBuiltinUploadFields[i];
        const std::string at = "field " + std::to_string(i) + " " + Quote(a.name) + ": ";
        if (a.name != w.name) problems.push_back(at + "name, expected " + Quote(w.name));
        if (a.value != w.default_value)
          problems.push_back(at + "default " + Quote(a.value) + ", expected " + Quote(w.default_value));
        if (a.switches != w.switches)
          problems.push_back(at + "switches " + std::to_string(a.switches) + ", expected " +
                             std::to_string(w.switches));
        if (a.type_name != L"String" || a.type_list != std::vector<std::wstring>{L"String"})
          problems.push_back(at + "type " + Quote(a.type_name) + " of [" + Choices(a.type_list) +
                             "], expected \"String\" of [String]");
        if (a.number_1 != 0 || a.number_2 != 0) problems.push_back(at + "numbers not 0");
      }
      return problems;
    });
    Check("upload field types: 7, in order", [&] {
      std::vector<std::string> problems;
      auto handler = connection.IConnection_UploadHandler();
      if (!handler) return std::vector<std::string>{"no upload handler"};
      std::vector<std::wstring> types;
      const int32_t answer = handler->IUpload_GetUploadFieldTypes(types);
      if (answer != 1)
        problems.push_back("IUpload_GetUploadFieldTypes answered " + std::to_string(answer) + ", expected 1");
      if (types != kUploadFieldTypes)
        // A string first: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
        problems.push_back(std::string("[") + Choices(types) + "], expected [" + Choices(kUploadFieldTypes) + "]");
      return problems;
    });
    Check("handler properties: present, the same object on every call", [&] {
      std::vector<std::string> problems;
      // Asks three times, because two equal answers would miss a handler that is replaced only on
      // the third call. If the first answer is empty, just the absence is reported.
      auto same = [&](const char* name, auto get) {
        auto first = get();
        auto second = get();
        auto third = get();
        if (!first)
          problems.push_back(std::string(name) + " is absent");
        else if (first != second || first != third)
          problems.push_back(std::string(name) + " hands out a different object on a later call");
      };
      same("IConnection_OutputHandler", [&] { return connection.IConnection_OutputHandler(); });
      same("IConnection_ImportHandler", [&] { return connection.IConnection_ImportHandler(); });
      same("IConnection_QuorfHandler", [&] { return connection.IConnection_QuorfHandler(); });
      same("IConnection_UploadHandler", [&] { return connection.IConnection_UploadHandler(); });
      return problems;
    });
    Check("constant answers: recent document properties, custom editors, Quorf and upload switches", [&] {
      std::vector<std::string> problems;
      // Pairs of id and expected answer. Ids 0 to 4 answer 1; 5 and -1 lie just outside that range
      // and answer 0.
      const std::vector<std::pair<int32_t, int32_t>> properties{{0, 1}, {1, 1}, {2, 1}, {3, 1},
                                                                {4, 1}, {5, 0}, {-1, 0}};
      for (const auto& [id, want] : properties) {
        // Filled beforehand to show that the call really sets it: id 2 must give DocumentID, and
        // every other id, including the refused 5 and -1, must empty it. A call that left "before"
        // in place would fail.
        std::wstring value = L"before";
        const int32_t answer = connection.IConnection_RecentDocumentProperty(id, value);
        const std::wstring want_value = id == 2 ? L"DocumentID" : L"";
        if (answer != want || value != want_value)
          problems.push_back("IConnection_RecentDocumentProperty(" + std::to_string(id) + ") answered " +
                             std::to_string(answer) + " with " + Quote(value) + ", expected " + std::to_string(want) +
                             " with " + Quote(want_value));
      }
      // The opposite rule to the one above: these calls must answer 0 and leave the text alone.
      // The value is taken by reference and so is read after the call in the same argument list
      // has run, whatever order the arguments are evaluated in.
      auto unchanged = [&](const char* member, int32_t answer, const std::wstring& value) {
        if (answer != 0 || value != L"kept")
          problems.push_back(std::string(member) + " answered " + std::to_string(answer) + " with " + Quote(value) +
                             ", expected 0 with \"kept\"");
      };
      std::vector<PluginParameter> none;
      std::wstring value = L"kept";
      unchanged("IConnection_EditCustomParameter", connection.IConnection_EditCustomParameter(L"username", none, value),
                value);
      // A missing handler is passed over here, as it is already reported by the check on handler
      // properties.
      if (auto import = connection.IConnection_ImportHandler()) {
        value = L"kept";
        unchanged("IImport_EditCustomParameter", import->IImport_EditCustomParameter(L"anything", none, value), value);
      }
      if (auto upload = connection.IConnection_UploadHandler()) {
        value = L"kept";
        unchanged("IUpload_EditCustomParameter", upload->IUpload_EditCustomParameter(L"anything", none, value), value);
        if (!upload->IUpload_AllowArbitraryFieldNameEntry(none))
          problems.push_back("IUpload_AllowArbitraryFieldNameEntry answered False");
      }
      if (auto quorf = connection.IConnection_QuorfHandler()) {
        if (quorf->IQuorf_FieldUsesOwnDialog(none) != 1)
          problems.push_back("IQuorf_FieldUsesOwnDialog did not answer 1");
        if (quorf->IQuorf_FieldReturnsHiddenData(none) != 0)
          problems.push_back("IQuorf_FieldReturnsHiddenData did not answer 0");
      }
      return problems;
    });
    // Relies on the first station being initialised but never logged in; a LogIn placed in an
    // earlier check would take away what this one tests.
    Check("before a log-in every handler operation that needs the DM answers 2, shows nothing, calls no DM", [&] {
      std::vector<std::string> problems;
      for (const auto& row : MemberTable()) {
        if (!row.needs_dm) continue;
        auto args = DefaultArguments(row, *station);
        std::map<std::string, std::string> before;
        // Kept as text, so that arguments of any kind can be compared after the call in the same
        // way.
        for (const auto& arg_spec : row.args) before[arg_spec.name] = FormatValue(args[arg_spec.name]);
        // Form count and journal are cleared for each row, after its arguments are built, so that
        // whatever they show afterwards belongs to this one operation.
        dismiss_->reset();
        station->dm->journal().Clear();
        CallContext context(*station, args);
        const Value result = row.invoke(context);
        if (result.number != 2) problems.push_back(row.name + " answered " + FormatValue(result) + ", expected 2");
        if (dismiss_->forms()) problems.push_back(row.name + " showed a form");
        if (!station->dm->journal().empty()) problems.push_back(row.name + " called the DM");
        for (const auto& arg_spec : row.args)
          if (arg_spec.is_out() && FormatValue(args[arg_spec.name]) != before[arg_spec.name])
            problems.push_back(row.name + " changed " + arg_spec.name + " to " + FormatValue(args[arg_spec.name]));
      }
      return problems;
    });

    Check("nothing is logged before IConnection_Initialise", [&] {
      std::vector<std::string> problems;
      // This ends the first station, so the connection reference and the station pointer from the
      // start of Run must not be used from here on.
      Station* early = &Fresh(false);
      // Calls that log when the log is there: a refused log-in, a disconnect, the handlers.
      auto parameters = early->connection->IConnection_ConnectionParameters();
      for (auto& parameter : parameters) {
        if (parameter.identifier == L"username") parameter.value = kUser;
        if (parameter.identifier == L"password") parameter.value = L"not the password";
        if (parameter.identifier == L"library") parameter.value = kLibrary;
      }
      early->connection->IConnection_Connect(parameters);
      early->connection->IConnection_Disconnect(true);
      Sweep(*early, false);
      // Tested twice: here for lines written with no log handed over, and again after
      // IConnection_Initialise for lines that were held back and written late. A line that
      // IConnection_Initialise writes itself also counts as a problem.
      if (!early->log->lines().empty()) problems.push_back("lines reached the host's log before it was handed over");
      early->connection->IConnection_Initialise(early->settings, early->log);
      for (const auto& line : early->log->lines())
        problems.push_back("logged by or before IConnection_Initialise: " + FormatLogLine(line));
      // The log of a Connection_Class that has ended is not written to by the next one.
      auto old_log = early->log;
      // Compared by count, so only lines added after this point are blamed on the new
      // Connection_Class. The parameters still hold the wrong password, so its log-in is refused
      // as before.
      const size_t old_lines = old_log->lines().size();
      early->CreateConnection();
      early->connection->IConnection_Connect(parameters);
      early->connection->IConnection_Disconnect(true);
      if (old_log->lines().size() != old_lines)
        problems.push_back(
            "a new Connection_Class wrote to the log of the one that ended, before its own IConnection_Initialise");
      return problems;
    });

    Check("no error leaves any public operation while the DM client fails every call (client stopped)", [&] {
      Station* stopped = &Fresh();
      std::vector<std::string> problems;
      // Noted without stopping: the sweep is still worth running, and the message tells that it
      // covered less than intended.
      if (!LogIn(*stopped)) problems.push_back("the validation user could not log in (the check ran without a log-in)");
      // Stopped only after the log-in, so that the operations get past their test for one and
      // reach DM calls that then fail.
      stopped->dm->faults().StopClient();
      for (auto& problem : Sweep(*stopped)) problems.push_back(problem);
      // Once more with the wrapper's log-in gone: the next log-in meets a client that fails.
      stopped->connection->IConnection_Disconnect(true);
      // The answer is ignored, since a refusal is in order with a stopped client. An error that
      // escapes ends the check and is reported by Check.
      LogIn(*stopped);
      for (auto& problem : Sweep(*stopped)) problems.push_back("after a new log-in: " + problem);
      return problems;
    });

    Check("no error leaves any public operation when the DM client is not installed", [&] {
      Station* missing = &Fresh();
      // Set before the first log-in, so that no DM client object from an earlier log-in is at
      // hand. IConnection_Connect must then answer False and not raise an error.
      missing->dm->faults().RefuseCreation();
      std::vector<std::string> problems;
      if (LogIn(*missing)) problems.push_back("IConnection_Connect answered True without a DM client");
      for (auto& problem : Sweep(*missing)) problems.push_back(problem);
      return problems;
    });

    station_.reset();
    work_.reset();
    out_ << checks_ << " checks, " << (checks_ - failed_) << " passed, " << failed_ << " failed\n";
    return failed_ ? 1 : 0;
  }

 private:
  PlexudoModule& module_;
  std::ostream& out_;
  bool verbose_;
  // Members are destroyed in reverse order. Declared before station_, this stream and the work
  // folder outlast the station that was given them, also when Run is left by an exception.
  std::ostringstream narration_;
  std::unique_ptr<WorkFolder> work_;
  std::unique_ptr<Station> station_;
  std::shared_ptr<DismissingOperator> dismiss_;
  int checks_ = 0;
  int failed_ = 0;

 public:
  // Filled by Check, one case for each check in the order they ran, and moved out by RunValidation
  // once Run has returned.
  SuiteResult results_;
};

}  // namespace

// Answers the code from Run. The results pointer may be null when the caller wants only the
// printed lines and the code.
int RunValidation(PlexudoModule& module, std::ostream& out, bool verbose, SuiteResult* results) {
  Validator validator(module, out, verbose);
  const int code = validator.Run();
  if (results) {
    // Name and file are set by the caller beforehand. They are carried over first, because the
    // assignment that follows replaces the caller's whole object.
    validator.results_.name = results->name;
    validator.results_.file = results->file;
    *results = std::move(validator.results_);
  }
  return code;
}

}  // namespace plexudo::host
