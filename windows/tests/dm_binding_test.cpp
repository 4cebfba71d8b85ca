// The DM client reached through COM: the connect path through Plexudo.dll, the binding and the
// test DM server, with the log lines the reference platform writes for the same calls.
#include <gtest/gtest.h>

#include "com_client.h"

#include <algorithm>
#include <thread>

namespace plexudo::windows::test {
namespace {

struct TestDm {
  TestDm() : library(LoadLibraryW((PlexudoPath().substr(0, PlexudoPath().size() - 11) + L"TestDmServer.dll").c_str())) {
    if (library) Function<DllFunction>("DllRegisterServer")();
    Reset();
  }
  ~TestDm() {
    Reset();
    if (library) Function<DllFunction>("DllUnregisterServer")();
  }
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  }
  void Reset() const { Function<void (*)()>("TestDmReset")(); }
  void AnswerText(const wchar_t* member, const wchar_t* text) const {
    Function<void (*)(const wchar_t*, const wchar_t*)>("TestDmAnswerText")(member, text);
  }
  void AnswerLong(const wchar_t* member, long value) const {
    Function<void (*)(const wchar_t*, long)>("TestDmAnswerLong")(member, value);
  }
  void Raise(const wchar_t* member, long number, const wchar_t* description) const {
    Function<void (*)(const wchar_t*, long, const wchar_t*)>("TestDmRaise")(member, number, description);
  }
  std::vector<std::wstring> Journal() const {
    std::vector<std::wstring> entries;
    const int count = Function<int (*)()>("TestDmJournalCount")();
    for (int i = 0; i < count; ++i) entries.emplace_back(Function<const wchar_t* (*)(int)>("TestDmJournalEntry")(i));
    return entries;
  }
  HMODULE library;
};

const std::vector<Parameter> kAlice = {{L"username", L"ALICE"}, {L"password", L"alice-secret"}, {L"library", L"MAIN"}};

std::vector<LogLine> Opening() {
  return {{L"Looking for system placeholders (e.g. <<S1>>) in text: ALICE", 16},
          {L"Initialising eDocs handler", 8},
          {L"Instantiating eDocs connection objects.", 8},
          {L"Attempting login to library = MAIN ,Userid = ALICE", 8}};
}

std::vector<LogLine> Failed(const std::wstring& text) {
  return {{L"Connect to eDocs library failed. Error = " + text, 2},
          {L"Connect to eDocs library failed. Error = " + text, std::nullopt}};
}

TEST(DmBinding, AConnectLogsInThroughTheDmClientsObjects) {
  TestDm dm;
  ASSERT_TRUE(dm.library);
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  EXPECT_TRUE(host.Connect(kAlice));
  std::vector<LogLine> expected = Opening();
  expected.push_back({L"Connected to library MAIN", 8});
  EXPECT_EQ(expected, host.log->lines);
  EXPECT_EQ((std::vector<std::wstring>{L"create Application", L"create Session",
                                       L"Application.LogIn(MAIN, ALICE, alice-secret)", L"Application.ErrNumber()",
                                       L"Session.StartSession()"}),
            dm.Journal());
}

TEST(DmBinding, ARefusalAndAnErrorOfTheDmReachThePlugInAsOnTheReferencePlatform) {
  struct Case {
    const char* title;
    std::function<void(const TestDm&)> arrange;
    std::vector<LogLine> after_opening;
  };
  const Case cases[] = {
      {"the DM refuses the log-in",
       [](const TestDm& dm) {
         dm.AnswerLong(L"Application.ErrNumber", 1);
         dm.AnswerText(L"Application.ErrDescription", L"Invalid user name or password.");
       },
       {{L"Invalid user name or password.", 4}}},
      {"LogIn raises an error",
       [](const TestDm& dm) { dm.Raise(L"Application.LogIn", 5, L"Invalid procedure call or argument"); },
       {{L"EDocs_Class.Connect: [5]Invalid procedure call or argument", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TestDm dm;
    c.arrange(dm);
    TestHost host;
    ASSERT_TRUE(host.Initialise());
    EXPECT_FALSE(host.Connect(kAlice));
    std::vector<LogLine> expected = Opening();
    for (const LogLine& line : c.after_opening) expected.push_back(line);
    const std::wstring failure = c.after_opening.front().level == 4
                                     ? std::wstring(L"Invalid user name or password.")
                                     : L"Problem connecting to eDocs DM Library, Error: [5]Invalid procedure call or "
                                       L"argument";
    for (const LogLine& line : Failed(failure)) expected.push_back(line);
    EXPECT_EQ(expected, host.log->lines);
  }
}

TEST(DmBinding, BlankCredentialsBringUpTheRealLoginDialogOfTheLibrary) {
  TestDm dm;
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  // The operator, at the dialog's window: Login_Form's controls in the model's order.
  std::thread operator_thread([] {
    HWND form = nullptr;
    for (int tries = 0; tries < 500 && !form; ++tries) {
      form = FindWindowW(L"PlexudoForm", nullptr);
      if (!form || !IsWindowVisible(form)) form = nullptr, Sleep(10);
    }
    if (!form) return;
    SendMessageW(GetDlgItem(form, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Jörg"));
    SendMessageW(GetDlgItem(form, 103), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"geheim"));
    HWND ok = GetDlgItem(form, 104);
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  });
  const bool connected = host.Connect({{L"library", L"MAIN"}});
  operator_thread.join();
  EXPECT_TRUE(connected);
  const std::vector<LogLine>& lines = host.log->lines;
  for (const LogLine& line : std::vector<LogLine>{{L"UserId and Password is blank. Showing Login form.", 8},
                                                  {L"Login form returned UserId = Jörg", 8},
                                                  {L"Attempting login to library = MAIN ,Userid = Jörg", 8},
                                                  {L"Connected to library MAIN", 8}})
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << ToUtf8(line.text);
  const std::vector<std::wstring> journal = dm.Journal();
  EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), L"Application.LogIn(MAIN, Jörg, geheim)"));
}

TEST(DmBinding, AnUnregisteredDmClientGives429) {
  TestDm dm;
  dm.Function<DllFunction>("DllUnregisterServer")();
  TestHost host;
  ASSERT_TRUE(host.Initialise());
  EXPECT_FALSE(host.Connect(kAlice));
  ASSERT_GE(host.log->lines.size(), 4u);
  EXPECT_EQ((LogLine{L"EDocs_Class.CreateConnectionObjects: ActiveX component can't create object", 1}),
            host.log->lines[3]);
  EXPECT_TRUE(dm.Journal().empty());
}

}  // namespace
}  // namespace plexudo::windows::test
