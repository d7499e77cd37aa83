#!/usr/bin/env python3
"""Times the saturation pressures of the published experiments, row by row,
for one or two builds of the program.

    experiment_rows.py [--cpu N] [--repeat R] [--passes K] [--top T] PROGRAM [PROGRAM_B]
    experiment_rows.py --records      (prints the records, as kt.data holds them)

Each experiment of data/experiments.csv becomes a saturation-pressure record
(kl = -1: its dissolved H2O and CO2 at its temperature; the ten oxides SiO2
to K2O as the record holds them).  Timed, on one CPU (--cpu N, default the
first of the affinity mask):

- the whole table as one run: the mean per row, with and without the start
  of the process (a run with no records, timed the same way);
- every row alone, as a run of R copies of it (default 10): its time is the
  run's time less the start of the process, over R; the fastest of K passes
  (default 3) is kept.  The rows above 0.5 ms and the T slowest (default 5)
  are listed by their experiment id.

With two programs their runs alternate (for every row and pass), so that a
change of load falls on both alike.  Every run must end with status 0.
"""

import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "data", "experiments.csv")
OXIDES = ("SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O")
SETTINGS = "0 0 -1 0 0.0 0.0 0.0      irec1 irec2 kl kopen floss dtem tfin\n"
LIMIT = 0.5e-3  # s: the slowest a row may take


def number(text):
    return float(text) if text.strip() else 0.0


def records():
    """(experiment id, record line) of every experiment, in table order."""
    out = []
    with open(TABLE, newline="") as f:
        for row in csv.DictReader(f):
            fields = [0.0, number(row["T_K"]), number(row["H2O_wt"]) / 100.0, number(row["CO2_ppm"]) / 1e6]
            fields += [number(row[o]) for o in OXIDES]
            out.append((row["exp_id"], " ".join(repr(x) for x in fields) + "\n"))
    return out


def folder(parent, name, lines):
    path = os.path.join(parent, name)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "ktinput.data"), "w") as f:
        f.write(SETTINGS)
    with open(os.path.join(path, "kt.data"), "w") as f:
        f.writelines(lines)
    return path


def run(program, path):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        status = subprocess.run([program], cwd=path, stdout=null, stderr=null).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.stderr.write(f"experiment_rows.py: {program} ended with status {status} in {path}\n")
        sys.exit(1)
    return elapsed


def main(argv):
    args = list(argv[1:])
    if args == ["--records"]:
        sys.stdout.writelines(line for _, line in records())
        return 0
    cpu = min(os.sched_getaffinity(0))
    repeat, passes, top = 10, 3, 5
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if not args:
            sys.stderr.write(f"experiment_rows.py: {option} needs a value\n")
            return 2
        value = int(args.pop(0))
        if option == "--cpu":
            cpu = value
        elif option == "--repeat":
            repeat = value
        elif option == "--passes":
            passes = value
        elif option == "--top":
            top = value
        else:
            sys.stderr.write(f"experiment_rows.py: unknown option {option}\n")
            return 2
    if len(args) not in (1, 2) or repeat < 1 or passes < 1:
        sys.stderr.write(__doc__)
        return 2
    programs = [os.path.abspath(p) for p in args]
    os.sched_setaffinity(0, {cpu})
    rows = records()
    with tempfile.TemporaryDirectory(prefix="kemtrav-experiments.") as work:
        empty = [folder(work, f"empty-{i}", []) for i in range(len(programs))]
        whole = [folder(work, f"all-{i}", [line for _, line in rows]) for i in range(len(programs))]
        singles = [[folder(work, f"row-{i}-{k}", [line] * repeat) for k, (_, line) in enumerate(rows)]
                   for i in range(len(programs))]

        def alternate(paths, rounds):
            """Fastest time of each program over `rounds` alternating runs."""
            best = [float("inf")] * len(programs)
            for r in range(rounds):
                order = range(len(programs)) if r % 2 == 0 else reversed(range(len(programs)))
                for i in order:
                    best[i] = min(best[i], run(programs[i], paths[i]))
            return best

        start = [statistics.median(x) for x in zip(*[alternate(empty, 1) for _ in range(15)])]
        total = [statistics.median(x) for x in zip(*[alternate(whole, 1) for _ in range(5)])]
        per_row = [[0.0] * len(rows) for _ in programs]
        for k in range(len(rows)):
            best = alternate([singles[i][k] for i in range(len(programs))], passes)
            for i in range(len(programs)):
                per_row[i][k] = max(0.0, best[i] - start[i]) / repeat

    print(f"{len(rows)} published experiments as saturation pressures (kl = -1), on CPU {cpu}")
    for i, program in enumerate(programs):
        times = per_row[i]
        slow = sorted(range(len(rows)), key=lambda k: times[k], reverse=True)
        over = [k for k in slow if times[k] > LIMIT]
        label = "A" if i == 0 else "B"
        print(f"  {label}: {program}")
        print(f"     whole run: {total[i] / len(rows) * 1e6:8.1f} µs a row "
              f"({(total[i] - start[i]) / len(rows) * 1e6:.1f} without the {start[i] * 1e3:.2f} ms start)")
        print(f"     rows alone: mean {statistics.mean(times) * 1e6:.1f} µs, median {statistics.median(times) * 1e6:.1f} µs, "
              f"{len(over)} above {LIMIT * 1e3:.1f} ms")
        print("     slowest: " + ", ".join(f"{rows[k][0]} {times[k] * 1e6:.0f} µs" for k in slow[:top]))
    if len(programs) == 2:
        a = (total[0] - start[0])
        b = (total[1] - start[1])
        print(f"  B/A, whole run without the start: {b / a:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
