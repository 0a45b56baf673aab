#!/usr/bin/env python3
"""thread_cpu.py PID SECONDS: the CPU time PID's main thread (a GTK host's GUI thread) uses over
SECONDS of wall time, in % of one core, from the run time in /proc/PID/task/PID/schedstat."""
import sys
import time


def run_time(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])  # nanoseconds on a CPU


pid, seconds = int(sys.argv[1]), float(sys.argv[2])
before, start = run_time(pid), time.monotonic()
time.sleep(seconds)
used, wall = run_time(pid) - before, time.monotonic() - start
print("%.2f" % (100.0 * used / 1e9 / wall))
