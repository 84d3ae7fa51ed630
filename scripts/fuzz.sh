#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number of executions, a few
# side by side. KORVAIN_FUZZ_BUILD_DIR may name a build that already has them (scripts/test.sh
# passes its own).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
# Multiplies every number of mutations below: KORVAIN_FUZZ_SCALE=20 for a longer run by hand.
SCALE=${KORVAIN_FUZZ_SCALE:-1}
# libFuzzer's mutations follow this seed: every machine runs the same inputs.
SEED=${KORVAIN_FUZZ_SEED:-1}
# Fuzzers side by side: one per processor the run may use (two where CI pins it to two).
SLOTS=${KORVAIN_FUZZ_SLOTS:-$(nproc)}
# Only for a fuzzer that hangs between inputs (an input that hangs fails on -timeout): far above
# what any budget below takes. A fuzzer still running then stops, says so, and the run does not
# fail.
SECONDS_CAP=${KORVAIN_FUZZ_SECONDS:-1500}

# Each fuzzer replays its seeds whole, then runs this many mutations: a fixed number of
# executions, the same on every machine. Sized from what each costs on two cores that other work
# keeps busy (the sanitised Debug build, two fuzzers side by side): the client's fuzzer takes
# four to seven minutes there, and the others together about as long in the other slot.
declare -A MUTATIONS=(
  [fuzz_buffer]=30000
  [fuzz_container]=1000
  [fuzz_filetransfer]=30000
  [fuzz_dispatch]=5000
  [fuzz_history]=8000
  [fuzz_organisation]=1200
  [fuzz_vault]=6000
  [fuzz_calls]=1000
  [fuzz_filerecords]=640
  # The whole client against the test server: most of its time goes to its seeds, frames at
  # scale (thousands of entries, members or ids) of a few seconds each; a mutation costs about
  # as much.
  [fuzz_client]=24
  [fuzz_picture]=100
)
# The costliest first, so that the slots end together.
ORDER=(fuzz_client fuzz_filerecords fuzz_calls fuzz_container fuzz_organisation fuzz_picture
       fuzz_vault fuzz_history fuzz_dispatch fuzz_buffer fuzz_filetransfer)
# More options of a fuzzer, after the common ones (64 KiB inputs, 4 GiB). The client's fuzzer
# finds freezes and costly inputs by the processor time its GUI thread spends, in one piece and
# in one input; the time-out on the clock is only for an input that hangs, far above what its
# costliest sound input (twenty seconds of a core) takes on two busy cores shared with another
# fuzzer.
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

# Every built fuzzer, those named above in their order.
names=()
for name in "${ORDER[@]}"; do
  [ -x "$BUILD/fuzz/$name" ] && names+=("$name")
done
for target in "$BUILD"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  [[ " ${names[*]} " == *" $name "* ]] || names+=("$name")
done

declare -A budget started fuzzer_of
launch() {
  local name=$1
  local seeds="$ROOT/fuzz/seeds/$name"
  local count
  count=$(find "$seeds" -type f 2>/dev/null | wc -l || true)
  # libFuzzer runs an empty input before the seeds.
  local runs=$(( 1 + count + ${MUTATIONS[$name]:-2000} * SCALE ))
  # Each run starts from the seeds alone, so that its length depends on the budget only.
  local corpus="$BUILD/corpus/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  local extra=(${OPTIONS[$name]:-})
  # A fuzzer's words, where its comparisons are out of libFuzzer's sight.
  if [ -f "$seeds.dict" ]; then
    extra+=(-dict="$seeds.dict")
  fi
  echo "fuzz: $name: $count seeds, then $(( runs - 1 - count )) mutations"
  # Leaks are looked for once, at the end: after every input that leaves a cache filled (Qt
  # fills many) the check would run the input again and scan the whole heap.
  ASAN_OPTIONS=detect_leaks=1 "$BUILD/fuzz/$name" -runs="$runs" -seed="$SEED" \
      -max_total_time="$SECONDS_CAP" -detect_leaks=0 -max_len=65536 \
      -artifact_prefix="$BUILD/$name-" -rss_limit_mb=4096 -print_final_stats=0 \
      ${extra[@]+"${extra[@]}"} "$corpus" "$seeds" >"$BUILD/$name.log" 2>&1 &
  fuzzer_of[$!]=$name
  budget[$name]=$runs
  started[$name]=$SECONDS
}

failed=0
# Reports the next fuzzer to end.
reap() {
  local pid status=0
  wait -n -p pid || status=$?
  local name=${fuzzer_of[$pid]}
  local took=$(( SECONDS - started[$name] ))
  if [ "$status" -eq 0 ]; then
    local done_line done_runs
    done_line=$(grep '^Done' "$BUILD/$name.log" | tail -n 1)
    echo "fuzz: $name: $done_line (${took}s)"
    done_runs=$(echo "$done_line" | awk '{print $2}')
    if [ "${done_runs:-0}" -lt "${budget[$name]}" ]; then
      echo "fuzz: $name stopped after ${SECONDS_CAP}s, short of its ${budget[$name]} runs"
    fi
  else
    tail -n 60 "$BUILD/$name.log"
    echo "fuzz: $name found a failure (${took}s)"
    failed=1
  fi
}

phase_start=$SECONDS
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$SLOTS" ]; then
    reap
    running=$(( running - 1 ))
  fi
  launch "$name"
  running=$(( running + 1 ))
done
while [ "$running" -gt 0 ]; do
  reap
  running=$(( running - 1 ))
done
echo "fuzz: ${#names[@]} fuzzers, $SLOTS side by side, in $(( SECONDS - phase_start ))s"
exit "$failed"
