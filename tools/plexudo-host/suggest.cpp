/*
 * Builds the hint that follows an unknown name in a message: the matcher shared with the reference
 * fixture is asked first, and the full list is spelled out only when it finds nothing close.
 */
#include "suggest.h"

#include "reference/fixture/names.h"

namespace plexudo::host {

std::string ClosestName(const std::string& name, const std::vector<std::string>& candidates) {
  return reference::ClosestName(name, candidates);
}

std::string Suggestion(const std::string& name, const std::vector<std::string>& candidates, const std::string& what) {
  if (candidates.empty()) return "";
  const std::string closest = ClosestName(name, candidates);
  if (!closest.empty()) return " (did you mean " + closest + "?)";
  std::string list;
  for (const auto& candidate : candidates) list += (list.empty() ? "" : ", ") + candidate;
  return " (" + what + ": " + list + ")";
}

}  // namespace plexudo::host
