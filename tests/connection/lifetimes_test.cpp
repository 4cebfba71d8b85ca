// Lifetimes across the host's calls: a modal form pumps the host's messages and a log write is a
// call into the host, so the host may release Connection_Class or install another platform while
// the plug-in waits for it. The running call keeps what it uses; the end of the component library
// releases the shared objects before the platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "adapters/connection_class.h"
#include "connection/host_actions.h"
#include "connection_fixture.h"
#include "platform/platform.h"

namespace plexudo::testing {
namespace {

class LifetimesTest : public ConnectionTest {
 protected:
  LifetimesTest() {
    SharedPluginLog.reset();
    SharedSystemSettings.reset();
    acting = std::make_shared<HostActingOperator>(tb.op);
    tb.screen->set_operator(acting);
  }

  std::shared_ptr<Connection_Class> MakeConnection() {
    auto connection = std::make_shared<Connection_Class>();
    EXPECT_TRUE(connection->IConnection_Initialise(tb.settings, tb.log));
    return connection;
  }

  static std::vector<PluginParameter> Parameters(Connection_Class& connection, const std::wstring& user,
                                                 const std::wstring& password) {
    std::vector<PluginParameter> parameters = connection.IConnection_ConnectionParameters();
    for (PluginParameter& p : parameters) {
      if (p.identifier == L"library") p.value = L"LIB1";
      if (p.identifier == L"username") p.value = user;
      if (p.identifier == L"password") p.value = password;
    }
    return parameters;
  }

  // The platform of the test bed with another screen in it.
  Platform WithScreen(std::shared_ptr<Screen> screen) const {
    Platform platform = CurrentPlatform();
    platform.screen = std::move(screen);
    return platform;
  }

  std::shared_ptr<HostActingOperator> acting;
};

TEST_F(LifetimesTest, TheHostReleasingTheConnectionWhileDisconnectingIsWrittenStillDropsTheLogIn) {
  auto connection = MakeConnection();
  auto parameters = Parameters(*connection, L"alice", kAlicePassword);
  ASSERT_TRUE(connection->IConnection_Connect(parameters));
  std::weak_ptr<EDocs_Class> edocs = SharedEDocs;
  ASSERT_TRUE(edocs.lock()->IsConnected());
  ClearRecords();

  tb.log->OnLine(L"Disconnecting", [&] { connection.reset(); });
  // The only reference the host had is dropped inside the call; nothing the call uses goes with it.
  std::weak_ptr<Connection_Class> released = connection;
  Connection_Class* calling = connection.get();
  calling->IConnection_Disconnect(true);

  EXPECT_TRUE(released.expired());
  EXPECT_EQ(SharedEDocs, nullptr);
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Disconnecting", 8)}));
  EXPECT_TRUE(edocs.expired());
  EXPECT_TRUE(tb.dm->journal().entries().empty());
}

TEST_F(LifetimesTest, TheHostReleasingTheConnectionWhileTheLoginDialogIsUpLeavesTheLogInRunning) {
  auto connection = MakeConnection();
  std::weak_ptr<Connection_Class> released = connection;
  auto parameters = Parameters(*connection, L"", L"");
  acting->WhenShown(L"Login_Form", [&] { connection.reset(); });
  tb.op->Expect(L"Login_Form", {OperatorAction::Type(L"txtUserName", L"alice"),
                                OperatorAction::Type(L"txtPassword", kAlicePassword), OperatorAction::Click(L"cmdOK")});

  Connection_Class* calling = connection.get();
  EXPECT_TRUE(calling->IConnection_Connect(parameters));

  EXPECT_TRUE(released.expired());
  // The end of Connection_Class released the log, so the lines after the dialog went nowhere.
  EXPECT_EQ(Lines(), (std::vector<LogLine>{Line(L"Initialising eDocs handler", 8),
                                           Line(L"Instantiating eDocs connection objects.", 8),
                                           Line(L"UserId and Password is blank. Showing Login form.", 8)}));
  EXPECT_EQ(tb.screen->GetMousePointer(), MousePointer::Default);
  EXPECT_EQ(SharedEDocs, nullptr);
}

TEST_F(LifetimesTest, AnotherPlatformInstalledWhileTheLoginDialogIsUpLeavesTheRunningCallOnItsOwn) {
  // A screen owned by the installed platform alone, as the Windows shell installs its own.
  auto first = std::make_shared<reference::ReferenceScreen>(acting);
  std::weak_ptr<reference::ReferenceScreen> first_alive = first;
  InstallPlatform(WithScreen(std::move(first)));
  auto second = std::make_shared<reference::ReferenceScreen>(tb.op);
  bool alive_after_install = false;
  acting->WhenShown(L"Login_Form", [&] {
    InstallPlatform(WithScreen(second));
    alive_after_install = !first_alive.expired();
  });
  tb.op->Expect(L"Login_Form", {OperatorAction::Type(L"txtUserName", L"alice"),
                                OperatorAction::Type(L"txtPassword", kAlicePassword), OperatorAction::Click(L"cmdOK")});

  EDocs_Class edocs;
  std::wstring error_message;
  EXPECT_TRUE(edocs.Connect(L"LIB1", L"", L"", error_message)) << ToUtf8(error_message);

  EXPECT_TRUE(alive_after_install) << "the screen showing the dialog ended under it";
  // The busy pointer and its reset went to the screen the call started on, not to the new one.
  EXPECT_TRUE(second->pointer_changes().empty());
  EXPECT_TRUE(second->shown().empty());
  EXPECT_TRUE(first_alive.expired());
}

// A host log that tells when it ends, and a screen that does the same.
class EndReportingLog : public reference::RecordingLog {
 public:
  ~EndReportingLog() override { std::fputs("[log released]", stderr); }
};
class EndReportingScreen : public reference::ReferenceScreen {
 public:
  using ReferenceScreen::ReferenceScreen;
  ~EndReportingScreen() override { std::fputs("[screen released]", stderr); }
};

TEST(UnloadTest, TheSharedObjectsEndBeforeThePlatformAlsoWhenTheHostNeverReleasesTheConnection) {
  EXPECT_EXIT(
      {
        Platform platform;
        platform.screen = std::make_shared<EndReportingScreen>(std::make_shared<reference::ScriptedOperator>());
        InstallPlatform(std::move(platform));
        SharedPluginLog = std::make_shared<EndReportingLog>();
        SharedEDocs = std::make_shared<EDocs_Class>();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[log released\\]\\[screen released\\]");
}

}  // namespace
}  // namespace plexudo::testing
