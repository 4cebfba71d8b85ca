#pragma once
// The values that cross a host call, as the host's transcript prints them and the scenario
// expectations compare them. Passwords never appear: a parameter of kind 2, and any argument
// marked secret, is printed masked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "reference/host/reference_host.h"

namespace plexudo::host {

inline constexpr char kMask[] = "********";

struct Value {
  enum class Kind { None, Bool, Int, Text, Texts, Ints, Bools, Parameters, UploadFields, Object, Handler };
  Kind kind = Kind::None;
  bool boolean = false;
  int64_t number = 0;
  std::wstring text;  // Text; Object: "host" or "none"; Handler: "present" or "absent"
  std::vector<std::wstring> texts;
  std::vector<int64_t> numbers;  // Ints: a number array (16-bit integers, Field_Types_Enum values)
  std::vector<bool> booleans;    // Bools: a Boolean array
  std::vector<PluginParameter> parameters;
  std::vector<UploadField> fields;
  const void* identity = nullptr;  // Handler: the object, to tell whether two calls gave the same
  std::shared_ptr<void> holder;    // Handler: the object, held while the step looks at it

  static Value None() { return {}; }
  static Value Bool(bool b) {
    Value v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
  }
  static Value Int(int64_t n) {
    Value v;
    v.kind = Kind::Int;
    v.number = n;
    return v;
  }
  static Value Text(std::wstring t) {
    Value v;
    v.kind = Kind::Text;
    v.text = std::move(t);
    return v;
  }
  static Value Texts(std::vector<std::wstring> t) {
    Value v;
    v.kind = Kind::Texts;
    v.texts = std::move(t);
    return v;
  }
  static Value Ints(std::vector<int64_t> n) {
    Value v;
    v.kind = Kind::Ints;
    v.numbers = std::move(n);
    return v;
  }
  static Value Bools(std::vector<bool> b) {
    Value v;
    v.kind = Kind::Bools;
    v.booleans = std::move(b);
    return v;
  }
  static Value Parameters(std::vector<PluginParameter> p) {
    Value v;
    v.kind = Kind::Parameters;
    v.parameters = std::move(p);
    return v;
  }
  static Value Fields(std::vector<UploadField> f) {
    Value v;
    v.kind = Kind::UploadFields;
    v.fields = std::move(f);
    return v;
  }
  static Value Object(bool present) {
    Value v;
    v.kind = Kind::Object;
    v.text = present ? L"host" : L"none";
    return v;
  }
  static Value Handler(const void* object) {
    Value v;
    v.kind = Kind::Handler;
    v.identity = object;
    v.text = object ? L"present" : L"absent";
    return v;
  }
  static Value Handler(std::shared_ptr<void> object) {
    Value v = Handler(static_cast<const void*>(object.get()));
    v.holder = std::move(object);
    return v;
  }
};

std::string U8(const std::wstring& text);
std::wstring W(const std::string& text);
// A text as printed: control characters, terminal escapes and direction marks escaped
// ("\n", "\x1b", "\u202e"), so that no text can forge or hide a line of the transcript.
std::string Printable(const std::wstring& text);
// A text in double quotes, with control characters escaped.
std::string Quote(const std::wstring& text);
// A password parameter: kind 2, or an identifier that names a password.
bool IsPasswordParameter(const PluginParameter& parameter);
// A parameter's value as printed: masked for a password parameter.
std::string ParameterValueText(const PluginParameter& parameter);
// One line: identifier=value pairs, masked.
std::string BriefParameters(const std::vector<PluginParameter>& parameters);
std::string BriefFields(const std::vector<UploadField>& fields);
// secret: the value is a password.
std::string FormatValue(const Value& value, bool secret = false);
// An array as a table, one record a line, each line starting with `indent`; "" for a value that
// is not an array or has no records.
std::string FormatRecords(const Value& value, const std::string& indent);
std::string FormatLogLine(const reference::LogLine& line);
std::string KindName(Value::Kind kind);

}  // namespace plexudo::host
