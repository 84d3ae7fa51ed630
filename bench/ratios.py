#!/usr/bin/env python3
"""Prints ours/baseline throughput ratios from Google Benchmark JSON files (medians).

Usage: ratios.py [--only=PREFIX] REPORT.json...  Every pair and bar below is printed; a figure
missing from the reports counts as a missed bar. With --only, only the figures whose names start
with PREFIX are. [cv a/b] is the spread of the repetitions (or rounds) of each side.
"""
import json
import re
import statistics
import sys

# (our benchmark, baseline, bar): ratio = baseline time / our time. A baseline may be a sum of
# figures from the same run, each (name, times).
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
    # Filling the panel's models takes at most 2.5 times reading the same list (its text into bare
    # standard models and a list view).
    ("BM_PanelFill", "BM_BarePanelFill", 0.4),
    # Dispatching a frame takes at most 1.5 times parsing it alone.
    ("BM_DispatchFrames", "BM_DispatchBaselineParse", 0.67),
    # A dialog peer's key hand-over of 2000 entries (1.5 MB) takes at most 16 times one of one
    # entry: no more than eight keys are read in the turn of a frame, each an RSA-4096 decryption.
    ("BM_HandOver/2000", "BM_HandOver/1", 0.0625),
    # The server's key reply of 256 entries the dialog lacks takes at most twice one of 64 in the
    # turn it arrives in: a few keys are read in a turn, the rest in the turns after.
    ("BM_KeyReply/256", "BM_KeyReply/64", 0.5),
    # Every frame kind with a list, at 4N against four times N (the GUI thread's processor time
    # as manual time): a frame, or a stream of frames, that carries four times as much costs at
    # most 1.5 times four times as much. A cost per item
    # that grows with the items already there (a block rebuilt per message or read mark, a member
    # list rebuilt per resolved member, the key table copied per hand-over) falls far below.
    ("BM_FrameReadReport/100/manual_time", (("BM_FrameReadReport/25/manual_time", 4),), 0.67),
    ("BM_FrameKeyReply/400/manual_time", (("BM_FrameKeyReply/100/manual_time", 4),), 0.67),
    ("BM_FrameHandOverStream/40/manual_time", (("BM_FrameHandOverStream/10/manual_time", 4),), 0.67),
    ("BM_FrameChatUpdate/100/manual_time", (("BM_FrameChatUpdate/25/manual_time", 4),), 0.67),
    ("BM_FrameContactList/4000/manual_time", (("BM_FrameContactList/1000/manual_time", 4),), 0.67),
    ("BM_FrameHistoryPage/400/manual_time", (("BM_FrameHistoryPage/100/manual_time", 4),), 0.67),
    ("BM_FrameHistoryPageStream/32/manual_time",
     (("BM_FrameHistoryPageStream/8/manual_time", 4),), 0.67),
    ("BM_FrameMessageStream/100/0/manual_time", (("BM_FrameMessageStream/25/0/manual_time", 4),),
     0.67),
    ("BM_FrameChatHistoryPage/400/manual_time", (("BM_FrameChatHistoryPage/100/manual_time", 4),),
     0.67),
    ("BM_FrameChatMessageStream/100/manual_time",
     (("BM_FrameChatMessageStream/25/manual_time", 4),), 0.67),
    ("BM_FrameChatHandOverStream/40/manual_time",
     (("BM_FrameChatHandOverStream/10/manual_time", 4),), 0.67),
    ("BM_FrameContactGroups/1000/manual_time", (("BM_FrameContactGroups/250/manual_time", 4),),
     0.67),
    ("BM_FrameContactChats/1000/manual_time", (("BM_FrameContactChats/250/manual_time", 4),),
     0.67),
    ("BM_FrameUnreadCounters/4000/manual_time", (("BM_FrameUnreadCounters/1000/manual_time", 4),),
     0.67),
    ("BM_FrameRegistrationErrors/8000/manual_time",
     (("BM_FrameRegistrationErrors/2000/manual_time", 4),), 0.67),
    ("BM_FramePublicKeys/1000/manual_time", (("BM_FramePublicKeys/250/manual_time", 4),), 0.67),
    ("BM_FrameInvitations/4000/manual_time", (("BM_FrameInvitations/1000/manual_time", 4),), 0.67),
    ("BM_FrameFileList/4000/manual_time", (("BM_FrameFileList/1000/manual_time", 4),), 0.67),
    ("BM_FrameFileSearch/400/manual_time", (("BM_FrameFileSearch/100/manual_time", 4),), 0.67),
    ("BM_FrameOrganisation/4000/manual_time", (("BM_FrameOrganisation/1000/manual_time", 4),),
     0.67),
    ("BM_FrameNotesFolder/2000/manual_time", (("BM_FrameNotesFolder/500/manual_time", 4),), 0.67),
    ("BM_FrameGroupCallMembers/32/manual_time", (("BM_FrameGroupCallMembers/8/manual_time", 4),),
     0.67),
    # A list's contact groups cost little more than reading the list: a thousand groups of four
    # contacts each, where there were none, take at most 6 times parsing the frame alone (each
    # contact's move from the default group cost a walk of that group's members, each new
    # group a rebuild of the index of groups).
    ("BM_FrameContactGroups/1000/manual_time", "BM_FrameContactGroupsParse/1000/manual_time",
     0.167),
    # A file a search finds costs about what a file of the browser's list costs: 400 found take at
    # most 1.5 times 1000 listed (a row each, placed in the list one by one, took a layout of
    # the rows before it each).
    ("BM_FrameFileSearch/400/manual_time", "BM_FrameFileList/1000/manual_time", 0.67),
    # A message costs what it brings, whatever the contact list holds: 25 of them with 4000
    # contacts in the panel take at most 1.5 times as long as with 1000 (every message had the
    # panel measure each row's text again).
    ("BM_FrameMessageStream/25/1/manual_time", "BM_FrameMessageStream/25/0/manual_time", 0.67),
    # The server's search reply and the list of the account's sessions, likewise: a reply sorted
    # again for every result falls far below.
    ("BM_FrameSearch/4000/manual_time", (("BM_FrameSearch/1000/manual_time", 4),), 0.67),
    ("BM_FrameSessionList/1000/manual_time", (("BM_FrameSessionList/250/manual_time", 4),), 0.67),
    # A thousand sessions into the security page in sight take at most 4 times reading the list's
    # text into a bare list widget of text rows of the same size: a session costs little, not a
    # widget of its own.
    ("BM_FrameSessionList/1000/manual_time", "BM_BareSessionList/1000/manual_time", 0.25),
    # A key reply's own turn decrypts a bounded number of keys, whatever the reply lists: one of
    # 400 versions takes at most 16 times one of a single version (an RSA-4096 decryption each).
    ("BM_FrameKeyReply/400/manual_time", "BM_FrameKeyReply/1/manual_time", 0.0625),
    # A history page of records the dialog shows already costs next to nothing: 32 of them take
    # at most a quarter of what 8 pages of new records take (a sixteenth of a page each).
    ("BM_FrameHistoryPageAgain/32/manual_time", "BM_FrameHistoryPageStream/8/manual_time", 4),
    # A hand-over entry that can't be read costs little more than reading its text: forty
    # hand-overs of 2000 such entries take at most 4 times parsing their frames.
    ("BM_FrameHandOverStream/40/manual_time", "BM_FrameHandOverStreamParse/40/manual_time", 0.25),
    # A chat update of 1,000 members (one of them leaving or coming back) to its next turn, the
    # chat's information page in sight: at most 8 times one of 250, where a cost growing with the
    # square of the members takes 16 times; and at most 100 times parsing the frame alone.
    ("BM_ChatUpdateMembers/1000", "BM_ChatUpdateMembers/250", 0.125),
    ("BM_ChatUpdateMembers/1000", "BM_ChatUpdateParse/1000", 0.01),
    # 200 members the client did not know, answered one frame a turn, the same page in sight: at
    # most 8 times 50 of them. Parsing the answers alone beside it.
    ("BM_MemberResolution/200", "BM_MemberResolution/50", 0.125),
    ("BM_MemberResolution/200", "BM_MemberResolutionParse/200", None),
    # Routing notifications over 200 open tabs takes at most 1.2 times routing them over 20.
    ("BM_Routing/200", "BM_Routing/20", 0.83),
    # The same routing beside a plain QHash lookup of the pages.
    ("BM_Routing/200", "BM_RoutingHashLookup/200", None),
    # History pages turned into decrypted messages take at most 4 times parsing their texts.
    ("BM_HistoryAdapterPages", "BM_HistoryJsonParse", 0.25),
    # Holding 10,000 messages of a conversation with a 256x256 picture takes at most 10 % more
    # resident memory than without: the growth the messages bring (the manual time carries MiB).
    ("BM_HistoryMemory/1/iterations:2/manual_time", "BM_HistoryMemory/0/iterations:2/manual_time",
     0.91),
    # The open chat's cost per item at 4N at most 1.5 times that at N: a stream of messages of one
    # member (each joins the block of those before it) and one read report naming them all.
    ("BM_StreamIntoOpenChat/256/iterations:2/manual_time",
     "BM_StreamIntoOpenChat/64/iterations:2/manual_time", 0.67),
    ("BM_ReadReport/256/iterations:2/manual_time", "BM_ReadReport/64/iterations:2/manual_time",
     0.67),
    # Filling chat models takes at most twice QStandardItemModels' same single-row inserts and
    # removals at the same rows.
    ("BM_ChatModelFill", "BM_StandardModelFill", 0.5),
    # Loading an organisation of 10,000 users, beside parsing its reply text alone.
    ("BM_OrganisationLoad", "BM_OrganisationJsonParse", None),
    # The same load takes no longer than bare Qt doing the same work: the reply parsed, QObjects
    # found by id and linked, sorted standard models, the previous load freed.
    ("BM_OrganisationLoad", "BM_OrganisationBareLoad", 1.0),
    # Resident memory after 20 reloads beside that after one (MiB as manual time).
    ("BM_OrganisationResidentMemory/20/iterations:1/manual_time",
     "BM_OrganisationResidentMemory/1/iterations:1/manual_time", None),
    # Opening a vault of 1,000 folders and 10,000 entries takes at most 4 times decoding,
    # decrypting and parsing its blobs.
    ("BM_VaultOpen", "BM_VaultOpenBaseline", 0.25),
    # Saving one entry in a folder of 5,000 takes at most 1.5 times writing the same texts.
    ("BM_VaultSaveEntry", "BM_VaultSaveBaseline", 0.67),
    # Encrypted upload and download of 100 MiB: at least half the speed of raw EVP and a bare
    # QNetworkAccessManager moving the same bytes, streamed as the client streams them.
    ("BM_FileTransfer/100/iterations:2/repeats:5/real_time",
     "BM_RawTransfer/100/iterations:2/repeats:5/real_time", 0.5),
    # A list of 10,000 files in the browser: at most twice a bare QListView over the same rows.
    ("BM_FileBrowserSetData/iterations:3", "BM_FileListBaseline/iterations:3", 0.5),
    # A call's set-up from the offer to connected, p50 over 50 runs: at most 1.5 times two bare
    # pion peers'; p95 printed. CPU of 8 calls under 50 packets a second each way: at most 1.5
    # times 8 bare pairs'.
    ("BM_CallSetupP50", "BM_BarePairSetupP50", 0.67),
    ("BM_CallSetupP95", "BM_BarePairSetupP95", None),
    ("BM_CallsCpu8", "BM_BarePairsCpu8", 0.67),
    # 1 MB of typed text down to frames: at most 1.3 times the bare chain (UTF-8, the buffer by raw
    # EVP and zlib, Base64, the frame to a bare QWebSocket); raw EVP over the same bytes beside.
    ("BM_TypedTextToFrames", "BM_BareChain", 0.77),
    ("BM_TypedTextToFrames", "BM_RawEcb", None),
    # 10,000 history items loaded into the page: at most 3 times parsing, decrypting and a bare
    # list view of the texts.
    ("BM_LoadMessages", "BM_ParseDecryptList", 0.33),
    # The simple administration view over 10,000 users, reply to the next frame: at most twice
    # bare Qt doing the same in the same run, the reply parsed, its names into a bare QML list
    # over a sorting proxy; the reset of that list alone beside it. Memory-bound work slows down
    # more than the reset alone with other work beside it, the parse as much as the load.
    ("BM_SimpleAdminViewLoad/iterations:3", "BM_BareReplyToListView/iterations:3", 0.5),
    ("BM_SimpleAdminViewLoad/iterations:3", "BM_BareListViewReset/iterations:3", None),
    # A one-to-one call from the invitation to connected on both sides, key pool warm: at most 3
    # times the same work done bare: two bare pion peers' set-up (bench_barepion) and the call
    # key's RSA-4096 OAEP decryption by raw EVP, which the callee does before it may offer.
    ("BM_DirectorCallSetup", (("BM_BarePairSetupP50", 1), ("BM_RawRsaDecrypt", 1)), 0.33),
    # Group call meshes of 3 and 5, every link "READY": at most 3 times 3 and 10 bare pion pairs
    # set up at once and the call key's RSA-4096 OAEP decryption by every newcomer (2 and 4, one
    # after another, as the participants here share one thread); the same meshes with peers that
    # open no sound device beside them.
    ("BM_MeshSetup/3", (("BM_BarePairsAtOnce/3", 1), ("BM_RawRsaDecrypt", 2)), 0.33),
    ("BM_MeshSetup/5", (("BM_BarePairsAtOnce/10", 1), ("BM_RawRsaDecrypt", 4)), 0.33),
    ("BM_SilentMeshSetup/3", (("BM_BarePairsAtOnce/3", 1), ("BM_RawRsaDecrypt", 2)), None),
    ("BM_SilentMeshSetup/5", (("BM_BarePairsAtOnce/10", 1), ("BM_RawRsaDecrypt", 4)), None),
    # The callee's call window from the invitation reaching the client to the window exposed, the
    # first call after the log-in and the median of later ones, beside a bare window of the same
    # kind in the same process: made and shown (the first), shown again after it was hidden (the
    # later ones). One-to-one: a Widgets window; group: a QML window of the same imports. The
    # first at most 3 and 2 times the bare window made, the later ones at most 4 times the bare
    # window shown again: nothing but the window's own showing waits, its sound starts elsewhere.
    ("BM_RingingDirectFirstCall", "BM_RingingDirectBareWidgetsMade", 0.33),
    ("BM_RingingDirectLaterCall", "BM_RingingDirectBareWidgetsShownAgain", 0.25),
    ("BM_RingingGroupFirstCall", "BM_RingingGroupBareQmlMade", 0.5),
    ("BM_RingingGroupLaterCall", "BM_RingingGroupBareQmlShownAgain", 0.25),
]

# (figure, baseline, most): times in ms; the figure may exceed the baseline by at most that.
MARGINS = [
    # A click from the microphone's signal to the far side's decoded PCM: within 10 ms of a bare
    # pair's packet latency plus the codec's 6.5 ms look-ahead.
    ("BM_CallClickDecoded", "BM_BarePairPacketLatency", 16.5),
    # The same click until the far side plays it: the playback buffer's steady delay (its device
    # buffer of about 107 ms and a start threshold grown in 100 ms steps) is added to the bare
    # pair's latency, and the rest must stay within the same 16.5 ms.
    ("BM_CallClickLatency", (("BM_BarePairPacketLatency", 1), ("BM_CallPlaybackDelay", 1)), 16.5),
    # That delay against what a bare output needs to play the same decoded sound without gaps:
    # it starts once it holds enough that no later chunk comes after its turn. Ours may add its
    # device buffer (about 107 ms) and one of its 100 ms steps, no more: a longer buffer fails.
    ("BM_CallPlaybackDelay", "BM_BarePlaybackDelay", 210.0),
    # The first call after the log-in rings within a frame of later ones: its window was made
    # while the client was idle.
    ("BM_RingingDirectFirstCall", "BM_RingingDirectLaterCall", 16.0),
    ("BM_RingingGroupFirstCall", "BM_RingingGroupLaterCall", 16.0),
    # A logged-in client with nothing to do, CPU over 30 s (the process's user and system time):
    # at most 0.5 % of a core above a bare Qt program idle as long, after the log-in and after
    # two calls have ended (the bare one after it played and recorded as long).
    ("BM_IdleAfterLogIn", "BM_IdleBare", 150.0),
    ("BM_IdleAfterCalls", "BM_IdleBareAfterSound", 150.0),
]

# Figures printed without a bar.
PRINTED = [
    "BM_DirectorCallSetupColdPool",  # the first call of a process, its key pool empty, ms
    # The ringing figures themselves, ms, and the first call of a profile without caches.
    "BM_RingingDirectFirstCall",
    "BM_RingingDirectLaterCall",
    "BM_RingingGroupFirstCall",
    "BM_RingingGroupLaterCall",
    "BM_RingingDirectBareWidgetsMade",
    "BM_RingingGroupBareQmlMade",
    "BM_RingingDirectFirstCallFreshProfile",
]

# Figures printed in a unit of their own (the benchmark's real_time carries the value).
PRINTED_UNITS = [
    ("BM_MeshUploadPerParticipant/3", "B/s"),  # Opus bytes a participant sends per second of sound
    ("BM_MeshUploadPerParticipant/5", "B/s"),
]

# (figure, baseline, most): resident memory in MiB carried as manual time; the figure may exceed
# the baseline by at most that many MiB.
DIFFERENCES = [
    # Peak memory of a 100 MiB transfer within 8 MiB of a 10 MiB one: the file is streamed.
    ("BM_FileTransferPeakRss/100/iterations:1/repeats:5/manual_time",
     "BM_FileTransferPeakRss/10/iterations:1/repeats:5/manual_time", 8.0),
]

# (benchmark, bar in seconds): figures with no natural baseline, held to an absolute time.
ABSOLUTE = [
    # A folder of 5,000 notes entries shown, model reset to the next frame.
    ("BM_FolderShow", 0.016),
]

# Keystrokes, each the slowest of a typing cycle (manual time), the median over cycles and
# repetitions: (benchmark, bare Qt doing the same work in the same run, bar: ours at most twice it). What else the machine runs
# decides their absolute time; the bar is set against a QSortFilterProxyModel with the same match
# over the same rows, repainting the same kind of view where ours repaints.
KEYSTROKES = [
    # One search keystroke over 10,000 contacts and 1,000 chats.
    ("BM_PanelSearchKeystroke/iterations:1/manual_time",
     "BM_BarePanelSearchKeystroke/iterations:1/manual_time", 0.5),
    # One filter keystroke over 10,000 users and over the tree of 500 units.
    ("BM_UserFilterKeystroke/iterations:1/manual_time",
     "BM_BareUserFilterKeystroke/iterations:1/manual_time", 0.5),
    ("BM_UnitFilterKeystroke/iterations:1/manual_time",
     "BM_BareUnitFilterKeystroke/iterations:1/manual_time", 0.5),
    # One search keystroke over 10,000 files, relayout and repaint included.
    ("BM_FileBrowserSearchKeystroke/iterations:1/manual_time",
     "BM_BareFileSearchKeystroke/iterations:1/manual_time", 0.5),
    # One keystroke in the administration view's search field to the next frame.
    ("BM_SimpleAdminViewSearchKeystroke/iterations:1/manual_time",
     "BM_BareListViewSearchKeystroke/iterations:1/manual_time", 0.5),
]
# What a keystroke should take on a quiet machine: within one 60 Hz frame. Printed, never failed:
# on a loaded machine the same work takes longer in bare Qt too.
FRAME_SECONDS = 0.016
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

only = ""
reports = []
for arg in sys.argv[1:]:
    if arg.startswith("--only="):
        only = arg[len("--only="):]
    else:
        reports.append(arg)
if only:
    PAIRS = [p for p in PAIRS if p[0].startswith(only)]
    MARGINS = [m for m in MARGINS if m[0].startswith(only)]
    PRINTED = [n for n in PRINTED if n.startswith(only)]
    PRINTED_UNITS = [p for p in PRINTED_UNITS if p[0].startswith(only)]
    DIFFERENCES = [d for d in DIFFERENCES if d[0].startswith(only)]
    ABSOLUTE = [a for a in ABSOLUTE if a[0].startswith(only)]
    KEYSTROKES = [k for k in KEYSTROKES if k[0].startswith(only)]

medians = {}
seconds = {}
spread = {}
extra = {}
errors = {}
# A figure found in several reports (the call programs run once per round, in turns with their
# baseline) is the median of its rounds, its spread theirs.
rounds = {}
# The same figures by round (reports named NAME.roundN.json), in seconds: a ratio or a margin
# between two of them is taken in each round, whose figures saw the same stretch of the machine,
# and the median of those is the figure, so that load that came and went between rounds does not
# pair one program's quiet round with the other's busy one.
by_round = {}
for path in reports:
    with open(path) as f:
        report = json.load(f)
    numbered = re.search(r"\.round(\d+)\.json$", path)
    for b in report["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
        elif b.get("aggregate_name") == "median":
            if numbered:
                by_round.setdefault(name, {})[int(numbered.group(1))] = (
                    b["real_time"] * UNIT_SECONDS[b.get("time_unit", "ns")])
            rounds.setdefault(name, []).append(b["real_time"])
            medians[name] = statistics.median(rounds[name])
            seconds[name] = medians[name] * UNIT_SECONDS[b.get("time_unit", "ns")]
            if len(rounds[name]) > 1:
                mean = statistics.mean(rounds[name])
                spread[name] = statistics.stdev(rounds[name]) / mean if mean else 0.0
            if "peak_rss_mib" in b:
                extra[name] = b["peak_rss_mib"]
        elif b.get("aggregate_name") == "cv" and len(rounds.get(name, [])) <= 1:
            spread[name] = b["real_time"]


def missing(name):
    """Why a figure is absent, or None."""
    if name in medians:
        return None
    return errors.get(name, "no figure")


def paired(ours, parts, combine):
    """combine(our seconds, baseline seconds) in each round that holds ours and every part taken by
    round, and the median of those; of the medians when ours was not taken by round or no round
    holds all. A part that is not taken by round (a figure of another program) counts with its
    median."""
    values = []
    for r, mine in by_round.get(ours, {}).items():
        if any(name in by_round and r not in by_round[name] for name, _ in parts):
            continue
        base = sum((by_round[name][r] if name in by_round else seconds[name]) * times
                   for name, times in parts)
        values.append(combine(mine, base))
    if values:
        return statistics.median(values)
    return combine(seconds[ours], sum(seconds[name] * times for name, times in parts))


def cv(name):
    return "%.0f%%" % (spread[name] * 100) if name in spread else "?"


failed = False
for ours, base, bar in PAIRS:
    parts = ((base, 1),) if isinstance(base, str) else base
    why = missing(ours) or next(filter(None, (missing(name) for name, _ in parts)), None)
    if why:
        failed = True
        print("%-45s MISSING (%s)" % (ours, why))
        continue
    ratio = paired(ours, parts, lambda mine, base: base / mine)
    if not isinstance(base, str):
        base = " + ".join(name if times == 1 else "%d x %s" % (times, name) for name, times in parts)
    verdict = "" if bar is None else ("  (bar %.2f: %s)" % (bar, "ok" if ratio >= bar else "BELOW"))
    failed |= bar is not None and ratio < bar
    print("%-45s %.2f of %s%s  [cv %s/%s]" % (ours, ratio, base, verdict, cv(ours),
                                              "/".join(cv(name) for name, _ in parts)))
for ours, base, bar in KEYSTROKES:
    why = missing(ours) or missing(base)
    if why:
        failed = True
        print("%-45s MISSING (%s)" % (ours, why))
        continue
    ratio = seconds[base] / seconds[ours]
    failed |= ratio < bar
    print("%-45s %.2f of %s  (bar %.2f: %s)  [cv %s/%s]" % (
        ours, ratio, base, bar, "ok" if ratio >= bar else "BELOW", cv(ours), cv(base)))
    print("%-45s %.2f ms, bare %.2f ms  (one frame, %.0f ms, on a quiet machine: %s)" % (
        "", seconds[ours] * 1e3, seconds[base] * 1e3, FRAME_SECONDS * 1e3,
        "within" if seconds[ours] <= FRAME_SECONDS else "over"))
for name, bar in ABSOLUTE:
    why = missing(name)
    if why:
        failed = True
        print("%-45s MISSING (%s)" % (name, why))
        continue
    failed |= seconds[name] > bar
    print("%-45s %.2f ms  (bar %.2f ms: %s)  [cv %s]" % (
        name, seconds[name] * 1e3, bar * 1e3, "ok" if seconds[name] <= bar else "ABOVE", cv(name)))
for ours, base, most in DIFFERENCES:
    why = missing(ours) or missing(base)
    if why:
        failed = True
        print("%-45s MISSING (%s)" % (ours, why))
        continue
    difference = seconds[ours] - seconds[base]
    failed |= difference > most
    print("%-45s %.1f MiB, %+.1f MiB beside %s  (bar +%.0f MiB: %s)" % (
        ours, seconds[ours], difference, base, most, "ok" if difference <= most else "ABOVE"))
for ours, base, most in MARGINS:
    parts = ((base, 1),) if isinstance(base, str) else base
    why = missing(ours) or next(filter(None, (missing(name) for name, _ in parts)), None)
    if why:
        failed = True
        print("%-45s MISSING (%s)" % (ours, why))
        continue
    difference = paired(ours, parts, lambda mine, base: (mine - base) * 1e3)
    base = " + ".join(name for name, _ in parts)
    failed |= difference > most
    print("%-45s %.2f ms, %+.2f ms beside %s  (bar +%.1f ms: %s)  [cv %s/%s]" % (
        ours, seconds[ours] * 1e3, difference, base, most, "ok" if difference <= most else "ABOVE",
        cv(ours), "/".join(cv(name) for name, _ in parts)))
for name in PRINTED:
    if name in seconds:
        print("%-45s %.1f ms  [cv %s]" % (name, seconds[name] * 1e3, cv(name)))
for name, unit in PRINTED_UNITS:
    if name in medians:
        print("%-45s %.0f %s  [cv %s]" % (name, medians[name], unit, cv(name)))
for name, rss in extra.items():
    print("%-45s peak RSS %.0f MiB" % (name, rss))
sys.exit(1 if failed else 0)
