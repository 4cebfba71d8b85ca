// The host interfaces' records as they cross the bridge, the same on both of its ends: texts as
// UTF-16, parameters and upload fields as arrays of their members in declaration order.
#pragma once

#include <string>
#include <vector>

#include "bridge_wire.h"
#include "host/host_contract.h"

namespace plexudo::bridge {

// Where wchar_t is 32 bits (Linux) a character beyond the first plane is a surrogate pair in
// UTF-16; where it is 16 bits (Windows) the units are the same.
inline std::u16string U16(const std::wstring& text) {
  // With 16-bit wchar_t the units are copied one for one, so even an unpaired surrogate crosses
  // unchanged; the loop below matters only where wchar_t is wider.
  if constexpr (sizeof(wchar_t) == 2) return std::u16string(text.begin(), text.end());
  std::u16string out;
  for (wchar_t c : text) {
    auto code = static_cast<uint32_t>(c);
    if (code >= 0x10000) {
      // The offset leaves a 20-bit number, whose upper ten bits go into the high surrogate and
      // lower ten into the low one. For U+1F600 it is 0xF600, which gives 0xD83D and then 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}
inline std::wstring Wide(const std::u16string& text) {
  if constexpr (sizeof(wchar_t) == 2) return std::wstring(text.begin(), text.end());
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    // Only a high surrogate directly followed by a low one is joined. The length test comes before
    // the look at the next unit, so a high surrogate at the end of the text is not read past; an
    // unpaired one is kept as a character of its own.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The reverse of the split in U16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The index then steps over the low half, which would otherwise be added again.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(code));
  }
  return out;
}

inline Value TextValue(const std::wstring& text) { return Value::Text(U16(text)); }
// Order, duplicates and empty texts are kept, and an empty list becomes an empty array.
inline Value TextsValue(const std::vector<std::wstring>& texts) {
  Values items;
  for (const auto& t : texts) items.push_back(TextValue(t));
  return Value::Array(std::move(items));
}
inline std::vector<std::wstring> TextsOf(const Value& v) {
  std::vector<std::wstring> texts;
  for (const auto& item : v.items) texts.push_back(Wide(item.s));
  return texts;
}

// A member's position is its only label in the array, so a member added or moved here needs the
// same change in ParametersOf, on both ends of the bridge.
inline Value ParametersValue(const std::vector<PluginParameter>& parameters) {
  Values items;
  for (const auto& p : parameters)
    items.push_back(Value::Array({TextValue(p.identifier), TextValue(p.display_name), TextValue(p.value),
                                  Value::Int(p.kind), TextValue(p.description), TextsValue(p.choices),
                                  TextValue(p.further_text), Value::Bool(p.flag)}));
  return Value::Array(std::move(items));
}
inline std::vector<PluginParameter> ParametersOf(const Value& v) {
  std::vector<PluginParameter> parameters;
  for (const auto& item : v.items) {
    const auto& f = item.items;
    PluginParameter p;
    p.identifier = Wide(f.at(0).s);
    p.display_name = Wide(f.at(1).s);
    p.value = Wide(f.at(2).s);
    p.kind = static_cast<int32_t>(f.at(3).i);
    p.description = Wide(f.at(4).s);
    p.choices = TextsOf(f.at(5));
    p.further_text = Wide(f.at(6).s);
    p.flag = f.at(7).b;
    parameters.push_back(std::move(p));
  }
  return parameters;
}

// Eleven members by position, matched by index in FieldsOf; the type list is an array nested at
// index 3.
inline Value FieldsValue(const std::vector<UploadField>& fields) {
  Values items;
  for (const auto& u : fields)
    items.push_back(Value::Array({TextValue(u.name), TextValue(u.value), TextValue(u.further_text),
                                  TextsValue(u.type_list), TextValue(u.type_name), Value::Int(u.switches),
                                  Value::Int(u.number_1), Value::Int(u.number_2), Value::Int(u.reserved),
                                  Value::Int(u.next_to_last_flag), Value::Int(u.last_flag)}));
  return Value::Array(std::move(items));
}
inline std::vector<UploadField> FieldsOf(const Value& v) {
  std::vector<UploadField> fields;
  for (const auto& item : v.items) {
    const auto& f = item.items;
    UploadField u;
    u.name = Wide(f.at(0).s);
    u.value = Wide(f.at(1).s);
    u.further_text = Wide(f.at(2).s);
    u.type_list = TextsOf(f.at(3));
    u.type_name = Wide(f.at(4).s);
    u.switches = static_cast<int32_t>(f.at(5).i);
    u.number_1 = static_cast<int32_t>(f.at(6).i);
    u.number_2 = static_cast<int32_t>(f.at(7).i);
    u.reserved = static_cast<int32_t>(f.at(8).i);
    // Both closing flags cross as integers, unlike a parameter's flag, so they are read from the
    // integer member and keep their number instead of being reduced to true or false.
    u.next_to_last_flag = static_cast<Bool16>(f.at(9).i);
    u.last_flag = static_cast<Bool16>(f.at(10).i);
    fields.push_back(std::move(u));
  }
  return fields;
}

}  // namespace plexudo::bridge
