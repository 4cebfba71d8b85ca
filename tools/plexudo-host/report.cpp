/*
 * Turns the results of a run into an exit code, a closing summary line, a JUnit XML document or a
 * JSON document. Each of these walks the same list of suites and works out its totals anew, so no
 * state is kept between calls. A suite with an error is classed as unreadable before its failures
 * are asked for. WriteReportFile chooses between the two writers and puts the finished text in
 * place with a rename. OneLine serves the other end: it folds a multi-line failure into the
 * one-line form that the reports carry.
 */
#include "report.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace plexudo::host {
namespace {

// XML 1.0 allows no control character but tab, line feed and carriage return, not even as a
// character reference; the others are written as \xNN.
std::string Xml(const std::string& text) {
  // Quotes are escaped as well as the markup signs, so the same result fits both an attribute
  // value and element text. Bytes from 0x80 up are copied unchanged, which keeps UTF-8 sequences
  // whole.
  std::string out;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // being below 0x20; the unsigned copy prevents that.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          char buffer[8];
          // Byte 0x1b becomes the four characters \x1b, which with the terminator take five of the
          // eight bytes.
          std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(byte));
          out += buffer;
        } else if (byte == 0x7f) {
          out += "\\x7f";
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The result includes its surrounding quotes, so callers insert it as it is.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(byte));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Seconds(double seconds) {
  char buffer[32];
  // Three decimals, so 1.23456 is written as 1.235. The decimal sign follows the C locale, which
  // is a point unless the program changes it.
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

std::string Where(const std::string& file, int line) {
  if (file.empty()) return "";
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

std::string Plural(int count, const std::string& unit) {
  // Only 1 takes the singular, so zero reads "0 steps". The unit must be a word that forms its
  // plural with an s.
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

// Counts cases, not failures: a case with three failures adds 1.
int SuiteResult::failed() const {
  int count = 0;
  for (const auto& one : cases) count += one.failures.empty() ? 0 : 1;
  return count;
}

int SuiteResult::skipped() const {
  int count = 0;
  for (const auto& one : cases) count += one.skipped ? 1 : 0;
  return count;
}

int ExitCode(const std::vector<SuiteResult>& suites) {
  int code = kAllHeld;
  for (const auto& suite : suites) {
    // An unreadable suite outranks a failed one and ends the search. A failure is only noted,
    // because a later suite may still be unreadable: failed followed by unreadable gives 2.
    if (suite.error) return kUnreadable;
    if (suite.failed()) code = kExpectationFailed;
  }
  return code;
}

std::string SummaryLine(const std::vector<SuiteResult>& suites, const std::string& unit,
                        const std::string& case_unit) {
  int passed = 0, failed = 0, unreadable = 0;
  int cases = 0, cases_passed = 0, cases_failed = 0, cases_skipped = 0;
  for (const auto& suite : suites) {
    // Each suite lands in exactly one of the three counts, while its cases are counted below
    // whatever the suite's own state.
    if (suite.error)
      ++unreadable;
    else if (suite.failed())
      ++failed;
    else
      ++passed;
    for (const auto& one : suite.cases) {
      ++cases;
      // Skipped is asked first, because a step that did not run has no failures either and would
      // otherwise count as passed.
      if (one.skipped)
        ++cases_skipped;
      else if (one.failures.empty())
        ++cases_passed;
      else
        ++cases_failed;
    }
  }
  return Plural(static_cast<int>(suites.size()), unit) + ": " + std::to_string(passed) + " passed, " +
         std::to_string(failed) + " failed, " + std::to_string(unreadable) + " unreadable; " +
         Plural(cases, case_unit) + ": " + std::to_string(cases_passed) + " passed, " +
         std::to_string(cases_failed) + " failed, " + std::to_string(cases_skipped) + " skipped";
}

void WriteJUnit(const std::vector<SuiteResult>& suites, std::ostream& out, const std::string& name) {
  int tests = 0, failures = 0, errors = 0, skipped = 0;
  double seconds = 0;
  for (const auto& suite : suites) {
    // An unreadable suite adds one test for the testcase written below to carry its error. The
    // same sum is used for the suite's own attribute, so that the totals agree.
    tests += static_cast<int>(suite.cases.size()) + (suite.error ? 1 : 0);
    failures += suite.failed();
    errors += suite.error ? 1 : 0;
    skipped += suite.skipped();
    seconds += suite.seconds;
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"" << Xml(name) << "\" tests=\"" << tests << "\" failures=\"" << failures
      << "\" errors=\"" << errors << "\" skipped=\"" << skipped << "\" time=\"" << Seconds(seconds) << "\">\n";
  for (const auto& suite : suites) {
    const int suite_tests = static_cast<int>(suite.cases.size()) + (suite.error ? 1 : 0);
    out << "  <testsuite name=\"" << Xml(suite.name) << "\" file=\"" << Xml(suite.file) << "\" tests=\""
        << suite_tests << "\" failures=\"" << suite.failed() << "\" errors=\"" << (suite.error ? 1 : 0)
        << "\" skipped=\"" << suite.skipped() << "\" time=\"" << Seconds(suite.seconds) << "\">\n";
    if (suite.error) {
      out << "    <testcase name=\"reading the scenario\" classname=\"" << Xml(suite.name) << "\" file=\""
          << Xml(suite.file) << "\" time=\"0.000\">\n"
          << "      <error message=\"" << Xml(*suite.error) << "\">" << Xml(*suite.error) << "</error>\n"
          << "    </testcase>\n";
    }
    for (const auto& one : suite.cases) {
      out << "    <testcase name=\"" << Xml(one.name) << "\" classname=\"" << Xml(suite.name) << "\"";
      if (!one.file.empty()) out << " file=\"" << Xml(one.file) << "\"";
      if (one.line > 0) out << " line=\"" << one.line << "\"";
      out << " time=\"" << Seconds(one.seconds) << "\"";
      // A passed case with warnings still needs an element body to hold them, so only a passed
      // case without warnings is closed at once.
      if (one.passed() && one.warnings.empty()) {
        out << "/>\n";
        continue;
      }
      out << ">\n";
      if (one.skipped) out << "      <skipped/>\n";
      if (!one.failures.empty()) {
        // The message attribute shows the first failure only; the element text lists them all, one
        // a line, each with the location in front, as in "a.yaml:12: result: expected 0, got 1".
        const std::string where = Where(one.file, one.line);
        std::string text;
        for (const auto& failure : one.failures) text += (where.empty() ? "" : where + ": ") + failure + "\n";
        out << "      <failure message=\"" << Xml((where.empty() ? "" : where + ": ") + one.failures.front())
            << "\" type=\"expectation\">" << Xml(text) << "</failure>\n";
      }
      if (!one.warnings.empty()) {
        std::string text;
        for (const auto& warning : one.warnings) text += "warning: " + warning + "\n";
        out << "      <system-err>" << Xml(text) << "</system-err>\n";
      }
      out << "    </testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}

void WriteJson(const std::vector<SuiteResult>& suites, std::ostream& out) {
  // Gives a complete JSON array, "[]" for no texts.
  auto list = [&](const std::vector<std::string>& texts) {
    std::string joined = "[";
    for (size_t i = 0; i < texts.size(); ++i) joined += (i ? ", " : "") + Json(texts[i]);
    return joined + "]";
  };
  int passed = 0, failed = 0, unreadable = 0;
  for (const auto& suite : suites) {
    if (suite.error)
      ++unreadable;
    else if (suite.failed())
      ++failed;
    else
      ++passed;
  }
  // The summary text uses the default units, scenario and step, whatever the suites stand for.
  out << "{\n  \"summary\": {\"suites\": " << suites.size() << ", \"passed\": " << passed
      << ", \"failed\": " << failed << ", \"unreadable\": " << unreadable << ", \"exit_code\": " << ExitCode(suites)
      << ", \"text\": " << Json(SummaryLine(suites)) << "},\n  \"suites\": [";
  for (size_t s = 0; s < suites.size(); ++s) {
    const auto& suite = suites[s];
    const char* status = suite.error ? "unreadable" : suite.failed() ? "failed" : "passed";
    // The comma is written before each entry but the first, so none trails after the last one. The
    // cases below do the same.
    out << (s ? "," : "") << "\n    {\"name\": " << Json(suite.name) << ", \"file\": " << Json(suite.file)
        << ", \"status\": \"" << status << "\", \"seconds\": " << Seconds(suite.seconds);
    if (suite.error) out << ", \"error\": " << Json(*suite.error);
    out << ", \"cases\": [";
    for (size_t c = 0; c < suite.cases.size(); ++c) {
      const auto& one = suite.cases[c];
      const char* case_status = one.skipped ? "skipped" : one.failures.empty() ? "passed" : "failed";
      out << (c ? "," : "") << "\n      {\"name\": " << Json(one.name) << ", \"file\": " << Json(one.file)
          << ", \"line\": " << one.line << ", \"status\": \"" << case_status
          << "\", \"seconds\": " << Seconds(one.seconds) << ", \"failures\": " << list(one.failures)
          << ", \"warnings\": " << list(one.warnings) << "}";
    }
    // The bracket moves to a line of its own only after entries, so an empty list stays "[]".
    out << (suite.cases.empty() ? "" : "\n    ") << "]}";
  }
  out << (suites.empty() ? "" : "\n  ") << "]\n}\n";
}

void WriteReportFile(const std::vector<SuiteResult>& suites, const std::string& file, bool junit,
                     const std::string& name) {
  // Written whole into a neighbour first, so that a reader never meets half a report.
  const std::string partial = file + ".partial";
  {
    // Binary mode keeps the line ends exactly as the writers produce them.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file);
    if (junit)
      WriteJUnit(suites, out, name);
    else
      WriteJson(suites, out);
    // Buffered text may reach the disk only here, so a full disk can show up as late as this; the
    // stream is therefore tested again after closing and before the rename.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file);
  }
  // Both names lie in the same folder, so the rename stays within one file system and on POSIX
  // replaces an older report in a single step.
  if (std::rename(partial.c_str(), file.c_str()) != 0) {
    std::remove(partial.c_str());
    throw std::runtime_error("cannot write " + file);
  }
}

// Works line by line: "result", "  expected: 0" and "  actual:   1" become "result", then "result:
// expected 0", then "result: expected 0, got 1". A text of one line comes back without its leading
// blanks.
std::string OneLine(const std::string& failure) {
  std::istringstream lines(failure);
  std::string out;
  bool first = true;
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    line = start == std::string::npos ? "" : line.substr(start);
    if (first) {
      out = line;
      first = false;
    } else if (line.rfind("expected: ", 0) == 0) {
      // 10 is the length of "expected: ".
      out += ": expected " + line.substr(10);
    } else if (line.rfind("actual:", 0) == 0) {
      // The search starts at 7, the length of "actual:", and skips the padding that lines the two
      // values up. A blank value leaves ", got " with nothing after it.
      const size_t value = line.find_first_not_of(' ', 7);
      out += ", got " + (value == std::string::npos ? std::string() : line.substr(value));
    } else if (!line.empty()) {
      // Further lines are list entries. After a head line ending in a colon a blank is enough,
      // later ones are parted by semicolons: "got 2 log lines in this step: [1] a; [1] b".
      out += (out.ends_with(":") ? " " : "; ") + line;
    }
  }
  return out;
}

}  // namespace plexudo::host
