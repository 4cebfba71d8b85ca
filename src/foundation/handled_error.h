#pragma once
// The handled error: a failure carrying a signed 32-bit number and a description, the way the
// host and the DM client report their errors. Every trap reads it through CurrentError().
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace plexudo {

class HandledError : public std::exception {
 public:
  HandledError(int32_t number, std::wstring description);
  int32_t number() const noexcept { return number_; }
  const std::wstring& description() const noexcept { return description_; }
  const char* what() const noexcept override { return narrow_.c_str(); }

 private:
  int32_t number_;
  std::wstring description_;
  std::string narrow_;
};

struct ErrorInfo {
  int32_t number = 0;
  std::wstring description;
};

// Numbers for the core's own failures.
namespace error_number {
inline constexpr int32_t kStandardLibrary = 5;     // a standard-library exception (bad_alloc, ...)
inline constexpr int32_t kUnknown = 51;            // an exception of no known kind
inline constexpr int32_t kTypeMismatch = 13;       // a text that is not a number, a value of the wrong kind
inline constexpr int32_t kObjectMissing = 91;      // a DM or host object that is absent
inline constexpr int32_t kSubscriptOutOfRange = 9; // an index beyond an array's last element
inline constexpr int32_t kNotImplemented = 445;    // an operation this build does not offer yet
inline constexpr int32_t kOverflow = 6;            // a number that does not fit its type
inline constexpr int32_t kInvalidUseOfNull = 94;   // a Null value read as text
inline constexpr int32_t kCannotCreateObject = 429;  // the DM client is not installed
inline constexpr int32_t kOutOfStringSpace = 14;   // a text that would grow past its bound
// The runtime's file errors, as a file-system implementation raises them.
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kPathNotFound = 76;
}  // namespace error_number

// The texts that go with the numbers above, where the number has a fixed text.
namespace error_text {
inline constexpr wchar_t kCannotCreateObject[] = L"ActiveX component can't create object";
inline constexpr wchar_t kInvalidUseOfNull[] = L"Invalid use of Null";
inline constexpr wchar_t kOutOfStringSpace[] = L"Out of string space";
inline constexpr wchar_t kSubscriptOutOfRange[] = L"Subscript out of range";
inline constexpr wchar_t kFileNotFound[] = L"File not found";
inline constexpr wchar_t kFileAlreadyExists[] = L"File already exists";
inline constexpr wchar_t kPermissionDenied[] = L"Permission denied";
inline constexpr wchar_t kPathFileAccessError[] = L"Path/File access error";
inline constexpr wchar_t kPathNotFound[] = L"Path not found";
}  // namespace error_text

// A trap's handler. Every trap opens one as the first statement of its catch block:
//   catch (...) { const ErrorTrap trap; LogError(kSource, L"Name", CurrentError().description); ... }
// While it lives, CurrentError() answers the exception being handled. What "being handled" means
// belongs to the plug-in: a host that calls in from inside its own exception handler does not
// make its exception the plug-in's handled error.
class ErrorTrap {
 public:
  ErrorTrap() noexcept;
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  const ErrorInfo& error() const noexcept { return error_; }

 private:
  ErrorInfo error_;
  const ErrorTrap* outer_;
};

// The error being handled: inside the innermost open ErrorTrap, its error; outside every trap,
// number 0 and an empty description.
ErrorInfo CurrentError() noexcept;

// Raises the handled error for an absent object, naming what was missing.
[[noreturn]] void RaiseObjectMissing(const std::wstring& what);
// Raises 429 "ActiveX component can't create object".
[[noreturn]] void RaiseCannotCreateObject();
// Raises 9 "Subscript out of range".
[[noreturn]] void RaiseSubscriptOutOfRange();

// Get-or-raise: a strong reference to the object, held by the caller for as long as it uses it,
// or the missing-object error naming what was missing.
template <typename T>
std::shared_ptr<T> Require(std::shared_ptr<T> object, const wchar_t* what) {
  if (!object) RaiseObjectMissing(what);
  return object;
}

// Get-or-raise for an array element: the element at index, or 9 "Subscript out of range" for an
// index before the first or past the last element.
template <typename Array>
decltype(auto) ElementAt(Array& array, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= array.size()) RaiseSubscriptOutOfRange();
  return array[static_cast<size_t>(index)];
}

// Runs body and drops any error it raises: for steps that are skipped when they fail, and for
// the writes of an error trap, which must finish even when the host's log itself fails.
template <typename Body>
void IgnoreErrors(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Wide/UTF-8 conversions for texts crossing into narrow APIs (exception texts, files). A wide
// text is UTF-32 where wchar_t has 32 bits and UTF-16 where it has 16 (surrogate pairs in and
// out). What is not a character (a lone surrogate, a value past U+10FFFF; in UTF-8 an overlong
// form, an encoded surrogate or a broken sequence) becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);
std::string ToUtf8(const std::u16string& text);
std::wstring FromUtf8(const std::string& text);
std::u16string Utf16FromUtf8(const std::string& text);
// A narrow text of unknown encoding, such as a standard library's what(): UTF-8 when it is valid
// UTF-8, else a byte for a character (the first 256 characters, as single-byte code pages read
// them), so that no text is lost to U+FFFD.
std::wstring FromNarrowText(const char* text);

}  // namespace plexudo
