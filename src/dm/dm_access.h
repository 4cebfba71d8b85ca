#pragma once
// How the DM wrapper reaches the DM client's factory and the objects it creates per call. Each
// answers a strong reference that the caller holds for as long as it uses the object, so a
// platform reinstalled while a form is up leaves the running call intact.
#include <memory>

#include "dm/dm_client.h"

namespace plexudo {

// The installed DM client; 429 "ActiveX component can't create object" when none is installed.
std::shared_ptr<dm::ClientFactory> DmClientFactory();
// A new Quick Retrieve object, or 429 when the client cannot make one.
std::shared_ptr<dm::QuickRetrieve> CreateQuickRetrieve();
// A new DM SQL object, or 429 when the client cannot make one.
std::shared_ptr<dm::SqlQuery> CreateSqlQuery();

}  // namespace plexudo
