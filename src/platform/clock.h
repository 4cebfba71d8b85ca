#pragma once
// The clock and locale boundary.
#include <string>

namespace plexudo {

struct LocalDateTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  virtual std::wstring DateSeparator() = 0;
  virtual std::wstring TimeSeparator() = 0;
  // Formats a date in the system's short date format.
  virtual std::wstring FormatShortDate(int year, int month, int day) = 0;
};

}  // namespace plexudo
