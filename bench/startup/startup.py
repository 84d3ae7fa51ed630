#!/usr/bin/env python3
"""Start-up figures of the client beside two minimal Qt programs, on a fresh and a warm profile;
run under Xvfb.

Usage: startup.py KORVAIN MINIMAL_WIDGETS MINIMAL_QML [RUNS]
Fresh: every run gets a new HOME and XDG directories: no settings and empty caches, so no
GStreamer registry, no shader cache, no font cache; the client starts at the server selection.
Warm: each program keeps one HOME, filled by a start before the runs, and only the runtime
directory is new.
The client's first page is a Widgets page: the bare Widgets window is its baseline. Which image
plug-ins are installed is printed, since a picture read carelessly loads them all.
The programs and profiles take turns within each round, so that drift in the machine's load
touches all alike; the medians are compared, with [min-max] beside them.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import (Verdicts, cpu_ms, new_profile, profile_env, rss_anon_kib, show,  # noqa: E402
                     spread, stop, wait_until)

SETTLE = 5.0  # seconds from the spawn to the memory sample and the start of the idle window
IDLE = 5.0  # seconds of idle CPU measured
SHOWN_TIMEOUT = 30.0

# Targets for the client.
WINDOW_RATIO_BAR = 1.6  # time to the window on a fresh profile: at most this times the Widgets one's
MEMORY_BAR_MIB = 24.0  # RssAnon at the server selection
IDLE_CPU_BAR_MS = 50.0  # utime+stime over IDLE seconds at the server selection, below this

PROGRAMS = ("client", "widgets", "qml")
PROFILES = ("fresh", "warm")


def run_once(program, home, settle=SETTLE, idle=IDLE):
    """(ms to the first window, ms of CPU by then, RssAnon MiB at `settle`, ms of CPU over
    `idle`, whether a GStreamer registry was written)."""
    runtime = os.path.join(home, "run-%d" % time.monotonic_ns())
    env = profile_env(home, runtime)
    stamp = os.path.join(runtime, "shown")
    env.update(KORVAIN_GUARD_KEY="KorvainStartupBench", KORVAIN_BENCH_SHOWN_FILE=stamp)
    registry = os.path.join(home, "cache", "gstreamer-1.0")
    had_registry = os.path.exists(registry)
    try:
        spawned = time.monotonic_ns()
        process = subprocess.Popen([program], env=env, cwd=runtime, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def shown_at():
            if process.poll() is not None:
                return -1
            try:
                with open(stamp) as f:
                    text = f.read().strip()
            except FileNotFoundError:
                return None
            return int(text) if text else None

        stamped = wait_until(shown_at, SHOWN_TIMEOUT)
        if not stamped or stamped < 0:
            stop(process)
            raise SystemExit("%s: no window within %.0f s (exit %s)"
                             % (program, SHOWN_TIMEOUT, process.returncode))
        cpu_shown = cpu_ms(process.pid)
        shown = (stamped - spawned) / 1e6
        time.sleep(max(0.0, settle - (time.monotonic_ns() - spawned) / 1e9))
        memory = rss_anon_kib(process.pid) / 1024.0
        before = cpu_ms(process.pid)
        time.sleep(idle)
        idle_cpu = cpu_ms(process.pid) - before
        if process.poll() is not None:
            raise SystemExit("%s exited during the idle window" % program)
        process.send_signal(signal.SIGTERM)
        stop(process)
        registry_made = not had_registry and os.path.exists(registry)
        return shown, cpu_shown, memory, idle_cpu, registry_made
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def gstreamer_plugins():
    found = []
    for directory in glob.glob("/usr/lib/*/gstreamer-1.0") + glob.glob("/usr/lib/gstreamer-1.0"):
        found += glob.glob(os.path.join(directory, "libgst*.so"))
    return len(found)


def image_plugins():
    """(Qt image plug-ins installed, how many of them are KDE's kimageformat-plugins)."""
    found = []
    for directory in glob.glob("/usr/lib/*/qt5/plugins/imageformats") + \
            glob.glob("/usr/lib/qt5/plugins/imageformats"):
        found += glob.glob(os.path.join(directory, "*.so"))
    return len(found), len([p for p in found if os.path.basename(p).startswith("kimg_")])


def main():
    client, widgets, qml = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    paths = {"client": client, "widgets": widgets, "qml": qml}
    warm_homes = {name: new_profile("korvain-warm-%s-" % name) for name in PROGRAMS}
    samples = {(p, n): [] for p in PROFILES for n in PROGRAMS}
    try:
        # A first start fills the warm profiles' caches and settings.
        for name in PROGRAMS:
            run_once(paths[name], warm_homes[name], settle=2.0, idle=0.0)
        for _ in range(runs):
            for profile in PROFILES:
                for name in PROGRAMS:
                    home = new_profile("korvain-fresh-") if profile == "fresh" else \
                        warm_homes[name]
                    try:
                        samples[(profile, name)].append(run_once(paths[name], home))
                    finally:
                        if profile == "fresh":
                            shutil.rmtree(home, ignore_errors=True)
    finally:
        for home in warm_homes.values():
            shutil.rmtree(home, ignore_errors=True)

    verdict = Verdicts()
    print("start-up under Xvfb, %d runs of each program and profile: median [min-max];"
          " %d GStreamer plugins installed" % (runs, gstreamer_plugins()))
    plugins, kde = image_plugins()
    print("%d Qt image plug-ins installed; kimageformat-plugins: %s" % (
        plugins, "installed (%d of them)" % kde if kde else "not installed"))
    for profile in PROFILES:
        c = samples[(profile, "client")]
        w = samples[(profile, "widgets")]
        q = samples[(profile, "qml")]

        def col(runs_, i):
            return [s[i] for s in runs_]

        print("-- %s profile" % profile)
        for label, i, unit in (("time to the first window", 0, "ms"),
                               ("CPU by the first window", 1, "ms"),
                               ("RssAnon at %.0f s" % SETTLE, 2, "MiB"),
                               ("idle CPU over %.0f s" % IDLE, 3, "ms")):
            print("  %-26s client %s widgets %s qml %s" % (
                label, show(col(c, i), unit), show(col(w, i), unit), show(col(q, i), unit)))
        ratio = spread(col(c, 0))[0] / spread(col(w, 0))[0]
        cpu_ratio = spread(col(c, 1))[0] / spread(col(w, 1))[0]
        runs_ratio = [a[0] / b[0] for a, b in zip(c, w)]
        if profile == "fresh":
            bar = " (bar %.1fx: %s)" % (WINDOW_RATIO_BAR, verdict(ratio <= WINDOW_RATIO_BAR))
        else:
            bar = ""
        print("  client/widgets time to the window %.2fx%s; per round %.2f-%.2fx; CPU by then %.2fx"
              % (ratio, bar, min(runs_ratio), max(runs_ratio), cpu_ratio))
        memory = spread(col(c, 2))[0]
        print("  client RssAnon at the server selection %.1f MiB (bar %.0f MiB: %s)"
              % (memory, MEMORY_BAR_MIB, verdict(memory <= MEMORY_BAR_MIB)))
        idle = spread(col(c, 3))[0]
        print("  client idle CPU over %.0f s %.0f ms (bar < %.0f ms: %s)"
              % (IDLE, idle, IDLE_CPU_BAR_MS, verdict(idle < IDLE_CPU_BAR_MS)))
        if profile == "fresh":
            made = sum(1 for s in c if s[4])
            print("  GStreamer registry written by the client at start: %d of %d runs (none: %s)"
                  % (made, len(c), verdict(made == 0)))
    print("  per run (ms to window, ms CPU by then, MiB, ms idle):")
    for profile in PROFILES:
        for name in PROGRAMS:
            print("    %-5s %-8s %s" % (profile, name, "; ".join(
                "%.0f %.0f %.1f %.0f" % s[:4] for s in samples[(profile, name)])))
    sys.exit(1 if verdict.failed else 0)


main()
