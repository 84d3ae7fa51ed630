#!/usr/bin/env bash
# Builds the benchmarks in Release and prints each figure as a ratio to its baseline.
# Every program runs and every ratio is printed; the exit status is non-zero at the end when a
# bar was missed, a figure is missing or a program failed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# KORVAIN_BENCH_BUILD_DIR may name an existing Release tree with the benchmarks on: it is built
# as it is configured, never reconfigured. A directory without a tree is configured here.
BUILD=${KORVAIN_BENCH_BUILD_DIR:-$ROOT/build-bench}

./scripts/deps.sh
if [ -f "$BUILD/CMakeCache.txt" ]; then
  cached() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
  if [ "$(cached CMAKE_BUILD_TYPE)" != Release ] || [ "$(cached KORVAIN_BUILD_BENCH)" != ON ] ||
     [ "$(cached KORVAIN_SANITIZE)" = ON ]; then
    echo "bench: $BUILD is not a Release tree with the benchmarks on and no sanitizers" >&2
    exit 1
  fi
else
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAIN_SANITIZE=OFF \
        -DKORVAIN_BUILD_BENCH=ON -DKORVAIN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j "${KORVAIN_BENCH_JOBS:-$(nproc)}"

# The client plays and records (bench_calldirector, the calls before the idle figures, the
# client after its log-in): a PulseAudio server of this run's own, with a null sink and a steady
# tone as the default source (the microphone).
PULSE_DIR=$(mktemp -d)
HOME=$PULSE_DIR XDG_RUNTIME_DIR=$PULSE_DIR XDG_CONFIG_HOME=$PULSE_DIR \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=false \
    --load="module-null-sink sink_name=nullsink rate=48000 channels=2" \
    --load="module-sine-source source_name=tone rate=48000 frequency=440" \
    --load="module-native-protocol-unix socket=$PULSE_DIR/native auth-anonymous=1" \
    --log-target=stderr >"$PULSE_DIR/pulse.log" 2>&1 &
PULSE_PID=$!
trap 'kill "$PULSE_PID" 2>/dev/null; rm -rf "$PULSE_DIR"' EXIT
export PULSE_SERVER=unix:$PULSE_DIR/native
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

# The client's start-up on a fresh and a warm profile beside two minimal programs (with
# "startup"), then the client after a log-in with the benchmarks' contact list, served by the
# development server. Both under Xvfb; the log-in is typed with xdotool (scripts/deps.sh installs
# it). A subshell: what it exports stays with the log-in. Non-zero when a bar was missed.
startup_and_login() (
  XVFB=(xvfb-run -a -s "-screen 0 1280x800x24")
  status=0
  if [ "$1" = startup ]; then
    "${XVFB[@]}" python3 "$ROOT/bench/startup/startup.py" "$BUILD/src/app/korvain" \
        "$BUILD/bench/startup_widgets" "$BUILD/bench/startup_qml" \
        "${KORVAIN_BENCH_REPETITIONS:-5}" || status=1
  fi
  # The log-in runs with the GStreamer plug-ins a desktop has besides the base and good ones
  # (gstreamer1.0-plugins-bad, whose video sinks probe the display hardware when a player is
  # made), unpacked into the build tree for this run alone, not installed.
  GST_BAD=$BUILD/gstreamer-plugins-bad
  if [ ! -d "$GST_BAD/usr" ]; then
    rm -rf "$GST_BAD" && mkdir -p "$GST_BAD"
    (cd "$GST_BAD" && apt-get download -q gstreamer1.0-plugins-bad libgstreamer-plugins-bad1.0-0 \
       >/dev/null 2>&1 && for deb in *.deb; do dpkg -x "$deb" .; done && rm -f ./*.deb) ||
      echo "bench: no gstreamer1.0-plugins-bad to unpack; the log-in runs without it" >&2
  fi
  GST_LIBS=$(find "$GST_BAD" -maxdepth 4 -type d -name gstreamer-1.0 -path '*/lib/*' 2>/dev/null | head -1)
  [ -z "$GST_LIBS" ] || export GST_PLUGIN_PATH=$GST_LIBS LD_LIBRARY_PATH=${GST_LIBS%/gstreamer-1.0}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  "${XVFB[@]}" python3 "$ROOT/bench/startup/login.py" "$BUILD/src/app/korvain" \
      "$BUILD/tests/server/korvain-devserver" "$ROOT/tests/server/fixtures" \
      "$BUILD/bench/startup_bare_page" "${KORVAIN_BENCH_LOGIN_REPETITIONS:-3}" || status=1
  [ "$status" -eq 0 ] || echo "bench: a start-up or log-in bar was missed" >&2
  exit "$status"
)

# `bench.sh startup`: the start-up and log-in figures alone; `bench.sh login`: the log-in's alone.
# With no argument they run first, before every other figure, and count in the final status.
if [ "${1:-}" = startup ] || [ "${1:-}" = login ]; then
  startup_and_login "$1" || exit 1
  exit 0
fi
failed=()
if [ -z "${1:-}" ]; then
  echo "== start-up and log-in"
  startup_and_login startup || failed+=("startup")
fi

# Many short repetitions in a shuffled order, so that a figure and its baseline see the same
# machine: on a shared machine the speed drifts over seconds, and measured one after the other
# the two would each catch a different part of the drift. The medians are compared.
export TMPDIR=${TMPDIR:-/tmp} QT_QPA_PLATFORM=offscreen
reports=()
call_programs=(bench_barepion bench_calls bench_calldirector bench_ringing bench_idle)
# `bench.sh ringing`: the callee's call window alone, its rounds and its ratios; `bench.sh idle`:
# the idle client's alone.
only=()
if [ "${1:-}" = ringing ]; then
  call_programs=(bench_ringing)
  only=(--only=BM_Ringing)
elif [ "${1:-}" = idle ]; then
  call_programs=(bench_idle)
  only=(--only=BM_Idle)
fi
for program in "$BUILD"/bench/bench_*; do
  [ ${#only[@]} -eq 0 ] || break
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  case " ${call_programs[*]} " in *" $name "*) continue ;; esac
  json="$BUILD/$name.json"
  rm -f "$json"
  echo "== $name"
  if "$program" --benchmark_repetitions="${KORVAIN_BENCH_REPETITIONS:-15}" \
      --benchmark_min_time="${KORVAIN_BENCH_MIN_TIME:-0.1}" \
      --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true \
      --benchmark_out="$json" --benchmark_out_format=json; then
    :
  else
    echo "$name: exit status $?" >&2
    failed+=("$name")
  fi
  if [ -s "$json" ]; then reports+=("$json"); fi
done

# bench_barepion (Go, bare pion pairs) is the baseline of bench_calls and bench_calldirector;
# they, bench_ringing (a process per first call) and bench_idle (half-minute idle windows)
# measure whole runs of seconds each, so they take turns below instead: one run each
# per round (KORVAIN_BENCH_CALL_RUNS rounds, 3 by default), in a shuffled order, so that a figure
# and its baseline in another process see the same stretch of the machine; ratios.py takes each
# ratio or margin within a round and compares the median of the rounds' values.
# A round that fails is left out (a loaded machine now and then keeps a pair from connecting);
# a program whose rounds mostly fail has failed.
rounds=${KORVAIN_BENCH_CALL_RUNS:-3}
declare -A round_failures=()
for ((round = 1; round <= rounds; round++)); do
  for name in $(printf '%s\n' "${call_programs[@]}" | shuf); do
    program="$BUILD/bench/$name"
    [ -f "$program" ] && [ -x "$program" ] || continue
    json="$BUILD/$name.round$round.json"
    rm -f "$json"
    echo "== $name, round $round of $rounds"
    runner=()
    # The callee's call window is timed to its exposure on an X server, as a user would see it;
    # the idle client runs its QML views there too.
    if [ "$name" = bench_ringing ] || [ "$name" = bench_idle ]; then
      runner=(xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb)
    fi
    if "${runner[@]}" "$program" --runs=1 --benchmark_out="$json" --benchmark_out_format=json; then
      if [ -s "$json" ]; then reports+=("$json"); fi
    else
      echo "$name: exit status $?, round $round left out" >&2
      round_failures[$name]=$(( ${round_failures[$name]:-0} + 1 ))
    fi
  done
done
for name in "${!round_failures[@]}"; do
  if [ $(( 2 * round_failures[$name] )) -gt "$rounds" ]; then failed+=("$name"); fi
done

echo "== ratios (medians)"
python3 "$ROOT/bench/ratios.py" "${only[@]}" "${reports[@]}" || failed+=("bars")
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
