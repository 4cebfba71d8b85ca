#pragma once
// The benchmarks' shared parts. Each row pairs what is measured with its baseline; the two run
// interleaved (measured, baseline, measured, baseline, ...) in the same repetitions, and the row
// shows the median of the repetitions' ratios with their spread. The heap is counted for the
// memory rows, and the process's disk syncs for the sync rows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plexudo::bench {

// One side of a row: run is timed; before, when given, runs untimed before each run.
struct Side {
  std::function<void()> run;
  std::function<void()> before;
};

struct Pair {
  Side measured;
  Side baseline;
};

struct Row {
  std::string label;                // what is compared
  double target = 0;                // the most the median ratio may be; 0 for none
  std::function<Pair()> prepare;    // sets up, untimed, and answers the two sides
};

struct MemoryRow {
  std::string label;
  std::function<std::string()> measure;  // runs once, answers the figure as text
};

// A figure counted rather than timed, with the most it may be.
struct CountRow {
  std::string label;
  double target = 0;
  std::function<double()> measure;
};

std::vector<Row>& Rows();
std::vector<MemoryRow>& MemoryRows();
std::vector<CountRow>& CountRows();

// The heap of this process as counted by operator new and delete: bytes live now, and the most
// bytes live since the last ResetPeak.
size_t LiveHeap();
size_t PeakHeap();
void ResetPeak();

// fdatasync and fsync calls made by this process so far, by any library in it.
size_t DiskSyncs();

std::string Bytes(double bytes);

void RegisterPlaceholderBenchmarks();
void RegisterConnectionBenchmarks();
void ReleaseConnectionBenchmarks();

}  // namespace plexudo::bench
