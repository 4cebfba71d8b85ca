#pragma once
// The letter-case table of the text helpers, generated from the Unicode Character Database into
// case_table.cpp (see scripts/generate-case-table.py). Independent of the process locale and of
// the C library.
#include <cstddef>

namespace plexudo::case_table {

// One character with at least one mapping; a mapping it lacks names the character itself.
struct Entry {
  char32_t code;
  char32_t upper;  // simple upper-case mapping
  char32_t lower;  // simple lower-case mapping
  char32_t fold;   // simple case folding
};

// Sorted by code.
extern const Entry kEntries[];
extern const size_t kEntryCount;

}  // namespace plexudo::case_table
