#include "dm/dm_access.h"

#include "dm/edocs_class.h"
#include "foundation/handled_error.h"
#include "foundation/shared_code.h"
#include "platform/platform.h"

namespace plexudo {

std::shared_ptr<dm::ClientFactory> DmClientFactory() {
  std::shared_ptr<dm::ClientFactory> factory = CurrentPlatform().dm_client;
  if (!factory) RaiseCannotCreateObject();
  return factory;
}

std::shared_ptr<dm::QuickRetrieve> CreateQuickRetrieve() {
  std::shared_ptr<dm::QuickRetrieve> quick_retrieve = DmClientFactory()->CreateQuickRetrieve();
  if (!quick_retrieve) RaiseCannotCreateObject();
  return quick_retrieve;
}

std::shared_ptr<dm::SqlQuery> CreateSqlQuery() {
  std::shared_ptr<dm::SqlQuery> query = DmClientFactory()->CreateSqlQuery();
  if (!query) RaiseCannotCreateObject();
  return query;
}

std::shared_ptr<dm::Application> EDocs_Class::Application() const { return Require(DMApplication, L"DMApplication"); }

// The remembered name only decides which library is asked for: empty means the primary library,
// otherwise the application's current one. The name itself is not looked up.
std::shared_ptr<dm::Library> EDocs_Class::RuleLibrary() const {
  const std::shared_ptr<dm::Application> application = Application();
  return last_library_.empty() ? Require(application->PrimaryLibrary(), L"primary library")
                               : Require(application->CurrentLibrary(), L"current library");
}

void EDocs_Class::LogRuleLibrary() const {
  if (last_library_.empty())
    LogMessage(L"Using Primary Library ", level::kProgress);
  else
    LogMessage(L"Using " + last_library_ + L" Library ", level::kProgress);
}

}  // namespace plexudo
