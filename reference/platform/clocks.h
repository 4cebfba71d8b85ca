#pragma once
// Clocks of the reference platform: the system's local time with the user's locale, and a
// fixed clock for tests that counts its reads.
#include <string>

#include "platform/clock.h"

namespace plexudo::reference {

// Formats a date with a short date pattern: d, dd, M, MM, yy, yyyy; anything else is copied.
std::wstring FormatDatePattern(const std::wstring& pattern, int year, int month, int day);

// Local time. The separators and the short date format come from the user's locale (LC_TIME of
// the environment, read with newlocale without changing the process's locale); when it cannot
// be read: "/", ":" and "dd/MM/yyyy".
class SystemClock : public Clock {
 public:
  SystemClock();
  LocalDateTime Now() override;
  std::wstring DateSeparator() override { return date_separator_; }
  std::wstring TimeSeparator() override { return time_separator_; }
  std::wstring FormatShortDate(int year, int month, int day) override;
  const std::wstring& short_date_format() const { return short_date_format_; }

  // The short date pattern, date separator and time separator of POSIX formats such as
  // "%d.%m.%Y" and "%H:%M:%S"; false when they cannot be understood.
  static bool FromPosixFormats(const std::string& date_format, const std::string& time_format,
                               std::wstring& short_date_format, std::wstring& date_separator,
                               std::wstring& time_separator);

 private:
  std::wstring date_separator_ = L"/";
  std::wstring time_separator_ = L":";
  std::wstring short_date_format_ = L"dd/MM/yyyy";
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime now, std::wstring date_separator = L"/", std::wstring time_separator = L":",
                      std::wstring short_date_format = L"dd/MM/yyyy");
  // Answers the set time; after each read the time moves on by the AdvanceOnRead seconds.
  LocalDateTime Now() override;
  std::wstring DateSeparator() override { return date_separator_; }
  std::wstring TimeSeparator() override { return time_separator_; }
  std::wstring FormatShortDate(int year, int month, int day) override;

  void Set(LocalDateTime now) { now_ = now; }
  void AdvanceOnRead(int seconds) { advance_seconds_ = seconds; }
  int reads() const { return reads_; }

 private:
  LocalDateTime now_;
  std::wstring date_separator_;
  std::wstring time_separator_;
  std::wstring short_date_format_;
  int advance_seconds_ = 0;
  int reads_ = 0;
};

// The time `seconds` later (or earlier), across days, months and years.
LocalDateTime AddSeconds(const LocalDateTime& time, long long seconds);

}  // namespace plexudo::reference
