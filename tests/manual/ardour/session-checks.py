#!/usr/bin/env python3
# session-checks.py: the helpers and verdicts of session-checks.sh.
#   notes FILE                 writes the bypass case's MIDI file: a note of 0.2 s every beat at
#                              120 bpm from 1 s to 15 s
#   thumb IMAGE VX VY DX...    the value a slider's thumb shows in a picture of the editor (any
#                              format imagemagick reads) whose view is at VX, VY, for the slider
#                              DX pixels from the view's left; "-" where there is no thumb
#   judge FOLDER               the verdicts, from FOLDER/timeline (the script's marks and what
#                              gdb saw, one a line with the time first), FOLDER/points and the
#                              bypass case's recording: one line per case, its failures, and
#                              "N passed, N failed"; exit status 1 on a failure
import array
import math
import struct
import subprocess
import sys

import timeline  # beside this script

RATE = 48000
NOTES = [1.0 + 0.5 * k for k in range(29)]  # the onsets, in seconds
NOTE_LENGTH = 0.2
PITCHES = [60, 64, 67, 72, 55, 62, 69, 76]
EDITS = ("beginEdit", "performEdit", "endEdit", "automate", "signal")
SET_VALUE = 0.2  # what the show case sets Decay to from Lua
# The show case's first picture comes 17 to 25 ms after the reopened window showed. Later than
# this, a whole picture's interval (0.1 s) has gone unseen, and with it any wrong first picture.
FIRST_PICTURE_MS = 100


def notes(path):
    ppq = 480
    events = []
    for k, onset in enumerate(NOTES):
        t, p = round(onset * 2 * ppq), PITCHES[k % len(PITCHES)]
        off = t + round(NOTE_LENGTH * 2 * ppq)
        events += [(t, bytes([0x90, p, 100])), (off, bytes([0x80, p, 64]))]
    events.sort(key=lambda e: e[0])

    def vlq(n):
        out = [n & 0x7F]
        while n > 0x7F:
            n >>= 7
            out.append(0x80 | (n & 0x7F))
        return bytes(reversed(out))

    track = b"\x00\xff\x03\x05notes\x00\xff\x51\x03\x07\xa1\x20"  # 500,000 us a beat
    last = 0
    for t, e in events:
        track += vlq(t - last) + e
        last = t
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq) + b"MTrk" +
                struct.pack(">I", len(track)) + track)


def thumb(image, vx, vy, dx):
    """The slider's value from its thumb: the light rows of the column through its middle, in
    the track from 87 to 200 pixels down the view; the thumb's middle stands 194.6 pixels down
    at 0 and 103 pixels higher at 1."""
    text = subprocess.run(["convert", image, "-crop", "1x114+%d+%d" % (vx + dx, vy + 87), "+repage",
                           "-depth", "8", "txt:-"], capture_output=True, text=True).stdout
    rows = []
    for i, line in enumerate(text.splitlines()[1:]):
        colour = line.split()[2].lstrip("#")
        if min(int(colour[j:j + 2], 16) for j in (0, 2, 4)) >= 0xE0:
            rows.append(i + 87)
    if not rows or rows[-1] - rows[0] > 20:
        return None
    return round((194.6 - (rows[0] + rows[-1]) / 2) / 103, 3)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    i, fmt, samples = 12, None, None
    while i + 8 <= len(data):
        chunk, size = data[i:i + 4], struct.unpack("<I", data[i + 4:i + 8])[0]
        body = data[i + 8:i + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        i += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit("%s: no audio" % path)
    tag, _, _, _, _, bits = fmt
    if tag in (3, 0xFFFE) and bits == 32:
        a = array.array("f")
        a.frombytes(samples[:len(samples) // 4 * 4])
        return list(a)
    if bits == 16:
        a = array.array("h")
        a.frombytes(samples[:len(samples) // 2 * 2])
        return [x / 32768 for x in a]
    if bits == 24:
        return [int.from_bytes(samples[j:j + 3], "little", signed=True) / 8388608
                for j in range(0, len(samples) - 2, 3)]
    raise SystemExit("%s: format %s" % (path, fmt))


def db(x):
    return 20 * math.log10(x) if x > 1e-30 else -math.inf


def level(x):
    return "%.0f dBFS" % db(x) if db(x) > -150 else "silence"


def marks_of(lines):
    """Each case's marks (name -> list of (time, fields)) and the edits gdb saw, by format."""
    cases, current = {}, None
    edits = {"vst3": [], "vst2": []}
    for t, f in lines:
        if f[0] == "mark":
            if f[1] == "begin":
                current = cases.setdefault(f[2], {})
            elif f[1] == "end":
                current = None
            elif current is not None:
                current.setdefault(f[1], []).append((t, f[2:]))
            if f[1] == "start":
                cases.setdefault(f[2] + "-load", {})["start"] = [(t, [])]
        elif f[0] in edits and len(f) > 1 and f[1] in EDITS:
            edits[f[0]].append((t, f[1:]))
    return cases, edits


def numbers(fields):
    return [None if v in ("-", "None") else float(v) for v in fields]


def judge_reload(fmt, case, load, edits):
    fail = []
    saved, view_saved = numbers(case["saved"][0][1]), numbers(case["saved-view"][0][1])
    loaded, view_loaded = numbers(case["loaded"][0][1]), numbers(case["loaded-view"][0][1])
    if abs(saved[0] - 0.25) < 0.1 or abs(saved[1] - 0.6) < 0.1:
        fail.append("the drags did not change Decay and Volume (%s)" % saved)
    if any(abs(a - b) > 1e-6 for a, b in zip(saved, loaded)):
        fail.append("saved %s, loaded %s" % (saved, loaded))
    if None in view_loaded or any(abs(a - b) > 0.02 for a, b in zip(view_loaded, loaded)):
        fail.append("the sliders show %s for %s" % (view_loaded, loaded))
    start, done = load["start"][0][0], case["loaded"][0][0]
    during = [e for t, e in edits if start <= t <= done]
    if during:
        fail.append("%d edits while the session loaded: %s" % (
            len(during), "; ".join(" ".join(e) for e in during[:4])))
    line = "saved %.3f %.3f  loaded %.3f %.3f  sliders %s  edits while loading %d" % (
        *saved, *loaded, " ".join("%.2f" % v if v is not None else "-" for v in view_loaded),
        len(during))
    return line, fail


def judge_show(fmt, case, edits):
    fail = []
    if case["hidden"][0][1] != ["yes"]:
        fail.append("the editor did not close")
    value = numbers(case["set"][0][1])[0]
    if abs(value - SET_VALUE) > 1e-6:
        fail.append("Lua set Decay to %s" % value)
    shown = case["shown"][0][0]
    frames = [(t, numbers(f[1:])[0]) for t, f in case.get("thumb", [])]
    seen = [(t, v) for t, v in frames if v is not None]
    echo = [e for t, e in edits if case["set"][0][0] - 2 <= t <= case["shown"][0][0]]
    if echo:
        fail.append("the value set from Lua came back as an edit: %s" % " ".join(echo[0]))
    if not seen:
        fail.append("no picture of the reopened editor shows the slider")
        return "no picture", fail
    first_t, first = frames[0]
    first_ms = round((first_t - shown) * 1000)
    if first_ms > FIRST_PICTURE_MS:
        fail.append("the first picture came %d ms after the window showed, later than %d ms: what "
                    "the editor showed before went unseen (a loaded machine? run it again)" % (
                        first_ms, FIRST_PICTURE_MS))
    wrong = [v for _, v in seen if abs(v - SET_VALUE) > 0.02]
    if wrong:
        fail.append("the slider showed %s after the reopening" % " ".join(map(str, wrong[:5])))
    line = "set %.2f, reopened: first picture %d ms after the window showed: %s " \
        "(%d of %d at %.2f)" % (value, first_ms, "%.3f" % first if first is not None else "-",
                               len(seen) - len(wrong), len(seen), SET_VALUE)
    return line, fail


def judge_probe(fmt, case, edits):
    t0 = case["begin-time"]
    seen = [e for t, e in edits if t >= t0 and e[1] == "0"]
    fail = [] if seen else [
        "gdb saw no edit of a drag after the load: the load's count means nothing"]
    return "%d edits of Decay from a drag after the load" % len(seen), fail


def judge_bypass(folder, case):
    fail = []
    left, right = read_wav(folder + "/bypass-L.wav"), read_wav(folder + "/bypass-R.wav")
    block = RATE // 100
    peaks = [max(max(abs(x) for x in left[i:i + block]), max(abs(x) for x in right[i:i + block]))
             for i in range(0, min(len(left), len(right)) - block + 1, block)]
    seconds = lambda b: b * block / RATE
    note_level = sorted(max(peaks[int(n * 100):int(n * 100) + 10]) for n in NOTES[:4])[1]
    sounding = [db(p) > db(note_level) - 12 for p in peaks]  # a note, not its tail
    onsets = [seconds(b) for b in range(1, len(peaks)) if sounding[b] and not sounding[b - 1]]
    expected = lambda t: any(n - 0.03 <= t <= n + 0.06 for n in NOTES)
    played = [n for n in NOTES if any(n - 0.03 <= t <= n + 0.06 for t in onsets)]
    missing = [n for n in NOTES if n not in played]
    extra = [t for t in onsets if not expected(t)]
    if len(missing) < 4:
        fail.append("only %d notes unheard: was the plug-in bypassed?" % len(missing))
    elif missing != [n for n in NOTES if missing[0] <= n <= missing[-1]]:
        fail.append("notes missing outside the bypass: %s" % missing)
    for t in extra:
        b = int(t * 100)
        fail.append("a sound at %.2f s that no note started, peak %.1f dB against the notes' "
                    "%.1f" % (t, db(max(peaks[b:b + 10])), db(note_level)))
    line = "notes at %.0f dBFS, %d played, %d unheard" % (db(note_level), len(played), len(missing))
    if missing:
        # While bypassed, and between the switching on and the next note.
        quiet = max(peaks[int((missing[0] + 0.25) * 100):int(missing[-1] * 100)] or [0])
        after_next = [n for n in NOTES if n > missing[-1]]
        gap = max(peaks[int((missing[-1] + 0.05) * 100):int((after_next[0] - 0.01) * 100)] or [0]) \
            if after_next else 0
        line += "; bypassed %s, after it up to the next note %s" % (level(quiet), level(gap))
        if db(quiet) > -100:
            fail.append("sound while bypassed: %.1f dBFS" % db(quiet))
    tail = max(peaks[int((NOTES[-1] + 1.5) * 100):] or [0])
    line += "; 1.5 s after the last note %s" % level(tail)
    if db(tail) > -90:
        fail.append("a note hangs: %.1f dBFS 1.5 s after the last note" % db(tail))
    after = case.get("bypass-after", [(0, ["?"])])[0][1][0]
    if after != "0.0" and after != "0":
        fail.append("Bypass is %s after the LED was switched on again" % after)
    return line, fail


def judge_automation(folder, case):
    fail = []
    points = []
    with open(folder + "/points") as f:
        for line in f:
            s, v = line.split()
            if float(s) < 1e12:  # not the list's guard point at the end of time
                points.append((float(s) / RATE, float(v)))
    count = int(case["points"][0][1][0])

    def value(t):
        if t <= points[0][0]:
            return points[0][1]
        for (t0, v0), (t1, v1) in zip(points, points[1:]):
            if t0 <= t <= t1:
                return v0 if t1 == t0 else v0 + (v1 - v0) * (t - t0) / (t1 - t0)
        return points[-1][1]

    frames = [(t, numbers(f[1:])[0]) for t, f in case.get("thumb", [])]
    seen = [(t, v) for t, v in frames if v is not None]
    if count < 4 or len(points) < 4:
        fail.append("%d points recorded" % count)
        return "points %d" % count, fail
    if len(seen) < 10:
        fail.append("%d pictures show the slider" % len(seen))
        return "points %d" % count, fail
    # When playback started is known to a second or so: the best fit of the pictures to the
    # points over the two seconds after the script asked for it.
    play = case["play"][0][0]
    best = None
    for step in range(0, 301):
        start = play - 0.5 + step * 0.01
        errors = sorted(abs(v - value(t - start)) for t, v in seen)
        score = sum(errors) / len(errors)
        if best is None or score < best[0]:
            best = (score, start, errors)
    _, start, errors = best
    within = sum(e <= 0.03 for e in errors)
    span = max(v for _, v in seen) - min(v for _, v in seen)
    expected_span = max(v for _, v in points) - min(v for _, v in points)
    if span < 0.8 * expected_span or expected_span < 0.2:
        fail.append("the slider moved %.2f, the points %.2f" % (span, expected_span))
    if within < 0.9 * len(errors):
        fail.append("only %d of %d pictures within 0.03 of the automation" % (within, len(errors)))
    # A picture for a look: the middle one of those at the automation's highest.
    top = max(v for _, v in points)
    high = [t for t, v in seen if abs(value(t - start) - top) < 0.005]
    if high:
        subprocess.run(["convert", "xwd:%s/frames/vst3-automation-%.3f.xwd" % (
            folder, high[len(high) // 2]), folder + "/vst3-automation.png"])
    line = "points %d (%.2f to %.2f); %d pictures in playback, %d within 0.03 of the automation, " \
        "slider moved %.2f" % (count, min(v for _, v in points), max(v for _, v in points),
                               len(errors), within, span)
    return line, fail


def judge(folder):
    lines = timeline.read(folder + "/timeline")
    cases, edits = marks_of(lines)
    for t, f in lines:  # each case's start
        if f[:2] == ["mark", "begin"]:
            cases[f[2]]["begin-time"] = t
    results = []
    crashes = [" ".join(e) for fmt in edits for _, e in edits[fmt] if e[0] == "signal"]
    for fmt in ("vst3", "vst2"):
        wanted = ["reload", "show", "probe"] + (["bypass", "automation"] if fmt == "vst3" else [])
        for name in wanted:
            key = "%s-%s" % (fmt, name)
            if key not in cases:
                results.append((key, "did not run", ["did not run"]))
                continue
            c = cases[key]
            try:
                if name == "reload":
                    line, fail = judge_reload(fmt, c, cases[fmt + "-load"], edits[fmt])
                elif name == "show":
                    line, fail = judge_show(fmt, c, edits[fmt])
                elif name == "probe":
                    line, fail = judge_probe(fmt, c, edits[fmt])
                elif name == "bypass":
                    line, fail = judge_bypass(folder, c)
                else:
                    line, fail = judge_automation(folder, c)
            except (KeyError, IndexError, OSError) as e:
                line, fail = "incomplete", ["incomplete: %r" % e]
            results.append((key, line, fail))
    passed = failed = 0
    failures = ["Ardour stopped: %s" % c for c in crashes]
    for key, line, fail in results:
        print("%-16s %s %s" % (key, line, "ok" if not fail else "FAIL"))
        failures += ["%s: %s" % (key, f) for f in fail]
        passed, failed = passed + (not fail), failed + bool(fail)
    for f in failures:
        print(f)
    failed += len(crashes)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "notes":
        notes(sys.argv[2])
    elif command == "thumb":
        image, vx, vy = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        print(" ".join(str(v) if v is not None else "-"
                       for v in (thumb(image, vx, vy, int(dx)) for dx in sys.argv[5:])))
    elif command == "judge":
        sys.exit(judge(sys.argv[2]))
    else:
        sys.exit("usage: session-checks.py notes FILE | thumb IMAGE VX VY DX... | judge FOLDER")
