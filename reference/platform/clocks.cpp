/*
 * Tells the time and writes short dates, either from the system and the user's locale or from a
 * set time that tests control. SystemClock turns the locale's POSIX formats into a pattern of d, M
 * and y letters once, in its constructor; both clocks then format through FormatDatePattern. Date
 * arithmetic goes through a count of days since 1970, so AddSeconds needs no month or leap-year
 * cases of its own.
 */
#include "reference/platform/clocks.h"

#include <langinfo.h>
#include <locale.h>

#include <ctime>

#include "foundation/handled_error.h"

namespace plexudo::reference {
namespace {

std::wstring Padded(int value, size_t width) {
  // The sign is set apart so that the zeros go between it and the digits: -5 at width 2 gives
  // "-05". A number longer than the width is not cut.
  std::wstring digits = std::to_wstring(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return value < 0 ? L"-" + digits : digits;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last in its
  // year.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so 399 is taken off first
  // for negative years: -1 falls in era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 is 719468, so the result is 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. For day 0, doe is 135080, and (135080 - 92 + 3
  // - 0) / 365 gives 369.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 10 is January and 11 February; those two belong to the next
  // calendar year, which the line below adds.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Expands the composite conversions of a POSIX time format into their parts.
std::string ExpandComposites(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char c = format[i + 1];
      // Written out, "%D" shows its "/" and its field order to the code that looks for separators
      // and fields.
      if (c == 'D') { out += "%m/%d/%y"; ++i; continue; }
      if (c == 'F') { out += "%Y-%m-%d"; ++i; continue; }
      if (c == 'T') { out += "%H:%M:%S"; ++i; continue; }
      if (c == 'R') { out += "%H:%M"; ++i; continue; }
      if (c == 'r') { out += "%I:%M:%S %p"; ++i; continue; }
    }
    out += format[i];
  }
  return out;
}

// The literal text between the first and the second conversion of a format ("" when none).
std::wstring FirstSeparator(const std::string& format) {
  std::string literal;
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      size_t j = i + 1;
      // Steps over flags and modifiers, so "%-d" counts as one conversion and its "-" is not taken
      // for a separator.
      while (j < format.size() && (format[j] == 'E' || format[j] == 'O' || format[j] == '-' || format[j] == '_' ||
                                   format[j] == '0' || format[j] == '^' || format[j] == '#'))
        ++j;
      // For "%d.%m.%Y" this returns "." at the second conversion. Two conversions side by side
      // give "", just as a single one does.
      if (++conversions == 2) return FromUtf8(literal);
      i = j;
      continue;
    }
    if (conversions == 1) literal += format[i];
  }
  return L"";
}

}  // namespace

std::wstring FormatDatePattern(const std::wstring& pattern, int year, int month, int day) {
  std::wstring out;
  size_t i = 0;
  while (i < pattern.size()) {
    const wchar_t c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    // A whole run of one letter is one field: 7 March 2024 under "d/MM/yy" gives "7/03/24". Runs
    // of other lengths, such as "ddd", are copied as they stand.
    if (c == L'd' && run <= 2) {
      out += Padded(day, run);
    } else if (c == L'M' && run <= 2) {
      out += Padded(month, run);
    } else if (c == L'y' && (run == 2 || run == 4)) {
      // The remainder of a negative year is negative, so 100 is added and the remainder taken
      // again: -1 gives 99.
      out += run == 2 ? Padded(((year % 100) + 100) % 100, 2) : Padded(year, 4);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

LocalDateTime AddSeconds(const LocalDateTime& time, long long seconds) {
  long long total = DaysFromCivil(time.year, time.month, time.day) * 86400LL + time.hour * 3600LL +
                    time.minute * 60LL + time.second + seconds;
  // Rounds down also before 1970, so that rest stays within 0 to 86399. A total of -1 gives day -1
  // and rest 86399, that is 1969-12-31 23:59:59.
  long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  long long rest = total - days * 86400;
  LocalDateTime out;
  CivilFromDays(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest % 3600 / 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

bool SystemClock::FromPosixFormats(const std::string& date_format, const std::string& time_format,
                                   std::wstring& short_date_format, std::wstring& date_separator,
                                   std::wstring& time_separator) {
  const std::string date = ExpandComposites(date_format);
  const std::string time = ExpandComposites(time_format);
  std::string pattern;
  bool day = false, month = false, year = false;
  for (size_t i = 0; i < date.size(); ++i) {
    const char c = date[i];
    if (c == '%') {
      size_t j = i + 1;
      while (j < date.size() && (date[j] == 'E' || date[j] == 'O' || date[j] == '-' || date[j] == '_' ||
                                 date[j] == '0' || date[j] == '^' || date[j] == '#'))
        ++j;
      if (j >= date.size()) return false;
      // "%d.%m.%Y" becomes "dd.MM.yyyy". A conversion the pattern cannot express, such as a month
      // name, rejects the whole format.
      switch (date[j]) {
        case 'd': pattern += "dd"; day = true; break;
        case 'e': pattern += "d"; day = true; break;
        case 'm': pattern += "MM"; month = true; break;
        case 'y': pattern += "yy"; year = true; break;
        case 'Y': pattern += "yyyy"; year = true; break;
        default: return false;
      }
      i = j;
      continue;
    }
    // Letters of the pattern language cannot stand as literals.
    if (c == 'd' || c == 'M' || c == 'y') return false;
    pattern += c;
  }
  const std::wstring date_sep = FirstSeparator(date);
  const std::wstring time_sep = FirstSeparator(time);
  // The outputs are written only after this check, so a false result leaves the caller's strings
  // untouched.
  if (!day || !month || !year || date_sep.empty() || time_sep.empty()) return false;
  short_date_format = FromUtf8(pattern);
  date_separator = date_sep;
  time_separator = time_sep;
  return true;
}

SystemClock::SystemClock() {
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) return;
  const char* date_format = nl_langinfo_l(D_FMT, user);
  const char* time_format = nl_langinfo_l(T_FMT, user);
  std::wstring pattern, date_sep, time_sep;
  if (date_format && time_format && FromPosixFormats(date_format, time_format, pattern, date_sep, time_sep)) {
    short_date_format_ = pattern;
    date_separator_ = date_sep;
    time_separator_ = time_sep;
  }
  // The two format strings belong to this locale object, so it is freed only after they have been
  // read.
  freelocale(user);
}

LocalDateTime SystemClock::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (!localtime_r(&now, &parts)) throw HandledError(error_number::kStandardLibrary, L"Local time unavailable");
  // tm counts years from 1900 and months from 0.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::wstring SystemClock::FormatShortDate(int year, int month, int day) {
  return FormatDatePattern(short_date_format_, year, month, day);
}

FixedClock::FixedClock(LocalDateTime now, std::wstring date_separator, std::wstring time_separator,
                       std::wstring short_date_format)
    : now_(now),
      date_separator_(std::move(date_separator)),
      time_separator_(std::move(time_separator)),
      short_date_format_(std::move(short_date_format)) {}

LocalDateTime FixedClock::Now() {
  ++reads_;
  // The answer is taken before the clock moves, so the first read gives exactly the set time.
  // Formatting a date neither counts as a read nor advances the clock.
  const LocalDateTime answer = now_;
  if (advance_seconds_ != 0) now_ = AddSeconds(now_, advance_seconds_);
  return answer;
}

std::wstring FixedClock::FormatShortDate(int year, int month, int day) {
  return FormatDatePattern(short_date_format_, year, month, day);
}

}  // namespace plexudo::reference
