#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, side by side.
# KORVAIN_FUZZ_BUILD_DIR may name a build that already has them (scripts/test.sh passes its own).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=${KORVAIN_FUZZ_SECONDS:-30}

if ! grep -q '^KORVAIN_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKORVAIN_FUZZ=ON -DKORVAIN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target korvain_fuzz_targets

names=()
for target in "$BUILD"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzz: $name for ${SECONDS_EACH}s"
  ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$SECONDS_EACH" -max_len=65536 \
      -artifact_prefix="$BUILD/$name-" -rss_limit_mb=4096 -print_final_stats=0 \
      "$corpus" "$ROOT/fuzz/seeds/$name" >"$BUILD/$name.log" 2>&1 &
  names+=("$name:$!")
done

failed=0
for entry in "${names[@]}"; do
  name=${entry%%:*}
  if wait "${entry##*:}"; then
    echo "fuzz: $name: $(grep '^Done' "$BUILD/$name.log" | tail -n 1)"
  else
    tail -n 60 "$BUILD/$name.log"
    echo "fuzz: $name found a failure"
    failed=1
  fi
done
exit "$failed"
