// The host releasing the connection object while the DM's Quick Retrieve form is up: the import
// that runs keeps the DM wrapper and the file system it uses, and finishes.
#include <gtest/gtest.h>

#include <memory>

#include "adapters/connection_class.h"
#include "connection/host_actions.h"
#include "import_testbed.h"

namespace plexudo::testing {
namespace {

TEST_F(ImportTest, TheHostReleasingTheConnectionWhileAFormIsUpLeavesTheRunningImportIntact) {
  SharedEDocs.reset();
  SharedFileSystem.reset();
  auto connection = std::make_shared<Connection_Class>();
  ASSERT_TRUE(connection->IConnection_Initialise(tb.settings, tb.log));
  std::vector<PluginParameter> parameters = connection->IConnection_ConnectionParameters();
  for (PluginParameter& p : parameters) {
    if (p.identifier == L"library") p.value = kLibrary;
    if (p.identifier == L"username") p.value = L"jsmith";
    if (p.identifier == L"password") p.value = L"Secret-1";
  }
  ASSERT_TRUE(connection->IConnection_Connect(parameters));
  const std::shared_ptr<IImport> import = connection->IConnection_ImportHandler();
  std::weak_ptr<Connection_Class> released = connection;
  tb.log->Clear();

  auto acting = std::make_shared<HostActingOperator>(tb.op);
  tb.screen->set_operator(acting);
  acting->WhenShown(L"QuickRetrieve", [&] { connection.reset(); });
  PickDocument(kLease, L"Lease agreement");
  PickVersion(1);
  std::vector<PluginParameter> import_parameters;
  std::wstring returned;

  EXPECT_EQ(import->IImport_ImportDocument(Folder(), import_parameters, returned), 1);

  EXPECT_TRUE(released.expired());
  EXPECT_EQ(SharedEDocs, nullptr);
  EXPECT_EQ(SharedFileSystem, nullptr);
  EXPECT_EQ(returned, Folder() + L"/4711_v2.pdf");
  EXPECT_EQ(ReadFile(import_folder / "4711_v2.pdf"), "lease signed");
  EXPECT_EQ(SharedLastImportedRecordID, L"4711");
  // The log went with the connection object: only the lines before the form were written.
  EXPECT_EQ(tb.log->lines(), (std::vector<LogLine>{{L"Import folder path = " + Folder(), 8},
                                                   {L"Intialising Quick Retrieve form", 8},
                                                   {L"Displaying Quick Retrieve form", 8}}));
}

}  // namespace
}  // namespace plexudo::testing
