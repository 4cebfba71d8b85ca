#pragma once
// The scanners behind the system and field placeholder routines, and the bound on how far the
// chained replacement may grow a text. Declared here so the benchmarks and the tests reach them.
#include <cstddef>
#include <string_view>
#include <vector>

namespace plexudo {

struct PlaceholderMatch {
  size_t position;
  size_t length;
};

// System placeholders: "<<", then either "S" and at least one more character up to the last ">>"
// of its line, or a name of letters and spaces in parentheses; then ">>". Letter case ignored.
// Every match, left to right, without overlaps; the matching of the routine's regular expression
// "[<]{2}(S.+|\([A-Z ]+\))[>]{2}" (greedy, a line ends at LF, CR, U+2028 or U+2029).
std::vector<PlaceholderMatch> FindSystemPlaceholders(std::wstring_view text);

// Field placeholders: "<<F", one or two ASCII digits, ">>"; letter case ignored.
std::vector<PlaceholderMatch> FindFieldPlaceholders(std::wstring_view text);

// The chained replacement lets each answer replace every occurrence of its match, so an answer
// that holds its own match doubles the text at every further match. The working text may grow
// to kGrowthFactor times the input's length, but never past kGrowthCeiling characters; an input
// already longer than that may not grow at all. Past the bound the routine stops, logs the error
// "Out of string space" and hands the text back unexpanded.
inline constexpr size_t kGrowthFactor = 64;
inline constexpr size_t kGrowthCeiling = size_t{16} << 20;  // 16 Mi characters
size_t ExpansionLimit(size_t input_length) noexcept;

}  // namespace plexudo
