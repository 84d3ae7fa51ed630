#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a budget of executions, side by side.
# KORVAIN_FUZZ_BUILD_DIR may name a build that already has them (scripts/test.sh passes its own).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
# Multiplies every budget below: KORVAIN_FUZZ_SCALE=20 for a longer run by hand.
SCALE=${KORVAIN_FUZZ_SCALE:-1}
# A fuzzer still running after this long stops there; it says so, and the run does not fail.
SECONDS_CAP=${KORVAIN_FUZZ_SECONDS:-240}

# Executions per fuzzer, its seeds included: every seed and some thousands of mutations, sized so
# that all of them side by side on two cores of the sanitised Debug build end in one to two
# minutes.
declare -A RUNS=(
  [fuzz_buffer]=60000
  [fuzz_container]=3000
  [fuzz_filetransfer]=60000
  [fuzz_dispatch]=8000
  [fuzz_history]=15000
  [fuzz_organisation]=4000
  [fuzz_vault]=12000
  [fuzz_calls]=5000
  [fuzz_filerecords]=3000
  # The whole client against the test server: each input costs about half a second of a core,
  # its seeds of frames at scale (thousands of entries, members or ids) a few seconds each, so
  # its 69 seeds and some fifty mutations.
  [fuzz_client]=120
  [fuzz_picture]=200
)
# More options of a fuzzer, after the common ones (64 KiB inputs, 4 GiB). The client's fuzzer
# finds freezes and costly inputs by the processor time its GUI thread spends, in one piece and
# in one input; the time-out on the clock is only for an input that hangs, far above what its
# costliest sound input (twenty seconds of a core) takes on two cores shared with every other
# fuzzer and a busy machine.
# The picture fuzzer reads inputs as large as a picture from outside (1 MiB) and fails on a bomb:
# more memory than a picked file's decoding may hold within the bounds it sets for itself (64 MiB,
# a few times that under ASan with its quarantine), or more processor time than any picture
# within them takes (it checks that itself: a busy machine stretches the wall clock); the timeout
# only catches a hang.
declare -A OPTIONS=(
  [fuzz_client]="-timeout=600"
  [fuzz_picture]="-max_len=1048576 -rss_limit_mb=1536 -timeout=120"
)

if ! grep -q '^KORVAIN_FUZZ:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKORVAIN_FUZZ=ON -DKORVAIN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target korvain_fuzz_targets

names=()
declare -A budget
for target in "$BUILD"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="$ROOT/fuzz/seeds/$name"
  runs=$(( ${RUNS[$name]:-5000} * SCALE ))
  # Each run starts from the seeds alone, so that its length depends on the budget only.
  corpus="$BUILD/corpus/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  # A fuzzer's words, where its comparisons are out of libFuzzer's sight.
  extra=(${OPTIONS[$name]:-})
  if [ -f "$seeds.dict" ]; then
    extra+=(-dict="$seeds.dict")
  fi
  echo "fuzz: $name: $(find "$seeds" -type f | wc -l) seeds, $runs runs"
  # Leaks are looked for once, at the end: after every input that leaves a cache filled (Qt
  # fills many) the check would run the input again and scan the whole heap.
  ASAN_OPTIONS=detect_leaks=1 "$target" -runs="$runs" -max_total_time="$SECONDS_CAP" \
      -detect_leaks=0 -max_len=65536 -artifact_prefix="$BUILD/$name-" -rss_limit_mb=4096 \
      -print_final_stats=0 ${extra[@]+"${extra[@]}"} "$corpus" "$seeds" >"$BUILD/$name.log" 2>&1 &
  names+=("$name:$!")
  budget[$name]=$runs
done

failed=0
for entry in "${names[@]}"; do
  name=${entry%%:*}
  if wait "${entry##*:}"; then
    done_line=$(grep '^Done' "$BUILD/$name.log" | tail -n 1)
    echo "fuzz: $name: $done_line"
    done_runs=$(echo "$done_line" | awk '{print $2}')
    if [ "${done_runs:-0}" -lt "${budget[$name]}" ]; then
      echo "fuzz: $name stopped after ${SECONDS_CAP}s, short of its ${budget[$name]} runs"
    fi
  else
    tail -n 60 "$BUILD/$name.log"
    echo "fuzz: $name found a failure"
    failed=1
  fi
done
exit "$failed"
