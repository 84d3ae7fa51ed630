"""What the start-up and log-in benchmarks share: profiles, process figures, summaries."""
import os
import statistics
import subprocess
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def new_profile(prefix):
    """A new HOME with empty XDG directories: no settings, no caches (no GStreamer registry,
    no shader or font caches), as on a first start."""
    home = tempfile.mkdtemp(prefix=prefix)
    for name in ("config", "cache", "data", "state"):
        os.makedirs(os.path.join(home, name), mode=0o700)
    return home


def profile_env(home, runtime):
    """The environment of a run in `home`; `runtime` is the run's own XDG_RUNTIME_DIR, which
    also serves as TMPDIR, so that no lock or socket of an earlier run is found."""
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_RUNTIME_DIR=runtime, TMPDIR=runtime, QT_QPA_PLATFORM="xcb")
    return env


def rss_anon_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


def cpu_ms(pid):
    """utime + stime of the whole process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def spread(values):
    """(median, min, max)."""
    return statistics.median(values), min(values), max(values)


def show(values, unit, digits=1):
    m, lo, hi = spread(values)
    f = "%%.%df" % digits
    return ("%s %s [%s-%s]" % (f % m, unit, f % lo, f % hi)).ljust(26)


class Verdicts:
    def __init__(self):
        self.failed = False

    def __call__(self, ok):
        self.failed |= not ok
        return "ok" if ok else "MISSED"


def wait_until(predicate, timeout, step=0.002):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None
