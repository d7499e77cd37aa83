#!/usr/bin/env python3
"""Times a 400-step open-system decompression path of each published model
through the Python path function, whole calls on one thread:
kemtrav.decompression_paths of a one-row table (a basalt with 3.1 wt % H2O
and 1850 ppm CO2 at 1150 degrees C) over 400 pressures falling by equal
ratios from 400 MPa to 0.1 MPa, open_fraction 1 (all the fluid of a step
leaves before the next), table work included.

    PYTHONPATH=build-python/python python3 bench/python_model_paths.py [--repeats N] [--model NAME ...]

Prints, per model, the median and the fastest of N calls (default 21) in
milliseconds; the target is under 10 ms each.
"""

import argparse
import statistics
import sys
import time

import numpy as np
import pandas as pd

import kemtrav

ROW = {"Sample": "BAS-1", "SiO2": 48.9, "TiO2": 0.95, "Al2O3": 16.5, "FeOT": 8.6, "MnO": 0.16, "MgO": 6.4,
       "CaO": 12.1, "Na2O": 2.35, "K2O": 1.95, "H2O": 3.1, "CO2": 1850.0, "Fe3+/FeT": 0.2, "T_C": 1150.0}
PRESSURES_MPA = np.geomspace(400.0, 0.1, 400)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=21)
    parser.add_argument("--model", action="append")
    args = parser.parse_args()
    df = pd.DataFrame([ROW])
    names = args.model or [m for m in kemtrav.models.names("all") if m != kemtrav.models.DEFAULT_MODEL]
    print(f"decompression_paths, one analysis, {len(PRESSURES_MPA)} steps, open_fraction 1, one thread: "
          f"milliseconds per call (median, fastest of {args.repeats})")
    for name in names:
        def call():
            return kemtrav.decompression_paths(df, model=name, pressures=PRESSURES_MPA, open_fraction=1.0,
                                               threads=1, progress=False)
        rows = len(call())
        if rows != len(PRESSURES_MPA):
            print(f"{name}: {rows} rows, expected {len(PRESSURES_MPA)}", file=sys.stderr)
            return 1
        times = []
        for _ in range(args.repeats):
            start = time.perf_counter()
            call()
            times.append(time.perf_counter() - start)
        print(f"  {name:36s} {statistics.median(times) * 1e3:8.2f} {min(times) * 1e3:8.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
