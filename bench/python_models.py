#!/usr/bin/env python3
"""Times whole calls of the Python table function saturation_pressure with
every model "all" names (or those given) on the 578 published experiments (data/experiments.csv), on one
thread, table work included (reading the columns, the input warnings, the
coverage distance, the results' columns and warnings).

    PYTHONPATH=build-python/python python3 bench/python_models.py [--repeats N] [--model NAME ...]

Prints, per model, the median and the fastest of N whole calls (default 7)
as microseconds per row.  The table is read once, before the timing; each
call is timed from just before it starts to just after it returns.  With
--profile NAME, prints the cumulative profile of one more call of that model
instead: where the time of the table layer goes.
"""

import argparse
import pathlib
import statistics
import sys
import time

import numpy as np
import pandas as pd

import kemtrav
from kemtrav import tables

ROOT = pathlib.Path(__file__).resolve().parents[1]
COLUMNS = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O", "P2O5", "H2O_wt", "CO2_ppm",
           "T_K"]


def experiments() -> pd.DataFrame:
    df = pd.read_csv(ROOT / "data" / "experiments.csv", float_precision="round_trip")[["exp_id"] + COLUMNS]
    return df.fillna({"H2O_wt": 0.0, "CO2_ppm": 0.0, "P2O5": 0.0})


def call(df, model):
    ignore = ["P2O5"] if model == kemtrav.models.DEFAULT_MODEL else []
    return tables.saturation_pressure(df, model=model, threads=1, ignore=ignore, progress=False)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--model", action="append")
    parser.add_argument("--profile")
    args = parser.parse_args()
    df = experiments()
    if args.profile:
        import cProfile
        import pstats
        call(df, args.profile)
        profile = cProfile.Profile()
        profile.runcall(call, df, args.profile)
        pstats.Stats(profile).sort_stats("cumulative").print_stats(25)
        return 0
    n = len(df)
    print(f"saturation_pressure, {n} experiments, one thread: microseconds per row (median, fastest of "
          f"{args.repeats} calls)")
    for model in args.model or list(kemtrav._kemtrav.model_names_of_all()):
        call(df, model)  # warm-up
        times = []
        for _ in range(args.repeats):
            start = time.perf_counter()
            out = call(df, model)
            times.append(time.perf_counter() - start)
        ok = int(np.sum(out["status"].astype(str).str.startswith("ok")))
        print(f"{model:34s} {statistics.median(times) / n * 1e6:9.1f} {min(times) / n * 1e6:9.1f}   ({ok} ok)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
