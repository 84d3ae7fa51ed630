#!/usr/bin/env python3
"""Prints ours/baseline throughput ratios from a Google Benchmark JSON file (medians)."""
import json
import sys

# (our benchmark, baseline, bar): ratio = baseline time / our time.
PAIRS = [
    ("BM_BufferEncrypt/1024", "BM_RawEcbEncrypt/1024", None),
    ("BM_BufferEncrypt/1048576", "BM_RawEcbEncrypt/1048576", 0.8),
    ("BM_BufferDecrypt/1024", "BM_RawEcbDecrypt/1024", None),
    ("BM_BufferDecrypt/1048576", "BM_RawEcbDecrypt/1048576", 0.8),
    ("BM_Crc32/67108864", "BM_ZlibCrc32/67108864", 0.5),
    ("BM_FileContainer/268435456/iterations:3", "BM_RawEcbFile/268435456/iterations:3", 0.7),
    ("BM_RsaPublicEncrypt", "BM_RawRsaEncrypt", 0.9),
    ("BM_RsaPrivateDecrypt", "BM_RawRsaDecrypt", 0.9),
    # at most 1.2x the time of a bare QWebSocket handshake
    ("BM_WsClientHandshake/manual_time", "BM_BareWebSocketHandshake/manual_time", 0.83),
    ("BM_SendMsgFrames", "BM_BuildMsgFrames", None),
    # Filling the contact list takes at most 4 times as long as parsing its text.
    ("BM_ContactListFill", "BM_JsonParse", 0.25),
    # A reply among 10,000 pending commands costs at most 1.5 times one among 1,000.
    ("BM_GateReply/10000", "BM_GateReply/1000", 0.67),
    # Filling the panel's models takes at most 2.5 times reading the same list.
    ("BM_PanelFill", "BM_PanelBaselineListLoad", 0.4),
    # Dispatching a frame takes at most 1.5 times parsing it alone.
    ("BM_DispatchFrames", "BM_DispatchBaselineParse", 0.67),
]

# (benchmark, bar in seconds): figures with no natural baseline, held to an absolute time.
ABSOLUTE = [
    # One search keystroke over 10,000 contacts and 1,000 chats: within a 60 Hz frame.
    ("BM_PanelSearchKeystroke", 0.016),
]
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

with open(sys.argv[1]) as f:
    report = json.load(f)
medians = {}
seconds = {}
extra = {}
for b in report["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"]] = b["real_time"]
        seconds[b["run_name"]] = b["real_time"] * UNIT_SECONDS[b.get("time_unit", "ns")]
        if "peak_rss_mib" in b:
            extra[b["run_name"]] = b["peak_rss_mib"]

failed = False
for ours, base, bar in PAIRS:
    if ours not in medians or base not in medians:
        continue
    ratio = medians[base] / medians[ours]
    verdict = "" if bar is None else ("  (bar %.2f: %s)" % (bar, "ok" if ratio >= bar else "BELOW"))
    failed |= bar is not None and ratio < bar
    print("%-45s %.2f of %s%s" % (ours, ratio, base, verdict))
for name, bar in ABSOLUTE:
    if name not in seconds:
        continue
    failed |= seconds[name] > bar
    print("%-45s %.2f ms  (bar %.2f ms: %s)" % (name, seconds[name] * 1e3, bar * 1e3,
                                                 "ok" if seconds[name] <= bar else "ABOVE"))
for name, rss in extra.items():
    print("%-45s peak RSS %.0f MiB" % (name, rss))
sys.exit(1 if failed else 0)
