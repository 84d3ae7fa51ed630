#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=${KORVAIN_FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVAIN_FUZZ=ON -DKORVAIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target korvain_fuzz_targets

for target in "$BUILD"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzz: $name for ${SECONDS_EACH}s"
  ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$SECONDS_EACH" -max_len=65536 -artifact_prefix="$BUILD/" \
      -rss_limit_mb=4096 -print_final_stats=0 "$corpus" "$ROOT/fuzz/seeds/$name" 2>"$BUILD/$name.log" \
    || { tail -n 60 "$BUILD/$name.log"; echo "fuzz: $name found a failure"; exit 1; }
  tail -n 1 "$BUILD/$name.log"
done
