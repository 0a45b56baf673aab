# The timeline of a driven check (gestures.sh, session-checks.sh): the script's marks and what
# gdb saw, one a line with the time first (seconds since the epoch).


def read(path):
    """The lines as (time, [the fields after it]) in time order; lines without a time are left
    out (gdb's own messages)."""
    lines = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            try:
                lines.append((float(fields[0]), fields[1:]))
            except (ValueError, IndexError):
                pass
    return sorted(lines, key=lambda entry: entry[0])
