#pragma once
// The DM client reached through COM: the four objects the plug-in creates are made by their class
// identifiers, and every operation of the object model is a call by name through IDispatch (the
// names in dm_names.h). An object the client cannot make gives 429; an error a member raises
// reaches the core with the number and description of its exception information.
#include "dm/dm_client.h"

namespace plexudo::windows {

class ComDmClient final : public dm::ClientFactory {
 public:
  std::shared_ptr<dm::Application> CreateApplication() override;
  std::shared_ptr<dm::Session> CreateSession() override;
  std::shared_ptr<dm::QuickRetrieve> CreateQuickRetrieve() override;
  std::shared_ptr<dm::SqlQuery> CreateSqlQuery() override;
};

}  // namespace plexudo::windows
