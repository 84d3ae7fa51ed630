#!/usr/bin/env python3
"""The client after a log-in with the benchmarks' contact list; run under Xvfb.

Usage: login.py KORVAIN DEVSERVER FIXTURES_DIR BARE_PAGE [RUNS]
Each run starts the development server with a generated fixture and the client on a fresh
profile that names that server, as scripts/run.sh does, so the client connects and shows the
log-in page. xdotool types the login and the password and presses Return, as a person would.
From that key press on, the client's CPU is sampled until it settles (a whole second under
SETTLED_MS); then its RssAnon is read and its CPU counted over IDLE seconds. Each round logs in
with the large list (10,000 users, 500 groups, 1,000 chats) and with a list of a hundredth of
that, whose difference gives the memory each contact costs.
The client's probe (KORVAIN_BENCH_PROBE_FILE) stamps the log-in reply and the application page
first on the screen whole (the contact list's rows, its search field and the section bar
painted), and times the GUI thread's longest stall in the 10 s after the reply. Each round also
runs the bare page (BARE_PAGE) with each list: a plain Qt window that parses the same text into a
list view beside a QML bar, watched by the same probe, and idle the same IDLE seconds after it;
the client's figures are set against it round by round. The page and the stall are held to
their bars with the small list: with the large one the development server's seconds to build
the list come between the log-in reply and the page.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import (Verdicts, cpu_ms, new_profile, profile_env, rss_anon_kib, show,  # noqa: E402
                     spread, stop, wait_until)

LARGE = (10000, 500, 1000)
SMALL = (100, 5, 10)
IDLE = 30.0
SETTLED_MS = 100.0  # CPU in one second below which the client counts as settled
SAMPLE = 0.1
LIST_TIMEOUT = 120.0
LIST_SHOWN = "showDoubleWidget"  # the client's log line when the application page comes

PROBE_WINDOW = 10.0  # seconds after the reply in which the probe times the stalls

# Targets.
MEMORY_BAR_MIB = 90.0
PER_CONTACT_BAR_KB = 2.0  # 1 KB = 1000 bytes
SETTLE_CPU_BAR_MS = 1500.0
# With the small list, from the log-in reply to the page whole on the screen: at most three
# times as long as the bare page takes from its text to its window whole (the client's reply is
# followed by the key's decryption and two more requests). Made before its first paint, each of
# the call windows' media players held the GUI thread for seconds (GStreamer probing video sinks).
PAGE_RATIO_BAR = 0.33
# With the small list, the GUI thread's longest stall in the 10 s after the reply: at most three
# times the bare page's longest, which is its parse, fill and first paint of the page in one
# piece.
STALL_RATIO_BAR = 0.33
# Idle CPU over IDLE seconds once settled, above the bare page's over the same time: 0.5 % of a
# core.
IDLE_CPU_MARGIN_MS = 0.005 * IDLE * 1000


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), check=True, capture_output=True,
                          text=True).stdout


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def start_server(devserver, fixture, log):
    server = subprocess.Popen([devserver, fixture], stdout=open(log, "w"),
                              stderr=subprocess.STDOUT)
    prefix = "Server address for the client: "

    def address():
        if server.poll() is not None:
            raise SystemExit("the development server stopped:\n" + read(log))
        for line in read(log).splitlines():
            if line.startswith(prefix):
                return line[len(prefix):].strip()
        return None

    found = wait_until(address, 120.0, step=0.05)
    if not found:
        stop(server)
        raise SystemExit("the development server printed no address")
    return server, found


def probe_lines(path):
    """What the probe wrote: {"begin": ns, "page": ns, "stall": ms, "stallAfterPage": ms}."""
    found = {}
    for line in read(path).splitlines():
        parts = line.split()
        if len(parts) == 2:
            found[parts[0]] = int(parts[1])
    return found


def probe_done(process, path, log):
    """Waits for the probe's window to end; returns its lines."""
    def done():
        if process.poll() is not None:
            raise SystemExit("the program stopped while the probe ran:\n" + read(log)[-2000:])
        lines = probe_lines(path)
        return "stall" in lines and lines
    lines = wait_until(done, LIST_TIMEOUT, step=0.1)
    if not lines or "page" not in lines:
        raise SystemExit("the probe saw no whole page: %s\n%s" % (lines, read(log)[-2000:]))
    return lines


def settled_after(pid, since, samples):
    """Samples (time, CPU) from `since` until one second passes with less than SETTLED_MS of
    CPU; returns the time and CPU at the start of that second."""
    end = time.monotonic() + LIST_TIMEOUT
    while time.monotonic() < end:
        samples.append((time.monotonic(), cpu_ms(pid)))
        window = [s for s in samples if s[0] >= samples[-1][0] - 1.0 - SAMPLE / 2]
        if samples[-1][0] - window[0][0] >= 1.0 - SAMPLE / 2 and window[0][0] >= since and \
                samples[-1][1] - window[0][1] < SETTLED_MS:
            return window[0]
        time.sleep(SAMPLE)
    return None


def run_once(client, devserver, fixture, login, password, scratch):
    server, address = start_server(devserver, fixture, os.path.join(scratch, "server.log"))
    home = new_profile("korvain-login-")
    process = None
    try:
        os.makedirs(os.path.join(home, "config", "Korvain"))
        with open(os.path.join(home, "config", "Korvain", "Korvain.conf"), "w") as f:
            f.write("[General]\nservers=%s\ncurrentServer=wss://%s\nlastConnectedServer=wss://%s\n"
                    % (address, address, address))
        env = profile_env(home, os.path.join(home, "run"))
        probe = os.path.join(home, "probe")
        env.update(KORVAIN_GUARD_KEY="KorvainLoginBench", KORVAIN_BENCH_PROBE_FILE=probe)
        log = os.path.join(home, "client.log")
        process = subprocess.Popen([client], env=env, cwd=os.path.join(home, "run"),
                                   stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        pid = process.pid

        # The log-in page: the window is there, the server was asked for its information and
        # the client has gone quiet.
        def window():
            if process.poll() is not None:
                raise SystemExit("the client stopped before its log-in page:\n" + read(log))
            found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--class", "korvain"],
                                   capture_output=True, text=True).stdout.split()
            return found[0] if found else None

        win = wait_until(window, 60.0, step=0.05)
        if not win or not wait_until(lambda: "getServerInfo" in read(
                os.path.join(scratch, "server.log")), 60.0, step=0.05):
            raise SystemExit("no log-in page:\n" + read(log))
        quiet = []
        if not settled_after(pid, time.monotonic(), quiet):
            raise SystemExit("the client did not go quiet at its log-in page")

        xdotool("windowfocus", "--sync", win)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "10", login)
        xdotool("key", "Tab", "ctrl+a")
        xdotool("type", "--delay", "10", password)
        memory_before = rss_anon_kib(pid) / 1024.0
        pressed = time.monotonic()
        cpu_pressed = cpu_ms(pid)
        xdotool("key", "Return")

        samples = [(pressed, cpu_pressed)]
        shown = wait_until(lambda: LIST_SHOWN in read(log) and (time.monotonic(), cpu_ms(pid)),
                           LIST_TIMEOUT, step=0.02)
        if not shown:
            raise SystemExit("no application page after the log-in:\n" + read(log)[-2000:])
        settled = settled_after(pid, shown[0], samples)
        if not settled:
            raise SystemExit("the client did not settle within %.0f s" % LIST_TIMEOUT)
        # The memory and the idle time once the probe has stopped and the client is quiet: a
        # GUI thread held in a sleep is quiet too, but not settled.
        probed = probe_done(process, probe, log)
        if not settled_after(pid, time.monotonic(), []):
            raise SystemExit("the client did not settle after the probe's window")
        memory = rss_anon_kib(pid) / 1024.0
        before = cpu_ms(pid)
        time.sleep(IDLE)
        idle = cpu_ms(pid) - before
        if process.poll() is not None:
            raise SystemExit("the client exited during the idle window")
        return {"settle": settled[1] - cpu_pressed, "wait": shown[1] - cpu_pressed,
                "handle": settled[1] - shown[1], "wait_s": shown[0] - pressed,
                "settle_s": settled[0] - pressed, "memory": memory, "idle": idle,
                "before": memory_before, "page": (probed["page"] - probed["begin"]) / 1e6,
                "page_s": probed["page"] / 1e9 - pressed, "stall": probed["stall"],
                "after": probed.get("stallAfterPage", -1)}
    finally:
        if process:
            process.send_signal(signal.SIGTERM)
            stop(process)
        stop(server)
        shutil.rmtree(home, ignore_errors=True)


def run_bare(bare, fixture, scratch):
    """The bare page with the same list: (ms from its text to its page whole, longest stall ms,
    longest stall after the page ms, idle CPU ms over IDLE once settled)."""
    home = new_profile("korvain-bare-page-")
    process = None
    try:
        env = profile_env(home, os.path.join(home, "run"))
        probe = os.path.join(home, "probe")
        env.update(KORVAIN_BENCH_PROBE_FILE=probe)
        log = os.path.join(scratch, "bare.log")
        process = subprocess.Popen([bare, fixture], env=env, cwd=os.path.join(home, "run"),
                                   stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        probed = probe_done(process, probe, log)
        if not settled_after(process.pid, time.monotonic(), []):
            raise SystemExit("the bare page did not settle")
        before = cpu_ms(process.pid)
        time.sleep(IDLE)
        idle = cpu_ms(process.pid) - before
        return {"page": (probed["page"] - probed["begin"]) / 1e6, "stall": probed["stall"],
                "after": probed.get("stallAfterPage", -1), "idle": idle}
    finally:
        if process:
            stop(process)
        shutil.rmtree(home, ignore_errors=True)


def main():
    client, devserver, fixtures, bare = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    if not shutil.which("xdotool"):
        raise SystemExit("login.py needs xdotool")
    scratch = tempfile.mkdtemp(prefix="korvain-login-bench-")
    try:
        lists = {}
        here = os.path.dirname(os.path.abspath(__file__))
        for name, counts in (("large", LARGE), ("small", SMALL)):
            out = os.path.join(scratch, name)
            credentials = subprocess.run(
                [sys.executable, os.path.join(here, "login_fixture.py"), fixtures, out]
                + [str(c) for c in counts], check=True, capture_output=True, text=True).stdout
            lists[name] = (os.path.join(out, "bench.json"), *credentials.split())
        samples = {name: [] for name in lists}
        bare_runs = {name: [] for name in lists}
        for _ in range(runs):
            for name, (fixture, login, password) in lists.items():
                samples[name].append(run_once(client, devserver, fixture, login, password,
                                              scratch))
                bare_runs[name].append(run_bare(bare, fixture, scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    verdict = Verdicts()
    large, small = samples["large"], samples["small"]

    def col(runs_, key):
        return [s[key] for s in runs_]

    contacts = LARGE[0] - SMALL[0]
    per_contact = [(a["memory"] - b["memory"]) * 1048576 / contacts / 1000
                   for a, b in zip(large, small)]
    print("after the log-in under Xvfb, %d runs: median [min-max]; %d users, %d groups, "
          "%d chats (small list: %d, %d, %d)" % ((runs,) + LARGE + SMALL))
    for label, key, unit in (("RssAnon at the log-in page", "before", "MiB"),
                             ("RssAnon once settled", "memory", "MiB"),
                             ("CPU from Return to settled", "settle", "ms"),
                             ("  of it waiting for the list", "wait", "ms"),
                             ("  of it after the list came", "handle", "ms"),
                             ("s from Return to the list", "wait_s", "s"),
                             ("s from Return to settled", "settle_s", "s"),
                             ("s from Return to the page whole", "page_s", "s")):
        digits = 2 if unit == "s" else 1 if unit == "MiB" else 0
        print("  %-30s large %s small %s" % (label, show(col(large, key), unit, digits),
                                            show(col(small, key), unit, digits)))
    for label, key in (("ms from the reply to the page", "page"),
                       ("longest stall, 10 s after it", "stall"),
                       ("  of them after the page", "after"),
                       ("idle CPU over %.0f s" % IDLE, "idle")):
        print("  %-30s large %s small %s" % (label, show(col(large, key), "ms", 0),
                                            show(col(small, key), "ms", 0)))
        print("  %-30s bare  %s bare  %s" % ("", show(col(bare_runs["large"], key), "ms", 0),
                                            show(col(bare_runs["small"], key), "ms", 0)))
    memory = spread(col(large, "memory"))[0]
    per = spread(per_contact)[0]
    settle = spread(col(large, "settle"))[0]
    # Each round's client set against the bare page of the same round and list.
    def against(name, figure):
        return spread([figure(a, b) for a, b in zip(samples[name], bare_runs[name])])

    def ratio(key):
        return lambda a, b: b[key] / max(a[key], 1)

    def idle_above(a, b):
        return a["idle"] - b["idle"]
    print("  RssAnon with the large list %.1f MiB (bar %.0f MiB: %s)"
          % (memory, MEMORY_BAR_MIB, verdict(memory <= MEMORY_BAR_MIB)))
    print("  per contact, large less small list: %.2f KB [%.2f-%.2f] (bar %.1f KB: %s)"
          % (per, min(per_contact), max(per_contact), PER_CONTACT_BAR_KB,
             verdict(per <= PER_CONTACT_BAR_KB)))
    print("  CPU from Return to settled %.0f ms (bar %.0f ms: %s)"
          % (settle, SETTLE_CPU_BAR_MS, verdict(settle <= SETTLE_CPU_BAR_MS)))
    for name in ("small", "large"):
        page, stall = against(name, ratio("page")), against(name, ratio("stall"))
        above = against(name, idle_above)
        barred = name == "small"
        print("  %s list, reply to the page whole: bare page / client %.2f [%.2f-%.2f]%s"
              % ((name,) + page + ((" (bar %.2f: %s)" % (
                  PAGE_RATIO_BAR, verdict(page[0] >= PAGE_RATIO_BAR))) if barred else "",)))
        print("  %s list, longest stall in %.0f s: bare page / client %.2f [%.2f-%.2f]%s"
              % ((name, PROBE_WINDOW) + stall + ((" (bar %.2f: %s)" % (
                  STALL_RATIO_BAR, verdict(stall[0] >= STALL_RATIO_BAR))) if barred else "",)))
        print("  %s list, idle CPU over %.0f s once settled: %+.0f ms [%+.0f-%+.0f] beside the "
              "bare page (bar +%.0f ms: %s)" % ((name, IDLE) + above + (
                  IDLE_CPU_MARGIN_MS, verdict(above[0] <= IDLE_CPU_MARGIN_MS))))
    print("  per run (ms from the reply to the page, longest stall, of them after the page, idle):")
    for name in ("large", "small"):
        for who, runs_ in (("client", samples[name]), ("bare", bare_runs[name])):
            print("    %-5s %-6s %s" % (name, who, "; ".join(
                "%.0f %d %d %.0f" % (r["page"], r["stall"], r["after"], r["idle"])
                for r in runs_)))
    sys.exit(1 if verdict.failed else 0)


main()
