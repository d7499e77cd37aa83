"""A behaviour freeze of the package's result tables, not a correctness test:
every table function and command is run on the example analyses and its
columns, values, dtypes and attrs are written out, so that a refactor of
how the columns are named and scaled can be checked to change nothing.

    PYTHONPATH=build-python/python python3 python/tests/freeze_columns.py record DIR
    PYTHONPATH=build-python/python python3 python/tests/freeze_columns.py compare DIR

`compare` records into a temporary folder and compares file by file, byte
for byte, naming each file that differs.  The numbers are the current
code's own: they freeze behaviour, they do not prove it right.
"""

import filecmp
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
import pandas as pd

import kemtrav
from kemtrav import figures, plotting, validation

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLES = {"notebook": ROOT / "examples/notebook/melt_inclusions.csv", "diagram": ROOT / "examples/diagram/analyses.csv"}
OUTPUTS = sorted((ROOT / "tests/golden/examples").glob("*/kemtrav.out"))


def _write(folder: pathlib.Path, name: str, table: pd.DataFrame, sort=False) -> None:
    if sort:  # a frame whose column order is no output of the package (the figures' own)
        table = table[sorted(table.columns)]
    table.to_csv(folder / f"{name}.csv", index=False)
    extra = [f"columns {list(map(str, table.columns))!r}", f"dtypes {[str(d) for d in table.dtypes]!r}",
             f"attrs {table.attrs!r}"]
    (folder / f"{name}.meta").write_text("\n".join(extra) + "\n", encoding="utf-8")


def _tables(folder: pathlib.Path) -> None:
    for key, path in TABLES.items():
        df = kemtrav.read_table(path)
        first = df.iloc[:3]
        ig = {"ignore": "P2O5"} if "P2O5" in df.columns else {}
        cases = {
            "satp": lambda: kemtrav.saturation_pressure(df, T=1200, **ig),
            "satp_column_T": lambda: kemtrav.saturation_pressure(df, **ig),
            "satp_bar_K": lambda: kemtrav.saturation_pressure(df, T_K=1473.15, pressure_unit="bar", **ig),
            "state": lambda: kemtrav.saturation_state(df, P=150, T=1150, **ig),
            "state_bar_K": lambda: kemtrav.saturation_state(df, P_bar=1500, T_K=1423.15, **ig),
            "fluid": lambda: kemtrav.dissolved_at_fluid(df, P=200, XH2O_fluid=0.8, T=1200, **ig),
            "fluid_bar": lambda: kemtrav.dissolved_at_fluid(df, P_bar=2000, XH2O_fluid=0.3, T=1200, **ig),
            "mc": lambda: kemtrav.monte_carlo_saturation_pressure(
                first, T=1200, sd={"SiO2": 0.5, "H2O": "5%", "CO2": "10%", "T": 20}, draws=300, seed=1, **ig),
            "mc_bar": lambda: kemtrav.monte_carlo_saturation_pressure(
                first, T=1200, sd={"H2O": "5%"}, draws=100, seed=2, pressure_unit="bar", **ig),
            "path": lambda: kemtrav.decompression_paths(first, T=1200, **ig),
            "path_open_bar_K": lambda: kemtrav.decompression_paths(first, T_K=1473.15, P_start=300, open_fraction=1.0,
                                                                   pressure_unit="bar", **ig),
            "path_pressures": lambda: kemtrav.decompression_paths(first, T=1200, pressures=[300, 200, 100, 50, 10, 1],
                                                                  **ig),
            "temperature_path": lambda: kemtrav.temperature_paths(first, P=100, temperatures=[1250, 1200, 1150], **ig),
            "isobars": lambda: kemtrav.isobars(first, [50, 100, 200], T=1200, points=11, **ig),
            "isopleths": lambda: kemtrav.isopleths(first, [0.2, 0.8], T=1200, pressures=[5, 50, 150, 300], **ig),
            "models_satp": lambda: kemtrav.saturation_pressure(df, T=1180, model="all"),
            "models_state": lambda: kemtrav.saturation_state(df, P=100, T=1180, model="all"),
            "models_fluid": lambda: kemtrav.dissolved_at_fluid(df, P=100, XH2O_fluid=0.5, T=1180, model="all"),
            "dixon_satp_bar": lambda: kemtrav.saturation_pressure(df, T=1180, model="dixon-1997", pressure_unit="bar"),
            "models_mc": lambda: kemtrav.monte_carlo_saturation_pressure(first, T=1180, model="all",
                                                                         sd={"H2O": "5%"}, draws=100, seed=3),
            "models_path": lambda: kemtrav.decompression_paths(first.iloc[:2], T=1180, model="all"),
            "models_path_open": lambda: kemtrav.decompression_paths(first.iloc[:1], T=1180, model="liu-2005",
                                                                    open_fraction=1.0),
            "models_temperature_path": lambda: kemtrav.temperature_paths(first.iloc[:2], P=100, model="all",
                                                                         temperatures=[1250, 1150]),
            "models_isobars": lambda: kemtrav.isobars(first.iloc[:2], [100, 200], T=1180, points=5, model="all"),
            "models_isopleths": lambda: kemtrav.isopleths(first.iloc[:2], 0.5, T=1180, pressures=[50, 100],
                                                          model="all"),
        }
        for name, make in cases.items():
            _write(folder, f"{key}_{name}", make())
        # The figures' reading of a path table and of the library's steps.
        path = kemtrav.decompression_paths(first, T=1200, **ig)
        _write(folder, f"{key}_path_table_rows", figures.path_table(path[path.row == path.row.iloc[0]]), sort=True)
        melt = kemtrav.tables.melts(first, **ig)[0]
        steps = kemtrav.decompression_path(melt, 1473.15, 0.03, 0.005, kemtrav.standard_decompression_pressures(2e8))
        _write(folder, f"{key}_path_table_steps", figures.path_table(steps), sort=True)
        groups = plotting.path_groups(path)
        (folder / f"{key}_plot.txt").write_text(
            f"{plotting.kind_of_path_table(path)}\n{len(groups)}\n"
            + "\n".join(plotting.path_title(figures.path_table(g), "decompression") for _, g in groups) + "\n",
            encoding="utf-8")


def _outputs(folder: pathlib.Path) -> None:
    for path in OUTPUTS:
        name = path.parent.name
        t = kemtrav.read_output_table(path)
        _write(folder, f"out_{name}", t)
        _write(folder, f"out_{name}_path_table", figures.path_table(t), sort=True)
        kind = plotting.kind_of_output_table(t)
        title = (plotting.path_title(t, kind) if kind != "records" else plotting.records_title(t))
        (folder / f"out_{name}.txt").write_text(f"{kind}\n{title}\n", encoding="utf-8")


def _validation(folder: pathlib.Path) -> None:
    rows = validation.model_pressures(validation.read_experiments(), threads=4)
    _write(folder, "validation_rows", rows)
    (folder / "validation_fluid.txt").write_text(validation.grouped_statistics(rows, "fluid").to_csv(),
                                                 encoding="utf-8")


def _commands(folder: pathlib.Path) -> None:
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    table = TABLES["notebook"]
    commands = {
        "cli_satp": ["satp", table, "--T-C", "1200"],
        "cli_satp_bar_K": ["satp", table, "--T-K", "1473.15", "--kelvin", "--bar"],
        "cli_state": ["state", table, "--P-MPa", "150", "--T-C", "1150"],
        "cli_fluid": ["fluid", table, "--P-MPa", "200", "--T-C", "1200", "--xh2o", "0.8"],
        "cli_mc": ["mc", table, "--T-C", "1200", "--sd", "SiO2=0.5", "--sd", "H2O=5%", "--sd", "CO2=10%", "--sd",
                   "T=20", "--draws", "200", "--seed", "1", "--percentiles", "2.5,16,50,84,97.5"],
        "cli_path": ["path", table, "--T-C", "1200"],
        "cli_path_open": ["path", table, "--T-C", "1200", "--P-start-MPa", "300", "--open-fraction", "1"],
        "cli_isobars": ["isobars", table, "--T-C", "1200", "--P-MPa", "50,100,200", "--points", "11"],
        "cli_models": ["satp", table, "--model", "all"],
    }
    for name, args in commands.items():
        if "--model" not in args:
            args = args + ["--ignore", "P2O5"]
        r = subprocess.run([sys.executable, "-m", "kemtrav", *map(str, args)], capture_output=True, env=env,
                           timeout=900)
        (folder / f"{name}.csv").write_bytes(r.stdout)
        (folder / f"{name}.err").write_bytes(f"exit {r.returncode}\n".encode() + r.stderr)
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "rows.csv"
        r = subprocess.run([sys.executable, "-m", "kemtrav", "validate", "--csv", str(out), "--threads", "4"],
                           capture_output=True, env=env, timeout=900)
        (folder / "cli_validate.txt").write_bytes(f"exit {r.returncode}\n".encode() + r.stdout + r.stderr)
        (folder / "cli_validate.csv").write_bytes(out.read_bytes() if out.exists() else b"")


def record(folder) -> None:
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    np.seterr(all="ignore")
    _tables(folder)
    _outputs(folder)
    _validation(folder)
    _commands(folder)


def compare(folder) -> int:
    folder = pathlib.Path(folder)
    with tempfile.TemporaryDirectory() as tmp:
        record(tmp)
        names = sorted({p.name for p in folder.iterdir()} | {p.name for p in pathlib.Path(tmp).iterdir()})
        differ = [n for n in names if not (folder / n).exists() or not (pathlib.Path(tmp) / n).exists()
                  or not filecmp.cmp(folder / n, pathlib.Path(tmp) / n, shallow=False)]
    for n in differ:
        print(f"differs: {n}")
    print(f"{len(names) - len(differ)} of {len(names)} files identical")
    return 1 if differ else 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("record", "compare"):
        sys.exit(__doc__)
    sys.exit(record(sys.argv[2]) if sys.argv[1] == "record" else compare(sys.argv[2]))
