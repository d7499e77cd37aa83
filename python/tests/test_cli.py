"""The command line writes the table functions' results for a CSV file, and
says what is wrong with a table it cannot take."""

import os
import pathlib
import subprocess
import sys

import pandas as pd
import pytest

import kemtrav

CSV = """Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2
MI-1,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.1,850
MI-2,49.8,1.7,16.1,9.9,0.18,7.1,11.0,3.0,0.30,1.4,1200
MI-3,51.2,1.4,15.2,9.1,0.16,8.0,11.8,2.6,0.12,3.0,0
"""


def run(*args, cwd):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-m", "kemtrav", *args], capture_output=True, text=True, cwd=cwd, env=env)


@pytest.mark.parametrize("command, options, function, kwargs", [
    ("satp", ["--T-C", "1200"], kemtrav.saturation_pressure, dict(T=1200)),
    ("satp", ["--T-K", "1473.15", "--kelvin", "--bar", "--fe3-fet", "0.2"], kemtrav.saturation_pressure,
     dict(T=1473.15, temperature_unit="K", pressure_unit="bar", fe3_over_fe_total=0.2)),
    ("state", ["--P-MPa", "150", "--T-C", "1150"], kemtrav.saturation_state, dict(P=150, T=1150)),
])
def test_cli_writes_the_table_results(tmp_path: pathlib.Path, command, options, function, kwargs):
    (tmp_path / "analyses.csv").write_text(CSV)
    done = run(command, "analyses.csv", *options, "-o", "results.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    got = kemtrav.read_table(tmp_path / "results.csv")
    want = function(kemtrav.read_table(tmp_path / "analyses.csv"), **kwargs)
    pd.testing.assert_frame_equal(got.fillna(""), want.fillna(""), check_dtype=False, rtol=0, atol=0)


def test_cli_reports_a_bad_table(tmp_path: pathlib.Path):
    (tmp_path / "bad.csv").write_text(CSV.replace("Na2O", "Na20"))
    done = run("satp", "bad.csv", "--T-C", "1200", cwd=tmp_path)
    assert done.returncode == 1
    assert "'Na20' is not an oxide" in done.stderr and done.stdout == ""
