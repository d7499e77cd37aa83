#!/usr/bin/env python3
"""Times whole runs of two builds of the program on the same input, side by side.

    compare_runs.py [--cpu N] RUNS DIR PROGRAM_A PROGRAM_B

DIR holds the input (ktinput.data and kt.data).  Each program runs RUNS
times in a copy of DIR of its own (DIR/a, DIR/b), the two alternating and
each round starting with the other one, so that a change of load on the
machine falls on both alike.  With --cpu N every run is held to CPU N (the
affinity mask of the timer is set and the program inherits it, as under
`taskset -c N`, without a launcher inside the timed interval).  The time of
a run is the wall time from just before the process is started to just after
it is reaped; every run must end with status 0.

Prints one line: the median and the fastest time of A, the same of B (in
seconds), the ratio of the medians B/A, and whether the last runs of A and B
wrote the same bytes (kemtrav.out and standard output): `identical` or
`different`.
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

INPUTS = ("ktinput.data", "kt.data")
OUTPUTS = ("kemtrav.out", "stdout.txt")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(program, folder):
    with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
            open(os.path.join(folder, "stderr.txt"), "wb") as err:
        start = time.perf_counter()
        status = subprocess.run([program], cwd=folder, stdout=out, stderr=err).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.stderr.write(f"compare_runs.py: {program} ended with status {status} in {folder}\n")
        sys.stderr.write(read(os.path.join(folder, "stderr.txt")).decode(errors="replace"))
        sys.exit(1)
    return elapsed


def main(argv):
    argv = list(argv)
    if len(argv) > 2 and argv[1] == "--cpu":
        os.sched_setaffinity(0, {int(argv[2])})
        del argv[1:3]
    if len(argv) != 5:
        sys.stderr.write("usage: compare_runs.py [--cpu N] RUNS DIR PROGRAM_A PROGRAM_B\n")
        return 2
    runs, folder, programs = int(argv[1]), argv[2], [os.path.abspath(p) for p in argv[3:5]]
    if runs < 1:
        sys.stderr.write("compare_runs.py: RUNS must be at least 1\n")
        return 2
    folders = []
    for name in ("a", "b"):
        sub = os.path.join(folder, name)
        os.makedirs(sub, exist_ok=True)
        for f in INPUTS:
            shutil.copyfile(os.path.join(folder, f), os.path.join(sub, f))
        folders.append(sub)
    times = ([], [])
    for r in range(runs):
        order = (0, 1) if r % 2 == 0 else (1, 0)
        for i in order:
            times[i].append(run(programs[i], folders[i]))
    same = all(read(os.path.join(folders[0], f)) == read(os.path.join(folders[1], f)) for f in OUTPUTS)
    a, b = statistics.median(times[0]), statistics.median(times[1])
    print(f"{a:.9f} {min(times[0]):.9f} {b:.9f} {min(times[1]):.9f} {b / a:.4f} "
          f"{'identical' if same else 'different'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
