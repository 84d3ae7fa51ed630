#!/usr/bin/env bash
# Builds the client and the development server, starts the server with the demo accounts and the
# client connected to it, in a settings location of its own. Needs a display; set
# KORVAIN_RUN_XVFB=1 to run under xvfb-run without one (nothing to see, but it starts and logs).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_RUN_BUILD_DIR:-$ROOT/build-run}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${KORVAIN_RUN_XVFB:-0}" != 1 ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "        Run it in a desktop session, or with KORVAIN_RUN_XVFB=1 to start it under xvfb-run." >&2
  exit 1
fi

./scripts/deps.sh

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAIN_BUILD_TESTS=ON
cmake --build "$BUILD" -j "$(nproc)" --target korvain korvain-devserver

# A fresh settings location: never the user's own settings, session or keys.
SANDBOX=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$SANDBOX"
}
trap cleanup EXIT INT TERM
export XDG_CONFIG_HOME=$SANDBOX/config XDG_DATA_HOME=$SANDBOX/data XDG_CACHE_HOME=$SANDBOX/cache
mkdir -p "$XDG_CONFIG_HOME/Korvain" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

SERVER_LOG=$SANDBOX/devserver.log
"$BUILD/tests/server/korvain-devserver" >"$SERVER_LOG" 2>&1 &
SERVER_PID=$!
ADDRESS=
for _ in $(seq 1 100); do
  ADDRESS=$(sed -n 's/^Server address for the client: //p' "$SERVER_LOG")
  [ -n "$ADDRESS" ] && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    cat "$SERVER_LOG" >&2
    echo "run.sh: the development server did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$ADDRESS" ]; then
  echo "run.sh: the development server printed no address." >&2
  exit 1
fi

# The server is the only one in the list and the last one connected, so the client connects to it
# at once and shows the log-in page.
cat >"$XDG_CONFIG_HOME/Korvain/Korvain.conf" <<CONF
[General]
servers=$ADDRESS
currentServer=wss://$ADDRESS
lastConnectedServer=wss://$ADDRESS
CONF

echo
sed -n '/^Demo logins/,/^Registration codes/p' "$SERVER_LOG"
echo "Server: wss://$ADDRESS (log: the client's terminal shows the client's own lines)"
echo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a "$BUILD/src/app/korvain" "$@"
else
  "$BUILD/src/app/korvain" "$@"
fi
