/*
 * Turns the results of a run into an exit code, a summary line, JUnit XML or JSON. All of these
 * walk the same suites and tally the cases through Counts, so their numbers agree. Text bound for
 * XML passes through Xml and text bound for JSON through ValidUtf8, since names, failures and
 * transcripts may hold bytes those formats forbid. WriteReportFile picks one of the two writers,
 * fills a neighbouring file and renames it into place. OneLine stands apart: it flattens a printed
 * failure block into a single line.
 */
#include "report.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace plexudo::host {
namespace {

// XML 1.0 allows no control character but tab, line feed and carriage return, not even as a
// character reference: a colour sequence of the transcript is left out, any other control is
// written as \xNN. The text is valid UTF-8 first.
std::string Xml(const std::string& text) {
  // Once the text is valid, a byte below 0x80 is a whole character, so the byte-by-byte scan below
  // cannot cut a longer sequence in two.
  const std::string valid = ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    // Only ESC, "[", digits or semicolons, and a final "m" count as a colour sequence:
    // "\x1b[1;31mfailed\x1b[0m" becomes "failed". Another sequence, such as ESC "[2K", falls
    // through, and its ESC is written as \x1b with the rest kept as text.
    if (byte == 0x1b && i + 1 < valid.size() && valid[i + 1] == '[') {
      size_t end = i + 2;
      while (end < valid.size() && (std::isdigit(static_cast<unsigned char>(valid[end])) || valid[end] == ';')) ++end;
      if (end < valid.size() && valid[end] == 'm') {
        // Stops on the "m"; the loop's own increment then steps past it.
        i = end;
        continue;
      }
    }
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(byte));
      out += buffer;
    } else {
      out += valid[i];
    }
  }
  return out;
}

std::string Seconds(double seconds) {
  char buffer[32];
  // A negative duration is written as "0.000". Three decimals are fixed, so 0.5 gives "0.500".
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds < 0 ? 0.0 : seconds);
  return buffer;
}

// ISO 8601 in UTC without a zone, the form JUnit readers take.
std::string Timestamp(std::time_t when) {
  // A suite with no recorded start gets the time of writing, so two such suites in one report may
  // differ by a second or so.
  if (when == 0) when = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&when, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
  return buffer;
}

std::string HostName() {
  // The buffer is zeroed and one byte is held back from gethostname, so the name ends in a null
  // even when it is cut short.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !*name) return "localhost";
  return name;
}

std::string Where(const std::string& file, int line) {
  if (file.empty()) return "";
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

std::string Plural(int count, const std::string& unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// Each case lands in exactly one of skipped, failed and passed, so the three add up to total.
// `crashed` is counted beside them: failed() is also true after a crash, so a crashed case that
// was not skipped is in both `failed` and `crashed`, and the two must not be added together.
struct Counts {
  int total = 0, passed = 0, failed = 0, skipped = 0, crashed = 0;
  void Add(const CaseResult& one) {
    ++total;
    if (one.skipped)
      ++skipped;
    else if (one.failed())
      ++failed;
    else
      ++passed;
    if (!one.crash.empty()) ++crashed;
  }
};

// Looks at the cases alone; a suite's `error` is not in these numbers, so callers have to account
// for it themselves.
Counts CountsOf(const SuiteResult& suite) {
  Counts counts;
  for (const auto& one : suite.cases) counts.Add(one);
  return counts;
}

nlohmann::ordered_json CountsJson(const Counts& counts) {
  return {{"total", counts.total}, {"passed", counts.passed}, {"failed", counts.failed},
          {"skipped", counts.skipped}, {"crashed", counts.crashed}};
}

}  // namespace

// Decodes one sequence at a time and copies it only when it is well formed. For C3 A9 the lead
// gives 3, and (3 << 6) | 0x29 makes 0xE9, so both bytes are kept.
std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The lead ranges already exclude C0 and C1, which could only begin overlong forms, and F5
    // upwards, which lie past U+10FFFF. A stray continuation byte fits no range, so `length` stays
    // 0 and it is rejected below.
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      code = lead & 0x07;
    }
    // Tested before the loop reads ahead, so a sequence cut off at the end of the text is rejected
    // without reading past it.
    bool good = length > 0 && i + length <= size;
    for (size_t k = 1; good && k < length; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) good = false;
      code = (code << 6) | (bytes[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
    if (good && ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
                 (code >= 0xd800 && code <= 0xdfff)))
      good = false;
    if (good) {
      out.append(text, i, length);
      i += length;
    } else {
      // Writes U+FFFD for this one byte and moves on by one, so the bytes after it are examined
      // afresh. C3 41 becomes U+FFFD and "A", while the surrogate ED A0 80 becomes three
      // replacements. The result can therefore be up to three times as long as the input.
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out;
}

// Counted afresh from the cases at each call, so the answer follows any change to `cases`.
int SuiteResult::failed() const { return CountsOf(*this).failed; }

int SuiteResult::crashed() const { return CountsOf(*this).crashed; }

int SuiteResult::skipped() const { return CountsOf(*this).skipped; }

int ExitCode(const std::vector<SuiteResult>& suites) {
  int code = kAllHeld;
  for (const auto& suite : suites) {
    // Returns at once, so an unreadable suite outranks failures found before or after it. An empty
    // list gives kAllHeld.
    if (suite.error) return kUnreadable;
    if (suite.failed()) code = kExpectationFailed;
  }
  return code;
}

std::string SummaryLine(const std::vector<SuiteResult>& suites, const std::string& unit,
                        const std::string& case_unit) {
  int passed = 0, failed = 0, unreadable = 0;
  Counts cases;
  for (const auto& suite : suites) {
    // An unreadable suite is counted as that alone, even when some of its cases failed; those
    // cases still enter the case totals below.
    if (suite.error)
      ++unreadable;
    else if (suite.failed())
      ++failed;
    else
      ++passed;
    for (const auto& one : suite.cases) cases.Add(one);
  }
  std::string line = Plural(static_cast<int>(suites.size()), unit) + ": " + std::to_string(passed) + " passed, " +
                     std::to_string(failed) + " failed, " + std::to_string(unreadable) + " unreadable; " +
                     Plural(cases.total, case_unit) + ": " + std::to_string(cases.passed) + " passed, " +
                     std::to_string(cases.failed) + " failed, " + std::to_string(cases.skipped) + " skipped";
  // These cases are already among the failed ones, so the figure is a detail and not an addition.
  if (cases.crashed) line += "; " + std::to_string(cases.crashed) + " crashed or timed out";
  return line;
}

void WriteJUnit(const std::vector<SuiteResult>& suites, std::ostream& out, const std::string& name) {
  pugi::xml_document document;
  // The declaration is a node of its own here, which is why the save below uses
  // format_no_declaration: pugixml then adds no default one.
  auto declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  auto root = document.append_child("testsuites");
  int tests = 0, failures = 0, errors = 0;
  double seconds = 0;
  // The totals are summed in a pass of their own because the root's attributes are set before any
  // suite is written.
  for (const auto& suite : suites) {
    const Counts counts = CountsOf(suite);
    tests += counts.total + (suite.error ? 1 : 0);
    // A crashed case is reported as an error and not as a failure, so it is taken out here. With
    // two failed cases, one of them crashed, this adds 1 to failures and 1 to errors. An
    // unreadable suite adds one test and one error, for the testcase made up for it below.
    failures += counts.failed - counts.crashed;
    errors += counts.crashed + (suite.error ? 1 : 0);
    seconds += suite.seconds;
  }
  root.append_attribute("name") = Xml(name).c_str();
  root.append_attribute("tests") = tests;
  root.append_attribute("failures") = failures;
  root.append_attribute("errors") = errors;
  root.append_attribute("time") = Seconds(seconds).c_str();
  const std::string host = Xml(HostName());
  int id = 0;
  for (const auto& suite : suites) {
    const Counts counts = CountsOf(suite);
    auto element = root.append_child("testsuite");
    element.append_attribute("name") = Xml(suite.name).c_str();
    element.append_attribute("tests") = counts.total + (suite.error ? 1 : 0);
    element.append_attribute("failures") = counts.failed - counts.crashed;
    element.append_attribute("errors") = counts.crashed + (suite.error ? 1 : 0);
    element.append_attribute("skipped") = counts.skipped;
    element.append_attribute("time") = Seconds(suite.seconds).c_str();
    element.append_attribute("timestamp") = Timestamp(suite.started).c_str();
    element.append_attribute("hostname") = host.c_str();
    element.append_attribute("id") = id++;
    if (suite.error) {
      // This testcase matches the extra one added to `tests` and `errors` above; the counts and
      // the elements have to change together.
      auto one = element.append_child("testcase");
      one.append_attribute("name") = "reading the scenario";
      one.append_attribute("classname") = Xml(suite.name).c_str();
      one.append_attribute("time") = "0.000";
      auto error = one.append_child("error");
      error.append_attribute("message") = Xml(*suite.error).c_str();
      error.append_attribute("type") = "unreadable";
      error.text() = Xml(*suite.error).c_str();
    }
    for (const auto& one : suite.cases) {
      auto element_case = element.append_child("testcase");
      element_case.append_attribute("name") = Xml(one.name).c_str();
      element_case.append_attribute("classname") = Xml(suite.name).c_str();
      element_case.append_attribute("time") = Seconds(one.seconds).c_str();
      if (one.skipped) element_case.append_child("skipped");
      const std::string where = Where(one.file, one.line);
      const std::string prefix = where.empty() ? "" : where + ": ";
      // A case can hold both a crash and failed expectations. It then gets both elements, while
      // the counts take it once, as an error.
      if (!one.crash.empty()) {
        auto error = element_case.append_child("error");
        error.append_attribute("message") = Xml(prefix + one.crash).c_str();
        error.append_attribute("type") = "crash";
        error.text() = Xml(prefix + one.crash + "\n").c_str();
      }
      if (!one.failures.empty()) {
        std::string text;
        for (const auto& failure : one.failures) text += prefix + failure + "\n";
        auto failure = element_case.append_child("failure");
        // The message carries the first failure only; the element's text lists them all, each with
        // its place in front.
        failure.append_attribute("message") = Xml(prefix + one.failures.front()).c_str();
        failure.append_attribute("type") = "expectation";
        failure.text() = Xml(text).c_str();
      }
      if (one.failed() && !one.transcript.empty())
        element_case.append_child("system-out").text() = Xml(one.transcript).c_str();
      if (!one.warnings.empty()) {
        std::string text;
        for (const auto& warning : one.warnings) text += "warning: " + warning + "\n";
        element_case.append_child("system-err").text() = Xml(text).c_str();
      }
    }
  }
  document.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  out << "\n";
}

void WriteJson(const std::vector<SuiteResult>& suites, std::ostream& out) {
  using Json = nlohmann::ordered_json;
  auto texts = [](const std::vector<std::string>& list) {
    // Starts as an explicit array so that an empty list is written as []; a default-made value
    // would come out as null.
    Json array = Json::array();
    for (const auto& text : list) array.push_back(ValidUtf8(text));
    return array;
  };
  int passed = 0, failed = 0, unreadable = 0;
  Counts all;
  Json suite_list = Json::array();
  for (const auto& suite : suites) {
    const char* status = suite.error ? "unreadable" : suite.failed() ? "failed" : "passed";
    if (suite.error)
      ++unreadable;
    else if (suite.failed())
      ++failed;
    else
      ++passed;
    const Counts counts = CountsOf(suite);
    for (const auto& one : suite.cases) all.Add(one);
    // Seconds go through text and back, so that JSON shows the same thousandths as the XML but as
    // a number: 1.23456 is written as 1.235.
    Json entry = {{"name", ValidUtf8(suite.name)},
                  {"file", ValidUtf8(suite.file)},
                  {"status", status},
                  {"timestamp", Timestamp(suite.started)},
                  {"seconds", std::stod(Seconds(suite.seconds))},
                  {"steps", CountsJson(counts)}};
    if (suite.error) entry["error"] = ValidUtf8(*suite.error);
    Json cases = Json::array();
    for (const auto& one : suite.cases) {
      // The order decides: skipped comes first, and crashed comes before failed because failed()
      // is true for both.
      const char* case_status = one.skipped ? "skipped" : !one.crash.empty() ? "crashed" : one.failed() ? "failed" : "passed";
      Json item = {{"name", ValidUtf8(one.name)},      {"file", ValidUtf8(one.file)},
                   {"line", one.line},                 {"status", case_status},
                   {"seconds", std::stod(Seconds(one.seconds))}, {"failures", texts(one.failures)},
                   {"warnings", texts(one.warnings)}};
      // `crash` and `transcript` appear only when there is something to show, as `error` does on a
      // suite, so a reader must expect these keys to be absent.
      if (!one.crash.empty()) item["crash"] = ValidUtf8(one.crash);
      if (one.failed() && !one.transcript.empty()) item["transcript"] = ValidUtf8(one.transcript);
      cases.push_back(std::move(item));
    }
    entry["cases"] = std::move(cases);
    suite_list.push_back(std::move(entry));
  }
  Json document = {{"summary",
                    {{"suites", suites.size()},
                     {"passed", passed},
                     {"failed", failed},
                     {"unreadable", unreadable},
                     {"exit_code", ExitCode(suites)},
                     {"hostname", ValidUtf8(HostName())},
                     {"steps", CountsJson(all)},
                     {"text", ValidUtf8(SummaryLine(suites))}}},
                   {"suites", std::move(suite_list)}};
  // Every text is valid already; the replacing handler is the last guard.
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

void WriteReportFile(const std::vector<SuiteResult>& suites, const std::string& file, bool junit,
                     const std::string& name) {
  // Written whole into a neighbour first, so that a reader never meets half a report.
  const std::string partial = file + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
    if (junit)
      WriteJUnit(suites, out, name);
    else
      WriteJson(suites, out);
    // Closed by hand before the check, because buffered output is written out here and a full disk
    // may only show now. The rename must not run before this has succeeded.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file);
  }
  if (std::rename(partial.c_str(), file.c_str()) != 0) {
    // Once the rename has failed the neighbour is of no use, so it is removed before raising; a
    // report already at `file` stays.
    std::remove(partial.c_str());
    throw std::runtime_error("cannot write " + file);
  }
}

// Takes the block line by line with leading spaces removed. "status", "  expected: 3", "  actual:
// 4" gives "status", then ": expected 3", then ", got 4". The first line is taken as it is,
// whatever it says, and empty input gives an empty string.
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
      out += ": expected " + line.substr(10);
    } else if (line.rfind("actual:", 0) == 0) {
      // The search starts at 7, the length of "actual:", and skips the padding after it. With
      // nothing but spaces there, the text ends in ", got ".
      const size_t value = line.find_first_not_of(' ', 7);
      out += ", got " + (value == std::string::npos ? std::string() : line.substr(value));
    } else if (!line.empty()) {
      // Other lines are joined with "; ", but with a plain space after a colon: "Fields:", "a",
      // "b" becomes "Fields: a; b". Blank lines are dropped.
      out += (out.ends_with(":") ? " " : "; ") + line;
    }
  }
  return out;
}

}  // namespace plexudo::host
