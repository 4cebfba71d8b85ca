// The boundary between the plug-in's module and its host: no error crosses it. The exported
// table answers status records, which the host's loader turns back into the host's own errors,
// and what the plug-in reports as the handled error is its own, also when the host calls in from
// inside its own exception handler.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/handled_error.h"
#include "module_loader.h"
#include "reference/testbed/testbed.h"

namespace plexudo::testing {
namespace {

using reference::LogLine;

class ModuleBoundaryTest : public ::testing::Test {
 protected:
  ModuleBoundaryTest() : loaded(PLEXUDO_TEST_MODULE), module(loaded.module()) {
    tb.store->AddLibrary(L"LIB1");
    tb.store->AddUser(L"alice", L"Alice-Pw-7391", L"LIB1");
    Platform platform;
    platform.screen = tb.screen;
    platform.clock = tb.clock;
    platform.dm_client = tb.dm;
    platform.create_file_system = [] { return std::make_shared<reference::PosixFileSystem>(); };
    platform.create_parameter_helper = [] { return std::make_shared<reference::ReferenceParameterHelper>(); };
    module.ResetSharedState();
    module.InstallPlatform(std::move(platform));
    connection = module.CreateConnection();
    EXPECT_TRUE(connection && connection->IConnection_Initialise(tb.settings, tb.log));
  }
  ~ModuleBoundaryTest() override {
    connection.reset();
    module.ResetSharedState();
    module.InstallPlatform(Platform{});
  }

  std::vector<PluginParameter> Parameters(const std::wstring& user) {
    std::vector<PluginParameter> parameters = connection->IConnection_ConnectionParameters();
    for (PluginParameter& p : parameters) {
      if (p.identifier == L"library") p.value = L"LIB1";
      if (p.identifier == L"username") p.value = user;
      if (p.identifier == L"password") p.value = L"Alice-Pw-7391";
    }
    return parameters;
  }

  // Runs `call` from inside the host's own handler of its own error, then checks that the error
  // the host is handling is still its own.
  template <typename Call>
  void FromInsideTheHostsHandler(Call&& call) {
    try {
      throw HandledError(7, L"The host's own error");
    } catch (...) {
      call();
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const HandledError& own) {
        EXPECT_EQ(own.number(), 7);
        EXPECT_EQ(own.description(), L"The host's own error");
      }
    }
  }

  reference::Testbed tb;
  host::LoadedModule loaded;
  PlexudoModule& module;
  std::shared_ptr<IConnection> connection;
};

TEST_F(ModuleBoundaryTest, AnOperationThatRaisesInsideTheLibraryAnswersItsStatus) {
  SharedEDocsTable& table = module.SharedEDocs();
  ASSERT_FALSE(table.Present());

  FromInsideTheHostsHandler([&] {
    const ModuleAnswer<std::wstring> absent = table.LastLibrary();
    EXPECT_TRUE(absent.status.raised);
    EXPECT_EQ(absent.status.number, error_number::kObjectMissing);
    EXPECT_EQ(absent.status.description, L"Object variable not set (SharedEDocs)");

    EXPECT_FALSE(table.Create().raised);
    // The one operation that lets an error through is ChangeCurrentLibrary, when the log raises.
    tb.log->RaiseOnWrite(5, L"Disk full", 0, 1);
    const ModuleAnswer<void> raised = table.ChangeCurrentLibrary(L"LIB2");
    EXPECT_TRUE(raised.status.raised);
    EXPECT_EQ(raised.status.number, 5);
    EXPECT_EQ(raised.status.description, L"Disk full");

    const ModuleAnswer<std::wstring> library = table.LastLibrary();
    EXPECT_FALSE(library.status.raised);
    EXPECT_EQ(library.status.number, 0);
    EXPECT_EQ(library.value, L"");
  });
}

TEST_F(ModuleBoundaryTest, TheHostsLoaderTurnsAStatusBackIntoTheHostsOwnError) {
  host::SharedEDocsOperations operations(module.SharedEDocs());
  try {
    operations.IsConnected();
    ADD_FAILURE() << "no error raised";
  } catch (const HandledError& error) {
    EXPECT_EQ(error.number(), error_number::kObjectMissing);
    EXPECT_EQ(error.description(), L"Object variable not set (SharedEDocs)");
  }
  operations.Create();
  EXPECT_FALSE(operations.IsConnected());
  operations.ChangeCurrentLibrary(L"LIB1");
  EXPECT_EQ(operations.LastLibrary(), L"LIB1");
}

TEST_F(ModuleBoundaryTest, CalledFromInsideTheHostsHandlerThePluginReportsOnlyItsOwnErrors) {
  tb.settings->RaiseFor(reference::kPlaceholderPath, 9, L"Subscript out of range");
  FromInsideTheHostsHandler([&] {
    // The user name cannot be expanded, so the DM refuses it as it stands.
    auto parameters = Parameters(L"<<S2>>");
    EXPECT_FALSE(connection->IConnection_Connect(parameters));
  });
  const std::vector<LogLine>& lines = tb.log->lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], (LogLine{L"Found System Placeholder regex match: <<S2>>", 16}));
  EXPECT_EQ(lines[2], (LogLine{L"Shared_Code.ReplaceSystemPlaceholders: Subscript out of range: 9", 1}));
  for (const LogLine& line : lines) EXPECT_EQ(line.text.find(L"host's own"), std::wstring::npos) << ToUtf8(line.text);
}

}  // namespace
}  // namespace plexudo::testing
