#include "suggest.h"

#include <algorithm>
#include <cctype>

namespace plexudo::host {
namespace {

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Edits between two texts, a swap of neighbours counting as one.
size_t Distance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

}  // namespace

std::string ClosestName(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string wanted = Lower(name);
  std::string best;
  size_t best_distance = 0;
  for (const auto& candidate : candidates) {
    if (candidate == name) continue;
    const size_t distance = Distance(wanted, Lower(candidate));
    if (best.empty() || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  // A slip is a few letters: about one in three of the name, at least one.
  const size_t allowed = std::max<size_t>(1, std::min(name.size(), best.size()) / 3);
  return !best.empty() && best_distance <= allowed ? best : "";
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
