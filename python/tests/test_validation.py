"""The validation against experiments: the model pressures of the package's
experiments are the batch program's (to its printed 0.1 MPa), and the
statistics follow from the program's own rows."""

import math
import os
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

from kemtrav import validation

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = pathlib.Path(os.environ.get("KEMTRAV_BIN", ROOT / "build" / "driver" / "kemtrav"))
DATA = ROOT / ".." / "shared" / "data" / "experiments.csv"
OXIDES = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"]


@pytest.fixture(scope="module")
def experiments():
    return validation.read_experiments(DATA)


@pytest.fixture(scope="module")
def rows(experiments):
    return validation.model_pressures(experiments)


@pytest.fixture(scope="module")
def program_pressures(tmp_path_factory):
    """Field 1 (MPa, F6.1) of the batch program's row for each experiment (kl = -1)."""
    if not PROGRAM.exists():
        pytest.skip(f"the batch program {PROGRAM} is not built (set KEMTRAV_BIN to it)")
    raw = pd.read_csv(DATA, dtype=str, keep_default_na=False)  # the text as written
    folder = tmp_path_factory.mktemp("program")
    records = []
    for _, r in raw.iterrows():
        h2o = float(r["H2O_wt"]) / 100 if r["H2O_wt"].strip() else 0.0
        co2 = float(r["CO2_ppm"]) * 1e-6 if r["CO2_ppm"].strip() else 0.0
        values = [0.0, float(r["T_K"]), h2o, co2] + [float(r[ox]) / 100 for ox in OXIDES]
        records.append(" ".join(repr(v) for v in values))
    (folder / "ktinput.data").write_text("0 0 -1 0 0.0 0.0 0.0\n")
    (folder / "kt.data").write_text("\n".join(records) + "\n")
    subprocess.run([str(PROGRAM)], cwd=folder, capture_output=True, check=True, timeout=600)
    lines = (folder / "kemtrav.out").read_text().splitlines()
    assert len(lines) == len(raw)
    return [line[:6] for line in lines]


def test_empty_volatiles_are_read_as_zero(experiments, rows):
    empty = experiments["H2O_wt"].isna()
    assert empty.any()
    assert (rows.loc[empty, "H2O_wt"] == 0).all()
    assert rows["CO2_ppm"].notna().all() and rows["H2O_wt"].notna().all()


def test_pressures_round_to_the_program_rows(rows, program_pressures):
    python = [f"{p:6.1f}" for p in rows["P_model_MPa"]]
    differ = [(i, a, b) for i, (a, b) in enumerate(zip(python, program_pressures)) if a.lower() != b.lower()]
    assert not differ, differ[:5]


def _program_rows(rows, printed):
    p = np.array([float(t) if t.strip().lower() not in ("nan", "inf", "-inf") else math.nan for t in printed])
    other = rows[["exp_id", "fluid", "comp_class", "P_MPa"]].copy()
    other["P_print"] = p
    with np.errstate(divide="ignore", invalid="ignore"):
        other["ln_ratio"] = np.where(p > 0, np.log(p / other["P_MPa"].to_numpy()), np.nan)
        # The range of ln(P/P_exp) that a printed value stands for.
        other["lo"] = np.log(np.maximum(p - 0.05, 0) / other["P_MPa"].to_numpy())
        other["hi"] = np.log((p + 0.05) / other["P_MPa"].to_numpy())
    return other


@pytest.mark.parametrize("by", ["fluid", "comp_class"])
def test_statistics_follow_from_the_program_rows(rows, program_pressures, by):
    other = _program_rows(rows, program_pressures)
    got = validation.grouped_statistics(rows, by).set_index(by)
    groups = [("all", other)] + [(k, g) for k, g in other.groupby(by)]
    assert sorted(got.index) == sorted(k for k, _ in groups)
    for name, g in groups:
        g = g[np.isfinite(g["ln_ratio"])]
        x = g["ln_ratio"].to_numpy()
        width = (g["hi"] - g["lo"]).to_numpy()  # how far a row may be from Python's by the rounding
        s = got.loc[name]
        assert s["n"] == len(x), name
        assert abs(s["mean"] - x.mean()) <= width.mean() / 2 + 1e-12, name
        assert abs(s["median"] - np.median(x)) <= width.max() / 2 + 1e-12, name
        for column, limit in (("within_2", math.log(2)), ("within_3", math.log(3))):
            count = np.sum(np.abs(x) <= limit)
            # Rows whose printed range reaches across the limit may count either way.
            unsure = np.sum((np.abs(g["lo"]) <= limit) != (np.abs(g["hi"]) <= limit))
            assert abs(s[column] * len(x) - count) <= unsure + 1e-9, (name, column)


def test_statistics_table_driven():
    ln = [0.0, math.log(2.0) * 0.999, -math.log(2.5), math.log(3.5), math.nan]
    s = validation.statistics(ln)
    assert s["n"] == 4
    assert s["mean"] == pytest.approx(np.mean(ln[:4]), rel=0, abs=1e-15)
    assert s["median"] == pytest.approx(np.median(ln[:4]), rel=0, abs=1e-15)
    assert (s["within_2"], s["within_3"]) == (0.5, 0.75)
    assert validation.statistics([math.nan])["n"] == 0


def test_the_command_prints_the_statistics_and_writes_the_rows(tmp_path, rows):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    done = subprocess.run([sys.executable, "-m", "kemtrav", "validate", "--experiments", str(DATA),
                           "--csv", "rows.csv"], capture_output=True, text=True, cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stderr
    written = pd.read_csv(tmp_path / "rows.csv", float_precision="round_trip", keep_default_na=False,
                          na_values={"ln_ratio": [""], "P_model_MPa": [""]})
    assert list(written["exp_id"]) == list(rows["exp_id"])
    assert np.array_equal(written["P_model_MPa"].to_numpy(float), rows["P_model_MPa"].to_numpy(float),
                          equal_nan=True)
    for by in ("fluid", "comp_class"):
        assert by in done.stdout
    assert "The 10 worst:" in done.stdout
    assert len(done.stdout.split("The 10 worst:")[1].strip().splitlines()) == 11
