// plexudo-check.exe: does the plug-in reach the DM from this PC? It creates Plexudo.Connection_Class
// through COM as the capture application does, connects it with the user, password and library
// given, and reports each step with a verdict (connection_check.h).
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "com_component.h"
#include "connection_check.h"

namespace {

using plexudo::check::Utf8;

constexpr char kUsage[] =
    "usage: plexudo-check.exe --user U [--password P] [--dm-library NAME] [--try-filing FILE]\n"
    "                         [--profile-form NAME] [--app-id ID] [--security-token T] [--json]\n"
    "\n"
    "Checks that Plexudo.dll reaches the eDocs DM from this PC, as the capture application uses it:\n"
    "  --user U             the DM user (the connection's \"username\")\n"
    "  --password P         the password; asked for at the console, without echo, when absent\n"
    "  --dm-library NAME    the DM library (the connection's \"library\"; default: the user's default library)\n"
    "  --try-filing FILE    also file FILE through the output step, the profile form hidden, and report\n"
    "                       its document number and where its file was copied\n"
    "  --profile-form NAME  the profile form for --try-filing (default: the output step's)\n"
    "  --app-id ID          the application id for --try-filing (default: the output step's)\n"
    "  --security-token T   the DM token for reading RequiresRecordInFile (default: none)\n"
    "  --json               write the report as JSON\n"
    "\n"
    "Exit codes: 0 every check passed, 1 a check failed, 2 the arguments could not be used.\n";

struct Arguments {
  std::wstring user, dm_library, try_filing, profile_form, app_id, security_token;
  std::optional<std::wstring> password;
  bool json = false;
  bool help = false;
  // Kept apart from user because --user "" gives an empty user, which an empty text alone could
  // not tell from an absent option.
  bool user_given = false;
};

// Answers the problem with the command line, or "" when it can be used.
std::string Parse(const std::vector<std::wstring>& given, Arguments& arguments) {
  // The options that take a value, with the field each one fills. --password is handled apart
  // because its field is an optional, where no value means the console is asked.
  const std::vector<std::pair<std::wstring, std::wstring*>> valued = {
      {L"--user", &arguments.user},
      {L"--dm-library", &arguments.dm_library},
      {L"--try-filing", &arguments.try_filing},
      {L"--profile-form", &arguments.profile_form},
      {L"--app-id", &arguments.app_id},
      {L"--security-token", &arguments.security_token}};
  for (size_t i = 0; i < given.size(); ++i) {
    const std::wstring& option = given[i];
    if (option == L"--json") {
      arguments.json = true;
      continue;
    }
    if (option == L"--help" || option == L"-h" || option == L"/?") {
      arguments.help = true;
      continue;
    }
    const bool password = option == L"--password";
    auto target = std::find_if(valued.begin(), valued.end(), [&](const auto& entry) { return entry.first == option; });
    if (!password && target == valued.end()) return "unknown argument " + Utf8(option);
    if (i + 1 >= given.size()) return Utf8(option) + " needs a value";
    // The next argument is taken whatever it looks like, so "--password --json" sets the password
    // to "--json" and leaves JSON output off. An option given twice keeps its last value.
    const std::wstring& value = given[++i];
    if (password) {
      arguments.password = value;
    } else {
      *target->second = value;
      if (option == L"--user") arguments.user_given = true;
    }
  }
  // --help lifts the need for --user, but an unknown argument or a missing value has already ended
  // the parse, even next to --help.
  if (!arguments.help && !arguments.user_given) return "--user is required";
  if (!arguments.try_filing.empty()) {
    const DWORD attributes = GetFileAttributesW(arguments.try_filing.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return "--try-filing: no such file: " + Utf8(arguments.try_filing);
    wchar_t full[MAX_PATH * 2] = {};
    if (GetFullPathNameW(arguments.try_filing.c_str(), MAX_PATH * 2, full, nullptr)) arguments.try_filing = full;
  }
  return "";
}

// Reads the password at the console without echo; none when there is no console to ask at.
std::optional<std::wstring> AskPassword(const std::wstring& user) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails when standard input is a pipe or a file, so redirected input is not read
  // as a password.
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return std::nullopt;
  // Echo goes off before the prompt shows, so nothing typed at the prompt is ever echoed.
  SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
  std::cerr << "password for " << Utf8(user) << ": " << std::flush;
  std::wstring password;
  wchar_t buffer[256];
  DWORD read = 0;
  // In line mode a read returns once Enter is pressed, with at most 256 characters. A longer line
  // arrives in pieces, joined until the newline shows up; a failed or empty read also ends the
  // loop.
  while (ReadConsoleW(input, buffer, 256, &read, nullptr) && read > 0) {
    password.append(buffer, read);
    if (password.find(L'\n') != std::wstring::npos) break;
  }
  // The mode belongs to the console, not to this process: without this the user's shell would stay
  // without echo.
  SetConsoleMode(input, mode);
  std::cerr << "\n";
  while (!password.empty() && (password.back() == L'\n' || password.back() == L'\r')) password.pop_back();
  return password;
}

// The password masked the way plexudo-host's redaction masks it: anywhere when 8 characters or
// longer, as a word of its own when 4 to 7, never when shorter.
std::string Mask(std::string line, const std::set<std::string>& secrets) {
  // Bytes of a non-ASCII UTF-8 character are 0x80 or more and count as part of a word, so a short
  // secret next to an accented letter does not stand alone.
  auto word_byte = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  };
  std::vector<std::string> ordered(secrets.begin(), secrets.end());
  // Longest first: with the secrets "abcd" and "abcd-efgh", masking the short one first would
  // leave "********-efgh", and the long one would no longer be found.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  constexpr char kMask[] = "********";
  for (const auto& secret : ordered) {
    // The length is that of the wide text, not of the UTF-8 bytes: four two-byte letters make 8
    // bytes but still have to stand alone.
    const bool whole_word = plexudo::check::Wide(secret).size() < 8;
    for (size_t at = line.find(secret); at != std::string::npos;) {
      const size_t end = at + secret.size();
      // For the secret "pass", the line "user pass," matches at 5 and ends at 9, between a space
      // and a comma, so it is masked; in "password" the "w" that follows rules it out.
      const bool alone = (at == 0 || !word_byte(line[at - 1])) && (end == line.size() || !word_byte(line[end]));
      if (whole_word && !alone) {
        at = line.find(secret, at + 1);
        continue;
      }
      line.replace(at, secret.size(), kMask);
      // The search goes on after the eight asterisks, so a secret made of asterisks cannot match
      // its own mask and loop for ever.
      at = line.find(secret, at + sizeof kMask - 1);
    }
  }
  return line;
}

}  // namespace

int main() {
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> given;
  // argv[0], the program's name, is skipped. A failed split gives a null argv and so an empty
  // list, which Parse answers with the missing --user.
  for (int i = 1; argv && i < count; ++i) given.emplace_back(argv[i]);
  LocalFree(argv);

  Arguments arguments;
  if (const std::string problem = Parse(given, arguments); !problem.empty()) {
    std::cerr << "plexudo-check: " << problem << "\n\n" << kUsage;
    return plexudo::check::kCheckUsage;
  }
  if (arguments.help) {
    std::cout << kUsage;
    return plexudo::check::kCheckPassed;
  }
  if (!arguments.password) {
    arguments.password = AskPassword(arguments.user);
    if (!arguments.password) {
      std::cerr << "plexudo-check: no --password given, and no console to ask for it on: give --password P, or run "
                   "the check in a console window\n";
      return plexudo::check::kCheckUsage;
    }
  }

  std::set<std::string> secrets;
  // Shorter texts are left out. That also keeps the empty token of a run without --security-token
  // away from Mask, where a search for an empty text would match everywhere.
  for (const std::wstring& secret : {*arguments.password, arguments.security_token})
    if (secret.size() >= 4) secrets.insert(Utf8(secret));
  plexudo::check::CheckOptions options;
  options.user = arguments.user;
  options.password = *arguments.password;
  options.dm_library = arguments.dm_library;
  options.try_filing = arguments.try_filing;
  options.profile_form = arguments.profile_form;
  options.app_id = arguments.app_id;
  options.json = arguments.json;
  options.redact = [secrets](std::string text) { return Mask(std::move(text), secrets); };
  options.install_dm_client_hint = std::string("install the eDocs DM client (DM Extensions) on this PC, with its ") +
                                   plexudo::check::ProgramArchitecture() +
                                   " components, as the capture application's architecture needs; then run "
                                   "plexudo-check.exe again";

  // The host's thread: a single-threaded apartment, as the component's classes expect.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::cerr << "plexudo-check: COM cannot be initialised\n";
    return plexudo::check::kCheckFailed;
  }
  int code = plexudo::check::kCheckFailed;
  {
    // The inner block ends before CoUninitialize so that the component is destroyed while the
    // apartment still exists.
    const plexudo::check::ComponentFound found = plexudo::check::FindComponent();
    std::unique_ptr<plexudo::check::Component> component;
    // When found carries a problem no component is made, and RunConnectionCheck gets a null
    // pointer together with that problem.
    if (found.problem.empty()) component = plexudo::check::MakeComComponent(arguments.security_token);
    code = plexudo::check::RunConnectionCheck(found, component.get(), options, std::cout);
  }
  CoUninitialize();
  return code;
}
