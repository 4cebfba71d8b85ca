/*
 * Turns the values that cross a host call into transcript text. FormatValue writes a value on one
 * line and FormatRecords writes the two record arrays as tables. Quoted texts pass through Quote,
 * which marks quotes and backslashes, and then Printable, which escapes control characters. Both
 * forms print parameter values through ParameterValueText, so the masking rule sits in one place.
 * No state is kept between calls.
 */
#include "values.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "foundation/handled_error.h"

namespace plexudo::host {

std::string U8(const std::wstring& text) { return ToUtf8(text); }
std::wstring W(const std::string& text) { return FromUtf8(text); }

namespace {

// Characters that move the cursor, end a line, start a terminal's escape sequence or turn the
// writing direction: a text from the plug-in or the DM shows them as escapes, so that it can
// neither forge a line of the transcript nor hide a part of it.
bool Unprintable(wchar_t c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

std::string Escape(wchar_t c) {
  switch (c) {
    case L'\n':
      return "\\n";
    case L'\r':
      return "\\r";
    case L'\t':
      return "\\t";
    default: {
      char buffer[16];
      if (c < 0x100)
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
      else
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      return buffer;
    }
  }
}

}  // namespace

// Collects printable characters in a run and converts each run in one call, so that where wchar_t
// has 16 bits a surrogate pair is converted whole. An unprintable character ends the run; the last
// run is added on return.
std::string Printable(const std::wstring& text) {
  std::string out;
  std::wstring run;
  for (const wchar_t c : text) {
    if (!Unprintable(c)) {
      run += c;
      continue;
    }
    out += U8(run) + Escape(c);
    run.clear();
  }
  return out + U8(run);
}

// Backslashes are doubled before Printable adds its own, so the two stay apart: a line feed prints
// as \n, while a backslash followed by the letter n prints as \\n.
std::string Quote(const std::wstring& text) {
  std::wstring marked;
  for (const wchar_t c : text) {
    if (c == L'"' || c == L'\\') marked += L'\\';
    marked += c;
  }
  // A string first: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
  return std::string("\"") + Printable(marked) + "\"";
}

bool IsPasswordParameter(const PluginParameter& parameter) {
  if (parameter.kind == parameter_kind::kPassword) return true;
  // A record a scenario gives whole may lack its kind; its name still gives it away.
  std::wstring lower;
  for (wchar_t c : parameter.identifier) lower += static_cast<wchar_t>(std::towlower(c));
  return lower.find(L"password") != std::wstring::npos;
}

// An empty password prints as an empty pair of quotes, not as the mask, so the transcript shows
// that none was given.
std::string ParameterValueText(const PluginParameter& parameter) {
  if (IsPasswordParameter(parameter) && !parameter.value.empty()) return kMask;
  return Quote(parameter.value);
}

std::string BriefParameters(const std::vector<PluginParameter>& parameters) {
  std::string out = "{";
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (i) out += ", ";
    out += U8(parameters[i].identifier) + "=" + ParameterValueText(parameters[i]);
  }
  return out + "}";
}

std::string BriefFields(const std::vector<UploadField>& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ", ";
    out += Quote(fields[i].name) + "=" + Quote(fields[i].value);
  }
  return out + "}";
}

// The secret flag acts on a Text value; a parameter array masks its password entries by itself.
// The switch has no default, so the compiler can warn when a new Kind is left out.
std::string FormatValue(const Value& value, bool secret) {
  switch (value.kind) {
    case Value::Kind::None:
      return "(none)";
    case Value::Kind::Bool:
      return value.boolean ? "True" : "False";
    case Value::Kind::Int:
      return std::to_string(value.number);
    case Value::Kind::Text:
      return secret && !value.text.empty() ? std::string(kMask) : Quote(value.text);
    case Value::Kind::Texts: {
      std::string out = "[";
      for (size_t i = 0; i < value.texts.size(); ++i) out += (i ? ", " : "") + Quote(value.texts[i]);
      return out + "]";
    }
    case Value::Kind::Ints: {
      std::string out = "[";
      for (size_t i = 0; i < value.numbers.size(); ++i) out += (i ? ", " : "") + std::to_string(value.numbers[i]);
      return out + "]";
    }
    case Value::Kind::Bools: {
      std::string out = "[";
      // The std::string is needed: both conditional expressions are character pointers, which
      // cannot be added.
      for (size_t i = 0; i < value.booleans.size(); ++i) out += std::string(i ? ", " : "") + (value.booleans[i] ? "True" : "False");
      return out + "]";
    }
    case Value::Kind::Parameters:
      return BriefParameters(value.parameters);
    case Value::Kind::UploadFields:
      return BriefFields(value.fields);
    case Value::Kind::Object:
    case Value::Kind::Handler:
      return U8(value.text);
  }
  return "?";
}

namespace {
std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}
// Right-aligns to two places: 7 gets a space in front, 12 stays as it is and 100 takes three. The
// size test keeps the unsigned subtraction from wrapping below zero.
std::string Index(size_t i) {
  std::string text = std::to_string(i);
  return std::string(text.size() < 2 ? 2 - text.size() : 0, ' ') + text;
}
}  // namespace

std::string FormatRecords(const Value& value, const std::string& indent) {
  std::string out;
  if (value.kind == Value::Kind::Parameters) {
    // A first pass measures the widest cell of each padded column in its printed form, so quotes
    // and escapes count toward the width.
    size_t id_width = 0, name_width = 0;
    for (const auto& p : value.parameters) {
      id_width = std::max(id_width, U8(p.identifier).size());
      name_width = std::max(name_width, Quote(p.display_name).size());
    }
    for (size_t i = 0; i < value.parameters.size(); ++i) {
      const auto& p = value.parameters[i];
      out += indent + Index(i) + "  " + PadRight(U8(p.identifier), id_width) + "  " +
             PadRight(Quote(p.display_name), name_width) + "  kind " + std::to_string(p.kind) + "  value " +
             ParameterValueText(p);
      if (!p.choices.empty()) {
        out += "  choices";
        // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
        for (const auto& choice : p.choices) out.append(" ").append(Quote(choice));
      }
      out += p.flag ? "  required\n" : "\n";
    }
  } else if (value.kind == Value::Kind::UploadFields) {
    static const char* switches[] = {"first", "second", "third", "fourth"};
    size_t name_width = 0, value_width = 0;
    for (const auto& f : value.fields) {
      name_width = std::max(name_width, Quote(f.name).size());
      value_width = std::max(value_width, Quote(f.value).size());
    }
    for (size_t i = 0; i < value.fields.size(); ++i) {
      const auto& f = value.fields[i];
      out += indent + Index(i) + "  " + PadRight(Quote(f.name), name_width) + "  value " +
             PadRight(Quote(f.value), value_width) + "  type " + Quote(f.type_name);
      // Bit n selects name n: 5 has bits 0 and 2 set and prints first,third. Higher bits are not
      // shown, and with none of the four set the column is left out.
      std::string on;
      for (int bit = 0; bit < 4; ++bit)
        // Two appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + string here.
        if (f.switches & (1 << bit)) on.append(on.empty() ? "" : ",").append(switches[bit]);
      if (!on.empty()) out += "  switches " + on;
      out += "\n";
    }
  }
  return out;
}

// A level of up to three characters lines up with a missing one, as both forms are five wide. The
// longest 32-bit int has eleven characters and still fits the buffer with its brackets and
// terminator.
std::string FormatLogLine(const reference::LogLine& line) {
  char level[16];
  if (line.level)
    std::snprintf(level, sizeof level, "[%3d]", static_cast<int>(*line.level));
  else
    std::snprintf(level, sizeof level, "[ - ]");
  return std::string(level) + " " + Printable(line.text);
}

std::string KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::None:
      return "nothing";
    case Value::Kind::Bool:
      return "a Boolean";
    case Value::Kind::Int:
      return "a number";
    case Value::Kind::Text:
      return "a text";
    case Value::Kind::Texts:
      return "a list of texts";
    case Value::Kind::Ints:
      return "a list of numbers";
    case Value::Kind::Bools:
      return "a list of Booleans";
    case Value::Kind::Parameters:
      return "a parameter array";
    case Value::Kind::UploadFields:
      return "an upload-field array";
    case Value::Kind::Object:
      return "host or none";
    case Value::Kind::Handler:
      return "present or absent";
  }
  return "?";
}

}  // namespace plexudo::host
