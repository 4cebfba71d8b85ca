// The clocks: date patterns, the user's locale formats, time arithmetic and the fixed clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "foundation/handled_error.h"
#include "reference/platform/clocks.h"

namespace plexudo::reference {
namespace {

TEST(ClockFormatTest, DatePatterns) {
  struct Case {
    std::wstring pattern;
    int year, month, day;
    std::wstring expected;
  };
  // A single d or M prints without a leading zero, a double one with it, so 7 March 2026 gives
  // "7.3.26" for d.M.yy. The year is cut to two digits or filled up to four: 987 becomes 0987.
  // Other characters are copied as they are.
  const std::vector<Case> cases = {
      {L"dd/MM/yyyy", 2026, 3, 7, L"07/03/2026"}, {L"d.M.yy", 2026, 3, 7, L"7.3.26"},
      {L"MM/dd/yy", 2009, 12, 31, L"12/31/09"},   {L"yyyy-MM-dd", 987, 1, 2, L"0987-01-02"},
      {L"d/M/yyyy", 2026, 11, 25, L"25/11/2026"}, {L"yyyy年MM月dd日", 2026, 3, 7, L"2026年03月07日"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern));
    EXPECT_EQ(FormatDatePattern(c.pattern, c.year, c.month, c.day), c.expected);
  }
}

TEST(ClockFormatTest, PosixLocaleFormats) {
  struct Case {
    std::string date_format, time_format;
    bool understood;
    std::wstring pattern, date_separator, time_separator;
  };
  // Takes strftime formats. The separator is the text between the first two fields, blanks
  // included, as in ". " for "%e. %m. %Y"; where the separators differ, the first one counts.
  // Composites such as %F and %T are expanded first. "day" is refused because its d and y would
  // later be read as pattern letters.
  const std::vector<Case> cases = {
      {"%m/%d/%y", "%H:%M:%S", true, L"MM/dd/yy", L"/", L":"},        // C, POSIX
      {"%d.%m.%Y", "%T", true, L"dd.MM.yyyy", L".", L":"},            // de_DE
      {"%d/%m/%y", "%T", true, L"dd/MM/yy", L"/", L":"},              // en_GB
      {"%Y-%m-%d", "%H.%M.%S", true, L"yyyy-MM-dd", L"-", L"."},      // fi_FI
      {"%F", "%r", true, L"yyyy-MM-dd", L"-", L":"},                  // composites
      {"%D", "%R", true, L"MM/dd/yy", L"/", L":"},
      {"%e. %m. %Y", "%H:%M:%S", true, L"d. MM. yyyy", L". ", L":"},  // cs_CZ-like
      {"%Y年%m月%d日", "%H時%M分%S秒", true, L"yyyy年MM月dd日", L"年", L"時"},
      {"%A %d %B", "%H:%M", false, L"", L"", L""},  // no numeric month
      {"%d%m%Y", "%H:%M", false, L"", L"", L""},    // no separator
      {"day %d/%m/%Y", "%T", false, L"", L"", L""}, // letters of the pattern language
      {"", "", false, L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date_format + " " + c.time_format);
    // Filled in beforehand so that a refused format can be seen to leave the pattern alone.
    std::wstring pattern = L"unchanged", date_separator = L"unchanged", time_separator = L"unchanged";
    EXPECT_EQ(SystemClock::FromPosixFormats(c.date_format, c.time_format, pattern, date_separator, time_separator),
              c.understood);
    if (c.understood) {
      EXPECT_EQ(pattern, c.pattern);
      EXPECT_EQ(date_separator, c.date_separator);
      EXPECT_EQ(time_separator, c.time_separator);
    } else {
      EXPECT_EQ(pattern, L"unchanged");
    }
  }
}

// Runs with LC_ALL set to the given value (or unset), restoring it afterwards.
class LocaleEnvironment {
 public:
  // The old value is copied before setenv runs, since that call may invalidate the pointer from
  // getenv. LC_ALL outranks LANG and the single LC_ variables, so setting it is enough to decide
  // the locale.
  explicit LocaleEnvironment(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old;
    had_ = std::getenv("LC_ALL") != nullptr;
    setenv("LC_ALL", value, 1);
  }
  // A variable that was unset must be unset again. Setting it to an empty text would not be the
  // same state.
  ~LocaleEnvironment() {
    if (had_) {
      setenv("LC_ALL", saved_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::string saved_;
  // Tells an unset variable from an empty one; the saved text is empty in both cases.
  bool had_ = false;
};

TEST(SystemClockTest, ReadsTheUserLocaleOrFallsBack) {
  {
    // Declared before the clock, so the variable is set when the clock is created and restored
    // after the clock is gone. The block keeps the two settings apart.
    LocaleEnvironment environment("C");
    SystemClock clock;
    EXPECT_EQ(clock.short_date_format(), L"MM/dd/yy");
    EXPECT_EQ(clock.DateSeparator(), L"/");
    EXPECT_EQ(clock.TimeSeparator(), L":");
    EXPECT_EQ(clock.FormatShortDate(2026, 3, 7), L"03/07/26");
  }
  {
    LocaleEnvironment environment("xx_NOWHERE.UTF-8");
    SystemClock clock;
    // A locale that can't be found gives day before month. The C locale above has month first, so
    // the fallback can't be mistaken for it.
    EXPECT_EQ(clock.short_date_format(), L"dd/MM/yyyy");
    EXPECT_EQ(clock.DateSeparator(), L"/");
    EXPECT_EQ(clock.TimeSeparator(), L":");
  }
}

TEST(SystemClockTest, NowIsTheLocalTime) {
  SystemClock clock;
  // The clock's reading is bracketed by two system readings, since the exact time can't be known
  // in advance.
  const std::time_t before = std::time(nullptr);
  const LocalDateTime now = clock.Now();
  const std::time_t after = std::time(nullptr);
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0, so March 2026 is 126 and 2.
  parts.tm_year = now.year - 1900;
  parts.tm_mon = now.month - 1;
  parts.tm_mday = now.day;
  parts.tm_hour = now.hour;
  parts.tm_min = now.minute;
  parts.tm_sec = now.second;
  // Lets mktime work out whether daylight saving applies. A fixed 0 could shift the result by an
  // hour in summer.
  parts.tm_isdst = -1;
  const std::time_t read = std::mktime(&parts);
  // The clock's fields hold whole seconds, so a second of slack is allowed on either side.
  EXPECT_GE(read, before - 1);
  EXPECT_LE(read, after + 1);
}

TEST(ClockArithmeticTest, AddSecondsCarriesAcrossDaysMonthsAndYears) {
  struct Case {
    LocalDateTime from;
    long long seconds;
    LocalDateTime to;
  };
  // 86400 seconds are one day: from 28 February that leads to the 29th in 2024 but to 1 March in
  // 2026. 2000 is a leap year because 400 divides it. One second before 1970 is -1 when counted
  // from the epoch, the value time functions also use for failure, and it must still come out as a
  // date.
  const std::vector<Case> cases = {
      {{2026, 12, 31, 23, 59, 59}, 1, {2027, 1, 1, 0, 0, 0}},
      {{2024, 2, 28, 12, 0, 0}, 86400, {2024, 2, 29, 12, 0, 0}},  // leap year
      {{2026, 2, 28, 12, 0, 0}, 86400, {2026, 3, 1, 12, 0, 0}},
      {{2000, 3, 1, 0, 0, 0}, -1, {2000, 2, 29, 23, 59, 59}},
      {{1970, 1, 1, 0, 0, 0}, -1, {1969, 12, 31, 23, 59, 59}},
      {{2026, 3, 7, 9, 5, 4}, 0, {2026, 3, 7, 9, 5, 4}},
  };
  for (const Case& c : cases) {
    const LocalDateTime to = AddSeconds(c.from, c.seconds);
    // Compares all six fields at once, so a carry that goes wrong in any of them fails the case.
    EXPECT_EQ((std::vector<int>{to.year, to.month, to.day, to.hour, to.minute, to.second}),
              (std::vector<int>{c.to.year, c.to.month, c.to.day, c.to.hour, c.to.minute, c.to.second}));
  }
}

TEST(FixedClockTest, AnswersTheSetTimeCountsReadsAndMayAdvance) {
  FixedClock clock(LocalDateTime{2026, 3, 7, 9, 5, 4}, L"-", L".", L"yyyy-MM-dd");
  EXPECT_EQ(clock.reads(), 0);
  EXPECT_EQ(clock.Now().second, 4);
  EXPECT_EQ(clock.Now().second, 4);
  EXPECT_EQ(clock.reads(), 2);
  EXPECT_EQ(clock.DateSeparator(), L"-");
  EXPECT_EQ(clock.TimeSeparator(), L".");
  EXPECT_EQ(clock.FormatShortDate(2026, 3, 7), L"2026-03-07");
  // The step is applied after a read, not before it. The next read still gives second 4 and the
  // one after it 4 + 30 = 34.
  clock.AdvanceOnRead(30);
  EXPECT_EQ(clock.Now().second, 4);
  const LocalDateTime later = clock.Now();
  EXPECT_EQ(later.minute, 5);
  EXPECT_EQ(later.second, 34);
  clock.Set(LocalDateTime{2027, 1, 1, 0, 0, 0});
  EXPECT_EQ(clock.Now().year, 2027);
  // Two reads at first, two after AdvanceOnRead and one after Set. Asking for separators or a
  // formatted date doesn't count as a read.
  EXPECT_EQ(clock.reads(), 5);

  // Without further arguments the clock uses the same formats as SystemClock's fallback.
  FixedClock defaults(LocalDateTime{2026, 3, 7, 9, 5, 4});
  EXPECT_EQ(defaults.DateSeparator(), L"/");
  EXPECT_EQ(defaults.TimeSeparator(), L":");
  EXPECT_EQ(defaults.FormatShortDate(2026, 3, 7), L"07/03/2026");
}

}  // namespace
}  // namespace plexudo::reference
