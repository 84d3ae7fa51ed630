#!/usr/bin/env bash
# Installs what is missing, builds with ASan + UBSan, runs every test. What CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_TEST_BUILD_DIR:-$ROOT/build-test}

./scripts/deps.sh

export LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
# Tests never see the user's settings, data or runtime directories.
SANDBOX=$(mktemp -d)
trap 'rm -rf "$SANDBOX"' EXIT
export HOME=$SANDBOX/home XDG_CONFIG_HOME=$SANDBOX/config XDG_DATA_HOME=$SANDBOX/data \
       XDG_CACHE_HOME=$SANDBOX/cache XDG_RUNTIME_DIR=$SANDBOX/run TMPDIR=$SANDBOX/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A session bus address that answers nothing: without one, libdbus forks dbus-launch to look for
# a bus, and a fork of a threaded, sanitised client can hang before its exec, the client with it.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-session-bus

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# clang: it compiles this code about twice as fast as GCC, and the same build serves the fuzzers.
# Line tables are all the sanitisers' reports need, and they compile and link faster than full
# debug information.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
      -DKORVAIN_SANITIZE=ON -DKORVAIN_FUZZ=ON -DKORVAIN_BUILD_TESTS=ON
cmake --build "$BUILD" -j "$(nproc)"

# The fuzzers get a bounded run first, so that CTest's summary is the last thing printed.
if [ "${KORVAIN_SKIP_FUZZ:-0}" != 1 ]; then
  KORVAIN_FUZZ_BUILD_DIR=$BUILD ./scripts/fuzz.sh
fi

# Sound goes to a null sink of a PulseAudio server of the run's own.
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=nullsink rate=48000 channels=2" \
    --load=module-native-protocol-unix --log-target=stderr >"$SANDBOX/pulse.log" 2>&1 &
PULSE_PID=$!
trap 'kill "$PULSE_PID" 2>/dev/null; rm -rf "$SANDBOX"' EXIT
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

cd "$BUILD"
# One test more than there are processors: a fifth of the tests' time is spent waiting on their
# servers, clients and timers, and another test fills it.
ctest --output-on-failure -j "$(( $(nproc) + 1 ))"
