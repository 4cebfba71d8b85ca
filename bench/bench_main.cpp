// Runs every benchmark, then prints each row as the ratio of its time to its baseline's time,
// both measured in this run, and the memory rows. Nothing here fails on a time.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <thread>

#include "bench/bench_table.h"

namespace {
// Both counters are constant-initialised, so they are ready before any other static object
// allocates through the replaced operator new below.
std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

// Counts what malloc really set aside rather than what was asked for. Delete may receive only the
// pointer, so the same malloc_usable_size figure has to be found again from the block for the two
// sides to cancel out.
void* Counted(void* block) {
  if (!block) throw std::bad_alloc();
  // fetch_add answers the total before the addition, so the size is added once more to get the
  // total that includes this block.
  const size_t now = live_bytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
  size_t peak = peak_bytes.load();
  // A failed exchange reloads peak, so the loop ends either when this total is stored or when
  // another thread has already stored one at least as high.
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}

void Uncounted(void* block) noexcept {
  if (!block) return;
  // The size has to be read before the block is freed, because afterwards the pointer may no
  // longer be asked about.
  live_bytes.fetch_sub(malloc_usable_size(block));
  std::free(block);
}
}  // namespace

// malloc(0) may answer null, which Counted would take for exhausted memory, so a request for
// nothing becomes one byte.
void* operator new(size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](size_t size) { return Counted(std::malloc(size ? size : 1)); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { Uncounted(block); }

namespace plexudo::bench {

std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

std::vector<MemoryRow>& MemoryRows() {
  static std::vector<MemoryRow> rows;
  return rows;
}

// The library may call the lambda several times while it settles the iteration count, and prepare
// runs in each call. It stands before the loop over state, where the clock starts.
void Register(const std::string& name, std::function<std::function<void()>()> prepare) {
  benchmark::RegisterBenchmark(name.c_str(), [prepare](benchmark::State& state) {
    const std::function<void()> body = prepare();
    for (auto _ : state) body();
  });
}

size_t LiveHeap() { return live_bytes.load(); }
size_t PeakHeap() { return peak_bytes.load(); }
// The peak restarts at the bytes live now, not at zero, so a caller subtracts the live figure it
// read just before.
void ResetPeak() { peak_bytes.store(live_bytes.load()); }

// Growth can be negative, so each unit is chosen by both bounds: 1536 gives "1.5 KiB" and -2048
// gives "-2.0 KiB".
std::string Bytes(double bytes) {
  char text[32];
  if (bytes >= 1 << 20 || bytes <= -(1 << 20)) {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
  } else if (bytes >= 1024 || bytes <= -1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  }
  return text;
}

namespace {

// The console report as usual, and each run's time per iteration kept by name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The accumulated time covers all iterations of a run and is divided by their number.
    // Aggregates and failed runs are left out, and a later run of the same name replaces the
    // earlier one.
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

std::string Duration(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
  }
  return text;
}

std::string Machine() {
  std::string cpu = "unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) {
      // The + 2 steps over the colon and the space after it. The first processor's line is enough,
      // and without a readable file the fallback text stays.
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) + " threads";
}

}  // namespace
}  // namespace plexudo::bench

int main(int argc, char** argv) {
  using namespace plexudo::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Registering also fills the tables of rows, so both calls come before the run and before any
  // printing.
  RegisterPlaceholderBenchmarks();
  RegisterConnectionBenchmarks();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRatios, each against its baseline measured in this run (%s)\n\n", Machine().c_str());
  std::printf("| %-46s | %10s | %10s | %8s | %-7s |\n", "Row", "Measured", "Baseline", "Ratio", "Target");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(10, '-').c_str(), std::string(9, '-').c_str());
  for (const Row& row : Rows()) {
    const auto subject = reporter.seconds.find(row.subject);
    const auto baseline = reporter.seconds.find(row.baseline);
    if (subject == reporter.seconds.end() || baseline == reporter.seconds.end()) continue;  // filtered out
    // The ratio is measured time over baseline time, so 2.00x means twice as long as the baseline.
    std::printf("| %-46s | %10s | %10s | %7.2fx | %-7s |\n", row.label.c_str(), Duration(subject->second).c_str(),
                Duration(baseline->second).c_str(), subject->second / baseline->second, row.target.c_str());
  }
  // Only the presence of the variable counts, so even an empty value leaves the memory rows out.
  // Their measuring happens inside the loop below, after all timed runs are over.
  if (std::getenv("PLEXUDO_BENCH_NO_MEMORY") == nullptr) {
    std::printf("\nMemory (operator new and delete of this process)\n\n");
    std::printf("| %-60s | %-28s |\n", "Row", "Measured");
    std::printf("|%s|%s|\n", std::string(62, '-').c_str(), std::string(30, '-').c_str());
    for (const MemoryRow& row : MemoryRows())
      std::printf("| %-60s | %-28s |\n", row.label.c_str(), row.measure().c_str());
  }
  ReleaseConnectionBenchmarks();
  benchmark::Shutdown();
  return 0;
}
