#!/usr/bin/env bash
# Builds the benchmarks in Release and prints each figure as a ratio to its baseline.
# Every program runs and every ratio is printed; the exit status is non-zero at the end when a
# bar was missed, a figure is missing or a program failed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_BENCH_BUILD_DIR:-$ROOT/build-bench}

./scripts/deps.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAIN_SANITIZE=OFF \
      -DKORVAIN_BUILD_BENCH=ON -DKORVAIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${KORVAIN_BENCH_JOBS:-$(nproc)}"

# `bench.sh startup`: the client's start-up on a fresh and a warm profile beside two minimal
# programs, then the client after a log-in with the benchmarks' contact list, served by the
# development server. `bench.sh login`: the latter alone. Both under Xvfb; the log-in is typed
# with xdotool (scripts/deps.sh installs it).
if [ "${1:-}" = startup ] || [ "${1:-}" = login ]; then
  XVFB=(xvfb-run -a -s "-screen 0 1280x800x24")
  status=0
  if [ "$1" = startup ]; then
    "${XVFB[@]}" python3 "$ROOT/bench/startup/startup.py" "$BUILD/src/app/korvain" \
        "$BUILD/bench/startup_widgets" "$BUILD/bench/startup_qml" \
        "${KORVAIN_BENCH_REPETITIONS:-5}" || status=1
  fi
  "${XVFB[@]}" python3 "$ROOT/bench/startup/login.py" "$BUILD/src/app/korvain" \
      "$BUILD/tests/server/korvain-devserver" "$ROOT/tests/server/fixtures" \
      "${KORVAIN_BENCH_LOGIN_REPETITIONS:-3}" || status=1
  [ "$status" -eq 0 ] || echo "bench: a start-up or log-in bar was missed" >&2
  exit "$status"
fi

# bench_barepion (Go, two bare pion peers) is the baseline of bench_calls; both, and
# bench_calldirector (bare facade pairs beside it), take the flags below and measure their own
# runs (KORVAIN_BENCH_CALL_RUNS, 3 by default).
# Many short repetitions in a shuffled order, so that a figure and its baseline see the same
# machine: on a shared machine the speed drifts over seconds, and measured one after the other
# the two would each catch a different part of the drift. The medians are compared.
export TMPDIR=${TMPDIR:-/tmp} QT_QPA_PLATFORM=offscreen
# bench_calldirector plays and records: a PulseAudio server of this run's own, with a null sink
# and a steady tone as the default source (the microphone).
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
failed=()
reports=()
for program in "$BUILD"/bench/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  json="$BUILD/$name.json"
  rm -f "$json"
  runs=()
  case $name in
    bench_calls|bench_barepion|bench_calldirector) runs=(--runs="${KORVAIN_BENCH_CALL_RUNS:-3}") ;;
  esac
  echo "== $name"
  if "$program" --benchmark_repetitions="${KORVAIN_BENCH_REPETITIONS:-15}" \
      --benchmark_min_time="${KORVAIN_BENCH_MIN_TIME:-0.1}" \
      --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true \
      --benchmark_out="$json" --benchmark_out_format=json "${runs[@]}"; then
    :
  else
    echo "$name: exit status $?" >&2
    failed+=("$name")
  fi
  if [ -s "$json" ]; then reports+=("$json"); fi
done

echo "== ratios (medians)"
python3 "$ROOT/bench/ratios.py" "${reports[@]}" || failed+=("bars")
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
