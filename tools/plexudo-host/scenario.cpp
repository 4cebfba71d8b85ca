/*
 * Turns the YAML text of a scenario into a Scenario value and refuses anything it does not
 * recognise, with the origin and line in the error. Both public entry points end in Read, which
 * bounds the size, parses, bounds the expanded tree, refuses repeated keys and only then lets
 * ReadScenarioNode interpret the root. From there one function per kind of value descends into its
 * node, and they share a single Reader that converts scalars, expands variables and remembers
 * where the current step began. What a step may say under args and expect is decided by the member
 * table, so the call is looked up before either is read. The first problem found ends the reading;
 * errors are not collected.
 */
#include "scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "reference/fixture/fixture.h"
#include "suggest.h"
#include "values.h"

namespace plexudo::host {
namespace {

using K = Value::Kind;

// Converts YAML nodes to plain values on behalf of the functions below. Only Note changes it,
// which is why most of them take it as const and just the path down to ReadStep passes it as
// mutable.
class Reader {
 public:
  Reader(std::string origin, const Variables& variables) : origin_(std::move(origin)), variables_(variables) {}

  // Declared noreturn, and callers rely on it: switch cases without a break and functions without
  // a final return end in this call.
  [[noreturn]] void Fail(const YAML::Node& node, const std::string& reason) const {
    throw ScenarioError(origin_, Line(node), reason);
  }
  [[noreturn]] void FailAt(int line, const std::string& reason) const { throw ScenarioError(origin_, line, reason); }

  // yaml-cpp counts lines from 0 and gives a negative line to a node without a position; here a
  // mark of 11 becomes 12. An undefined node, the result of looking up a missing key, is tested
  // first because asking it for its mark would throw. Without a position the answer is the line of
  // the last noted step, or 0 before the first.
  int Line(const YAML::Node& node) const {
    if (!node.IsDefined()) return last_line_;
    const int line = node.Mark().line;
    return line >= 0 ? line + 1 : last_line_;
  }

  // Every key of a mapping must be one of `allowed`.
  void Keys(const YAML::Node& node, std::initializer_list<const char*> allowed) const {
    // This also serves as the check that the node is a mapping at all, so callers may look up keys
    // by name afterwards without testing again.
    if (!node.IsMap()) Fail(node, "expected a mapping");
    for (const auto& entry : node) {
      // Keys are compared as written: ${...} is expanded in values by Raw, not in the names
      // checked here.
      const std::string key = entry.first.as<std::string>();
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      // The error points at the key rather than at the mapping, and the allowed names double as
      // the candidates for the suggestion.
      if (!known) Fail(entry.first, "unknown key '" + key + "'" + Suggestion(key, {allowed.begin(), allowed.end()}));
    }
  }

  // A key with nothing after it reads as empty text, while a list or a mapping is refused. The
  // scalar is taken as written, so an unquoted 5 gives the text "5".
  std::string Raw(const YAML::Node& node) const {
    if (node.IsNull()) return "";
    if (!node.IsScalar()) Fail(node, "expected a text");
    return Expand(node, node.Scalar());
  }
  std::wstring Text(const YAML::Node& node) const { return W(Raw(node)); }
  // Numbers are read straight from the node without Expand, so a ${...} variable cannot stand for
  // one. The library's conversion error is replaced inside the handler, which gives the message
  // the node's line and the text that was found.
  int64_t Int(const YAML::Node& node) const {
    if (!node.IsScalar()) Fail(node, "expected a number");
    try {
      return node.as<int64_t>();
    } catch (const YAML::Exception&) {
      Fail(node, "expected a number, found '" + node.Scalar() + "'");
    }
  }
  // yaml-cpp also takes words such as yes, no, on and off here, in addition to true and false. A
  // key with no value is refused because null is not a scalar.
  bool Bool(const YAML::Node& node) const {
    if (!node.IsScalar()) Fail(node, "expected true or false");
    try {
      return node.as<bool>();
    } catch (const YAML::Exception&) {
      Fail(node, "expected true or false, found '" + node.Scalar() + "'");
    }
  }
  // An empty value gives an empty list. Since a present key with null counts as defined, a caller
  // that tests node["x"] can tell "x:" (an empty list) from x being left out.
  std::vector<std::wstring> Texts(const YAML::Node& node) const {
    std::vector<std::wstring> texts;
    if (node.IsNull()) return texts;
    if (!node.IsSequence()) Fail(node, "expected a list of texts");
    for (const auto& item : node) texts.push_back(Text(item));
    return texts;
  }
  std::vector<int64_t> Ints(const YAML::Node& node) const {
    std::vector<int64_t> numbers;
    if (node.IsNull()) return numbers;
    if (!node.IsSequence()) Fail(node, "expected a list of numbers");
    for (const auto& item : node) numbers.push_back(Int(item));
    return numbers;
  }
  std::vector<bool> Bools(const YAML::Node& node) const {
    std::vector<bool> booleans;
    if (node.IsNull()) return booleans;
    if (!node.IsSequence()) Fail(node, "expected a list of true or false");
    for (const auto& item : node) booleans.push_back(Bool(item));
    return booleans;
  }
  // Like Ints, but narrowed to the 32-bit elements that DocumentExpect holds for locked and
  // parents.
  std::vector<int32_t> Numbers(const YAML::Node& node) const {
    std::vector<int32_t> numbers;
    if (node.IsNull()) return numbers;
    if (!node.IsSequence()) Fail(node, "expected a list of numbers");
    for (const auto& item : node) numbers.push_back(static_cast<int32_t>(Int(item)));
    return numbers;
  }
  // A scalar or a list (joined with ";"), as a field of an expected record.
  std::wstring FieldText(const YAML::Node& node) const {
    if (node.IsSequence()) {
      std::wstring joined;
      // A flag is used instead of testing whether joined is empty, so that an empty first item
      // still gets its separator: ["", b] becomes ";b", not "b".
      bool first = true;
      for (const auto& item : node) {
        joined += (first ? L"" : L";") + Text(item);
        first = false;
      }
      return joined;
    }
    return Text(node);
  }
  // ReadStep calls this before anything else. A node without a position leaves the earlier line
  // standing, so Line keeps its best known answer.
  void Note(const YAML::Node& node) {
    if (node.IsDefined() && node.Mark().line >= 0) last_line_ = node.Mark().line + 1;
  }
  const std::string& origin() const { return origin_; }

 private:
  // Replaces each ${name} in one pass from left to right. For "a${x}b" with x = "1", start is 1
  // and end is 4, the name is the one character at 3, out becomes "a1", and the tail from 5 gives
  // "a1b". Inserted values are not searched again, so a value that itself contains ${ is kept
  // literally. A "${" without a closing brace is left as text, but a closed one must name
  // something known.
  std::string Expand(const YAML::Node& node, const std::string& text) const {
    std::string out;
    size_t pos = 0;
    while (true) {
      const size_t start = text.find("${", pos);
      if (start == std::string::npos) break;
      const size_t end = text.find('}', start);
      if (end == std::string::npos) break;
      const std::string name = text.substr(start + 2, end - start - 2);
      std::string value;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The four characters of "env:" are then cut off to get the name of the environment
      // variable.
      if (name.rfind("env:", 0) == 0) {
        const char* set = std::getenv(name.substr(4).c_str());
        if (!set) Fail(node, "the environment variable " + name.substr(4) + " is not set");
        value = set;
      } else {
        auto found = variables_.find(name);
        if (found == variables_.end()) Fail(node, "unknown variable ${" + name + "}");
        // The scenario variables are wide text while the result is built in narrow text, hence the
        // conversion.
        value = U8(found->second);
      }
      out += text.substr(pos, start - pos) + value;
      pos = end + 1;
    }
    return out + text.substr(pos);
  }

  std::string origin_;
  // Held by reference, not copied: the map passed to the constructor has to outlive the Reader.
  // Read meets this by keeping its Reader local.
  const Variables& variables_;
  // Counted from 1; 0 stands for no line known yet.
  int last_line_ = 0;
};

// The fields an expected parameter record may name. They are the same eight that
// ReadParameterRecord accepts for a given record, so a new field has to be added in both places.
const char* const kParameterFields[] = {"identifier",  "display_name", "value",        "kind",
                                        "description", "choices",      "further_text", "flag"};
// Wider than what ReadUploadFieldRecord accepts: an expectation can also name the switches, the
// numbers and the flags, which a record given as an argument cannot set.
const char* const kUploadFieldFields[] = {"name",     "value",    "further_text", "type_list", "type_name",
                                          "switches", "number_1", "number_2",     "reserved",  "next_to_last_flag",
                                          "last_flag"};
// The index is the bit position in SwitchesText: "first" is bit 0 (value 1) and "fourth" is bit 3
// (value 8).
const char* const kSwitchNames[] = {"first", "second", "third", "fourth"};

// The shared variables the module reports (SharedValue); an object one answers present or absent.
struct SharedName {
  const char* name;
  bool object;
};
// ReadExpectations looks names up here and offers them as suggestions. SharedEDocsBuild is not
// marked as an object, yet its values are restricted too, by a check of its own there.
const SharedName kSharedNames[] = {{"SharedLastSavedDocumentNumber", false},
                                   {"SharedLastImportedRecordID", false},
                                   {"SharedLastImportedDocumentName", false},
                                   {"SharedEDocsBuild", false},
                                   {"SharedEDocs", true},
                                   {"SharedPluginLog", true},
                                   {"SharedSystemSettings", true},
                                   {"SharedParameterHelper", true},
                                   {"SharedFileSystem", true}};

// Fields of either record kind that go through Reader::Bool, so that different spellings of a
// truth value end up as the same text, "true" or "false".
bool IsBoolField(const std::string& field) {
  return field == "flag" || field == "next_to_last_flag" || field == "last_flag";
}

// Brings both ways of writing switches to one text in a fixed order. The number 5 has bits 0 and 2
// set and gives "first,third"; the list [third, first] sets 4 and 1 and gives the same. Going
// through bits makes the order and repeats in a list irrelevant.
std::wstring SwitchesText(const Reader& reader, const YAML::Node& node) {
  int bits = 0;
  // A null node goes to the loop instead, which then has nothing to visit, so an empty value means
  // that no switch is set.
  if (node.IsScalar() && !node.IsNull()) {
    bits = static_cast<int>(reader.Int(node));
  } else {
    for (const auto& item : node) {
      const std::string name = item.as<std::string>();
      int found = -1;
      // A switch may be named by word or by its position counted from 1, so "3" and "third" both
      // give index 2.
      for (int i = 0; i < 4; ++i)
        if (name == kSwitchNames[i] || name == std::to_string(i + 1)) found = i;
      if (found < 0) reader.Fail(item, "a switch is first, second, third or fourth");
      bits |= 1 << found;
    }
  }
  std::wstring text;
  for (int i = 0; i < 4; ++i)
    if (bits & (1 << i)) text += (text.empty() ? L"" : L",") + W(kSwitchNames[i]);
  return text;
}

PluginParameter ReadParameterRecord(const Reader& reader, const YAML::Node& node) {
  reader.Keys(node, {"identifier", "display_name", "value", "kind", "description", "choices", "further_text", "flag"});
  PluginParameter record;
  // Set before the keys are read, so a record without kind: counts as text, and a given kind
  // replaces it.
  record.kind = parameter_kind::kText;
  if (node["identifier"]) record.identifier = reader.Text(node["identifier"]);
  if (node["display_name"]) record.display_name = reader.Text(node["display_name"]);
  if (node["value"]) record.value = reader.Text(node["value"]);
  if (node["kind"]) record.kind = static_cast<int32_t>(reader.Int(node["kind"]));
  if (node["description"]) record.description = reader.Text(node["description"]);
  if (node["choices"]) record.choices = reader.Texts(node["choices"]);
  if (node["further_text"]) record.further_text = reader.Text(node["further_text"]);
  if (node["flag"]) record.flag = reader.Bool(node["flag"]);
  return record;
}

UploadField ReadUploadFieldRecord(const Reader& reader, const YAML::Node& node) {
  reader.Keys(node, {"name", "value", "further_text", "type_list", "type_name"});
  UploadField record;
  if (node["name"]) record.name = reader.Text(node["name"]);
  if (node["value"]) record.value = reader.Text(node["value"]);
  if (node["further_text"]) record.further_text = reader.Text(node["further_text"]);
  record.type_name = L"String";
  if (node["type_name"]) record.type_name = reader.Text(node["type_name"]);
  // Depends on type_name being final, so it must follow the line that reads it. A record with only
  // type_name: X gets the list {X}; without either key both say String; an explicit type_list
  // replaces the derived one, even with an empty list.
  record.type_list = {record.type_name};
  if (node["type_list"]) record.type_list = reader.Texts(node["type_list"]);
  return record;
}

// The declared kind of the argument decides how the node is read, not the way the YAML looks: 5
// for a text argument is the text "5", and a word for a number argument is an error. Single values
// and simple lists go into arg.value, records into arg.array.
StepArg ReadArgument(const Reader& reader, const ArgSpec& arg_spec, const YAML::Node& node) {
  StepArg arg;
  arg.value.kind = arg_spec.kind;
  switch (arg_spec.kind) {
    case K::Bool:
      arg.value.boolean = reader.Bool(node);
      break;
    case K::Int:
      arg.value.number = reader.Int(node);
      break;
    case K::Text:
      arg.value.text = reader.Text(node);
      break;
    case K::Texts:
      arg.value.texts = reader.Texts(node);
      break;
    case K::Ints:
      arg.value.numbers = reader.Ints(node);
      break;
    case K::Bools:
      arg.value.booleans = reader.Bools(node);
      break;
    // An object cannot be written in YAML, so the scenario only picks between two words, and the
    // chosen word is stored as the text.
    case K::Object: {
      const std::wstring which = reader.Text(node);
      if (which != L"host" && which != L"none") reader.Fail(node, arg_spec.name + " is host or none");
      arg.value.text = which;
      break;
    }
    case K::Parameters:
    case K::UploadFields:
      // Two forms with different meanings. A mapping only pairs names with values and leaves whole
      // untouched; a list gives complete records and sets whole. An empty value belongs to the
      // second form: a whole array with no records.
      if (node.IsMap()) {
        for (const auto& entry : node)
          arg.array.values.emplace_back(reader.Text(entry.first), reader.Text(entry.second));
      } else if (node.IsSequence() || node.IsNull()) {
        arg.array.whole = true;
        if (node.IsSequence()) {
          for (const auto& item : node) {
            if (arg_spec.kind == K::Parameters)
              arg.array.parameters.push_back(ReadParameterRecord(reader, item));
            else
              arg.array.fields.push_back(ReadUploadFieldRecord(reader, item));
          }
        }
      } else {
        reader.Fail(node, arg_spec.name + " is a mapping of values by " +
                              (arg_spec.kind == K::Parameters ? "identifier" : "field name") +
                              " or a list of whole records");
      }
      break;
    // Values of these kinds have no written form. Fail does not return, so no break is needed.
    case K::None:
    case K::Handler:
      reader.Fail(node, arg_spec.name + " cannot be given");
  }
  return arg;
}

// The counterpart of ReadArgument for answers: used for a call's result and for its out-arguments.
// The text in what only names the thing in error messages.
ValueExpect ReadValueExpect(const Reader& reader, K kind, const YAML::Node& node, const std::string& what) {
  ValueExpect expect;
  expect.kind = kind;
  expect.line = reader.Line(node);
  expect.scalar.kind = kind;
  switch (kind) {
    // Giving result: for a member whose declared result kind is None ends here, instead of being
    // silently ignored.
    case K::None:
      reader.Fail(node, what + " answers nothing");
    case K::Bool:
      expect.scalar.boolean = reader.Bool(node);
      break;
    case K::Int:
      expect.scalar.number = reader.Int(node);
      break;
    case K::Text:
      expect.scalar.text = reader.Text(node);
      break;
    case K::Texts:
      expect.scalar.texts = reader.Texts(node);
      break;
    case K::Ints:
      expect.scalar.numbers = reader.Ints(node);
      break;
    case K::Bools:
      expect.scalar.booleans = reader.Bools(node);
      break;
    case K::Object:
      reader.Fail(node, what + " is not compared");
    // A handler has no comparable value, so the expectation is a word: whether there is one, or
    // how it relates to the answer before it.
    case K::Handler: {
      const std::wstring which = reader.Text(node);
      if (which != L"present" && which != L"absent" && which != L"same" && which != L"different")
        reader.Fail(node, what + " is present, absent, same or different (than its previous answer)");
      expect.scalar.text = which;
      break;
    }
    case K::Parameters:
    case K::UploadFields: {
      // With a mapping, records stays unset and only the name and value pairs are kept. This is
      // how the two forms can be told apart later.
      if (node.IsMap()) {
        for (const auto& entry : node) expect.values.emplace_back(reader.Text(entry.first), reader.Text(entry.second));
        break;
      }
      if (!node.IsSequence() && !node.IsNull())
        reader.Fail(node, what + " is a list of records or a mapping of values");
      // Created before the null test on purpose: an empty value has to become an expectation of
      // zero records, not the absence of an expectation.
      expect.records.emplace();
      if (node.IsNull()) break;
      for (const auto& item : node) {
        if (!item.IsMap()) reader.Fail(item, "a record is a mapping of its fields");
        RecordExpect record;
        for (const auto& field : item) {
          const std::string name = field.first.as<std::string>();
          bool known = false;
          if (kind == K::Parameters)
            for (const char* f : kParameterFields) known = known || name == f;
          else
            for (const char* f : kUploadFieldFields) known = known || name == f;
          if (!known) reader.Fail(field.first, "a record has no field '" + name + "'");
          // Expected fields are kept as text whatever their type, so each is normalised first:
          // switches to their ordered names, flags to "true" or "false", lists joined with ";".
          // Only fields named in the scenario enter the record; the others are left out of it, not
          // filled with defaults.
          std::wstring text;
          if (name == "switches")
            text = SwitchesText(reader, field.second);
          else if (IsBoolField(name))
            text = reader.Bool(field.second) ? L"true" : L"false";
          else
            text = reader.FieldText(field.second);
          record.emplace_back(name, text);
        }
        expect.records->push_back(std::move(record));
      }
      break;
    }
  }
  return expect;
}

// Accepts [level, text], {level, text} and {contains, level}. Two states of the level must be kept
// apart: an unset level means a line that has none, while any_level means that the level was not
// stated. The second arises only for contains without a level.
LogExpect ReadLogExpect(const Reader& reader, const YAML::Node& node) {
  LogExpect expect;
  // "none" and an empty value both mean a line without level. The word is tested before Int, which
  // would refuse it as not a number.
  auto read_level = [&](const YAML::Node& level) -> std::optional<int32_t> {
    if (level.IsNull() || (level.IsScalar() && level.Scalar() == "none")) return std::nullopt;
    return static_cast<int32_t>(reader.Int(level));
  };
  if (node.IsSequence()) {
    if (node.size() != 2) reader.Fail(node, "a log line is [level, text]");
    expect.level = read_level(node[0]);
    expect.text = reader.Text(node[1]);
    return expect;
  }
  if (!node.IsMap()) reader.Fail(node, "a log line is [level, text], {level, text} or {contains, level}");
  reader.Keys(node, {"level", "text", "contains"});
  // Tested before text, so when both keys are given the entry is a contains match and text is not
  // used.
  if (node["contains"]) {
    expect.contains = true;
    expect.text = reader.Text(node["contains"]);
  } else if (node["text"]) {
    expect.text = reader.Text(node["text"]);
  } else {
    reader.Fail(node, "a log line needs text or contains");
  }
  // An exact line must state its level, so that leaving it out by mistake is reported. A contains
  // line may omit it and then fits whatever the level is.
  if (node["level"])
    expect.level = read_level(node["level"]);
  else if (expect.contains)
    expect.any_level = true;
  else
    reader.Fail(node, "give the line's level (a number, or none for a line without level)");
  return expect;
}

// The names are matched exactly, including their capitals, and are the same ones PointerName
// writes.
MousePointer ReadPointer(const Reader& reader, const YAML::Node& node) {
  const std::string name = reader.Raw(node);
  if (name == "Default") return MousePointer::Default;
  if (name == "Hourglass") return MousePointer::Hourglass;
  reader.Fail(node, "a mouse pointer is Default or Hourglass");
}

// A bare word names just the operation and leaves the other members at their defaults; the mapping
// form adds arguments, failed and pointer where they matter.
JournalExpect ReadJournalExpect(const Reader& reader, const YAML::Node& node) {
  JournalExpect expect;
  if (node.IsScalar()) {
    expect.operation = reader.Text(node);
    return expect;
  }
  reader.Keys(node, {"operation", "arguments", "failed", "pointer"});
  if (!node["operation"]) reader.Fail(node, "a journal entry needs its operation");
  expect.operation = reader.Text(node["operation"]);
  if (node["arguments"]) expect.arguments = reader.Texts(node["arguments"]);
  if (node["failed"]) expect.failed = reader.Bool(node["failed"]);
  if (node["pointer"]) expect.pointer = ReadPointer(reader, node["pointer"]);
  return expect;
}

SettingsReadExpect ReadSettingsRead(const Reader& reader, const YAML::Node& node) {
  if (node.IsSequence()) {
    if (node.size() != 2) reader.Fail(node, "a settings question is [path, text]");
    return {reader.Text(node[0]), reader.Text(node[1])};
  }
  if (!node.IsMap()) reader.Fail(node, "a settings question is [path, text] or {path, text}");
  reader.Keys(node, {"path", "text"});
  if (!node["path"]) reader.Fail(node, "a settings question needs its path");
  // In the mapping form a missing text counts as empty, whereas the list form needs both items.
  return {reader.Text(node["path"]), node["text"] ? reader.Text(node["text"]) : L""};
}


// Reads the expect: block of one step. The member row supplies the types: the kind of the result
// and the kinds of the out-arguments. The order of some blocks matters, because the later check of
// raises looks at result, and that of no_dm_calls looks at journal.
Expectations ReadExpectations(Reader& reader, const MemberRow& row, const YAML::Node& node) {
  Expectations expect;
  reader.Keys(node,
              {"result", "raises", "out", "log", "log_contains", "journal", "journal_contains", "journal_count",
               "no_dm_calls", "pointer", "pointer_changes", "beeps", "shared", "documents", "document", "version",
               "files", "settings_reads", "settings_read_count"});
  if (node["result"]) expect.result = ReadValueExpect(reader, row.result, node["result"], CallName(row));
  // Either true or false, or a mapping with a number, a description or both. "raises: false"
  // leaves the expectation unset; "raises: true" creates one with neither detail filled in.
  if (const auto raises = node["raises"]) {
    if (raises.IsScalar()) {
      if (reader.Bool(raises)) expect.raises.emplace();
    } else {
      reader.Keys(raises, {"number", "description"});
      expect.raises.emplace();
      if (raises["number"]) expect.raises->number = static_cast<int32_t>(reader.Int(raises["number"]));
      if (raises["description"]) expect.raises->description = reader.Text(raises["description"]);
    }
    // Works only because result has been read above. It tests the expectation and not the key, so
    // "raises: false" next to a result is accepted.
    if (expect.raises && expect.result)
      reader.Fail(raises, "a call that raises answers no result: give result or raises, not both");
  }
  if (const auto out = node["out"]) {
    if (!out.IsMap()) reader.Fail(out, "out is a mapping of argument names to values");
    for (const auto& entry : out) {
      const std::string name = entry.first.as<std::string>();
      const ArgSpec* arg_spec = nullptr;
      for (const auto& candidate : row.args)
        if (candidate.name == name) arg_spec = &candidate;
      if (!arg_spec) {
        std::vector<std::string> names;
        for (const auto& candidate : row.args) names.push_back(candidate.name);
        reader.Fail(entry.first, CallName(row) + " has no argument " + name + Suggestion(name, names, "its arguments"));
      }
      // The reverse of the check in ReadStep, which refuses a pure out-argument under args.
      if (!arg_spec->is_out()) reader.Fail(entry.first, name + " is not an out-argument of " + CallName(row));
      expect.out.emplace_back(name, ReadValueExpect(reader, arg_spec->kind, entry.second, name));
    }
  }
  auto read_log = [&](const YAML::Node& list) {
    std::vector<LogExpect> lines;
    if (list.IsNull()) return lines;
    if (!list.IsSequence()) reader.Fail(list, "expected a list of log lines");
    for (const auto& item : list) lines.push_back(ReadLogExpect(reader, item));
    return lines;
  };
  if (node["log"]) expect.log = read_log(node["log"]);
  if (node["log_contains"]) expect.log_contains = read_log(node["log_contains"]);
  // An empty "journal:" returns an empty list, which is an expectation in itself: no DM calls at
  // all, the same state that "no_dm_calls: true" creates below.
  auto read_journal = [&](const YAML::Node& list) {
    std::vector<JournalExpect> entries;
    if (list.IsNull()) return entries;
    if (!list.IsSequence()) reader.Fail(list, "expected a list of DM calls");
    for (const auto& item : list) entries.push_back(ReadJournalExpect(reader, item));
    return entries;
  };
  if (node["journal"]) expect.journal = read_journal(node["journal"]);
  if (node["journal_contains"]) expect.journal_contains = read_journal(node["journal_contains"]);
  if (const auto counts = node["journal_count"]) {
    if (!counts.IsMap()) reader.Fail(counts, "journal_count is a mapping of operations to numbers");
    for (const auto& entry : counts)
      expect.journal_count.emplace_back(reader.Text(entry.first), static_cast<int>(reader.Int(entry.second)));
  }
  if (const auto reads = node["settings_reads"]) {
    // Created as soon as the key is present, so an empty "settings_reads:" expects that no
    // question was asked. Without the key the member stays unset.
    expect.settings_reads.emplace();
    if (!reads.IsSequence() && !reads.IsNull()) reader.Fail(reads, "expected a list of settings questions");
    for (const auto& item : reads) expect.settings_reads->push_back(ReadSettingsRead(reader, item));
  }
  if (node["settings_read_count"]) expect.settings_read_count = static_cast<int>(reader.Int(node["settings_read_count"]));
  if (node["no_dm_calls"]) {
    // Has to come after journal is read. The two keys exclude each other even when no_dm_calls is
    // false, since the value is looked at only on the next line.
    if (expect.journal) reader.Fail(node["no_dm_calls"], "give journal or no_dm_calls, not both");
    if (reader.Bool(node["no_dm_calls"])) expect.journal.emplace();
  }
  if (node["pointer"]) expect.pointer = ReadPointer(reader, node["pointer"]);
  if (const auto changes = node["pointer_changes"]) {
    // As with settings_reads, presence of the key alone creates the list, so an empty value means
    // no change of the pointer.
    expect.pointer_changes.emplace();
    if (!changes.IsSequence() && !changes.IsNull()) reader.Fail(changes, "expected a list of mouse pointers");
    for (const auto& item : changes) expect.pointer_changes->push_back(ReadPointer(reader, item));
  }
  if (node["beeps"]) expect.beeps = static_cast<int>(reader.Int(node["beeps"]));
  if (const auto shared = node["shared"]) {
    if (!shared.IsMap()) reader.Fail(shared, "shared is a mapping of shared variables to values");
    for (const auto& entry : shared) {
      const std::string name = reader.Raw(entry.first);
      const std::wstring value = reader.Text(entry.second);
      // Stays null when no name matches. The pointer into the static table then tells which words
      // are allowed as the value.
      const SharedName* known = nullptr;
      for (const auto& candidate : kSharedNames)
        if (name == candidate.name) known = &candidate;
      if (!known) {
        std::vector<std::string> names;
        for (const auto& candidate : kSharedNames) names.push_back(candidate.name);
        reader.Fail(entry.first, "no shared variable is named '" + name + "'" + Suggestion(name, names));
      }
      if (known->object && value != L"present" && value != L"absent")
        reader.Fail(entry.second, name + " is present or absent");
      if (name == "SharedEDocsBuild" && value != L"V_5X" && value != L"V_6X")
        reader.Fail(entry.second, "SharedEDocsBuild is V_5X or V_6X");
      expect.shared.emplace_back(W(name), value);
    }
  }
  if (const auto documents = node["documents"]) {
    if (!documents.IsMap()) reader.Fail(documents, "documents is a mapping of libraries to numbers of documents");
    for (const auto& entry : documents)
      expect.documents[reader.Text(entry.first)] = static_cast<int>(reader.Int(entry.second));
  }
  // Each item describes one document by its number. The remaining keys are copied only when
  // present, so an assertion covers just what the scenario mentions.
  if (const auto list = node["document"]) {
    if (!list.IsSequence()) reader.Fail(list, "document is a list of documents");
    for (const auto& item : list) {
      reader.Keys(item, {"number", "exists", "library", "form", "name", "columns", "versions", "locked",
                         "selected_for_editing", "parents", "trustees"});
      DocumentExpect doc;
      doc.line = reader.Line(item);
      if (!item["number"]) reader.Fail(item, "a document needs its number");
      doc.number = static_cast<int32_t>(reader.Int(item["number"]));
      if (item["exists"]) doc.exists = reader.Bool(item["exists"]);
      if (item["library"]) doc.library = reader.Text(item["library"]);
      if (item["form"]) doc.form = reader.Text(item["form"]);
      if (item["name"]) doc.name = reader.Text(item["name"]);
      if (const auto columns = item["columns"]) {
        if (!columns.IsMap()) reader.Fail(columns, "columns is a mapping of column names to values");
        for (const auto& entry : columns) doc.columns[reader.Text(entry.first)] = reader.Text(entry.second);
      }
      if (item["versions"]) doc.versions = static_cast<int>(reader.Int(item["versions"]));
      if (item["locked"]) doc.locked = reader.Numbers(item["locked"]);
      if (item["selected_for_editing"]) doc.selected_for_editing = reader.Bool(item["selected_for_editing"]);
      if (item["parents"]) doc.parents = reader.Numbers(item["parents"]);
      if (item["trustees"]) doc.trustees = reader.Texts(item["trustees"]);
      expect.document.push_back(std::move(doc));
    }
  }
  // A version is identified by the pair of document number and version number, so both are needed.
  // Content is kept as narrow text through Raw, while the comment and the two ids are wide text.
  if (const auto list = node["version"]) {
    if (!list.IsSequence()) reader.Fail(list, "version is a list of versions");
    for (const auto& item : list) {
      reader.Keys(item, {"document", "version", "exists", "content", "comment", "author_id", "typist_id", "locked"});
      VersionExpect version;
      version.line = reader.Line(item);
      if (!item["document"] || !item["version"]) reader.Fail(item, "a version needs document and version");
      version.document = static_cast<int32_t>(reader.Int(item["document"]));
      version.version = static_cast<int32_t>(reader.Int(item["version"]));
      if (item["exists"]) version.exists = reader.Bool(item["exists"]);
      if (item["content"]) version.content = reader.Raw(item["content"]);
      if (item["comment"]) version.comment = reader.Text(item["comment"]);
      if (item["author_id"]) version.author_id = reader.Text(item["author_id"]);
      if (item["typist_id"]) version.typist_id = reader.Text(item["typist_id"]);
      if (item["locked"]) version.locked = reader.Bool(item["locked"]);
      expect.version.push_back(std::move(version));
    }
  }
  // Unlike the top-level files:, which puts files in place, these entries state what is expected
  // of a path, so its place is not restricted here.
  if (const auto list = node["files"]) {
    if (!list.IsSequence()) reader.Fail(list, "files is a list of files");
    for (const auto& item : list) {
      reader.Keys(item, {"path", "exists", "content"});
      FileExpect file;
      file.line = reader.Line(item);
      if (!item["path"]) reader.Fail(item, "a file needs its path");
      file.path = reader.Raw(item["path"]);
      if (item["exists"]) file.exists = reader.Bool(item["exists"]);
      if (item["content"]) file.content = reader.Raw(item["content"]);
      expect.files.push_back(std::move(file));
    }
  }
  return expect;
}

// One thing the operator does on a form. The first of type, select, click and focus that is
// present decides the action, and Keys then allows only the companions of that action. For {click:
// A, focus: B} the click branch is taken and focus is refused as unknown.
reference::OperatorAction ReadAction(const Reader& reader, const YAML::Node& node) {
  using Action = reference::OperatorAction;
  if (node.IsScalar()) {
    const std::string word = node.Scalar();
    if (word == "enter") return Action::Enter();
    if (word == "escape") return Action::Escape();
    if (word == "close") return Action::CloseBox();
    reader.Fail(node, "an action is enter, escape, close, or a mapping with type, select, click or focus");
  }
  if (!node.IsMap())
    reader.Fail(node, "an action is enter, escape, close, or a mapping with type, select, click or focus");
  if (node["type"]) {
    reader.Keys(node, {"type", "text"});
    return Action::Type(reader.Text(node["type"]), reader.Text(node["text"]));
  }
  if (node["select"]) {
    reader.Keys(node, {"select", "index", "entry"});
    // An entry can be chosen by position or by its text; when both are given, the position is
    // used.
    if (node["index"]) return Action::Select(reader.Text(node["select"]), static_cast<int>(reader.Int(node["index"])));
    if (node["entry"]) return Action::SelectText(reader.Text(node["select"]), reader.Text(node["entry"]));
    reader.Fail(node, "select needs index or entry");
  }
  if (node["click"]) {
    reader.Keys(node, {"click"});
    return Action::Click(reader.Text(node["click"]));
  }
  if (node["focus"]) {
    reader.Keys(node, {"focus"});
    return Action::Focus(reader.Text(node["focus"]));
  }
  reader.Fail(node, "an action is enter, escape, close, or a mapping with type, select, click or focus");
}

// Collects what a form is expected to show. Members are filled only for keys that are present, so
// a form can be checked in part.
FormShows ReadFormShows(const Reader& reader, const YAML::Node& node) {
  reader.Keys(node, {"caption", "default_button", "cancel_button", "focus", "width", "height", "border", "min_button",
                     "max_button", "show_in_taskbar", "start_position", "pointer", "controls"});
  FormShows shows;
  if (node["border"]) {
    const std::string name = reader.Raw(node["border"]);
    // Finds the value by comparing the name each candidate gives for itself, so this code keeps no
    // second table of spellings apart from the message. If nothing matches, border is still unset,
    // and that is the test for an unknown name.
    for (const BorderStyle border : {BorderStyle::Sizable, BorderStyle::FixedSingle, BorderStyle::FixedDialog})
      if (BorderStyleName(border) == name) shows.border = border;
    if (!shows.border) reader.Fail(node["border"], "a border is Sizable, FixedSingle or FixedDialog");
  }
  if (node["start_position"]) {
    const std::string name = reader.Raw(node["start_position"]);
    for (const StartPosition position :
         {StartPosition::WindowsDefault, StartPosition::CenterScreen, StartPosition::CenterOwner})
      if (StartPositionName(position) == name) shows.start_position = position;
    if (!shows.start_position)
      reader.Fail(node["start_position"], "a start position is WindowsDefault, CenterScreen or CenterOwner");
  }
  if (node["min_button"]) shows.min_button = reader.Bool(node["min_button"]);
  if (node["max_button"]) shows.max_button = reader.Bool(node["max_button"]);
  if (node["show_in_taskbar"]) shows.show_in_taskbar = reader.Bool(node["show_in_taskbar"]);
  if (node["width"]) shows.width = static_cast<int>(reader.Int(node["width"]));
  if (node["height"]) shows.height = static_cast<int>(reader.Int(node["height"]));
  if (node["pointer"]) shows.pointer = ReadPointer(reader, node["pointer"]);
  if (node["caption"]) shows.caption = reader.Text(node["caption"]);
  if (node["default_button"]) shows.default_button = reader.Text(node["default_button"]);
  if (node["cancel_button"]) shows.cancel_button = reader.Text(node["cancel_button"]);
  if (node["focus"]) shows.focus = reader.Text(node["focus"]);
  if (const auto controls = node["controls"]) {
    if (!controls.IsMap()) reader.Fail(controls, "controls is a mapping of control names to what they show");
    for (const auto& entry : controls) {
      // Besides refusing unknown keys, this makes sure the entry is a mapping before the lookups
      // by key that follow.
      reader.Keys(entry.second, {"text", "enabled", "visible", "entries", "selected", "password_char", "left", "top",
                                 "width", "height", "kind", "font", "tool_tip", "container", "sorted",
                                 "right_aligned"});
      FormShows::ControlShows control;
      control.name = reader.Text(entry.first);
      const auto& c = entry.second;
      if (c["text"]) control.text = reader.Text(c["text"]);
      if (c["enabled"]) control.enabled = reader.Bool(c["enabled"]);
      if (c["visible"]) control.visible = reader.Bool(c["visible"]);
      if (c["entries"]) control.entries = reader.Texts(c["entries"]);
      if (c["selected"]) control.selected = static_cast<int>(reader.Int(c["selected"]));
      // Empty text is a valid value and means no password character, which differs from leaving
      // the key out. The length is counted in wchar_t units.
      if (c["password_char"]) {
        control.password_char = reader.Text(c["password_char"]);
        if (control.password_char->size() > 1)
          reader.Fail(c["password_char"], "a password character is one character, or \"\" for none");
      }
      // Fills the given member only if the key is present; a left-out measure stays unset and is
      // not mistaken for 0.
      auto twips = [&](const char* key, std::optional<int>& into) {
        if (c[key]) into = static_cast<int>(reader.Int(c[key]));
      };
      twips("left", control.left);
      twips("top", control.top);
      twips("width", control.width);
      twips("height", control.height);
      if (c["kind"]) {
        const std::string kind = reader.Raw(c["kind"]);
        static const ControlKind kinds[] = {ControlKind::Label,   ControlKind::TextBox, ControlKind::Button,
                                            ControlKind::ListBox, ControlKind::ComboBox, ControlKind::Frame,
                                            ControlKind::PictureBox};
        // The same search by name as for the border: control.kind remains unset when no candidate
        // answers to the word.
        for (const ControlKind candidate : kinds)
          if (ControlKindName(candidate) == kind) control.kind = candidate;
        if (!control.kind)
          reader.Fail(c["kind"], "a control's kind is Label, TextBox, Button, ListBox, ComboBox, Frame or PictureBox");
      }
      if (const auto font = c["font"]) {
        reader.Keys(font, {"name", "size", "bold"});
        if (font["name"]) control.font_name = reader.Text(font["name"]);
        if (font["size"]) {
          // Reader has no conversion to a fraction, so the node is converted directly and the
          // library's exception is turned into an error with the line of the size.
          try {
            control.font_size = font["size"].as<double>();
          } catch (const YAML::Exception&) {
            reader.Fail(font["size"], "a font size is a number");
          }
        }
        if (font["bold"]) control.font_bold = reader.Bool(font["bold"]);
      }
      if (c["tool_tip"]) control.tool_tip = reader.Text(c["tool_tip"]);
      if (c["container"]) control.container = reader.Text(c["container"]);
      if (c["sorted"]) control.sorted = reader.Bool(c["sorted"]);
      if (c["right_aligned"]) control.right_aligned = reader.Bool(c["right_aligned"]);
      shows.controls.push_back(std::move(control));
    }
  }
  return shows;
}

// Reads one prepared failure. Faults without parameters are single words, the others are mappings
// whose first recognised key selects the kind. Each branch then calls Keys with its own short
// list, so a parameter that does not belong to that kind, or a second kind in the same mapping, is
// refused.
Fault ReadFault(const Reader& reader, const YAML::Node& node) {
  Fault fault;
  if (node.IsScalar()) {
    const std::string word = node.Scalar();
    if (word == "refuse_creation")
      fault.kind = Fault::Kind::RefuseCreation;
    else if (word == "stop_client")
      fault.kind = Fault::Kind::StopClient;
    else if (word == "clear")
      fault.kind = Fault::Kind::ClearDm;
    else if (word == "log_stop_raising")
      fault.kind = Fault::Kind::LogStopRaising;
    else if (word == "settings_stop_raising")
      fault.kind = Fault::Kind::SettingsStopRaising;
    else if (word == "screen_stop_raising")
      fault.kind = Fault::Kind::ScreenStopRaising;
    else if (word == "file_system_stop_raising")
      fault.kind = Fault::Kind::FileSystemStopRaising;
    else if (word == "parameter_helper_stop_raising")
      fault.kind = Fault::Kind::ParameterHelperStopRaising;
    else
      reader.Fail(node, "unknown fault '" + word + "'");
    return fault;
  }
  if (!node.IsMap()) reader.Fail(node, "a fault is a word or a mapping");
  // Reads number and description for the branches that share them. It is called after Keys, so it
  // can only find them where the branch allows them. The kinds that raise pass true and need a
  // number; answer_none passes false.
  auto number = [&](bool required) {
    if (node["number"])
      fault.number = static_cast<int32_t>(reader.Int(node["number"]));
    else if (required)
      reader.Fail(node, "this fault needs its error number");
    if (node["description"]) fault.description = reader.Text(node["description"]);
  };
  if (node["raise"]) {
    reader.Keys(node, {"raise", "nth", "number", "description"});
    fault.kind = Fault::Kind::Raise;
    fault.operation = reader.Text(node["raise"]);
    if (node["nth"]) fault.nth = static_cast<int>(reader.Int(node["nth"]));
    number(true);
  } else if (node["answer_none"]) {
    reader.Keys(node, {"answer_none", "nth", "number", "description"});
    fault.kind = Fault::Kind::AnswerNone;
    fault.operation = reader.Text(node["answer_none"]);
    if (node["nth"]) fault.nth = static_cast<int>(reader.Int(node["nth"]));
    number(false);
  } else if (node["quick_retrieve_answer"]) {
    // The answer is the value of the key itself, and number is not an allowed key, so the
    // description is read here instead of through the helper.
    reader.Keys(node, {"quick_retrieve_answer", "description"});
    fault.kind = Fault::Kind::QuickRetrieveAnswer;
    fault.answer = static_cast<int16_t>(reader.Int(node["quick_retrieve_answer"]));
    if (node["description"]) fault.description = reader.Text(node["description"]);
  } else if (node["log_raises"]) {
    reader.Keys(node, {"log_raises", "description", "after_writes", "times"});
    fault.kind = Fault::Kind::LogRaises;
    // Here the error number is the value of the log_raises key itself, so there is no separate
    // number key.
    fault.number = static_cast<int32_t>(reader.Int(node["log_raises"]));
    if (node["description"]) fault.description = reader.Text(node["description"]);
    if (node["after_writes"]) fault.after_writes = static_cast<int>(reader.Int(node["after_writes"]));
    if (node["times"]) fault.times = static_cast<int>(reader.Int(node["times"]));
  } else if (node["setting_raises"]) {
    reader.Keys(node, {"setting_raises", "text", "number", "description"});
    fault.kind = Fault::Kind::SettingRaises;
    fault.operation = reader.Text(node["setting_raises"]);
    if (node["text"]) fault.text = reader.Text(node["text"]);
    number(true);
  } else if (node["screen_raises"]) {
    reader.Keys(node, {"screen_raises", "nth", "number", "description", "after"});
    fault.kind = Fault::Kind::ScreenRaises;
    fault.operation = reader.Text(node["screen_raises"]);
    // The operation is checked while reading, so a misspelt name is an error in the scenario and
    // not a fault that silently never fires.
    static const wchar_t* const operations[] = {L"ShowModal", L"SetMousePointer", L"GetMousePointer", L"Beep",
                                                L"DoEvents"};
    bool known = false;
    for (const wchar_t* operation : operations) known = known || fault.operation == operation;
    if (!known)
      reader.Fail(node["screen_raises"],
                  "screen_raises names ShowModal, SetMousePointer, GetMousePointer, Beep or DoEvents");
    if (node["nth"]) fault.nth = static_cast<int>(reader.Int(node["nth"]));
    if (node["after"]) fault.after = reader.Bool(node["after"]);
    number(true);
  } else if (node["file_system_raises"] || node["parameter_helper_raises"]) {
    // The two kinds share one branch. The chosen key is the only one of the pair passed to Keys,
    // so a mapping that gives both is refused because of parameter_helper_raises.
    const bool file_system = static_cast<bool>(node["file_system_raises"]);
    const char* key = file_system ? "file_system_raises" : "parameter_helper_raises";
    reader.Keys(node, {key, "nth", "number", "description"});
    fault.kind = file_system ? Fault::Kind::FileSystemRaises : Fault::Kind::ParameterHelperRaises;
    fault.operation = reader.Text(node[key]);
    bool known = false;
    std::string names;
    // Generic over the type of the table, so arrays of different lengths both fit. One walk
    // decides whether the name is known and also builds the list of names for the message, "A, B,
    // C".
    auto look = [&](const auto& operations) {
      for (const wchar_t* operation : operations) {
        known = known || fault.operation == operation;
        names += (names.empty() ? "" : ", ") + U8(operation);
      }
    };
    if (file_system)
      look(kFileSystemOperations);
    else
      look(kParameterHelperOperations);
    if (!known) reader.Fail(node[key], std::string(key) + " names one of " + names);
    if (node["nth"]) fault.nth = static_cast<int>(reader.Int(node["nth"]));
    number(true);
  } else if (node["create_raises"]) {
    reader.Keys(node, {"create_raises", "number", "description"});
    fault.kind = Fault::Kind::CreateRaises;
    fault.operation = reader.Text(node["create_raises"]);
    // The value names the object whose creation fails, in the spelling of the scenario, and not an
    // operation on that object.
    if (fault.operation != L"file_system" && fault.operation != L"parameter_helper")
      reader.Fail(node["create_raises"], "create_raises names file_system or parameter_helper");
    number(true);
  } else {
    reader.Fail(node,
                "a fault is raise, answer_none, quick_retrieve_answer, log_raises, setting_raises, screen_raises, "
                "file_system_raises, parameter_helper_raises, create_raises, refuse_creation, stop_client, clear, "
                "log_stop_raising, settings_stop_raising, screen_stop_raising, file_system_stop_raising or "
                "parameter_helper_stop_raising");
  }
  return fault;
}

// Reads one host call. A step is either a bare member name or a mapping with call: and its
// details. Note comes first so that errors on nodes without a position fall back to the line of
// this step.
Step ReadStep(Reader& reader, const YAML::Node& node) {
  reader.Note(node);
  Step step;
  step.line = reader.Line(node);
  std::string member;
  if (node.IsScalar()) {
    member = node.Scalar();
  } else {
    reader.Keys(node, {"call", "title", "on", "args", "forms", "faults", "expect"});
    if (!node["call"]) reader.Fail(node, "a step needs call: and the member's name");
    member = reader.Raw(node["call"]);
  }
  step.member = FindMember(member);
  // FindMember answers null for an unknown name. The table is walked a second time only then, to
  // collect the names for a suggestion. All that follows depends on the member, so nothing is read
  // before this test.
  if (!step.member) {
    std::vector<std::string> members;
    for (const auto& row : MemberTable()) members.push_back(row.name);
    reader.Fail(node.IsScalar() ? node : node["call"],
                "no host call is named '" + member + "'" + Suggestion(member, members, "the host calls"));
  }
  // A bare name has no details to read; lookups by key on a scalar node would throw.
  if (node.IsScalar()) return step;
  if (node["title"]) step.title = reader.Raw(node["title"]);
  // Some members do not act on a named connection, and on: is refused for them so that it is not
  // quietly ignored.
  if (node["on"]) {
    if (step.member->name == "Connection_Class")
      reader.Fail(node["on"], "a new Connection_Class is named with args: {name: ...}, not on:");
    if (step.member->owner == "SharedEDocs" || step.member->name == "EDocs_Class")
      reader.Fail(node["on"], "SharedEDocs is shared by every connection; its steps take no on:");
    step.on = reader.Raw(node["on"]);
    if (step.on.empty()) reader.Fail(node["on"], "on: names a connection");
  }
  if (const auto args = node["args"]) {
    if (!args.IsMap()) reader.Fail(args, "args is a mapping of argument names to values");
    for (const auto& entry : args) {
      const std::string name = entry.first.as<std::string>();
      const ArgSpec* arg_spec = nullptr;
      for (const auto& candidate : step.member->args)
        if (candidate.name == name) arg_spec = &candidate;
      if (!arg_spec) {
        std::vector<std::string> names;
        for (const auto& candidate : step.member->args) names.push_back(candidate.name);
        reader.Fail(entry.first, CallName(*step.member) + " has no argument '" + name + "'" +
                                     (names.empty() ? " (it takes none)" : Suggestion(name, names, "its arguments")));
      }
      // A pure out-argument has nothing to pass in. Arguments with another direction continue, and
      // the declared kind then steers ReadArgument.
      if (arg_spec->direction == ArgSpec::Direction::Out)
        reader.Fail(entry.first, name + " is an out-argument; expect its value under expect: out:");
      step.args[name] = ReadArgument(reader, *arg_spec, entry.second);
    }
  }
  // The forms are kept in the order written. Each entry pairs the form's name with what it should
  // show and with the actions that answer it; both of these may be left out.
  if (const auto forms = node["forms"]) {
    if (!forms.IsSequence()) reader.Fail(forms, "forms is a list of {form, actions}");
    for (const auto& item : forms) {
      reader.Keys(item, {"form", "shows", "actions"});
      if (!item["form"]) reader.Fail(item, "a form answer needs the form's name");
      FormAnswer form;
      form.answer.form_name = reader.Text(item["form"]);
      if (const auto shows = item["shows"]) form.shows = ReadFormShows(reader, shows);
      if (const auto actions = item["actions"]) {
        if (!actions.IsSequence()) reader.Fail(actions, "actions is a list");
        for (const auto& action : actions) form.answer.actions.push_back(ReadAction(reader, action));
      }
      step.forms.push_back(std::move(form));
    }
  }
  if (const auto faults = node["faults"]) {
    if (!faults.IsSequence()) reader.Fail(faults, "faults is a list");
    for (const auto& item : faults) step.faults.push_back(ReadFault(reader, item));
  }
  if (const auto expect = node["expect"]) {
    step.expect = ReadExpectations(reader, *step.member, expect);
    // An empty "expect:" has already been refused, because it is not a mapping. "expect: {}" is
    // accepted but leaves this false, so a step that checks nothing can be told from one that
    // does.
    step.has_expectations = expect.IsMap() && expect.size() > 0;
  }
  return step;
}

LocalDateTime ReadDateTime(const Reader& reader, const YAML::Node& node) {
  LocalDateTime time;
  const std::string text = reader.Raw(node);
  // The result is the number of fields converted, and all six are needed: a date without a time
  // converts three and is refused. %d reads decimal, so 08 is eight.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day, &time.hour, &time.minute,
                  &time.second) != 6)
    reader.Fail(node, "a time is written YYYY-MM-DD HH:MM:SS");
  return time;
}

// Interprets the root mapping. The relations between keys are checked along the way, such as
// fixture against library, and the steps are read last. Members without a key keep the defaults of
// Scenario.
Scenario ReadScenarioNode(Reader& reader, const YAML::Node& root, const std::filesystem::path& file) {
  Scenario scenario;
  scenario.file = file;
  if (!root.IsMap()) reader.Fail(root, "a scenario is a mapping (name, fixture or library, settings, clock, steps)");
  reader.Keys(root, {"name", "description", "fixture", "library", "settings", "clock", "files", "folders", "connection",
                     "steps"});
  if (root["name"]) scenario.name = reader.Raw(root["name"]);
  if (root["fixture"] && root["library"]) reader.Fail(root["library"], "give fixture or library, not both");
  if (const auto fixture = root["fixture"]) {
    scenario.library = Scenario::Library::Fixture;
    // The fixture is kept as a YAML node and not interpreted here. A yaml-cpp node is a handle
    // that shares its content, so this is no deep copy.
    scenario.fixture = fixture;
    scenario.fixture_line = reader.Line(fixture);
    // Collects the passwords of the fixture's users into secrets. As the fixture has not been
    // checked yet, each level is tested before it is entered: a lookup by key on a scalar would
    // throw, so entries of another shape are simply passed over.
    if (fixture.IsMap() && fixture["users"] && fixture["users"].IsSequence())
      for (const auto& user : fixture["users"])
        if (user.IsMap() && user["password"] && user["password"].IsScalar())
          scenario.secrets.push_back(W(user["password"].Scalar()));
  }
  if (const auto library = root["library"]) {
    const std::string which = reader.Raw(library);
    // The words demo and empty are reserved; any other text is a path. A library file that is
    // really called demo can be written as ./demo.
    if (which == "demo") {
      scenario.library = Scenario::Library::Demo;
    } else if (which == "empty") {
      scenario.library = Scenario::Library::Empty;
    } else {
      scenario.library = Scenario::Library::File;
      scenario.library_line = reader.Line(library);
      std::filesystem::path path = which;
      // A relative path is taken from the folder of the scenario file, not from the working
      // directory, so a scenario does not depend on where the program was started. Text read
      // without a file has no such folder, and its path is left as it is.
      if (path.is_relative() && !file.empty()) path = file.parent_path() / path;
      if (!std::filesystem::exists(path)) reader.Fail(library, "no library file " + path.string());
      // Whether it holds a library is seen when the run prepares it, with this line.
      scenario.library_file = path;
    }
  }
  if (const auto settings = root["settings"]) {
    reader.Keys(settings, {"placeholders", "jobs", "values"});
    if (const auto placeholders = settings["placeholders"]) {
      if (!placeholders.IsMap()) reader.Fail(placeholders, "placeholders is a mapping of tokens to answers");
      for (const auto& entry : placeholders)
        scenario.settings.placeholders.emplace_back(reader.Text(entry.first), reader.Text(entry.second));
    }
    if (const auto jobs = settings["jobs"]) {
      if (!jobs.IsMap()) reader.Fail(jobs, "jobs is a mapping of job setting names to values");
      for (const auto& entry : jobs)
        scenario.settings.jobs.emplace_back(reader.Text(entry.first), reader.Text(entry.second));
    }
    if (const auto values = settings["values"]) {
      if (!values.IsSequence()) reader.Fail(values, "values is a list of {path, text, answer}");
      for (const auto& item : values) {
        reader.Keys(item, {"path", "text", "answer"});
        scenario.settings.values.push_back(
            {reader.Text(item["path"]), reader.Text(item["text"]), reader.Text(item["answer"])});
      }
    }
  }
  // Either the single word system or a mapping that sets the time and the regional formats one by
  // one; keys left out keep the defaults of the scenario's clock.
  if (const auto clock = root["clock"]) {
    if (clock.IsScalar()) {
      if (clock.Scalar() != "system") reader.Fail(clock, "clock is system or a mapping");
      scenario.clock.system = true;
    } else {
      reader.Keys(clock, {"now", "date_separator", "time_separator", "short_date_format", "advance_on_read"});
      if (clock["now"]) scenario.clock.now = ReadDateTime(reader, clock["now"]);
      if (clock["date_separator"]) scenario.clock.date_separator = reader.Text(clock["date_separator"]);
      if (clock["time_separator"]) scenario.clock.time_separator = reader.Text(clock["time_separator"]);
      if (clock["short_date_format"]) scenario.clock.short_date_format = reader.Text(clock["short_date_format"]);
      if (clock["advance_on_read"])
        scenario.clock.advance_on_read = static_cast<int>(reader.Int(clock["advance_on_read"]));
    }
  }
  if (const auto files = root["files"]) {
    if (!files.IsMap()) reader.Fail(files, "files is a mapping of paths (in the work folder) to contents");
    for (const auto& entry : files) {
      std::filesystem::path path = reader.Raw(entry.first);
      // The path is normalised before the test, because ".." may hide in the middle: a/../../x
      // becomes ../x and is refused, while a/../x becomes x and is accepted. Variables have been
      // expanded by then, so the test sees the final text.
      if (path.is_absolute() || path.lexically_normal().string().rfind("..", 0) == 0)
        reader.Fail(entry.first, "a file's path stays inside the work folder");
      scenario.files.emplace_back(path, reader.Raw(entry.second));
    }
  }
  if (const auto folders = root["folders"]) {
    if (!folders.IsSequence()) reader.Fail(folders, "folders is a list of folders (in the work folder) to make");
    for (const auto& item : folders) {
      std::filesystem::path path = reader.Raw(item);
      // As for files, with one addition: an empty path names no folder to make.
      if (path.empty() || path.is_absolute() || path.lexically_normal().string().rfind("..", 0) == 0)
        reader.Fail(item, "a folder's path stays inside the work folder");
      scenario.folders.push_back(path);
    }
  }
  if (root["connection"]) scenario.create_connection = reader.Bool(root["connection"]);
  const auto steps = root["steps"];
  // When the key is missing, the error is placed at the root, since an undefined node has no line
  // of its own. An empty list is accepted.
  if (!steps || !steps.IsSequence()) reader.Fail(steps ? steps : root, "a scenario needs steps: a list of host calls");
  for (const auto& item : steps) scenario.steps.push_back(ReadStep(reader, item));
  return scenario;
}

}  // namespace

namespace {

// Splits the text for the syntax hints. The '\r' of Windows line ends is removed, because the file
// is read in binary mode and would still carry it. A final line break adds no extra empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Counts leading spaces only and stops at a tab; SyntaxHint has dealt with tabs in the indentation
// before it relies on this count.
size_t Indentation(const std::string& line) {
  size_t count = 0;
  while (count < line.size() && line[count] == ' ') ++count;
  return count;
}

// Lines that hold only a comment count as blank as well, since their indentation says nothing
// about the structure.
bool Blank(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  return start == std::string::npos || line[start] == '#';
}

// What most likely went wrong near a syntax error at `line` (1-based): a tab in the
// indentation, or an indentation that matches no line above it.
std::string SyntaxHint(const std::vector<std::string>& lines, int line, const std::string& message) {
  if (line < 1 || line > static_cast<int>(lines.size())) return "";
  // The error is found at the line after the mistake as often as at the line itself.
  for (int at = line; at >= 1 && at >= line - 1; --at) {
    const std::string& text = lines[at - 1];
    const size_t tab = text.find('\t');
    // A tab matters only before the first other character. In "  \tx" the tab is at 2 and the x at
    // 3, so the line is reported; in "a\tb" the text starts before the tab. A line of nothing but
    // blanks gives npos, which is larger than any position, and is reported too.
    if (tab != std::string::npos && text.find_first_not_of(" \t") >= tab)
      return "line " + std::to_string(at) + " is indented with a tab; YAML indents with spaces only";
  }
  // Relies on the wording of the parser's message. It comes before the comparison of indentations,
  // which would mislead inside an unclosed bracket.
  if (message.find("flow") != std::string::npos)
    return "a { or [ opened on or before this line is not closed";
  const std::string& text = lines[line - 1];
  if (Blank(text)) return "";
  const size_t indent = Indentation(text);
  // Moves up to the nearest line with content; if there is none, nothing can be compared and there
  // is no hint.
  int above = line - 1;
  while (above >= 1 && Blank(lines[above - 1])) --above;
  if (above < 1) return "";
  const std::string& previous = lines[above - 1];
  // The places a line may start at: the indentation of a line above, or where the item of a
  // "- " list starts.
  for (int at = above; at >= 1; --at) {
    const std::string& candidate = lines[at - 1];
    if (Blank(candidate)) continue;
    size_t start = Indentation(candidate);
    // Agreement with the indentation of some line above means that indentation is probably not the
    // mistake, so no hint is better than a wrong one.
    if (start == indent) return "";
    // Steps over each "- " to where the item's content starts. For "  - a: 1" the start moves from
    // 2 to 4, so a following line with 4 spaces fits. The loop repeats for nested items such as "-
    // - a". This position counts only for the nearest line above, unlike a plain indentation.
    while (candidate.compare(start, 2, "- ") == 0) {
      start += 2;
      while (start < candidate.size() && candidate[start] == ' ') ++start;
      if (start == indent && at == above) return "";
    }
  }
  return "the indentation (" + std::to_string(indent) + " spaces) does not match the line above (line " +
         std::to_string(above) + ", " + std::to_string(Indentation(previous)) + " spaces)";
}

[[noreturn]] void SyntaxError(const std::string& origin, const std::string& text, const YAML::Exception& error) {
  const int line = error.mark.line >= 0 ? error.mark.line + 1 : 0;
  std::string reason = error.msg;
  const std::string hint = SyntaxHint(Lines(text), line, error.msg);
  if (!hint.empty()) reason += "; hint: " + hint;
  if (line > 0 && error.mark.column >= 0)
    throw ScenarioError(origin, line, error.mark.column + 1, reason);
  throw ScenarioError(origin, line, reason);
}

}  // namespace

// Must run before anything else walks the tree. A list of ten aliases to a list of ten scalars
// counts as 1 + 10 * 11 = 111 values here, although the file writes far fewer.
void CheckYamlLimits(const YAML::Node& root, const std::string& origin) {
  // Walked with a list of its own, not by recursion, and every alias counted as the copy it
  // stands for: an alias inside its own anchor never ends, and aliases of aliases multiply.
  struct Pending {
    YAML::Node node;
    int depth;
  };
  std::vector<Pending> pending{{root, 1}};
  size_t values = 0;
  auto line_of = [&](const YAML::Node& node) { return node.Mark().line >= 0 ? node.Mark().line + 1 : 0; };
  while (!pending.empty()) {
    // Moved out before the pop, because the pushes below may reallocate the list and a reference
    // into it would dangle.
    const Pending at = std::move(pending.back());
    pending.pop_back();
    if (++values > kMaxYamlValues)
      throw ScenarioError(origin, line_of(at.node),
                          "the file expands to more than " + std::to_string(kMaxYamlValues) +
                              " values through its aliases (*name): an alias bomb is not a scenario");
    // The root has depth 1. An alias inside its own anchor leads one level deeper on each round,
    // so it runs into this limit instead of looping for ever.
    if (at.depth > kMaxYamlDepth)
      throw ScenarioError(origin, line_of(at.node),
                          "the values nest deeper than " + std::to_string(kMaxYamlDepth) +
                              " levels (an alias inside its own anchor, &name [*name], never ends)");
    if (at.node.IsMap()) {
      for (const auto& entry : at.node) {
        // Keys are walked as well as values, since a YAML key may itself be a list or a mapping.
        pending.push_back({entry.first, at.depth + 1});
        pending.push_back({entry.second, at.depth + 1});
      }
    } else if (at.node.IsSequence()) {
      for (const auto& item : at.node) pending.push_back({item, at.depth + 1});
    }
  }
}

namespace {

// The common path for text and files. The order of the checks matters: the size is tested before
// the parser sees the text, the limits before the tree is searched for repeated keys, and repeated
// keys before the lookups by name that would hide them.
Scenario Read(const std::string& text, const std::string& origin, const std::filesystem::path& file,
              const Variables& variables) {
  if (text.size() > kMaxScenarioBytes)
    throw ScenarioError(origin, 0, "the file is larger than " + std::to_string(kMaxScenarioBytes / (1024 * 1024)) +
                                       " MiB: not a scenario");
  Reader reader(origin, variables);
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::Exception& error) {
    SyntaxError(origin, text, error);
  }
  CheckYamlLimits(root, origin);
  // yaml-cpp keeps a repeated key and answers the first: a second steps: would go unseen.
  if (const auto repeated = reference::FindDuplicateKey(root))
    throw ScenarioError(origin, repeated->line, repeated->reason);
  // Conversions made without a handler of their own, such as reading a key as a string, may still
  // throw the library's exception. It is turned into a ScenarioError here, so callers need to
  // handle only that type for mistakes in the YAML.
  try {
    return ReadScenarioNode(reader, root, file);
  } catch (const YAML::Exception& error) {
    throw ScenarioError(origin, error.mark.line >= 0 ? error.mark.line + 1 : 0, error.msg);
  }
}

}  // namespace

// The empty path tells ReadScenarioNode that there is no folder to resolve a relative library
// against. The origin only names the source in errors.
Scenario ReadScenarioText(const std::string& text, const std::string& origin, const Variables& variables) {
  return Read(text, origin, {}, variables);
}

Scenario ReadScenarioFile(const std::filesystem::path& file, const Variables& variables) {
  std::error_code error;
  // Tested on its own, because on some systems a folder can be opened as a stream and would then
  // read as an empty scenario. The error_code overload does not throw, so a missing file falls
  // through to the message below.
  if (std::filesystem::is_directory(file, error)) throw ScenarioError(file.string(), 0, "a folder, not a scenario file");
  // Binary mode keeps the bytes as they are in the file, without translating line ends.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(file.string(), 0, "cannot open the file");
  std::stringstream text;
  text << in.rdbuf();
  return Read(text.str(), file.string(), file, variables);
}

// The inverse of ReadPointer: both names written here can be read back. Any value other than
// Hourglass is written as Default.
std::string PointerName(MousePointer pointer) { return pointer == MousePointer::Hourglass ? "Hourglass" : "Default"; }

}  // namespace plexudo::host
