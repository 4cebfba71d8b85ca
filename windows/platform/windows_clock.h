#pragma once
// The local time of Windows, with the user locale's date and time separators and short date
// format.
#include "platform/clock.h"

namespace plexudo::windows {

class WindowsClock final : public Clock {
 public:
  LocalDateTime Now() override;
  std::wstring DateSeparator() override;
  std::wstring TimeSeparator() override;
  std::wstring FormatShortDate(int year, int month, int day) override;
};

}  // namespace plexudo::windows
