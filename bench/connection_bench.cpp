#include "bench/bench_table.h"
namespace plexudo::bench {
void RegisterConnectionBenchmarks() {}
}  // namespace plexudo::bench
