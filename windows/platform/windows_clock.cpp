/*
 * Asks Windows for the local time and the user's regional settings afresh on each call and keeps
 * no state between calls. A separator that can't be read falls back to a fixed character, while a
 * date that can't be formatted raises a runtime error.
 */
#include "platform/windows_clock.h"

#include "win32.h"

#include "foundation/handled_error.h"

namespace plexudo::windows {
namespace {

std::wstring LocaleText(LCTYPE item, const wchar_t* fallback) {
  wchar_t buffer[80] = {};
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 80);
  // The length counts the closing null: "/" comes back as 2, so one character is kept. 0 means
  // failure and 1 an empty setting; both give the fallback.
  return length > 1 ? std::wstring(buffer, static_cast<size_t>(length - 1)) : std::wstring(fallback);
}

}  // namespace

LocalDateTime WindowsClock::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::wstring WindowsClock::DateSeparator() { return LocaleText(LOCALE_SDATE, L"/"); }

std::wstring WindowsClock::TimeSeparator() { return LocaleText(LOCALE_STIME, L":"); }

std::wstring WindowsClock::FormatShortDate(int year, int month, int day) {
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(year);
  date.wMonth = static_cast<WORD>(month);
  date.wDay = static_cast<WORD>(day);
  wchar_t buffer[80] = {};
  const int length = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer, 80, nullptr);
  if (length <= 1) throw HandledError(5, L"Invalid procedure call or argument");
  return std::wstring(buffer, static_cast<size_t>(length - 1));
}

}  // namespace plexudo::windows
