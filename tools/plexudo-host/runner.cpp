/*
 * Runs scenario files against a plug-in and checks after each step that the plug-in did what the
 * scenario expects. RunScenarioFiles gives each file a work folder of its own; RunScenarioFile
 * reads the file, has PrepareLibrary build its store and hands both to RunScenario, which sets up
 * one Station and passes the steps to RunStep in order. RunStep arms the faults, builds the
 * arguments, makes the call, prints the transcript and lets the Compare functions collect
 * differences as text; a step holds when that list stays empty. The station lives for the whole
 * scenario, so its log, journal and settings questions grow from step to step, and a step is
 * judged only on the part added since it began. Secrets must reach the Redactor before text
 * holding them is written, which is why arguments and results are remembered as soon as they are
 * known.
 */
#include "runner.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "foundation/handled_error.h"
#include "interrupt.h"
#include "redaction.h"
#include "reference/fixture/fixture.h"
#include "reference/operator/terminal_operator.h"
#include "suggest.h"
#include "values.h"

namespace plexudo::host {
namespace {

using K = Value::Kind;
// Puts the lines of a step under its head line; Difference and ListLines add further spaces to it,
// so changing the width here moves the whole transcript together.
const char kIndent[] = "      ";

// ---------- applying a step's arguments ----------

void SetParameter(std::vector<PluginParameter>& parameters, const std::wstring& identifier, const std::wstring& value) {
  // The loop does not stop at the first match: a list may hold the same identifier twice, and
  // CompareRecords reads the last of them, so setting only the first would leave an old value in
  // effect.
  bool found = false;
  for (auto& parameter : parameters) {
    if (parameter.identifier == identifier) {
      parameter.value = value;
      found = true;
    }
  }
  // An identifier the list lacks is appended rather than refused, with the other members left at
  // their defaults. WarnUnknownIdentifiers has to look at the list before this happens, as
  // afterwards the identifier would be found.
  if (!found) {
    PluginParameter added;
    added.identifier = identifier;
    added.value = value;
    added.kind = parameter_kind::kText;
    parameters.push_back(std::move(added));
  }
}

// Works as SetParameter does, duplicates included, for upload fields. An added field is typed as
// String in both type_name and type_list, so that the two members agree.
void SetField(std::vector<UploadField>& fields, const std::wstring& name, const std::wstring& value) {
  bool found = false;
  for (auto& field : fields) {
    if (field.name == name) {
      field.value = value;
      found = true;
    }
  }
  if (!found) {
    UploadField added;
    added.name = name;
    added.value = value;
    added.type_name = L"String";
    added.type_list = {L"String"};
    fields.push_back(std::move(added));
  }
}

// A parameter the step sets by identifier that the published list lacks is most likely a slip.
void WarnUnknownIdentifiers(const ArgSpec& arg_spec, const StepArg& arg, const Value& published,
                            std::vector<std::string>& warnings) {
  // Upload fields are never warned about, and neither is a list the step gives whole, because that
  // replaces the published one and leaves nothing to compare with.
  if (arg_spec.kind != K::Parameters || arg.array.whole) return;
  std::vector<std::string> identifiers;
  for (const auto& parameter : published.parameters) identifiers.push_back(U8(parameter.identifier));
  for (const auto& [name, text] : arg.array.values) {
    const std::string identifier = U8(name);
    if (std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end()) continue;
    warnings.push_back(arg_spec.name + ": the published list has no parameter '" + identifier + "'" +
                       Suggestion(identifier, identifiers, "its parameters") + "; it is appended as a kind-1 record");
  }
}

// Gives a value for each argument the member declares, whether the step names it or not, so the
// call finds a complete map. Arguments left out get DefaultValue; record lists start from the
// default and are then changed, and plain values are taken from the step as they are.
std::map<std::string, Value> BuildArguments(const Step& step, Station& station, std::vector<std::string>& warnings) {
  std::map<std::string, Value> args;
  for (const auto& arg_spec : step.member->args) {
    auto given = step.args.find(arg_spec.name);
    if (given == step.args.end()) {
      args[arg_spec.name] = DefaultValue(arg_spec, station);
      continue;
    }
    const StepArg& arg = given->second;
    // Remembered here, before RunStep prints the arguments, so that later text that happens to
    // contain the secret, such as a log line, can be masked as well.
    if (arg_spec.secret) Redactor::Instance().Remember(arg.value.text);
    if (arg_spec.kind == K::Parameters || arg_spec.kind == K::UploadFields) {
      Value value;
      value.kind = arg_spec.kind;
      // A whole list replaces the published one, so nothing is inherited from it. Otherwise the
      // step's entries are laid over the default: with a published list of A and B, a step that
      // sets only B still passes A unchanged.
      if (arg.array.whole) {
        value.parameters = arg.array.parameters;
        value.fields = arg.array.fields;
      } else {
        value = DefaultValue(arg_spec, station);
        WarnUnknownIdentifiers(arg_spec, arg, value, warnings);
        for (const auto& [name, text] : arg.array.values) {
          if (arg_spec.kind == K::Parameters)
            SetParameter(value.parameters, name, text);
          else
            SetField(value.fields, name, text);
        }
      }
      // Done after the step's entries are laid over the list, because a password may come from the
      // published default or from the step, and the final list covers both cases.
      for (const auto& parameter : value.parameters)
        if (IsPasswordParameter(parameter)) Redactor::Instance().Remember(parameter.value);
      args[arg_spec.name] = std::move(value);
    } else {
      args[arg_spec.name] = arg.value;
    }
  }
  return args;
}

// ---------- faults ----------

std::string ApplyFault(const Fault& fault, Station& station) {
  // Arms one fault on the station's object concerned and returns the line RunStep prints for it.
  // Steps do not disarm faults when they end; that takes one of the clearing kinds, given as a
  // fault of a later step. When a raising fault has no number, 0 is armed while the line shows no
  // number.
  auto& faults = station.dm->faults();
  const std::string number = fault.number ? std::to_string(*fault.number) : "";
  switch (fault.kind) {
    case Fault::Kind::Raise:
      faults.RaiseAt(fault.operation, fault.nth, fault.number.value_or(0), fault.description);
      return "DM call " + U8(fault.operation) + " #" + std::to_string(fault.nth) + " raises " + number + " " +
             Quote(fault.description);
    case Fault::Kind::AnswerNone: {
      // The error stays empty unless the fault has a number, so a description given alone is not
      // passed on. Answering nothing and answering nothing together with an error are therefore
      // separate cases.
      std::optional<reference::FaultPlan::Raise> error;
      if (fault.number) error = reference::FaultPlan::Raise{*fault.number, fault.description};
      faults.AnswerNoneAt(fault.operation, fault.nth, error);
      return "DM call " + U8(fault.operation) + " #" + std::to_string(fault.nth) + " answers no object";
    }
    case Fault::Kind::RefuseCreation:
      faults.RefuseCreation();
      return "the DM client cannot be created (not installed)";
    case Fault::Kind::StopClient:
      faults.StopClient();
      return "the DM client stops: every call on its objects fails";
    case Fault::Kind::QuickRetrieveAnswer:
      faults.QuickRetrieveAnswer(fault.answer, fault.description);
      return "Quick Retrieve answers " + std::to_string(fault.answer) + " " + Quote(fault.description);
    case Fault::Kind::ClearDm:
      faults.Clear();
      return "DM faults cleared";
    case Fault::Kind::LogRaises:
      station.log->RaiseOnWrite(fault.number.value_or(0), fault.description, fault.after_writes, fault.times);
      return "the host log raises " + number + " " + Quote(fault.description) + " after " +
             std::to_string(fault.after_writes) + " writes";
    case Fault::Kind::LogStopRaising:
      station.log->StopRaising();
      return "the host log stops raising";
    case Fault::Kind::SettingRaises:
      // With a text the fault is tied to that text under the setting's path; without one only the
      // path is handed over. The returned line reads the same in both cases.
      if (fault.text)
        station.settings->RaiseForText(fault.operation, *fault.text, fault.number.value_or(0), fault.description);
      else
        station.settings->RaiseFor(fault.operation, fault.number.value_or(0), fault.description);
      return "the host setting " + Quote(fault.operation) + " raises " + number + " " + Quote(fault.description);
    case Fault::Kind::SettingsStopRaising:
      station.settings->StopRaising();
      return "the host settings stop raising";
    case Fault::Kind::ScreenRaises:
      station.screen->RaiseAt(fault.operation, fault.nth, fault.number.value_or(0), fault.description, fault.after);
      return "screen call " + U8(fault.operation) + " #" + std::to_string(fault.nth) + " raises " + number + " " +
             Quote(fault.description) + (fault.after ? " after doing its work" : "");
    case Fault::Kind::ScreenStopRaising:
      station.screen->StopRaising();
      return "the screen stops raising";
    case Fault::Kind::FileSystemRaises:
    case Fault::Kind::ParameterHelperRaises:
      // File-system and parameter-helper faults share platform_faults, and the operation is all it
      // gets to tell them apart. The kind only chooses the wording of the line.
      station.platform_faults->RaiseAt(fault.operation, fault.nth, fault.number.value_or(0), fault.description);
      return std::string(fault.kind == Fault::Kind::FileSystemRaises ? "file-system" : "parameter-helper") +
             " call " + U8(fault.operation) + " #" + std::to_string(fault.nth) + " raises " + number + " " +
             Quote(fault.description);
    case Fault::Kind::FileSystemStopRaising:
      station.platform_faults->StopRaising(L"FileSystem");
      return "the file system stops raising";
    case Fault::Kind::ParameterHelperStopRaising:
      station.platform_faults->StopRaising(L"ParameterHelper");
      return "the parameter helper stops raising";
    case Fault::Kind::CreateRaises:
      station.platform_faults->RaiseOnCreate(fault.operation, fault.number.value_or(0), fault.description);
      return "creating the " + std::string(fault.operation == L"file_system" ? "file system" : "parameter helper") +
             " raises " + number + " " + Quote(fault.description);
  }
  // Reached only by a value outside the cases above. The switch has no default on purpose of its
  // shape: a compiler that checks enum switches can then point out a kind added without a case.
  return "?";
}

// ---------- comparing ----------

std::string BoolField(Bool16 value) {
  // A 16-bit truth value can hold more than the two known constants. Any other value is shown as
  // its number, so a comparison can tell it from both true and false.
  if (value == kTrue16) return "true";
  if (value == kFalse16) return "false";
  return std::to_string(value);
}

// The separator goes before every text but the first, so two texts a and b give "a;b", and an
// empty list gives empty text.
std::wstring Joined(const std::vector<std::wstring>& texts) {
  std::wstring joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i ? L";" : L"") + texts[i];
  return joined;
}

// Turns a member into text under the name a scenario uses for it, so that CompareRecords can
// compare any field as a string. A name not listed gives empty text.
std::wstring FieldOf(const PluginParameter& record, const std::string& field) {
  if (field == "identifier") return record.identifier;
  if (field == "display_name") return record.display_name;
  if (field == "value") return record.value;
  if (field == "kind") return std::to_wstring(record.kind);
  if (field == "description") return record.description;
  if (field == "choices") return Joined(record.choices);
  if (field == "further_text") return record.further_text;
  if (field == "flag") return record.flag ? L"true" : L"false";
  return L"";
}

// The counterpart for upload fields; CompareRecords picks the overload by its record type, so both
// must keep the same parameters and result.
std::wstring FieldOf(const UploadField& record, const std::string& field) {
  if (field == "name") return record.name;
  if (field == "value") return record.value;
  if (field == "further_text") return record.further_text;
  if (field == "type_list") return Joined(record.type_list);
  if (field == "type_name") return record.type_name;
  if (field == "switches") {
    // Bit 0 is "first" and bit 3 is "fourth", and the names come out in that order: switches of 5
    // (bits 0 and 2) give "first,third", and 0 gives empty text. Higher bits are not shown.
    static const wchar_t* names[] = {L"first", L"second", L"third", L"fourth"};
    std::wstring text;
    for (int i = 0; i < 4; ++i)
      if (record.switches & (1 << i)) text += (text.empty() ? L"" : L",") + std::wstring(names[i]);
    return text;
  }
  if (field == "number_1") return std::to_wstring(record.number_1);
  if (field == "number_2") return std::to_wstring(record.number_2);
  if (field == "reserved") return std::to_wstring(record.reserved);
  if (field == "next_to_last_flag") return W(BoolField(record.next_to_last_flag));
  if (field == "last_flag") return W(BoolField(record.last_flag));
  return L"";
}

// Builds a failure of three lines for the transcript. RunStep folds it with OneLine before it goes
// into the case result, so code reading the results must not count on the line breaks.
std::string Difference(const std::string& what, const std::string& expected, const std::string& actual) {
  return what + "\n" + kIndent + "  expected: " + expected + "\n" + kIndent + "  actual:   " + actual;
}

// Makes two independent checks on parameters or upload fields. `records` goes by position and
// looks only at the fields the scenario names, while `values` goes by name and looks only at the
// value. Either, both or neither may be given, and every difference found is added to the
// failures.
template <typename Record>
void CompareRecords(const ValueExpect& expect, const std::vector<Record>& actual, const std::string& what,
                    std::vector<std::string>& failures) {
  // Only plug-in parameters can be passwords. The test is made at compile time because
  // IsPasswordParameter is called with a PluginParameter, so the call must not be compiled for
  // upload fields.
  auto secret = [](const Record& record, const std::string& field) {
    if constexpr (std::is_same_v<Record, PluginParameter>) return field == "value" && IsPasswordParameter(record);
    return false;
  };
  auto name_of = [](const Record& record) {
    if constexpr (std::is_same_v<Record, PluginParameter>)
      return record.identifier;
    else
      return record.name;
  };
  // The record found decides about masking for the expected text too, since that would give the
  // password away just as well. Empty text is shown as it is, which makes a missing password
  // visible.
  auto shown = [&](const Record& record, const std::string& field, const std::wstring& text) {
    return secret(record, field) && !text.empty() ? std::string(kMask) : Quote(text);
  };
  if (expect.records) {
    const auto& records = *expect.records;
    if (records.size() != actual.size())
      failures.push_back(
          Difference(what + ": number of records", std::to_string(records.size()), std::to_string(actual.size())));
    // Runs to the end of the shorter list, the difference in length having been reported above.
    // With three records expected and two present there is one failure for the count, and records
    // 0 and 1 are still compared.
    for (size_t i = 0; i < records.size() && i < actual.size(); ++i) {
      for (const auto& [field, text] : records[i]) {
        const std::wstring have = FieldOf(actual[i], field);
        if (have != text)
          failures.push_back(
              Difference(what + " record " + std::to_string(i) + " (" + Quote(name_of(actual[i])) + ") " + field,
                         shown(actual[i], field, text), shown(actual[i], field, have)));
      }
    }
  }
  for (const auto& [name, text] : expect.values) {
    const Record* found = nullptr;
    for (const auto& record : actual)
      if (name_of(record) == name) found = &record;  // the last one, as the plug-in reads them
    if (!found) {
      // A name that is absent is told apart from one whose value is wrong, so an expected empty
      // value does not pass for a record that is not there.
      failures.push_back(Difference(what + " " + Quote(name), Quote(text), "no such record"));
    } else if (found->value != text) {
      failures.push_back(Difference(what + " " + Quote(name) + " value", shown(*found, "value", text),
                                    shown(*found, "value", found->value)));
    }
  }
}

// The expected kind, not the kind of the actual value, decides which members are compared. Record
// lists go to CompareRecords; the rest are compared here as one value.
void CompareValue(const ValueExpect& expect, const Value& actual, const std::string& what, bool secret,
                  std::vector<std::string>& failures) {
  switch (expect.kind) {
    case K::Parameters:
      CompareRecords(expect, actual.parameters, what, failures);
      return;
    case K::UploadFields:
      CompareRecords(expect, actual.fields, what, failures);
      return;
    default: {
      const std::string want = FormatValue(expect.scalar, secret);
      const std::string have = FormatValue(actual, secret);
      bool same = false;
      // Equality is tested on the members themselves and not on the formatted texts, because with
      // `secret` set two different values may both be formatted as the mask. Only kinds without a
      // case of their own fall back to comparing the texts.
      switch (expect.kind) {
        case K::Bool:
          same = expect.scalar.boolean == actual.boolean;
          break;
        case K::Int:
          same = expect.scalar.number == actual.number;
          break;
        case K::Text:
        case K::Handler:
          same = expect.scalar.text == actual.text;
          break;
        case K::Texts:
          same = expect.scalar.texts == actual.texts;
          break;
        case K::Ints:
          same = expect.scalar.numbers == actual.numbers;
          break;
        case K::Bools:
          same = expect.scalar.booleans == actual.booleans;
          break;
        default:
          same = want == have;
      }
      // Two masked passwords look alike; say that they differ.
      const std::string note = secret && want == have ? " (the two passwords differ)" : "";
      if (!same) failures.push_back(Difference(what + note, want, have));
    }
  }
}

// The text must match wholly, or as a part when `contains` is set. A missing level is an
// expectation of its own: unless any_level is set, it equals only a missing level and does not
// mean that the level is unimportant.
bool Matches(const LogExpect& expect, const reference::LogLine& line) {
  const bool text = expect.contains ? line.text.find(expect.text) != std::wstring::npos : line.text == expect.text;
  return text && (expect.any_level || expect.level == line.level);
}

// Shows the three ways a level can be asked for: "[any]" when it does not matter, the number in
// brackets when one is given, and "[ - ]" when the line should have none. The dots around the text
// mark a match on a part.
std::string Describe(const LogExpect& expect) {
  std::string level = expect.any_level ? "[any]" : expect.level ? "[" + std::to_string(*expect.level) + "]" : "[ - ]";
  return level + " " + (expect.contains ? "... " + Quote(expect.text) + " ..." : U8(expect.text));
}

// A list, one entry a line under a head line that says how many there are (`noun` is the plural).
std::string ListLines(const std::vector<std::string>& lines, const std::string& noun = "") {
  if (lines.empty()) return noun.empty() ? "(none)" : "no " + noun + " in this step";
  // For one line the last letter of the noun is dropped, so "log lines" becomes "1 log line in
  // this step:"; a noun must therefore form its plural with a plain s. With no noun, size() - 1
  // wraps to the largest size_t, which substr takes as "to the end", and the empty result is not
  // used.
  const std::string counted = lines.size() == 1 ? noun.substr(0, noun.size() - 1) : noun;
  std::string out = noun.empty() ? std::string() : std::to_string(lines.size()) + " " + counted + " in this step:";
  for (const auto& line : lines) out += "\n" + std::string(kIndent) + "    " + line;
  return out;
}

// Checks the step's log in two ways that do not depend on each other: `log` demands exactly the
// given lines, and `log_contains` demands that its lines occur in the given order with others
// allowed between them.
void CompareLog(const Expectations& expect, const std::vector<reference::LogLine>& lines,
                std::vector<std::string>& failures) {
  std::vector<std::string> actual;
  for (const auto& line : lines) actual.push_back(FormatLogLine(line));
  if (expect.log) {
    // Comparing the sizes first keeps the index valid: with different sizes `same` is already
    // false and the loop does not start. An empty but present list therefore demands that nothing
    // was logged.
    bool same = expect.log->size() == lines.size();
    for (size_t i = 0; same && i < lines.size(); ++i) same = Matches((*expect.log)[i], lines[i]);
    if (!same) {
      std::vector<std::string> wanted;
      for (const auto& line : *expect.log) wanted.push_back(Describe(line));
      failures.push_back(
          Difference("log lines (exactly these, in order)", ListLines(wanted), ListLines(actual, "log lines")));
    }
  }
  // The position is kept from one expectation to the next, so a line is used at most once and
  // order counts. For lines A, B, A the expectations B, A match at 1 and 2, while A, B, B fails at
  // the second B because the search starts at 2.
  size_t at = 0;
  for (const auto& want : expect.log_contains) {
    // Where this search began, kept for the message. As the match before it was at index from - 1,
    // `from` is also that line's number counted from 1.
    const size_t from = at;
    while (at < lines.size() && !Matches(want, lines[at])) ++at;
    if (at == lines.size()) {
      std::string have = ListLines(actual, "log lines");
      if (from > 0) have = "none after line " + std::to_string(from) + " (the one matched before it); " + have;
      failures.push_back(Difference("log line (among the others, in order)", Describe(want), have));
      // The position is now at the end, so each further expectation would fail too without saying
      // anything new; only the first one missing is reported.
      break;
    }
    ++at;
  }
}

// Writes an entry as a call, with its quoted arguments in brackets. The pointer is left out here;
// callers that care about it add it themselves.
std::string Describe(const reference::JournalEntry& entry) {
  std::string out = U8(entry.operation) + "(";
  for (size_t i = 0; i < entry.arguments.size(); ++i) out += (i ? ", " : "") + Quote(entry.arguments[i]);
  return out + ")" + (entry.failed ? " failed" : "");
}

// Only what the scenario asked for is written, so the reader sees what was demanded. Without an
// argument list there are no brackets at all, whereas an empty list, which demands a call without
// arguments, shows "()".
std::string Describe(const JournalExpect& expect) {
  std::string out = U8(expect.operation);
  if (expect.arguments) {
    out += "(";
    for (size_t i = 0; i < expect.arguments->size(); ++i) out += (i ? ", " : "") + Quote((*expect.arguments)[i]);
    out += ")";
  }
  if (expect.failed) out += *expect.failed ? " failed" : " not failed";
  if (expect.pointer) out += " under the " + PointerName(*expect.pointer) + " pointer";
  return out;
}

// Each part left unset matches anything, and only the operation is required. An expected pointer
// does not match an entry that has none recorded.
bool Matches(const JournalExpect& expect, const reference::JournalEntry& entry) {
  return expect.operation == entry.operation && (!expect.arguments || *expect.arguments == entry.arguments) &&
         (!expect.failed || *expect.failed == entry.failed) && (!expect.pointer || expect.pointer == entry.pointer);
}

// Checks the DM calls of the step in three independent ways: the exact sequence, calls in order
// with others between them, and the number of calls per operation.
void CompareJournal(const Expectations& expect, const std::vector<reference::JournalEntry>& entries,
                    std::vector<std::string>& failures) {
  std::vector<std::string> actual;
  for (const auto& entry : entries) actual.push_back(Describe(entry));
  if (expect.journal) {
    bool same = expect.journal->size() == entries.size();
    for (size_t i = 0; same && i < entries.size(); ++i) same = Matches((*expect.journal)[i], entries[i]);
    if (!same) {
      std::vector<std::string> wanted;
      for (const auto& entry : *expect.journal) wanted.push_back(Describe(entry));
      failures.push_back(
          Difference("DM calls (exactly these, in order)", ListLines(wanted), ListLines(actual, "DM calls")));
    }
  }
  // Moves forward only, as in CompareLog, so two equal expectations need two separate calls.
  size_t at = 0;
  for (const auto& want : expect.journal_contains) {
    const size_t from = at;
    while (at < entries.size() && !Matches(want, entries[at])) ++at;
    if (at == entries.size()) {
      // The calls of that operation first: they are the ones the expectation was closest to.
      std::string nearest;
      for (const auto& entry : entries) {
        if (entry.operation != want.operation) continue;
        nearest += (nearest.empty() ? "" : ", ") + Describe(entry);
        // The pointer is mentioned only when the expectation names one; otherwise it cannot be why
        // the call did not match.
        if (want.pointer && entry.pointer) nearest += " under the " + PointerName(*entry.pointer) + " pointer";
      }
      std::string have = nearest.empty() ? "no call of " + U8(want.operation) : U8(want.operation) + " as " + nearest;
      // The calls listed are taken from the whole step, also from before the place where the
      // search began. Without this note the message could show a call that looks right and not say
      // why it did not count.
      if (from > 0) have += " (looked for after call " + std::to_string(from) + ", the one matched before it)";
      failures.push_back(Difference("DM call (among the others, in order)", Describe(want),
                                    have + "; " + ListLines(actual, "DM calls")));
      break;
    }
    ++at;
  }
  for (const auto& [operation, count] : expect.journal_count) {
    int have = 0;
    // Adds 1 for each entry of that operation, failed calls included. An expected count of 0
    // demands that the operation was not called.
    for (const auto& entry : entries) have += entry.operation == operation;
    if (have != count)
      failures.push_back(
          Difference("number of DM calls " + U8(operation), std::to_string(count), std::to_string(have)));
  }
}

// Checks which settings the plug-in asked for in this step. The exact list and the count are
// separate expectations, so a scenario can limit the number of questions without naming them.
void CompareSettingsReads(const Expectations& expect, const std::vector<reference::TableSettings::Question>& asked,
                          std::vector<std::string>& failures) {
  auto describe = [](const std::wstring& path, const std::wstring& text) { return Quote(path) + ", " + Quote(text); };
  std::vector<std::string> actual;
  for (const auto& [path, text] : asked) actual.push_back(describe(path, text));
  if (expect.settings_reads) {
    bool same = expect.settings_reads->size() == asked.size();
    for (size_t i = 0; same && i < asked.size(); ++i)
      same = (*expect.settings_reads)[i].path == asked[i].first && (*expect.settings_reads)[i].text == asked[i].second;
    if (!same) {
      std::vector<std::string> wanted;
      for (const auto& want : *expect.settings_reads) wanted.push_back(describe(want.path, want.text));
      failures.push_back(Difference("settings questions (exactly these, in order)", ListLines(wanted),
                                    ListLines(actual, "settings questions")));
    }
  }
  // The count is compared even when the list has already failed, and the message carries the
  // questions themselves, so that an extra one can be found without running the step again.
  if (expect.settings_read_count && *expect.settings_read_count != static_cast<int>(asked.size()))
    failures.push_back(Difference("number of settings questions (ReadSystemValue)",
                                  std::to_string(*expect.settings_read_count),
                                  std::to_string(asked.size()) + "; " + ListLines(actual, "settings questions")));
}

// Opened as binary so that line ends and other bytes are compared as they were written. A file
// that cannot be opened gives empty text and no error, so callers test for its existence first.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string NumbersText(const std::vector<int32_t>& numbers) {
  std::string out = "[";
  for (size_t i = 0; i < numbers.size(); ++i) out += (i ? ", " : "") + std::to_string(numbers[i]);
  return out + "]";
}

std::string TextsText(const std::vector<std::wstring>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + Quote(texts[i]);
  return out + "]";
}

// Compares what the call left behind in the store and on disk, whereas the other checks look at
// what happened on the way. An object found missing gets one failure and its other checks are
// skipped, but the remaining objects are still checked.
void CompareState(const Expectations& expect, Station& station, std::vector<std::string>& failures) {
  auto& store = *station.store;
  for (const auto& [library, count] : expect.documents) {
    // An error from the store is turned into a failure of this expectation, with its description
    // in place of the count, so that it does not end the run and hide the checks that follow.
    try {
      const int have = store.DocumentCount(library);
      if (have != count)
        failures.push_back(Difference("documents in " + U8(library), std::to_string(count), std::to_string(have)));
    } catch (const HandledError& error) {
      failures.push_back(Difference("documents in " + U8(library), std::to_string(count), U8(error.description())));
    }
  }
  for (const auto& want : expect.document) {
    const std::string what = "document " + std::to_string(want.number);
    const auto doc = store.Document(want.number);
    if (want.exists && *want.exists != doc.has_value()) {
      failures.push_back(Difference(what, *want.exists ? "exists" : "absent", doc ? "exists" : "absent"));
      continue;
    }
    // When `exists` was given, it is false here and the absence is what was wanted. When it was
    // not given, the scenario asks about the contents of the document, which presupposes that
    // there is one.
    if (!doc) {
      if (!want.exists) failures.push_back(Difference(what, "exists", "absent"));
      continue;
    }
    auto text = [&](const char* field, const std::optional<std::wstring>& wanted, const std::wstring& have) {
      if (wanted && *wanted != have) failures.push_back(Difference(what + " " + field, Quote(*wanted), Quote(have)));
    };
    text("library", want.library, doc->library);
    text("form", want.form, doc->form_name);
    text("name", want.name, doc->document_name());
    for (const auto& [column, value] : want.columns) {
      auto found = doc->columns.find(column);
      const std::string have = found == doc->columns.end() ? "(no such column)" : Quote(found->second);
      // A column that is absent fails even when the expected value is empty, so "no such column"
      // and "an empty column" stay distinct.
      if (found == doc->columns.end() || found->second != value)
        failures.push_back(Difference(what + " column " + U8(column), Quote(value), have));
    }
    const auto versions = store.Versions(want.number);
    if (want.versions && *want.versions != static_cast<int>(versions.size()))
      failures.push_back(
          Difference(what + " versions", std::to_string(*want.versions), std::to_string(versions.size())));
    // Collects the numbers of the locked versions in the order the store lists them and compares
    // the lists whole. With versions 1 to 3 and the first and last locked, the list is [1, 3]; an
    // expected [] demands that none is locked.
    if (want.locked) {
      std::vector<int32_t> locked;
      for (const auto& version : versions)
        if (version.locked) locked.push_back(version.version_number);
      if (locked != *want.locked)
        failures.push_back(Difference(what + " locked versions", NumbersText(*want.locked), NumbersText(locked)));
    }
    if (want.selected_for_editing && *want.selected_for_editing != doc->selected_for_editing)
      failures.push_back(Difference(what + " selected for editing", *want.selected_for_editing ? "true" : "false",
                                    doc->selected_for_editing ? "true" : "false"));
    if (want.parents) {
      const auto parents = store.Parents(want.number);
      if (parents != *want.parents)
        failures.push_back(Difference(what + " parents", NumbersText(*want.parents), NumbersText(parents)));
    }
    // Each trustee becomes one text of name, a "(group)" mark for groups, and rights: a group
    // STAFF with rights 3 gives "STAFF(group):3". Order counts, as the lists are compared as they
    // stand.
    if (want.trustees) {
      std::vector<std::wstring> trustees;
      for (const auto& trustee : store.Trustees(want.number))
        trustees.push_back(trustee.name + (trustee.is_group ? L"(group)" : L"") + L":" +
                           std::to_wstring(trustee.rights));
      if (trustees != *want.trustees)
        failures.push_back(Difference(what + " trustees", TextsText(*want.trustees), TextsText(trustees)));
    }
  }
  for (const auto& want : expect.version) {
    const std::string what =
        "version " + std::to_string(want.version) + " of document " + std::to_string(want.document);
    const auto version = store.Version(want.document, want.version);
    if (want.exists && *want.exists != version.has_value()) {
      failures.push_back(Difference(what, *want.exists ? "exists" : "absent", version ? "exists" : "absent"));
      continue;
    }
    // The same rule as for documents: absence is in order only when the scenario asked for it.
    if (!version) {
      if (!want.exists) failures.push_back(Difference(what, "exists", "absent"));
      continue;
    }
    auto text = [&](const char* field, const std::optional<std::wstring>& wanted, const std::wstring& have) {
      if (wanted && *wanted != have) failures.push_back(Difference(what + " " + field, Quote(*wanted), Quote(have)));
    };
    text("comment", want.comment, version->comment);
    text("author_id", want.author_id, version->author_id);
    text("typist_id", want.typist_id, version->typist_id);
    if (want.locked && *want.locked != version->locked)
      failures.push_back(
          Difference(what + " locked", *want.locked ? "true" : "false", version->locked ? "true" : "false"));
    if (want.content) {
      // A version may be recorded in the store while its file is not on disk; the text "(no file)"
      // then stands in for the content, so the failure shows that rather than empty content.
      const std::string have = std::filesystem::exists(version->file) ? ReadWholeFile(version->file) : "(no file)";
      if (have != *want.content)
        failures.push_back(Difference(what + " content", Quote(W(*want.content)), Quote(W(have))));
    }
  }
  for (const auto& want : expect.files) {
    // Only a regular file counts as existing, so a folder of that name is reported as absent.
    const bool exists = std::filesystem::is_regular_file(want.path);
    const std::string what = "file " + want.path.string();
    if (exists != want.exists) {
      failures.push_back(Difference(what, want.exists ? "exists" : "absent", exists ? "exists" : "absent"));
      continue;
    }
    if (exists && want.content) {
      const std::string have = ReadWholeFile(want.path);
      if (have != *want.content)
        failures.push_back(Difference(what + " content", Quote(W(*want.content)), Quote(W(have))));
    }
  }
}

// ---------- one step ----------

std::string CountOf(const Value& value) {
  // Meant for the two record kinds only, as every kind other than Parameters is counted by its
  // fields. RunStep calls it just where FormatRecords returned a table.
  if (value.kind == K::Parameters) return std::to_string(value.parameters.size()) + " parameters";
  return std::to_string(value.fields.size()) + " upload fields";
}

// ---------- colour ----------

// ANSI colours for the verdicts, used only when the transcript goes to a terminal.
std::string Paint(const std::string& text, const char* colour, const RunOptions& options) {
  // Ends with the reset code, so the colour does not run on into the text after it. `colour` is
  // the bare parameter list: "1;31" becomes ESC[1;31m.
  if (!options.color) return text;
  return std::string("\x1b[") + colour + "m" + text + "\x1b[0m";
}
// ANSI parameters for bold red, green and yellow, in the form Paint puts between ESC[ and m.
constexpr char kRed[] = "1;31";
constexpr char kGreen[] = "32";
constexpr char kYellow[] = "33";

// Swallows what it is given: the transcript of a step that is not reported.
class NullBuffer : public std::streambuf {
 protected:
  // Must not return end-of-file, which the stream would take for a failed write, setting its bad
  // bit. not_eof also covers the call made with end-of-file itself, for which it returns some
  // other value.
  int overflow(int c) override { return traits_type::not_eof(c); }
};

// Hands on what it is given and keeps a copy: the transcript of the step being run, for the
// reports of a failing one.
class CopyingBuffer : public std::streambuf {
 public:
  explicit CopyingBuffer(std::streambuf* target) : target_(target) {}
  // Hands over the copy and leaves an empty one, so what follows is collected afresh. RunScenario
  // calls it before a step to drop older text and after the step to get the step's own.
  std::string Take() { return std::exchange(copy_, {}); }

 protected:
  // No put area is set up, so nothing waits in this buffer: single characters come through here
  // and longer text through xsputn, and both must copy as well as forward. End-of-file carries no
  // character and is only acknowledged.
  int overflow(int c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    copy_ += traits_type::to_char_type(c);
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    copy_.append(text, static_cast<size_t>(count));
    return target_->sputn(text, count);
  }
  // Nothing is held back here, but the target may hold text, so a flush has to be passed on to it.
  int sync() override { return target_->pubsync(); }

 private:
  // Not owned; the target buffer must outlive this one. In RunScenario the discarding buffer is
  // declared first for that reason, as locals are destroyed in reverse order.
  std::streambuf* target_;
  std::string copy_;
};

// Names a step for reports, for example "[3] IConnection_Connect -- title", leaving out the target
// and title when they are empty. Numbers count from 1; 0 stands for the creation of the
// connection.
std::string StepName(const Step& step, int index) {
  std::string name = "[" + std::to_string(index) + "] " + CallName(*step.member);
  if (!step.on.empty()) name += " on " + step.on;
  if (!step.title.empty()) name += " -- " + step.title;
  return name;
}

// Skips of the platform (--windows), and the checks skipped across the run.
PlatformSkips g_skips;
// The warnings that mark a step the platform skipped and a step with checks skipped; the
// summary counts them (across child processes too).
constexpr char kSkippedStep[] = "skipped on this platform: ";
// PlatformSkipsLine tells the two kinds of warning apart by how they begin, so neither text may be
// the beginning of the other.
constexpr char kSkippedChecks[] = "checks skipped on this platform: ";

// Runs one step from its faults to its verdict and does not let an exception from the call
// through, so the next step can still run. Differences are collected rather than stopping at the
// first. The station is left changed: faults, log, journal and store carry over to later steps.
CaseResult RunStep(Station& station, const Step& step, int index, std::ostream& out, const RunOptions& options,
                   const std::string& file) {
  const auto started = std::chrono::steady_clock::now();
  CaseResult result_case;
  result_case.name = StepName(step, index);
  result_case.file = file;
  result_case.line = step.line;
  const MemberRow& row = *step.member;
  out << "[" << index << "] " << CallName(row);
  if (!step.on.empty()) out << " on " << step.on;
  if (!step.title.empty()) out << "  -- " << step.title;
  out << "\n";
  // Decided before the faults and forms are applied, so a skipped step leaves nothing armed or
  // queued that would hit the step after it.
  if (g_skips.step)
    if (const auto reason = g_skips.step(step)) {
      out << kIndent << Paint("skipped", kYellow, options) << ": " << *reason << "\n";
      result_case.skipped = true;
      result_case.warnings.push_back(kSkippedStep + *reason);
      return result_case;
    }
  for (const auto& fault : step.faults) out << kIndent << "fault " << ApplyFault(fault, station) << "\n";
  // Scripted answers are queued only when no person answers; in an interactive run the forms of
  // the step are left to the person at the terminal.
  if (!station.op->interactive())
    for (const auto& form : step.forms) station.op->Expect(form);

  // Set before the arguments are built because the defaults and the call are both handed the
  // station. It is cleared after the call, so a step without `on` does not inherit the target of
  // the one before.
  station.target = step.on;
  std::map<std::string, Value> args = BuildArguments(step, station, result_case.warnings);
  // The printed form of each argument that goes in, kept to see after the call whether an argument
  // that goes both ways was changed. Pure out arguments have nothing to keep.
  std::map<std::string, std::string> before;
  for (const auto& arg_spec : row.args) {
    if (arg_spec.direction == ArgSpec::Direction::Out) continue;
    before[arg_spec.name] = FormatValue(args[arg_spec.name], arg_spec.secret);
    out << kIndent << arg_spec.name << " = " << before[arg_spec.name] << "\n";
  }
  for (const auto& warning : result_case.warnings) out << kIndent << Paint("warning", kYellow, options) << ": " << warning << "\n";

  const size_t log_before = station.log->lines().size();
  const size_t settings_before = station.settings->questions().size();
  const size_t journal_before = station.dm->journal().entries().size();
  station.screen->ClearRecords();
  if (options.before_step) options.before_step(index, step, station);

  std::vector<std::string> failures;
  Value result;
  // At most one of these is set. They are kept apart because only a raised error can be what the
  // step expected, and the after_step hook is told which case it was.
  std::optional<std::pair<int32_t, std::wstring>> raised;  // an error that reached the host
  std::string escaped, host_failed;
  try {
    // The call writes its out arguments into `args` through the context; the code below reads them
    // from there.
    CallContext context(station, args);
    result = row.invoke(context);
  } catch (const HostCallError& error) {
    // A failure whatever the step expects: it is not stored in `raised`, so a `raises` expectation
    // cannot be met by the host being unable to make the call.
    host_failed = error.what();
    failures.push_back(std::string("the host could not make the call: ") + error.what());
  } catch (const HandledError& error) {
    // Kept for the comparison further down, and a failure at once only if the step expected no
    // error.
    raised.emplace(error.number(), error.description());
    if (!step.expect.raises)
      failures.push_back("an error left the plug-in: " + std::to_string(error.number()) + " " +
                         Quote(error.description()));
  } catch (const std::exception& error) {
    // Anything but a HandledError is no proper answer of a plug-in, so it fails the step even when
    // an error was expected.
    escaped = std::string("an exception left the plug-in: ") + error.what();
    failures.push_back(escaped);
  } catch (...) {
    escaped = "an exception of unknown type left the plug-in";
    failures.push_back(escaped);
  }

  // Has to come before the result is printed below, and before the log and journal of the step
  // are, as they may contain the same text.
  if (row.secret_result) Redactor::Instance().Remember(result.text);
  const std::string records_indent = std::string(kIndent) + "    ";
  const std::string records = FormatRecords(result, records_indent);
  station.target.clear();
  // A handler property: the same object as its previous answer?
  std::optional<bool> same_handler;
  if (row.result == K::Handler && result.kind == K::Handler) {
    // Kept per member name as a weak reference, so remembering an object does not keep it alive.
    // If the earlier object is gone, or the result holds none, same_handler stays empty and means
    // "cannot tell".
    auto& last = station.last_handlers[row.name];
    const auto previous = last.lock();
    if (previous && result.holder) same_handler = previous.get() == result.holder.get();
    last = result.holder;
  }
  // The order of these cases matters: after an error the result is only a default value and must
  // not be shown as an answer, and a handler's identity says more than its formatted value.
  if (raised)
    out << "    -> raised " << raised->first << " " << Quote(raised->second) << "\n";
  else if (same_handler)
    out << "    -> " << FormatValue(result) << (*same_handler ? " (the same object as before)" : " (another object)")
        << "\n";
  else if (row.result == K::None)
    out << "    -> done\n";
  else if (!records.empty())
    out << "    -> " << CountOf(result) << "\n" << records;
  else
    out << "    -> " << FormatValue(result, row.secret_result) << "\n";
  for (const auto& arg_spec : row.args) {
    if (!arg_spec.is_out()) continue;
    const std::string now = FormatValue(args[arg_spec.name], arg_spec.secret);
    // An argument that goes both ways is shown only if its printed form changed; a pure out
    // argument is always shown, as the input lines did not mention it.
    if (arg_spec.direction != ArgSpec::Direction::Out && now == before[arg_spec.name]) continue;
    const std::string table = FormatRecords(args[arg_spec.name], records_indent);
    if (table.empty())
      out << kIndent << "out " << arg_spec.name << " = " << now << "\n";
    else
      out << kIndent << "out " << arg_spec.name << " = " << CountOf(args[arg_spec.name]) << "\n" << table;
  }
  // The step's lines and entries are copied out, so the Compare functions get just this step and
  // their positions count from its start.
  const auto& lines = station.log->lines();
  const std::vector<reference::LogLine> step_lines(lines.begin() + static_cast<std::ptrdiff_t>(log_before),
                                                   lines.end());
  for (const auto& line : step_lines) out << kIndent << "log " << FormatLogLine(line) << "\n";
  const auto& entries = station.dm->journal().entries();
  const std::vector<reference::JournalEntry> step_entries(entries.begin() + static_cast<std::ptrdiff_t>(journal_before),
                                                          entries.end());
  if (options.show_journal)
    for (const auto& entry : step_entries)
      out << kIndent << "dm  " << Describe(entry)
          << (entry.pointer == MousePointer::Hourglass ? "  (hourglass)" : "") << "\n";

  // What the operator found wrong, such as with the queued forms, is taken out of it here and so
  // counted for this step and not for the next.
  for (auto& failure : station.op->TakeFailures()) failures.push_back(std::move(failure));
  const Expectations& expect = step.expect;
  // Number and description are each checked only when given. With neither, any error will do, and
  // what fails is a call that returned without one.
  if (expect.raises) {
    const RaisesExpect& want = *expect.raises;
    std::string wanted = "an error";
    if (want.number) wanted += " " + std::to_string(*want.number);
    if (want.description) wanted += " " + Quote(*want.description);
    if (!raised) {
      failures.push_back(Difference("the error reaching the host", wanted, "none (the call returned)"));
    } else if ((want.number && *want.number != raised->first) ||
               (want.description && *want.description != raised->second)) {
      failures.push_back(Difference("the error reaching the host", wanted,
                                    "an error " + std::to_string(raised->first) + " " + Quote(raised->second)));
    }
  }
  // For a handler the words "same" and "different" ask about the object's identity compared with
  // the previous answer, not about its text. Without a living previous answer both fail, since
  // neither can be shown to hold.
  if (expect.result && expect.result->kind == K::Handler &&
      (expect.result->scalar.text == L"same" || expect.result->scalar.text == L"different")) {
    const bool want_same = expect.result->scalar.text == L"same";
    if (!same_handler)
      failures.push_back(Difference("result", U8(expect.result->scalar.text) + " (as the previous answer)",
                                    "no previous answer alive to compare with"));
    else if (*same_handler != want_same)
      failures.push_back(Difference("result", want_same ? "the same object as the previous answer" : "another object",
                                    *same_handler ? "the same object" : "another object"));
  } else if (expect.result) {
    CompareValue(*expect.result, result, "result", row.secret_result, failures);
  }
  for (const auto& [name, want] : expect.out) {
    bool secret = false;
    // Whether an out value is secret is known only from the member's row, so it is looked up by
    // name to keep the value masked in a failure message.
    for (const auto& arg_spec : row.args)
      if (arg_spec.name == name) secret = arg_spec.secret;
    CompareValue(want, args[name], "out " + name, secret, failures);
  }
  CompareLog(expect, step_lines, failures);
  const auto& questions = station.settings->questions();
  CompareSettingsReads(expect, {questions.begin() + static_cast<std::ptrdiff_t>(settings_before), questions.end()},
                       failures);
  CompareJournal(expect, step_entries, failures);
  if (expect.pointer && *expect.pointer != station.screen->pointer())
    failures.push_back(
        Difference("mouse pointer", PointerName(*expect.pointer), PointerName(station.screen->pointer())));
  // Compares every change since the records were cleared before the call, in order. This catches a
  // pointer that was switched and put back, which the check of the final pointer above cannot see.
  if (expect.pointer_changes && *expect.pointer_changes != station.screen->pointer_changes()) {
    auto names = [](const std::vector<MousePointer>& pointers) {
      std::string out = "[";
      for (size_t i = 0; i < pointers.size(); ++i) out += (i ? ", " : "") + PointerName(pointers[i]);
      return out + "]";
    };
    failures.push_back(
        Difference("mouse pointer changes", names(*expect.pointer_changes), names(station.screen->pointer_changes())));
  }
  if (expect.beeps && *expect.beeps != station.screen->beeps())
    failures.push_back(Difference("beeps", std::to_string(*expect.beeps), std::to_string(station.screen->beeps())));
  // Applies only to the shared values right below; every other expectation of the step is still
  // checked. The reason goes into the warnings so that the summary can count the step.
  const auto skip_checks = g_skips.checks ? g_skips.checks(expect) : std::nullopt;
  if (skip_checks) {
    out << kIndent << Paint("skipped", kYellow, options) << ": " << *skip_checks << "\n";
    result_case.warnings.push_back(kSkippedChecks + *skip_checks);
  }
  for (const auto& [name, value] : expect.shared) {
    if (skip_checks) break;
    const std::wstring have = station.module.SharedValue(name);
    if (have != value) failures.push_back(Difference(U8(name), Quote(value), Quote(have)));
  }
  CompareState(expect, station, failures);

  for (const auto& failure : failures) out << kIndent << Paint("FAILED", kRed, options) << " " << failure << "\n";
  // A step without expectations gets no "ok" line, because nothing was checked apart from the call
  // going through.
  if (failures.empty() && step.has_expectations)
    out << kIndent << Paint("ok", kGreen, options) << ": every expectation holds\n";
  // Reports give each failure one line, so the line breaks of Difference are folded here. The
  // after_step hook gets the failures unfolded.
  for (const auto& failure : failures) result_case.failures.push_back(OneLine(failure));
  if (options.after_step)
    options.after_step(StepReport{index, step, station, args, result, raised, escaped, host_failed, failures});
  result_case.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result_case;
}

// "file:line: [3] IConnection_Connect -- title: result: expected 0, got 1", one per failure.
std::vector<std::string> LocationLines(const CaseResult& one) {
  std::vector<std::string> lines;
  const std::string where = one.line > 0 ? one.file + ":" + std::to_string(one.line) : one.file;
  for (const auto& failure : one.failures) lines.push_back(where + ": " + one.name + ": " + failure);
  return lines;
}

}  // namespace

namespace {
// WorkFolder puts this before the process id, and RemoveAbandonedWorkFolders reads the id directly
// behind it, so both depend on the same text.
constexpr char kWorkFolderPrefix[] = "plexudo-host-";
}  // namespace

// Kept for the whole process and read by RunStep, so it has to be set before the first scenario
// runs. A function left empty skips nothing.
void SetPlatformSkips(PlatformSkips skips) { g_skips = std::move(skips); }

// Returns text to append to the summary, or nothing when nothing was skipped. A case adds at most
// 1 to either count however many such warnings it has: two skipped steps and one with skipped
// checks give "2 steps, checks of 1 steps".
std::string PlatformSkipsLine(const std::vector<SuiteResult>& suites) {
  int steps = 0, checks = 0;
  auto marked = [](const CaseResult& one, const char* mark) {
    for (const auto& warning : one.warnings)
      if (warning.rfind(mark, 0) == 0) return true;
    return false;
  };
  for (const auto& suite : suites)
    for (const auto& one : suite.cases) {
      steps += marked(one, kSkippedStep);
      checks += marked(one, kSkippedChecks);
    }
  if (steps + checks == 0) return "";
  std::string line = "; skipped on this platform (docs/windows.md): " + std::to_string(steps) + " steps";
  if (checks) line += ", checks of " + std::to_string(checks) + " steps";
  return line;
}

// Removes work folders left in the temporary folder by runs whose process ended before the
// destructor of WorkFolder could do it. Folders of live processes are kept, as several runs may go
// on at the same time.
void RemoveAbandonedWorkFolders() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(error), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kWorkFolderPrefix, 0) != 0 || !entry.is_directory(error)) continue;
    // "plexudo-host-<pid>-XXXXXX": the run that made it is gone when its process is.
    const char* digits = name.c_str() + sizeof kWorkFolderPrefix - 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    // For "plexudo-host-4711-ab12cd" strtol reads 4711 and stops at the dash. A name without
    // digits, or with something else after them, was not made by WorkFolder. Ids of 0 or less must
    // not get through, because kill takes those for process groups.
    if (end == digits || *end != '-' || pid <= 0) continue;
    // Signal 0 sends nothing and only asks whether the process exists. A failure for want of
    // permission still means that it does, so only ESRCH shows that the folder's owner is gone.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Uses the error code form, so a folder that cannot be removed is passed over and the others
    // are still tried.
    std::filesystem::remove_all(entry.path(), error);
  }
}

// The process id in the name is what lets a later run decide whether the folder is abandoned;
// mkdtemp makes the rest unique, so one process can have several folders.
WorkFolder::WorkFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() /
                         (kWorkFolderPrefix + std::to_string(::getpid()) + "-XXXXXX"))
                            .string();
  // mkdtemp writes the chosen letters over the Xs in place, so on success `pattern` holds the real
  // path. It needs a writable buffer, which is why data() of a non-const string is passed.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder in " + pattern);
  path_ = pattern;
  RemoveOnInterrupt(path_);
}

// Removes with an error code because a destructor must not throw. The folder is taken off the
// interrupt list only after the removal, so an interrupt in the middle of it is still covered.
WorkFolder::~WorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  KeepOnInterrupt(path_);
}

// Returns nothing when the file can be used, and otherwise a phrase that PrepareLibrary puts
// behind "is not a library file:". The cheap file checks come first, as they give plainer reasons
// than SQLite would.
std::optional<std::string> LibraryFileProblem(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  // A missing file may show up in the error code or only in the status, so that code is let
  // through here and both forms are answered on the next line. Other errors, such as a refused
  // folder, keep the system's own wording.
  if (error && error != std::errc::no_such_file_or_directory) return error.message();
  if (error || !std::filesystem::exists(status)) return "there is no such file";
  if (std::filesystem::is_directory(status)) return "it is a folder";
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  // SQLite treats a file of zero length as a valid empty database and would find no damage, so
  // this case is caught beforehand.
  if (std::filesystem::file_size(file, error) == 0) return "it is empty";
  sqlite3* db = nullptr;
  std::optional<std::string> problem;
  // Opened for reading only, so the check neither changes the file nor creates one. SQLite usually
  // supplies a handle even when opening fails, and the message is read from it; it is null only if
  // there was no memory for one.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    problem = db ? sqlite3_errmsg(db) : "cannot open it";
  } else {
    // A library another program is writing is waited for, as the library itself waits.
    sqlite3_busy_timeout(db, 5000);
    // A file cut short, or another kind of file, fails the check; a database of another program
    // lacks the library's tables.
    sqlite3_stmt* check = nullptr;
    // SQLite reads the file's contents only when it needs them, so a file that is no database
    // often opens without an error and fails first here or in the step below.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
      problem = sqlite3_errmsg(db);
    } else {
      // quick_check answers with the single row "ok" or with rows that describe the damage. The
      // first row is enough for a reason, so the rest are not fetched.
      const int step = sqlite3_step(check);
      if (step != SQLITE_ROW)
        problem = sqlite3_errmsg(db);
      else if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) != "ok")
        problem = "it is damaged (" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) + ")";
    }
    // Runs on every path, because a connection with unfinished statements cannot be closed by
    // sqlite3_close. Finalizing a null statement does nothing.
    sqlite3_finalize(check);
    if (!problem) {
      sqlite3_stmt* tables = nullptr;
      int found = 0;
      // Counts how many of the four named tables exist. Table names are unique within a database,
      // so 4 means that all of them are there, and 3 or fewer means another program's database.
      if (sqlite3_prepare_v2(db,
                             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                             "('users', 'libraries', 'documents', 'versions')",
                             -1, &tables, nullptr) == SQLITE_OK &&
          sqlite3_step(tables) == SQLITE_ROW)
        found = sqlite3_column_int(tables, 0);
      else
        problem = sqlite3_errmsg(db);
      sqlite3_finalize(tables);
      if (!problem && found != 4) problem = "it holds no DM library (a database of another program)";
    }
  }
  // The messages were copied into `problem` before this, since the text from sqlite3_errmsg
  // belongs to the connection. Closing a null handle is allowed.
  sqlite3_close(db);
  return problem;
}

// Makes the store a scenario asks for, with its files inside work_dir, so that folder must outlive
// the store. What goes wrong with a fixture or library file is turned into a ScenarioError that
// names the scenario and the line asking for it.
std::shared_ptr<reference::DmStore> PrepareLibrary(const Scenario& scenario, const std::filesystem::path& work_dir) {
  const std::string origin = scenario.file.string();
  switch (scenario.library) {
    case Scenario::Library::Empty:
      return reference::DmStore::InMemory(work_dir / "dm-storage");
    case Scenario::Library::Demo: {
      auto store = reference::DmStore::InMemory(work_dir / "dm-storage");
      reference::BuildDemoLibrary(*store);
      return store;
    }
    case Scenario::Library::Fixture: {
      auto store = reference::DmStore::InMemory(work_dir / "dm-storage");
      try {
        reference::LoadFixture(*store, scenario.fixture);
      } catch (const reference::FixtureError& error) {
        // Caught first because it alone can carry a line of its own; when that is not above 0, the
        // line of the fixture entry is used.
        throw ScenarioError(origin, error.line() > 0 ? error.line() : scenario.fixture_line, U8(error.description()));
      } catch (const HandledError& error) {
        // The fixture loader names the node already ("fixture: fixture.users[0]: ...").
        const std::string reason = U8(error.description());
        throw ScenarioError(origin, scenario.fixture_line,
                            reason.rfind("fixture", 0) == 0 ? reason : "fixture: " + reason);
      } catch (const std::exception& error) {
        throw ScenarioError(origin, scenario.fixture_line, std::string("fixture: ") + error.what());
      }
      return store;
    }
    case Scenario::Library::File: {
      const std::string file = scenario.library_file.string();
      // Checked before copying, so the reason concerns the file the scenario names and not the
      // copy in the work folder.
      if (const auto wrong = LibraryFileProblem(scenario.library_file))
        throw ScenarioError(origin, scenario.library_line, file + " is not a library file: " + *wrong);
      // The scenario works on a copy, so that running it twice gives the same run.
      const auto copy = work_dir / "library.db";
      try {
        std::filesystem::copy_file(scenario.library_file, copy);
        // The stored documents lie beside the database in a folder with the same name plus
        // ".files". The copy keeps that relation: library.db gets library.db.files. A database
        // without such a folder is accepted.
        const auto storage = file + ".files";
        if (std::filesystem::is_directory(storage))
          std::filesystem::copy(storage, copy.string() + ".files", std::filesystem::copy_options::recursive);
        return reference::DmStore::OpenFile(copy);
      } catch (const HandledError& error) {
        throw ScenarioError(origin, scenario.library_line, file + " is not a library file: " + U8(error.description()));
      } catch (const std::exception& error) {
        throw ScenarioError(origin, scenario.library_line, "cannot copy the library file " + file + ": " + error.what());
      }
    }
  }
  // Reached only by a library kind without a case above.
  return nullptr;
}

// Without a filter every step is selected. Otherwise a step number or a name is enough, and the
// two are not combined: step 2 together with the name "connect" selects step 2 and each step whose
// call or title contains "connect", in any case.
bool RunOptions::Selects(int index, const Step& step) const {
  if (!filtered()) return true;
  if (std::find(steps.begin(), steps.end(), index) != steps.end()) return true;
  auto lower = [](std::string text) {
    // tolower is undefined for negative values, which bytes above 127 give where char is signed;
    // hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string call = lower(CallName(*step.member)), title = lower(step.title);
  for (const auto& name : names) {
    const std::string part = lower(name);
    if (call.find(part) != std::string::npos || title.find(part) != std::string::npos) return true;
  }
  return false;
}

// Runs the steps of one scenario against a fresh station and lists each of them in the outcome,
// run or not. Only selected steps count in `steps` and `failed_steps`. Takes over the store;
// work_dir must already exist.
RunOutcome RunScenario(const Scenario& scenario, PlexudoModule& module, std::shared_ptr<reference::DmStore> store,
                       const std::filesystem::path& work_dir, std::ostream& target, const RunOptions& options) {
  // What is shown (nothing when quiet) is also copied, masked, for the reports.
  NullBuffer discard;
  // Text goes from `out` through the masking buffer into this one and on to the target, so the
  // copy kept for reports is masked as well. With mask_transcript off, `out` writes here directly.
  // When quiet, only the target is replaced, and failing steps still get a transcript.
  CopyingBuffer copying(options.quiet ? static_cast<std::streambuf*>(&discard) : target.rdbuf());
  std::ostream copied(&copying);
  RedactingBuffer redacting(copied);
  std::streambuf* const shown = options.mask_transcript ? static_cast<std::streambuf*>(&redacting) : &copying;
  std::ostream out(shown);
  const std::string file = scenario.file.string();
  // Known before the station exists, so the first line written can already be masked.
  for (const auto& secret : scenario.secrets) Redactor::Instance().Remember(secret);
  RunOutcome outcome;
  Station station(module, std::move(store), scenario.clock, out, work_dir);
  if (options.interactive) station.op->set_person(std::make_shared<reference::TerminalOperator>(std::cin, std::cout));
  // Settings, folders and files are put in place before the connection is created, so that the
  // plug-in finds them if it looks for them while its object is being made.
  for (const auto& [token, answer] : scenario.settings.placeholders) station.settings->SetPlaceholder(token, answer);
  for (const auto& [name, value] : scenario.settings.jobs) station.settings->SetJob(name, value);
  for (const auto& entry : scenario.settings.values) station.settings->Set(entry.path, entry.text, entry.answer);
  for (const auto& folder : scenario.folders) std::filesystem::create_directories(work_dir / folder);
  for (const auto& [path, content] : scenario.files) {
    const auto target_file = work_dir / path;
    std::filesystem::create_directories(target_file.parent_path());
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the plug-in can open the file.
    std::ofstream(target_file, std::ios::binary) << content;
  }
  // Step number 0 is kept for this. If it fails, the scenario ends with this one case, which has
  // no line because no step of the file stands for it.
  if (scenario.create_connection) {
    out << "[0] Connection_Class  -- the host creates the plug-in's connection object\n";
    station.CreateConnection();
    if (!station.connection) {
      out << kIndent << Paint("FAILED", kRed, options) << " the plug-in made no Connection_Class\n";
      CaseResult made{"[0] Connection_Class", file, 0, {"the plug-in made no Connection_Class"}, {}, false, 0, {}, {}};
      outcome.cases.push_back(std::move(made));
      outcome.failed_steps = 1;
      return outcome;
    }
  }
  // With a filter, the steps up to the last selected one run; the others before it are set-up.
  int last_selected = 0;
  // Goes through all steps and keeps the last match. With ten steps and only number 4 selected, 1
  // to 3 run as set-up, 4 is reported, and 5 to 10 are listed as skipped; without a filter this
  // gives 10.
  for (size_t i = 0; i < scenario.steps.size(); ++i)
    if (options.Selects(static_cast<int>(i) + 1, scenario.steps[i])) last_selected = static_cast<int>(i) + 1;
  std::vector<std::string> setup_notes;
  int index = 1;
  for (const auto& step : scenario.steps) {
    const int number = index++;
    const bool selected = options.Selects(number, step);
    if (number > last_selected || outcome.stopped) {
      // Steps that do not run are still listed, marked as skipped, so the cases of a suite match
      // the steps of the file.
      outcome.cases.push_back({StepName(step, number), file, step.line, {}, {}, true, 0, {}, {}});
      continue;
    }
    if (!selected) {
      // Run as set-up, out of the transcript; a failure is told with the next selected step.
      out.rdbuf(&discard);
      // The step runs and is checked in full, since later steps rely on what it leaves behind;
      // only its text is dropped. The buffer is put back right after.
      CaseResult setup = RunStep(station, step, number, out, options, file);
      out.rdbuf(shown);
      // The failures move into the notes and the case is marked as skipped, so a set-up step does
      // not count as failed. There is always a selected step to carry the notes: nothing runs
      // after the last one, and once the run is stopped no further set-up runs either.
      for (const auto& line : LocationLines(setup)) setup_notes.push_back("a set-up step did not hold: " + line);
      setup.failures.clear();
      setup.skipped = true;
      outcome.cases.push_back(std::move(setup));
      continue;
    }
    ++outcome.steps;
    // The flush pushes out text still held in the buffers, so that Take drops it here and it does
    // not appear at the head of this step's transcript.
    out << std::flush;
    copying.Take();
    CaseResult one = RunStep(station, step, number, out, options, file);
    // Repeats the step for as long as it fails and the hook asks for it. Each attempt meets the
    // station as the last one left it, and only the final result counts, while the transcript
    // holds all attempts.
    while (!one.failures.empty() && options.retry && options.retry(step, one))
      one = RunStep(station, step, number, out, options, file);
    // Written before the flush below, so the notes are part of this step's transcript as well as
    // its warnings.
    for (auto& note : setup_notes) {
      out << kIndent << Paint("warning", kYellow, options) << ": " << note << "\n";
      one.warnings.push_back(std::move(note));
    }
    setup_notes.clear();
    out << std::flush;
    std::string transcript = copying.Take();
    // The transcript is kept only for a failing step. When stopping, the loop goes on all the
    // same, so that the remaining steps are listed as skipped.
    if (!one.failures.empty()) {
      ++outcome.failed_steps;
      if (options.stop_on_failure) outcome.stopped = true;
      one.transcript = std::move(transcript);
    }
    // Called before the case is moved into the outcome, as it would be empty afterwards. Set-up
    // steps and skipped steps do not reach this hook.
    if (options.finished) options.finished(one);
    outcome.cases.push_back(std::move(one));
  }
  out << std::flush;
  return outcome;
}

// Keeps the order in which the paths were given and replaces each folder by its scenario files,
// without going into subfolders. Files ending in ".pending.yaml" are left out of a folder but run
// when they are named directly.
std::vector<std::filesystem::path> ScenarioFilesOf(const std::vector<std::filesystem::path>& given) {
  std::vector<std::filesystem::path> files;
  for (const auto& path : given) {
    std::error_code error;
    // With the error code form a path that does not exist counts as "no folder" and is passed on
    // as a file, so the failure is reported when it is read and the other files still run.
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.ends_with(".yaml") && !name.ends_with(".pending.yaml"))
        found.push_back(entry.path());
    }
    // A folder is listed in no particular order; sorting makes the order of the scenarios the same
    // on every run.
    std::sort(found.begin(), found.end());
    // An empty folder is reported like a file that cannot be read.
    if (found.empty()) files.push_back(path);
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// Gives other parts of the program the same label the reports use, since StepName is visible only
// inside this source file.
std::string StepLabel(const Step& step, int index) { return StepName(step, index); }

// Runs one file and returns a suite even if it cannot be read: scenario and file-system errors end
// up in suite.error. `stopped` may be null; otherwise it tells the caller whether to leave out the
// remaining files.
SuiteResult RunScenarioFile(const std::filesystem::path& file, PlexudoModule& module, std::ostream& out,
                            const RunOptions& options, const std::filesystem::path& work_dir, bool* stopped) {
  const auto started = std::chrono::steady_clock::now();
  SuiteResult suite;
  suite.file = file.string();
  suite.name = file.string();
  suite.started = std::time(nullptr);
  // The variables a scenario can use in its text. The folder of the scenario is made absolute, so
  // files beside it are found whatever the current folder is.
  Variables variables{{"work", work_dir.wstring()},
                      {"scenario_dir", std::filesystem::absolute(file).parent_path().wstring()}};
  try {
    // ScenarioFilesOf passes a folder on only when it found no scenario in it, so a folder
    // arriving here is reported as empty.
    if (std::filesystem::is_directory(file)) throw ScenarioError(file.string(), 0, "the folder holds no *.yaml scenario");
    const Scenario scenario = ReadScenarioFile(file, variables);
    if (!scenario.name.empty()) suite.name = scenario.name;
    if (options.filtered()) {
      bool any = false;
      // A filter that matches nothing is an error; otherwise a mistyped name would end as a passed
      // run of 0 steps.
      for (size_t i = 0; i < scenario.steps.size() && !any; ++i)
        any = options.Selects(static_cast<int>(i) + 1, scenario.steps[i]);
      if (!any)
        throw ScenarioError(file.string(), 0,
                            "no step matches the --step or --name given (the file has " +
                                std::to_string(scenario.steps.size()) + " steps, numbered from 1)");
    }
    auto store = PrepareLibrary(scenario, work_dir);
    if (!options.quiet)
      out << "scenario " << file.string() << (scenario.name.empty() ? "" : ": " + scenario.name) << "\n";
    RunOutcome outcome = RunScenario(scenario, module, store, work_dir, out, options);
    suite.cases = std::move(outcome.cases);
    // Counted after the cases were moved into the suite, as it is the suite that counts them.
    const int skipped = suite.skipped();
    const std::string skipped_text = skipped ? " (" + std::to_string(skipped) + " skipped)" : "";
    // Failures are printed even when quiet, with one line for each failure that gives its place. A
    // passed scenario is silent when quiet.
    if (outcome.failed_steps) {
      out << Paint("FAILED", kRed, options) << " " << file.string() << ": " << outcome.failed_steps << " of "
          << outcome.steps << " steps did not hold" << skipped_text << "\n";
      for (const auto& one : suite.cases)
        for (const auto& line : LocationLines(one)) out << "  " << line << "\n";
      out << "\n";
    } else if (!options.quiet) {
      out << Paint("PASSED", kGreen, options) << " " << file.string() << ": " << outcome.steps
          << (outcome.steps == 1 ? " step" : " steps") << skipped_text << "\n\n";
    }
    if (stopped) *stopped = outcome.stopped;
  } catch (const ScenarioError& error) {
    // The transcript is flushed before the error stream is written, so that the two appear in the
    // right order when both go to one terminal.
    out << std::flush;
    std::cerr << "cannot read the scenario: " << error.what() << "\n\n" << std::flush;
    suite.error = error.what();
    // A scenario that cannot be read counts as a failure for stopping, although no step of it has
    // run.
    if (stopped) *stopped = options.stop_on_failure;
  } catch (const std::filesystem::filesystem_error& error) {
    // A path the file system refuses (too long, a loop of links): the file named is the place.
    out << std::flush;
    const std::string reason = file.string() + ": " + error.code().message() + " (a scenario file named to run)";
    std::cerr << "cannot read the scenario: " << reason << "\n\n" << std::flush;
    suite.error = reason;
    if (stopped) *stopped = options.stop_on_failure;
  }
  out << std::flush;
  suite.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return suite;
}

// Prints only cases with a crash text, which is worded to continue "the plug-in". Other failures
// were printed while the scenario ran.
void PrintCrash(const SuiteResult& suite, std::ostream& out, const RunOptions& options) {
  for (const auto& one : suite.cases) {
    if (one.crash.empty()) continue;
    const std::string where = one.line > 0 ? one.file + ":" + std::to_string(one.line) : one.file;
    out << Paint("FAILED", kRed, options) << " " << suite.file << ": the plug-in " << one.crash << "\n  " << where
        << ": " << one.name << "\n\n";
  }
}

// Runs the files one after the other with the same module, so what the module itself keeps can
// carry over from one scenario to the next, while the store, station and work folder are new for
// each.
std::vector<SuiteResult> RunScenarioFiles(const std::vector<std::filesystem::path>& given, PlexudoModule& module,
                                          std::ostream& out, const RunOptions& options) {
  std::vector<SuiteResult> suites;
  const auto files = ScenarioFilesOf(given);
  size_t done = 0;
  for (const auto& file : files) {
    // Declared inside the loop so that the folder is removed after each file, also when the loop
    // is left early. By then the store that used it is gone, as it lives only within
    // RunScenarioFile.
    WorkFolder work;
    bool stopped = false;
    suites.push_back(RunScenarioFile(file, module, out, options, work.path(), &stopped));
    // Counted before the test for stopping, so the file that stopped the run is not among those
    // "not run": with five files and a stop at the second, the message says 3 more files.
    ++done;
    if (stopped) break;
  }
  if (done < files.size())
    out << "stopped at the first failure: " << (files.size() - done) << " more file"
        << (files.size() - done == 1 ? "" : "s") << " not run\n";
  out << SummaryLine(suites) << PlatformSkipsLine(suites) << "\n" << std::flush;
  return suites;
}

// Lists each library with its documents and folders, one to a line. A library without any gets
// only its head line and no table.
void PrintLibraryTable(reference::DmStore& store, std::ostream& out) {
  for (const auto& library : store.LibraryNames()) {
    const auto numbers = store.DocumentNumbers(library);
    out << "library " << Printable(library) << ": " << numbers.size() << " documents and folders\n";
    if (numbers.empty()) continue;
    out << "    number  kind      versions  locked   name\n";
    for (const int32_t number : numbers) {
      const auto doc = store.Document(library, number);
      // A number the store no longer finds a document for is passed over, so the table may have
      // fewer lines than the head line counts.
      if (!doc) continue;
      const auto versions = store.Versions(number);
      std::string locked;
      for (const auto& version : versions)
        // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
        if (version.locked) locked.append(locked.empty() ? "" : ",").append(U8(version.label));
      // snprintf writes at most 127 characters and a terminating null, so a very long list of
      // locked versions is cut and cannot run past the array. The name is written separately and
      // has no such limit.
      char line[128];
      std::snprintf(line, sizeof line, "    %6d  %-8s  %8zu  %-7s  ", number, doc->is_folder() ? "folder" : "document",
                    versions.size(), locked.empty() ? "-" : locked.c_str());
      out << line << Quote(doc->document_name()) << "\n";
    }
  }
}

}  // namespace plexudo::host
