#pragma once
// Installs the reference host's log and settings and a fixed clock as the shared objects, and
// puts every shared variable back to its starting value afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/shared_objects.h"
#include "platform/platform.h"
#include "reference/host/reference_host.h"
#include "reference/platform/clocks.h"

namespace plexudo::testing {

inline void ResetSharedState() {
  SharedPluginLog.reset();
  SharedSystemSettings.reset();
  SharedParameterHelper.reset();
  SharedFileSystem.reset();
  SharedEDocs.reset();
  SharedEDocsBuild = V_5X;
  SharedLastSavedDocumentNumber.clear();
  SharedLastImportedRecordID.clear();
  SharedLastImportedDocumentName.clear();
  InstallPlatform(Platform{});
}

class SharedStateTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetSharedState();
    log = std::make_shared<reference::RecordingLog>();
    settings = std::make_shared<reference::TableSettings>();
    clock = std::make_shared<reference::FixedClock>(LocalDateTime{2026, 3, 7, 9, 5, 4});
    Platform platform;
    platform.clock = clock;
    InstallPlatform(platform);
    SharedPluginLog = log;
    SharedSystemSettings = settings;
  }
  void TearDown() override { ResetSharedState(); }

  std::shared_ptr<reference::RecordingLog> log;
  std::shared_ptr<reference::TableSettings> settings;
  std::shared_ptr<reference::FixedClock> clock;
};

}  // namespace plexudo::testing
