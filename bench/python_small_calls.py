#!/usr/bin/env python3
"""Times the small calls of the Python package, whole calls on one thread:

- a table function on a table of one row (kemtrav.saturation_pressure of a
  one-row DataFrame with a sample name, the oxides, H2O and CO2), with the
  library's own model and with each published model;
- the single-melt call kemtrav.saturation_pressure(melt, T_C=, H2O_wt=,
  CO2_ppm=) against the library's own call of the same melt,
  kemtrav.library.saturation_pressure(melt, T_K, h2o, co2): the difference
  is the package's own time of a single-melt call.

    PYTHONPATH=build-python/python python3 bench/python_small_calls.py [--repeats N] [--profile]

Prints, per call, the median and the fastest of N calls (default 2000) in
microseconds.  --profile prints the cumulative profile of 500 one-row
table calls of the library's own model instead.
"""

import argparse
import statistics
import sys
import time

import pandas as pd

import kemtrav

ROW = {"Sample": "MI-1", "SiO2": 49.5, "TiO2": 1.5, "Al2O3": 16.0, "Fe2O3": 1.5, "FeO": 8.0, "MnO": 0.17,
       "MgO": 7.5, "CaO": 11.0, "Na2O": 2.8, "K2O": 0.6, "H2O": 2.0, "CO2": 800.0}


def timed(call, repeats: int):
    for _ in range(min(50, repeats)):
        call()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e6, min(times) * 1e6


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=2000)
    parser.add_argument("--profile", action="store_true")
    args = parser.parse_args(argv)
    df = pd.DataFrame([ROW])
    if args.profile:
        import cProfile
        import pstats
        profile = cProfile.Profile()
        profile.enable()
        for _ in range(500):
            kemtrav.saturation_pressure(df, T=1200, threads=1)
        profile.disable()
        pstats.Stats(profile).sort_stats("cumulative").print_stats(30)
        return 0
    print(f"{'call':<58} {'median us':>10} {'fastest us':>10}")
    for model in kemtrav.models.names("all"):
        median, fastest = timed(lambda: kemtrav.saturation_pressure(df, T=1200, model=model, threads=1),
                                args.repeats)
        print(f"{'one-row table, ' + model:<58} {median:>10.1f} {fastest:>10.1f}")
    melt = kemtrav.Melt(**{k: v for k, v in ROW.items() if k not in ("Sample", "H2O", "CO2")})
    own = timed(lambda: kemtrav.library.saturation_pressure(melt, 1473.15, 0.02, 0.0008), args.repeats)
    single = timed(lambda: kemtrav.saturation_pressure(melt, T_C=1200, H2O_wt=2.0, CO2_ppm=800.0), args.repeats)
    print(f"{'single melt, the library call (the model own time)':<58} {own[0]:>10.1f} {own[1]:>10.1f}")
    print(f"{'single melt, kemtrav.saturation_pressure(melt, T_C=...)':<58} {single[0]:>10.1f} {single[1]:>10.1f}")
    print(f"{'single melt, the package own time (difference)':<58} {single[0] - own[0]:>10.1f} "
          f"{single[1] - own[1]:>10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
