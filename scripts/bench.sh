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

# `bench.sh startup`: only the client's start-up figures, under Xvfb beside two minimal programs.
if [ "${1:-}" = startup ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" python3 "$ROOT/bench/startup/startup.py" \
      "$BUILD/src/app/korvain" "$BUILD/bench/startup_widgets" "$BUILD/bench/startup_qml" \
      "${KORVAIN_BENCH_REPETITIONS:-5}"
fi

export TMPDIR=${TMPDIR:-/tmp} QT_QPA_PLATFORM=offscreen
for program in "$BUILD"/bench/bench_*; do
  [ -x "$program" ] || continue
  json="$BUILD/$(basename "$program").json"
  "$program" --benchmark_repetitions=${KORVAIN_BENCH_REPETITIONS:-5} \
      --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
  python3 "$ROOT/bench/ratios.py" "$json"
done
