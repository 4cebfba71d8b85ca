/*
 * Reduces the exception in flight to a number and a description, and converts text between wide,
 * UTF-16 and UTF-8. A trap's constructor reads the exception once and links itself into a
 * per-thread chain; CurrentError then copies from the innermost link, so it needs a live trap on
 * the same thread. The conversions share one encoder and one decoder, and the decoder hands
 * characters to a callback, so the same walk can produce text or merely validate it. Errors depend
 * on both: a handled error stores a UTF-8 copy of its text, and a standard exception's narrow text
 * is widened.
 */
#include "foundation/handled_error.h"

namespace plexudo {

// narrow_ is built from the member, since the parameter has already been moved from. This relies
// on description_ being declared before narrow_.
HandledError::HandledError(int32_t number, std::wstring description)
    : number_(number), description_(std::move(description)), narrow_(ToUtf8(description_)) {}

namespace {

// Head of the chain of open traps, which live in their catch blocks; the pointer owns nothing.
thread_local const ErrorTrap* innermost_trap = nullptr;

// Rethrowing is how the exception's type is recovered. HandledError must be caught before its base
// std::exception, or its own number would be lost.
ErrorInfo ReadException(const std::exception_ptr& current) noexcept {
  if (!current) return {};
  try {
    std::rethrow_exception(current);
  } catch (const HandledError& error) {
    // Copying the text can itself throw, and an escape from this noexcept function would end the
    // process, so the number is kept and the text given up.
    try {
      return {error.number(), error.description()};
    } catch (...) {
      return {error.number(), L""};
    }
  } catch (const std::exception& error) {
    try {
      return {error_number::kStandardLibrary, FromNarrowText(error.what())};
    } catch (...) {
      return {error_number::kStandardLibrary, L""};
    }
  } catch (...) {
    return {error_number::kUnknown, L"Unknown error"};
  }
}

}  // namespace

// outer_ takes the previous head before the body replaces it. Outside a catch block there is no
// current exception, and the trap holds number 0.
ErrorTrap::ErrorTrap() noexcept : error_(ReadException(std::current_exception())), outer_(innermost_trap) {
  innermost_trap = this;
}

// Correct only when traps close in reverse order of opening, as block-scoped objects do.
ErrorTrap::~ErrorTrap() { innermost_trap = outer_; }

ErrorInfo CurrentError() noexcept {
  if (!innermost_trap) return {};
  const ErrorInfo& error = innermost_trap->error();
  try {
    return error;
  } catch (...) {
    return {error.number, L""};
  }
}

void RaiseObjectMissing(const std::wstring& what) {
  throw HandledError(error_number::kObjectMissing, L"Object variable not set (" + what + L")");
}

void RaiseCannotCreateObject() { throw HandledError(error_number::kCannotCreateObject, error_text::kCannotCreateObject); }

void RaiseSubscriptOutOfRange() {
  throw HandledError(error_number::kSubscriptOutOfRange, error_text::kSubscriptOutOfRange);
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t code) {
  // Replaced before the length is chosen, so the branches below see only encodable values.
  if (code > 0x10FFFF || IsSurrogate(code)) code = kReplacement;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // For example, U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Code units of 16 bits: a high surrogate followed by a low one is one character; a surrogate
// on its own is not a character and becomes U+FFFD.
template <typename Unit>
std::string Utf16ToUtf8(const Unit* text, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size) {
      const char32_t next = static_cast<char16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // An unpaired surrogate also lands here, and AppendUtf8 replaces it.
    AppendUtf8(out, unit);
  }
  return out;
}

// Decodes strict UTF-8: an overlong form, an encoded surrogate, a value past U+10FFFF, a stray
// or missing continuation byte each become one U+FFFD for the longest bad start of a sequence
// (as the Unicode Standard recommends). Answers false at the first such fault when `strict`.
template <typename Emit>
bool DecodeUtf8(const std::string& text, Emit&& emit, bool strict) {
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      emit(lead);
      ++i;
      continue;
    }
    size_t extra = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
    // C0 and C1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // overlong below U+10000
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      if (strict) return false;
      emit(kReplacement);
      ++i;
      continue;
    }
    // Counts the lead and the continuation bytes accepted so far. A rejected byte is not counted,
    // so it is read again as a possible lead: E2 82 41 yields one U+FFFD, then "A".
    size_t taken = 1;
    bool complete = true;
    for (size_t k = 0; k < extra; ++k, ++taken) {
      if (i + taken >= size) {
        complete = false;
        break;
      }
      const unsigned char next = static_cast<unsigned char>(text[i + taken]);
      const unsigned char from = k == 0 ? low : 0x80;
      const unsigned char to = k == 0 ? high : 0xBF;
      if (next < from || next > to) {
        complete = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!complete) {
      if (strict) return false;
      emit(kReplacement);
      i += taken;
      continue;
    }
    emit(code);
    i += taken;
  }
  return true;
}

void AppendWide(std::wstring& out, char32_t code) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (code >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(code);
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return Utf16ToUtf8(text.data(), text.size());
  } else {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
  }
}

std::string ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text.data(), text.size()); }

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  DecodeUtf8(text, [&](char32_t code) { AppendWide(out, code); }, false);
  return out;
}

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  DecodeUtf8(
      text,
      [&](char32_t code) {
        if (code >= 0x10000) {
          out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
          out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
          out += static_cast<char16_t>(code);
        }
      },
      false);
  return out;
}

std::wstring FromNarrowText(const char* text) {
  if (!text) return L"";
  const std::string narrow(text);
  // This pass emits nothing and stops at the first fault. The bytes 63 E9 fail, as E9 needs two
  // more bytes, and are then read below as U+0063 U+00E9.
  if (DecodeUtf8(narrow, [](char32_t) {}, true)) return FromUtf8(narrow);
  // Not UTF-8: a byte for a character, as the single-byte code pages read the first 256.
  std::wstring out;
  out.reserve(narrow.size());
  // Where char is signed, widening it directly would sign-extend bytes from 0x80 up.
  for (char c : narrow) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

}  // namespace plexudo
