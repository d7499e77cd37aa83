#!/usr/bin/env python3
"""Records the path tables of every published model on the example analyses
and the notebook's melt inclusions (closed, and with a fraction 1 and 0.5 of
the fluid removed; from the saturation pressure, from 250 MPa, over 11 given
pressures and over 17 temperatures at 100 MPa), or compares two recordings:
for a change of the paths' code, the tables of two builds.

    PYTHONPATH=<build>/python python3 bench/model_path_tables.py record OUT.pkl
    python3 bench/model_path_tables.py compare OLD.pkl NEW.pkl

compare prints, per model, the rows whose status changed, the rows of a path
after such a change, and the largest relative difference of the numeric
columns elsewhere (where the statuses agree), with where it lies.
"""

import collections
import pathlib
import pickle
import sys

import numpy as np
import pandas as pd

ROOT = pathlib.Path(__file__).resolve().parents[1]
NUMERIC = ["H2O_total_wt", "CO2_total_ppm", "H2O_melt_wt", "CO2_melt_ppm", "XH2O_fluid", "XCO2_fluid",
           "fluid_wt_frac", "P_MPa", "T_C"]


def record(out):
    import kemtrav
    tables = {"analyses": pd.read_csv(ROOT / "examples/analyses/analyses.csv"),
              "inclusions": pd.read_csv(ROOT / "examples/notebook/melt_inclusions.csv")}
    given = [400, 300, 200, 150, 100, 50, 20, 10, 5, 1, 0.1]
    runs = {"saturation": {}, "start": {"P_start": 250}, "given": {"pressures": given}}
    recorded = {}
    for model in [m for m in kemtrav.models.names("all") if m != kemtrav.models.DEFAULT_MODEL]:
        for name, df in tables.items():
            for f in (0.0, 1.0, 0.5):
                for run, kwargs in runs.items():
                    recorded[(model, name, run, f)] = kemtrav.decompression_paths(df, model=model, open_fraction=f,
                                                                                 threads=1, **kwargs)
                recorded[(model, name, "temperature", f)] = kemtrav.temperature_paths(
                    df, P=100, model=model, open_fraction=f, threads=1, temperatures=list(range(1300, 899, -25)))
    with open(out, "wb") as file:
        pickle.dump(recorded, file)
    print(f"{len(recorded)} tables, {sum(len(t) for t in recorded.values())} rows")


def compare(old_file, new_file):
    with open(old_file, "rb") as f:
        old = pickle.load(f)
    with open(new_file, "rb") as f:
        new = pickle.load(f)
    per = collections.defaultdict(lambda: {"rows": 0, "status": 0, "after": 0, "largest": 0.0, "at": None})
    for key, a in old.items():
        b = new[key]
        m = per[key[0]]
        m["rows"] += len(a)
        if list(a.columns) != list(b.columns) or len(a) != len(b):
            print("columns or rows differ:", key)
            continue
        changed = a["status"].to_numpy() != b["status"].to_numpy()
        after = np.zeros(len(a), dtype=bool)
        for r in np.flatnonzero(changed):
            after |= (a["row"].to_numpy() == a["row"].iloc[r]) & (np.arange(len(a)) > r)
        m["status"] += int(changed.sum())
        m["after"] += int((after & ~changed).sum())
        keep = ~changed & ~after
        for c in (c for c in NUMERIC if c in a):
            x, y = a[c].to_numpy(float), b[c].to_numpy(float)
            same = (x == y) | (np.isnan(x) & np.isnan(y))
            with np.errstate(all="ignore"):
                rel = np.where(same, 0.0, np.abs(x - y) / np.maximum(np.abs(x), np.abs(y)))
            rel = np.where(keep, np.nan_to_num(rel, nan=np.inf), 0.0)
            if len(rel) and rel.max() > m["largest"]:
                i = int(np.argmax(rel))
                m["largest"], m["at"] = float(rel[i]), (key, c, i, x[i], y[i])
        for c in ("messages", "warnings"):
            differ = a[c].astype(str).to_numpy() != b[c].astype(str).to_numpy()
            if (differ & keep).any():
                print(f"{c} differ on rows of equal status:", key, np.flatnonzero(differ & keep)[:5])
    for name, m in per.items():
        print(f"{name:34s} {m['rows']:7d} rows, {m['status']} with another status, {m['after']} after them; "
              f"largest relative difference elsewhere {m['largest']:.2g}")
        if m["at"]:
            print(f"    at {m['at']}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "record":
        record(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
