#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS on its own corpus, started from the seeds in
# tests/fuzz/corpus/<target>/, and prints per target the executions, the corpus and any finding
# (kept in BUILD/fuzz-runs/<target>/findings/). Exit 1 when a target found something.
#   tests/fuzz/run.sh BUILD [SECONDS]
set -uo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
runs=$build/fuzz-runs
targets="placeholders security_string scenario_reader parameter_records"
passed=0
failed=0
total=0
for target in $targets; do
  work=$runs/$target
  mkdir -p "$work/corpus" "$work/findings"
  cp -n "$here/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
  log=$work/log.txt
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >"$log" 2>&1
  code=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  execs=${execs:-0}
  total=$((total + execs))
  inputs=$(find "$work/corpus" -type f | wc -l)
  if [ "$code" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz $target: $execs runs in ${seconds} s, $inputs inputs in its corpus, no finding"
  else
    failed=$((failed + 1))
    echo "fuzz $target: FAILED after $execs runs (exit $code); the input is in $work/findings/:"
    ls "$work/findings/"
    grep -E "ERROR|SUMMARY|#[0-9]+ 0x" "$log" | head -20
  fi
done
echo "fuzz: $total runs in all"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
