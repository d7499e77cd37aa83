#!/usr/bin/python3
"""Peak memory and wall time of Monte Carlo runs of the command line.

    PYTHONPATH=build-python/python bench/monte_carlo_memory.py [DRAWS ...]

For each number of draws (default 1000000 10000000) runs
`python3 -m kemtrav mc` on one basalt melt inclusion (H2O 3.37 wt %, CO2
882 ppm, 1200 C, errors of 5 % on H2O and 10 % on CO2, seed 1) in a process
of its own and prints the process' peak resident memory (its maximum RSS,
as the kernel reports it when the process is reaped) and its wall time.
The target is a peak under about 200 MB whatever the draws.
"""

import os
import subprocess
import sys
import tempfile
import time

TABLE = ("SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2\n"
         "50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,3.3663275929465444,882.3814699152239\n")


def run(draws: int, table: str) -> tuple:
    command = [sys.executable, "-m", "kemtrav", "mc", table, "--T-C", "1200", "--sd", "H2O=5%", "--sd", "CO2=10%",
               "--draws", str(draws), "--seed", "1", "--no-progress"]
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(command)}: status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss / 1024.0, elapsed  # ru_maxrss is in KiB on Linux


def main(argv) -> int:
    counts = [int(a) for a in argv[1:]] or [1_000_000, 10_000_000]
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "one.csv")
        with open(table, "w") as f:
            f.write(TABLE)
        for draws in counts:
            peak, elapsed = run(draws, table)
            print(f"{draws:>11} draws: peak {peak:7.1f} MiB, {elapsed:6.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
