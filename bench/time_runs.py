#!/usr/bin/env python3
"""Times whole runs of a program in a folder.

    time_runs.py [--cpu N | --cpus LIST] RUNS DIR COMMAND [ARG...]

With --cpu N the runs are held to CPU N (the affinity mask of the timer is
set to that CPU alone and the program inherits it, as under `taskset -c N`,
but without a launcher process inside the timed interval); with --cpus LIST
(comma-separated CPU numbers) to those CPUs.

Runs COMMAND RUNS times with DIR as the working directory, standard output
to DIR/stdout.txt and standard error to DIR/stderr.txt, and measures the wall
time of each run from just before the process is started to just after it
has been reaped.  Every run must end with status 0, and every run must write
the same bytes (kemtrav.out and standard output) as the first.

Prints one line: the median, the fastest and the slowest time, in seconds.
"""

import os
import statistics
import subprocess
import sys
import time

OUTPUTS = ("kemtrav.out", "stdout.txt")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    argv = list(argv)
    if len(argv) > 2 and argv[1] in ("--cpu", "--cpus"):
        os.sched_setaffinity(0, {int(c) for c in argv[2].split(",")})
        del argv[1:3]
    if len(argv) < 4:
        sys.stderr.write("usage: time_runs.py [--cpu N | --cpus LIST] RUNS DIR COMMAND [ARG...]\n")
        return 2
    runs, folder, command = int(argv[1]), argv[2], argv[3:]
    if runs < 1:
        sys.stderr.write("time_runs.py: RUNS must be at least 1\n")
        return 2
    times = []
    first = None
    for r in range(runs):
        with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
                open(os.path.join(folder, "stderr.txt"), "wb") as err:
            start = time.perf_counter()
            status = subprocess.run(command, cwd=folder, stdout=out, stderr=err).returncode
            times.append(time.perf_counter() - start)
        if status != 0:
            sys.stderr.write(f"time_runs.py: {' '.join(command)} ended with status {status} in {folder}\n")
            sys.stderr.write(read(os.path.join(folder, "stderr.txt")).decode(errors="replace"))
            return 1
        written = {name: read(os.path.join(folder, name)) for name in OUTPUTS}
        if first is None:
            first = written
            continue
        for name in OUTPUTS:
            if written[name] != first[name]:
                sys.stderr.write(f"time_runs.py: run {r + 1} wrote a different {name} from run 1 in {folder}\n")
                return 3
    print(f"{statistics.median(times):.9f} {min(times):.9f} {max(times):.9f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
