#pragma once
// The benchmarks' shared parts: each row of the table pairs a measured benchmark with the
// baseline it is compared against in the same run; the heap is counted for the memory rows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plexudo::bench {

struct Row {
  std::string label;     // what is compared
  std::string subject;   // benchmark name of what is measured
  std::string baseline;  // benchmark name of what it is compared with
  std::string target;    // e.g. "<= 3x", or "" for none
};

struct MemoryRow {
  std::string label;
  std::function<std::string()> measure;  // runs once, answers the figure as text
};

std::vector<Row>& Rows();
std::vector<MemoryRow>& MemoryRows();

// Registers a benchmark. Each time it runs, prepare sets up what it needs, untimed, and answers
// the body that is timed once per iteration.
void Register(const std::string& name, std::function<std::function<void()>()> prepare);

// The heap of this process as counted by operator new and delete: bytes live now, and the most
// bytes live since the last ResetPeak.
size_t LiveHeap();
size_t PeakHeap();
void ResetPeak();

std::string Bytes(double bytes);

void RegisterPlaceholderBenchmarks();
void RegisterConnectionBenchmarks();
void ReleaseConnectionBenchmarks();

}  // namespace plexudo::bench
