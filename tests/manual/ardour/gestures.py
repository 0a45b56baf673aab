#!/usr/bin/env python3
# gestures.py TIMELINE: the verdicts of gestures.sh. TIMELINE holds, one a line with the time
# first, what Ardour heard (host-edits.py) and the script's marks ("mark begin NAME",
# "mark end NAME" around each case, and moves, release, turns, close, closed, hidden, reopen,
# points inside). Prints one line per case: the edits Ardour heard for Decay, when the gesture
# ended and the automation points; then the failures, and "N passed, N failed". Exit status 1 on
# a failure.
import sys

import timeline  # beside this script

# A wheel burst's gesture ends at the editor's first tick 480 ms after the last turn; ticks come
# every 16 ms or so while the editor is in sight.
WHEEL_PAUSE_MS = (450, 750)


def cases(lines):
    found, current, crashes = [], None, []
    for t, f in lines:
        if f[0] == "signal":
            crashes.append("Ardour stopped on %s at %.3f" % (f[1], t))
        elif f[:2] == ["mark", "begin"]:
            current = {"name": f[2], "edits": [], "other": [], "marks": {}}
        elif current is None:
            continue
        elif f[:2] == ["mark", "end"]:
            found.append(current)
            current = None
        elif f[0] == "mark":
            current["marks"][f[1]] = (t, f[2:])
        elif len(f) > 1 and f[1] == "0":
            value = f[2] if f[0] in ("performEdit", "automate") else None
            current["edits"].append((t, f[0], value))
        else:
            current["other"].append((t, " ".join(f)))
    return found, crashes


def judge(case):
    """Returns (its line's figures, failures)."""
    name, edits, marks = case["name"], case["edits"], case["marks"]
    ms = lambda seconds: round(seconds * 1000)
    begins = [t for t, kind, _ in edits if kind == "beginEdit"]
    ends = [t for t, kind, _ in edits if kind == "endEdit"]
    changes = [t for t, kind, _ in edits if kind in ("performEdit", "automate")]
    values = [v for _, kind, v in edits if kind in ("performEdit", "automate")]
    points = int(marks["points"][1][0]) if "points" in marks else -1
    fail = []
    if case["other"]:
        fail.append("edits of other parameters: " + "; ".join(o for _, o in case["other"]))
    timing = ""
    if "moves" in marks and name != "vst2-drag":
        # Each move of a drag takes Decay 0.08 further: the host hears each new value once. (Not
        # so for a VST 2 in Touch mode: told of no gesture, Ardour plays Decay's automation back
        # during the drag, and the editor follows the value Ardour sets.)
        moves = int(marks["moves"][1][0])
        if len(changes) != moves or any(a == b for a, b in zip(values, values[1:])):
            fail.append("%d moves, the host heard %s" % (moves, " ".join(values)))
    if name.startswith("vst3"):
        if len(begins) != 1 or len(ends) != 1:
            fail.append("%d beginEdit and %d endEdit, not one each" % (len(begins), len(ends)))
        elif not all(begins[0] <= t <= ends[0] for t in changes):
            fail.append("performEdit outside the gesture")
        if not changes:
            fail.append("no performEdit")
        if points <= 0:
            fail.append("no automation points recorded")
        end = ends[0] if ends else None
        if name == "vst3-drag" and end is not None:
            release = marks["release"][0]
            timing = "end %d ms after the release" % ms(end - release)
            if not release <= end <= release + 0.3:
                fail.append("the end does not follow the release")
        if name == "vst3-wheel":
            turns = int(marks["turns"][1][0])
            if len(changes) != turns:
                fail.append("%d performEdit for %d turns" % (len(changes), turns))
            if end is not None and changes:
                after = ms(end - changes[-1])
                timing = "end %d ms after the last turn" % after
                if not WHEEL_PAUSE_MS[0] <= after <= WHEEL_PAUSE_MS[1]:
                    fail.append("the end is not %d to %d ms after the last turn" % WHEEL_PAUSE_MS)
        if name.endswith("-hide"):
            close, closed = marks["close"][0], marks["closed"][0]
            if marks["hidden"][1] != ["yes"]:
                fail.append("the editor did not close")
            if end is None:
                timing = "no end"
            elif end < close:
                timing = "end %d ms before the close" % ms(close - end)
            else:
                timing = "end %d ms after the close" % ms(end - close)
                after = marks["release"][0] if name == "vst3-drag-hide" else marks["reopen"][0]
                if end > after:
                    timing += " (%d ms after the %s)" % (
                        ms(end - after), "release" if name == "vst3-drag-hide" else "reopening")
            if end is None or not close <= end <= closed + 0.3:
                fail.append("the gesture did not end when the editor was hidden")
        figures = "begin %d  perform %d  end %d" % (len(begins), len(changes), len(ends))
    else:
        if begins or ends:
            fail.append("Ardour was told of a gesture")
        if not changes:
            fail.append("no automate")
        if name == "vst2-wheel":
            turns = int(marks["turns"][1][0])
            if len(changes) != turns:
                fail.append("%d automate for %d turns" % (len(changes), turns))
        if name == "vst2-drag-write" and points <= 0:
            fail.append("no automation points recorded")
        figures = "begin %d  automate %d  end %d" % (len(begins), len(changes), len(ends))
    return "%-16s %-29s %-31s points %d" % (name, figures, timing, points), fail


def main():
    found, crashes = cases(timeline.read(sys.argv[1]))
    passed = failed = 0
    failures = list(crashes)
    for case in found:
        line, fail = judge(case)
        print(line, "ok" if not fail else "FAIL")
        failures += ["%s: %s" % (case["name"], f) for f in fail]
        passed, failed = passed + (not fail), failed + bool(fail)
    if len(found) != 7:
        failures.append("%d cases of 7 ran" % len(found))
    for f in failures:
        print(f)
    failed += len(crashes) + (len(found) != 7)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
