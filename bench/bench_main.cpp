// Runs every row: its measured side and its baseline interleaved, repetition after repetition,
// then prints each row's median ratio with the lowest and highest, the memory rows and the sync
// counts. Nothing here fails on a time.
//
//   plexudo_bench [--filter=TEXT] [--reps=N] [--min-time=SECONDS]
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

#include "bench/bench_table.h"

namespace {
// Holds usable block sizes as malloc reports them, not the sizes asked for. Counted adds and
// Uncounted subtracts the same figure, so freeing a block brings the total back to where it was.
std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};
std::atomic<size_t> disk_syncs{0};

// Set by ResetPeak and not cleared again. The memory rows run last in main, so the timed rows
// before them pay one load per allocation here and skip the compare-and-swap loop below.
std::atomic<bool> tracking_peak{false};  // only the memory rows follow the peak

// Takes the result of malloc directly, so a failed allocation arrives as null and becomes
// std::bad_alloc, which callers of operator new expect in place of a null pointer.
void* Counted(void* block) {
  if (!block) throw std::bad_alloc();
  const size_t size = malloc_usable_size(block);
  const size_t now = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
  if (tracking_peak.load(std::memory_order_relaxed)) {
    size_t peak = peak_bytes.load();
    // A failed exchange reloads peak with the value another thread stored, so the loop ends either
    // when this total is written or when a higher one already stands.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
  }
  return block;
}

void Uncounted(void* block) noexcept {
  if (!block) return;
  // The size has to be read before free, since the block may not be touched afterwards.
  live_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}
}  // namespace

// A request for zero bytes becomes one byte: malloc(0) may answer null, which Counted would take
// for running out of memory.
void* operator new(size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](size_t size) { return Counted(std::malloc(size ? size : 1)); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
// The size handed in is ignored. What was added is the usable size, which can be larger, and
// subtracting the smaller figure would make the live count creep upwards.
void operator delete(void* block, size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { Uncounted(block); }

// Every sync of the process comes through here (SQLite's included, which the executable's own
// definition takes the place of), and is counted before it goes to the kernel.
extern "C" int fdatasync(int fd) __THROW {
  disk_syncs.fetch_add(1);
  // Goes to the kernel by number, because calling fdatasync by name would come back into this
  // function. A failure still gives -1 with errno set, and the call has been counted by then.
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
extern "C" int fsync(int fd) __THROW {
  disk_syncs.fetch_add(1);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace plexudo::bench {

// A local static is built on the first call, so the registering functions in other files can
// append without depending on the order in which globals are initialised.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

std::vector<MemoryRow>& MemoryRows() {
  static std::vector<MemoryRow> rows;
  return rows;
}

std::vector<CountRow>& CountRows() {
  static std::vector<CountRow> rows;
  return rows;
}

size_t LiveHeap() { return live_bytes.load(); }
size_t PeakHeap() { return peak_bytes.load(); }
// The peak restarts from the bytes live now, not from zero. A caller that reads LiveHeap just
// before can therefore subtract that figure from PeakHeap and get the extra heap used since.
void ResetPeak() {
  tracking_peak.store(true);
  peak_bytes.store(live_bytes.load());
}
size_t DiskSyncs() { return disk_syncs.load(); }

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

using Clock = std::chrono::steady_clock;

// Seconds per run of a side, over iterations runs.
double Time(const Side& side, size_t iterations) {
  // Without a before step the clock is read once around the whole loop, so its cost is spread over
  // the runs. With one, each run is timed by itself to keep the preparation out, and each run
  // carries its own clock reading.
  if (!side.before) {
    const auto start = Clock::now();
    for (size_t i = 0; i < iterations; ++i) side.run();
    return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(iterations);
  }
  double total = 0;
  for (size_t i = 0; i < iterations; ++i) {
    side.before();
    const auto start = Clock::now();
    side.run();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return total / static_cast<double>(iterations);
}

// Runs enough for one repetition to take about min_time.
size_t Iterations(const Side& side, double min_time) {
  size_t iterations = 1;
  for (;;) {
    const double each = Time(side, iterations);
    const double total = each * static_cast<double>(iterations);
    // Trials grow as 1, 8, 64 and so on until one lasts a quarter of min_time, and the time per
    // run then sets the count. With min_time 0.05 and a run of 1 us, the trial of 32,768 runs is
    // the first past 12.5 ms, and the answer is 50,000. The floor of 1e-9 avoids dividing by zero,
    // and a side slower than min_time still gets one run.
    if (total >= min_time / 4 || iterations >= (size_t{1} << 30))
      return std::max<size_t>(1, static_cast<size_t>(min_time / std::max(each, 1e-9)));
    iterations *= 8;
  }
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty, which main
// ensures by running at least five repetitions. With six values the answer is the mean of the
// third and fourth.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  // Stays 0 if the file cannot be read; otherwise it takes the first figure, the one-minute
  // average.
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  char text[64];
  std::snprintf(text, sizeof text, ", %u threads, load average %.1f", std::thread::hardware_concurrency(), load);
  return cpu + text;
}

// A target of 0 or less means no verdict, and a value equal to the target counts as met. The word
// is only printed and does not change the exit code.
const char* Verdict(double value, double target) {
  if (target <= 0) return "";
  return value <= target ? "met" : "MISSED";
}

}  // namespace
}  // namespace plexudo::bench

int main(int argc, char** argv) {
  using namespace plexudo::bench;
  std::string filter;
  int reps = 7;
  double min_time = 0.05;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--filter=", 0) == 0) {
      filter = argument.substr(9);
    } else if (argument.rfind("--reps=", 0) == 0) {
      // atoi answers 0 for text that is no number, so "--reps=abc" runs five repetitions just as
      // "--reps=2" does.
      reps = std::max(5, std::atoi(argument.c_str() + 7));
    } else if (argument.rfind("--min-time=", 0) == 0) {
      // Text that is no number gives 0, and Iterations then settles on a single run per
      // repetition.
      min_time = std::atof(argument.c_str() + 11);
    } else {
      std::fprintf(stderr, "usage: %s [--filter=TEXT] [--reps=N (at least 5)] [--min-time=SECONDS]\n", argv[0]);
      return 1;
    }
  }
  // Registration has to come before the loops below, and its order is the order in which the rows
  // are printed.
  RegisterPlaceholderBenchmarks();
  RegisterConnectionBenchmarks();

  std::printf("Each row: measured and baseline interleaved, %d repetitions of about %.2f s a side; the ratio is\n"
              "the median of the repetitions' ratios, with the lowest and the highest.\n%s\n\n",
              reps, min_time, Machine().c_str());
  std::printf("| %-58s | %10s | %10s | %8s | %-17s | %-7s | %-6s |\n", "Row", "Measured", "Baseline", "Ratio",
              "Spread", "Target", "");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(10, '-').c_str(), std::string(19, '-').c_str(),
              std::string(9, '-').c_str(), std::string(8, '-').c_str());
  std::fflush(stdout);
  for (const Row& row : Rows()) {
    // Tested before prepare, so a row that is filtered out costs no set-up.
    if (!filter.empty() && row.label.find(filter) == std::string::npos) continue;
    // Lives for one turn of the loop, so the texts its sides hold are released before the next row
    // prepares its own.
    const Pair pair = row.prepare();
    // Each side gets its own count. Time answers seconds per run, so the two stay comparable when
    // the counts differ widely.
    const size_t measured_runs = Iterations(pair.measured, min_time);
    const size_t baseline_runs = Iterations(pair.baseline, min_time);
    std::vector<double> measured, baseline, ratios;
    for (int rep = 0; rep < reps; ++rep) {
      measured.push_back(Time(pair.measured, measured_runs));
      baseline.push_back(Time(pair.baseline, baseline_runs));
      // Divides neighbours within one repetition, so a slowdown that hits both sides cancels out:
      // 3 over 2 and 6 over 4 both give 1.5. The printed ratio is the median of these and need not
      // equal the quotient of the two printed medians.
      ratios.push_back(measured.back() / baseline.back());
    }
    const double ratio = Median(ratios);
    char spread[48], target[32] = "";
    std::snprintf(spread, sizeof spread, "%.2fx - %.2fx", *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    if (row.target > 0) std::snprintf(target, sizeof target, "<= %gx", row.target);
    std::printf("| %-58s | %10s | %10s | %7.2fx | %-17s | %-7s | %-6s |\n", row.label.c_str(),
                Duration(Median(measured)).c_str(), Duration(Median(baseline)).c_str(), ratio, spread, target,
                Verdict(ratio, row.target));
    std::fflush(stdout);
  }
  if (!CountRows().empty()) {
    std::printf("\nDisk syncs (fdatasync and fsync of this process, SQLite's included)\n\n");
    std::printf("| %-60s | %10s | %-7s | %-6s |\n", "Row", "Counted", "Target", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(62, '-').c_str(), std::string(12, '-').c_str(),
                std::string(9, '-').c_str(), std::string(8, '-').c_str());
    for (const CountRow& row : CountRows()) {
      if (!filter.empty() && row.label.find(filter) == std::string::npos) continue;
      const double count = row.measure();
      char target[32] = "";
      if (row.target > 0) std::snprintf(target, sizeof target, "<= %g", row.target);
      std::printf("| %-60s | %10.1f | %-7s | %-6s |\n", row.label.c_str(), count, target, Verdict(count, row.target));
    }
  }
  // Only the variable's presence matters; set to an empty value it still skips the memory rows.
  if (std::getenv("PLEXUDO_BENCH_NO_MEMORY") == nullptr) {
    std::printf("\nMemory (operator new and delete of this process)\n\n");
    std::printf("| %-60s | %-28s |\n", "Row", "Measured");
    std::printf("|%s|%s|\n", std::string(62, '-').c_str(), std::string(30, '-').c_str());
    for (const MemoryRow& row : MemoryRows()) {
      if (!filter.empty() && row.label.find(filter) == std::string::npos) continue;
      std::printf("| %-60s | %-28s |\n", row.label.c_str(), row.measure().c_str());
    }
  }
  // Has to happen before main returns, while the process's static objects still exist. It is
  // called whatever the filter chose, as resetting an empty bed does nothing.
  ReleaseConnectionBenchmarks();
  return 0;
}
