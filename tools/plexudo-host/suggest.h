#pragma once
// Names that are nearly right: a misspelt member, key, form, control or parameter is answered
// with the name it most likely meant, or with the names there are.
#include <string>
#include <vector>

namespace plexudo::host {

// The candidate closest to `name` (letter case aside, a few letters wrong, missing, extra or
// swapped); "" when none is close enough to be a likely slip.
std::string ClosestName(const std::string& name, const std::vector<std::string>& candidates);

// " (did you mean X?)" for a close candidate, else " (expected one of: a, b, c)"; "" when
// there are no candidates. `what` names the list: "its controls: a, b".
std::string Suggestion(const std::string& name, const std::vector<std::string>& candidates,
                       const std::string& what = "expected one of");

}  // namespace plexudo::host
