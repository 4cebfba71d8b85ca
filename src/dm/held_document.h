#pragma once
// What a filing operation holds in the DM while it works on a document: the document selected
// for editing (or saved and not yet released) and the version it locked. When the operation
// fails part-way, Undo gives both back, the version first, so the operator's next attempt on
// that document is not refused as locked or checked out.
#include <memory>

#include "dm/dm_client.h"

namespace plexudo {

class HeldDocument {
 public:
  // source and procedure name the operation in the LogError line of a clean-up that fails.
  HeldDocument(const wchar_t* source, const wchar_t* procedure) noexcept : source_(source), procedure_(procedure) {}
  HeldDocument(const HeldDocument&) = delete;
  HeldDocument& operator=(const HeldDocument&) = delete;

  // The document is selected for editing (or saved, and so the operation's to release).
  void Selected(std::shared_ptr<dm::Profile> profile) noexcept { profile_ = std::move(profile); }
  // The version is locked.
  void Locked(std::shared_ptr<dm::Version> version) noexcept { version_ = std::move(version); }
  // The main path gave them back itself.
  void Unlocked() noexcept { version_.reset(); }
  void Released() noexcept { profile_.reset(); }

  // For a failure path, inside its trap and after the failure's own line: unlocks the version,
  // then releases the document, each only when still held. Each is a trapped step of its own:
  // one that fails writes its LogError line and the other still runs.
  void Undo() noexcept;

 private:
  const wchar_t* source_;
  const wchar_t* procedure_;
  std::shared_ptr<dm::Profile> profile_;
  std::shared_ptr<dm::Version> version_;
};

}  // namespace plexudo
