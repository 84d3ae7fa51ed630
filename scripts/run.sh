#!/usr/bin/env bash
# Builds the client and the development server, starts the server with the demo accounts and the
# client connected to it, in a settings location of its own. Needs a display; set
# KORVAIN_RUN_XVFB=1 to run under xvfb-run without one (nothing to see, but it starts and logs).
# KORVAIN_RUN_CLIENTS=2 starts a second client beside the first (log in as bob there and as alice
# in the first), 3 also a third (carol), each with its own settings location and instance key;
# their lines go to the files the script names. The build directory is build-run, or
# KORVAIN_RUN_BUILD_DIR; KORVAIN_RUN_SKIP_BUILD=1 uses it as it is. The server can be stopped and
# started again with the command the script prints: it comes back on its port with what it held.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KORVAIN_RUN_BUILD_DIR:-$ROOT/build-run}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${KORVAIN_RUN_XVFB:-0}" != 1 ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "        Run it in a desktop session, or with KORVAIN_RUN_XVFB=1 to start it under xvfb-run." >&2
  exit 1
fi

CLIENTS=${KORVAIN_RUN_CLIENTS:-1}
case $CLIENTS in 1|2|3) ;; *) echo "run.sh: KORVAIN_RUN_CLIENTS must be 1, 2 or 3." >&2; exit 1 ;; esac

if [ "${KORVAIN_RUN_SKIP_BUILD:-0}" != 1 ]; then
  ./scripts/deps.sh
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAIN_BUILD_TESTS=ON
  cmake --build "$BUILD" -j "$(nproc)" --target korvain korvain-devserver
fi

# A fresh settings location: never the user's own settings, session or keys.
SANDBOX=$(mktemp -d)
EXTRA_PIDS=()
stop_extras() {
  local pid
  for pid in "${EXTRA_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop_extras
  if [ -x "$SANDBOX/devserver" ]; then "$SANDBOX/devserver" stop; fi
  rm -rf "$SANDBOX"
}
trap cleanup EXIT INT TERM
export XDG_CONFIG_HOME=$SANDBOX/config XDG_DATA_HOME=$SANDBOX/data XDG_CACHE_HOME=$SANDBOX/cache
mkdir -p "$XDG_CONFIG_HOME/Korvain" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# The server keeps its accounts, sessions, history, keys, files and ports in a state folder of
# the run, so that it can be stopped and started again as a real server is: the clients find it
# on the same port and take up their sessions. "$SANDBOX/devserver stop|start|restart" does it.
SERVER_LOG=$SANDBOX/devserver.log
cat >"$SANDBOX/devserver" <<SCRIPT
#!/usr/bin/env bash
# Stops, starts or restarts this run's development server on its state folder.
pidfile='$SANDBOX/devserver.pid'
stop() {
  local pid
  pid=\$(cat "\$pidfile" 2>/dev/null) || return 0
  kill "\$pid" 2>/dev/null
  while kill -0 "\$pid" 2>/dev/null; do sleep 0.1; done
  rm -f "\$pidfile"
}
start() {
  nohup '$BUILD/tests/server/korvain-devserver' --state '$SANDBOX/devserver-state' \
    >>'$SERVER_LOG' 2>&1 </dev/null &
  echo \$! >"\$pidfile"
}
case \${1:-restart} in
  stop) stop ;;
  start) stop; start ;;
  restart) stop; start ;;
  *) echo "usage: \$0 [stop|start|restart]" >&2; exit 2 ;;
esac
SCRIPT
chmod +x "$SANDBOX/devserver"
"$SANDBOX/devserver" start
SERVER_PID=$(cat "$SANDBOX/devserver.pid")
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
write_settings() {
  mkdir -p "$1/Korvain"
  cat >"$1/Korvain/Korvain.conf" <<CONF
[General]
servers=$ADDRESS
currentServer=wss://$ADDRESS
lastConnectedServer=wss://$ADDRESS
CONF
}
write_settings "$XDG_CONFIG_HOME"

echo
sed -n '/^Demo logins/,/^Registration codes/p' "$SERVER_LOG"
echo "Server: wss://$ADDRESS (log: the client's terminal shows the client's own lines)"
echo "Server log: $SERVER_LOG; stop, start or restart it with: $SANDBOX/devserver stop|start|restart"
echo

# Each further client: settings, data, cache and runtime folders of its own, and its own instance
# key, so that the single-instance guard lets them all run. The sound server's socket lives in the
# shared runtime folder, so it is named outright.
start_extra() {
  local name=$1 login=$2
  shift 2
  local home=$SANDBOX/$name
  local pulse=${PULSE_SERVER:-}
  if [ -z "$pulse" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
    pulse=unix:$XDG_RUNTIME_DIR/pulse/native
  fi
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
  chmod 700 "$home/run"
  write_settings "$home/config"
  (
    if [ -n "$pulse" ]; then export PULSE_SERVER=$pulse; fi
    export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
           XDG_RUNTIME_DIR=$home/run KORVAIN_GUARD_KEY="KorvainGuard_${name}_$$"
    exec "$BUILD/src/app/korvain" "$@" >"$SANDBOX/$name.log" 2>&1
  ) &
  EXTRA_PIDS+=("$!")
  echo "The $name client (log in as $login): pid $!, log $SANDBOX/$name.log"
}
start_extras() {
  if [ "$CLIENTS" -ge 2 ]; then start_extra second bob "$@"; fi
  if [ "$CLIENTS" -ge 3 ]; then start_extra third carol "$@"; fi
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ "$CLIENTS" -ge 2 ]; then
    # One X server for all windows. xvfb-run is a /bin/sh script, which drops exported
    # functions: they go into the command text.
    export BUILD SANDBOX ADDRESS CLIENTS
    xvfb-run -a bash -c "$(declare -f write_settings start_extra start_extras stop_extras)"'
                         EXTRA_PIDS=()
                         start_extras "$@"; "$BUILD/src/app/korvain" "$@"; status=$?
                         stop_extras
                         exit $status' run.sh "$@"
  else
    xvfb-run -a "$BUILD/src/app/korvain" "$@"
  fi
else
  start_extras "$@"
  "$BUILD/src/app/korvain" "$@"
fi
