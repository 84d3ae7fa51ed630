#!/usr/bin/env python3
"""Start-up figures of the client beside two minimal Qt programs; run under Xvfb.

Usage: startup.py KORVAIN MINIMAL_WIDGETS MINIMAL_QML [RUNS]
Each run gets a fresh HOME and XDG_* directories, so the client starts at the server selection.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SETTLE = 5.0  # seconds from the spawn to the memory sample and the start of the idle window
IDLE = 5.0  # seconds of idle CPU measured
SHOWN_TIMEOUT = 30.0
TICKS = os.sysconf("SC_CLK_TCK")

# Targets for the client.
WINDOW_RATIO_BAR = 2.0  # time to the window: at most this many times the minimal QML window's
MEMORY_BAR_MIB = 40.0  # RssAnon at the server selection
IDLE_CPU_BAR_MS = 50.0  # utime+stime over IDLE seconds at the server selection


def rss_anon_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


def cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS


def run_once(program):
    home = tempfile.mkdtemp(prefix="korvain-startup-")
    env = dict(os.environ)
    for name in ("config", "cache", "data", "state", "runtime"):
        os.makedirs(os.path.join(home, name), mode=0o700)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"), TMPDIR=home,
               QT_QPA_PLATFORM="xcb", KORVAIN_GUARD_KEY="KorvainStartupBench",
               KORVAIN_BENCH_SHOWN_FILE=os.path.join(home, "shown"))
    stamp = env["KORVAIN_BENCH_SHOWN_FILE"]
    try:
        spawned = time.monotonic_ns()
        process = subprocess.Popen([program], env=env, cwd=home, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        shown = None
        while time.monotonic_ns() - spawned < SHOWN_TIMEOUT * 1e9:
            if process.poll() is not None:
                break
            try:
                with open(stamp) as f:
                    text = f.read().strip()
                if text:
                    shown = (int(text) - spawned) / 1e6
                    break
            except FileNotFoundError:
                pass
            time.sleep(0.002)
        if shown is None:
            process.kill()
            process.wait()
            raise SystemExit("%s: no window within %.0f s (exit %s)"
                             % (program, SHOWN_TIMEOUT, process.returncode))
        time.sleep(max(0.0, SETTLE - (time.monotonic_ns() - spawned) / 1e9))
        memory = rss_anon_kib(process.pid) / 1024.0
        before = cpu_ms(process.pid)
        time.sleep(IDLE)
        idle = cpu_ms(process.pid) - before
        if process.poll() is not None:
            raise SystemExit("%s exited during the idle window" % program)
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        return shown, memory, idle
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    client, widgets, qml = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    programs = {"client": client, "widgets": widgets, "qml": qml}
    samples = {name: [] for name in programs}
    for _ in range(runs):
        # Interleaved, so drift in the machine's load touches all three alike.
        for name, program in programs.items():
            samples[name].append(run_once(program))
    median = {name: [statistics.median(s[i] for s in runs_) for i in range(3)]
              for name, runs_ in samples.items()}
    c, w, q = median["client"], median["widgets"], median["qml"]

    failed = False

    def verdict(ok):
        nonlocal failed
        failed |= not ok
        return "ok" if ok else "BELOW"

    ratio = c[0] / q[0]
    print("median of %d runs under Xvfb" % runs)
    print("%-32s %7.1f ms  widgets %6.1f ms, qml %6.1f ms: %.2fx qml  (bar %.1fx: %s)"
          % ("client time to window", c[0], w[0], q[0], ratio, WINDOW_RATIO_BAR,
             verdict(ratio <= WINDOW_RATIO_BAR)))
    print("%-32s %7.1f MiB widgets %6.1f MiB, qml %6.1f MiB  (bar %.0f MiB: %s)"
          % ("client RssAnon at %.0f s" % SETTLE, c[1], w[1], q[1], MEMORY_BAR_MIB,
             verdict(c[1] <= MEMORY_BAR_MIB)))
    print("%-32s %7.1f ms  widgets %6.1f ms, qml %6.1f ms  (bar < %.0f ms: %s)"
          % ("client idle CPU over %.0f s" % IDLE, c[2], w[2], q[2], IDLE_CPU_BAR_MS,
             verdict(c[2] < IDLE_CPU_BAR_MS)))
    for name in programs:
        print("  %-8s runs: %s" % (name, "; ".join("%.0f ms %.1f MiB %.0f ms" % s
                                                  for s in samples[name])))
    sys.exit(1 if failed else 0)


main()
