#include "dm/held_document.h"

#include "foundation/handled_error.h"
#include "foundation/shared_code.h"

namespace plexudo {
namespace {

// The fixed argument of the DM's unlock, as the filing operations pass it.
constexpr int32_t kUnlockMode = 0;

template <typename Body>
void CleanUpStep(const wchar_t* source, const wchar_t* procedure, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    const ErrorTrap trap;
    IgnoreErrors([&] { LogError(source, procedure, CurrentError().description); });
  }
}

}  // namespace

void HeldDocument::Undo() noexcept {
  if (const std::shared_ptr<dm::Version> version = std::move(version_))
    CleanUpStep(source_, procedure_, [&] { version->Unlock(kUnlockMode); });
  if (const std::shared_ptr<dm::Profile> profile = std::move(profile_))
    CleanUpStep(source_, procedure_, [&] { profile->ReleaseDocument(); });
}

}  // namespace plexudo
