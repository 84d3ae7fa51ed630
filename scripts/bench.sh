#!/usr/bin/env bash
# Builds the benchmarks in Release and prints each figure as a ratio to its baseline.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_BENCH_BUILD_DIR:-$ROOT/build-bench}

./scripts/deps.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAIN_BUILD_BENCH=ON \
      -DKORVAIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export TMPDIR=${TMPDIR:-/tmp} QT_QPA_PLATFORM=offscreen
for program in "$BUILD"/bench/bench_*; do
  [ -x "$program" ] || continue
  json="$BUILD/$(basename "$program").json"
  "$program" --benchmark_repetitions=${KORVAIN_BENCH_REPETITIONS:-5} \
      --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
  python3 "$ROOT/bench/ratios.py" "$json"
done
