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
    ("state", ["--P-bar", "1500", "--T-K", "1423.15"], kemtrav.saturation_state, dict(P=150, T=1150)),
    ("fluid", ["--P-MPa", "150", "--T-C", "1150", "--xh2o", "0.7"], kemtrav.tables.dissolved_at_fluid,
     dict(P=150, T=1150, XH2O_fluid=0.7)),
    ("mc", ["--T-C", "1200", "--sd", "SiO2=0.5", "--sd", "H2O=5%", "--draws", "50", "--seed", "3",
            "--percentiles", "10,50,90"], kemtrav.monte_carlo_saturation_pressure,
     dict(T=1200, sd={"SiO2": 0.5, "H2O": "5%"}, draws=50, seed=3, percentiles=(10, 50, 90))),
    ("mc", ["--T-C", "1200", "--sd", "Fe3_FeT=0.05,CO2=10%", "--draws", "20", "--seed", "4"],
     kemtrav.monte_carlo_saturation_pressure, dict(T=1200, sd={"Fe3_FeT": 0.05, "CO2": "10%"}, draws=20, seed=4)),
    ("path", ["--T-C", "1200", "--open-fraction", "0.5"], kemtrav.decompression_paths,
     dict(T=1200, open_fraction=0.5)),
    ("path", ["--T-C", "1200", "--P-start-bar", "2000", "--bar"], kemtrav.decompression_paths,
     dict(T=1200, P_start=2000, pressure_unit="bar")),
    ("isobars", ["--T-C", "1200", "--P-MPa", "50,200", "--points", "4"], kemtrav.isobars,
     dict(P=[50, 200], T=1200, points=4)),
])
def test_cli_writes_the_table_results(tmp_path: pathlib.Path, command, options, function, kwargs):
    (tmp_path / "analyses.csv").write_text(CSV)
    if "--fe3-fet" not in options:  # total iron needs its Fe3+/FeT
        options, kwargs = options + ["--fe3-fet", "0"], kwargs | dict(fe3_over_fe_total=0.0)
    done = run(command, "analyses.csv", *options, "-o", "results.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    got = kemtrav.read_table(tmp_path / "results.csv")
    want = function(kemtrav.read_table(tmp_path / "analyses.csv"), **kwargs)
    pd.testing.assert_frame_equal(got.fillna(""), want.fillna(""), check_dtype=False, rtol=0, atol=0)


@pytest.mark.parametrize("command, options, function, kwargs", [
    ("path", ["--T-C", "1200"], kemtrav.decompression_paths, dict(T=1200)),
    ("mc", ["--T-C", "1200", "--sd", "H2O=5%", "--draws", "20", "--seed", "4"],
     kemtrav.monte_carlo_saturation_pressure, dict(T=1200, sd={"H2O": "5%"}, draws=20, seed=4)),
])
def test_cli_sample_selects_the_analyses(tmp_path: pathlib.Path, command, options, function, kwargs):
    (tmp_path / "analyses.csv").write_text(CSV)
    options, kwargs = options + ["--fe3-fet", "0.1"], kwargs | dict(fe3_over_fe_total=0.1)
    done = run(command, "analyses.csv", *options, "--sample", "MI-3", "--sample", "MI-1", "-o", "r.csv",
               cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    got = kemtrav.read_table(tmp_path / "r.csv")
    table = kemtrav.read_table(tmp_path / "analyses.csv")
    # The rows of the whole table's results (the Monte Carlo draws an analysis as in the whole table).
    whole = function(table, **kwargs)
    want = whole[whole["row"].isin([0, 2])] if command == "path" else whole.iloc[[0, 2]]
    pd.testing.assert_frame_equal(got.fillna(""), want.reset_index(drop=True).fillna(""), check_dtype=False,
                                  rtol=0, atol=0)
    done = run(command, "analyses.csv", *options, "--sample", "MI-1,MI-9", cwd=tmp_path)
    assert done.returncode == 1
    assert "no sample 'MI-9' in the column 'Sample'; the table's samples: 'MI-1', 'MI-2', 'MI-3'" in done.stderr


def test_cli_writes_excel_and_reads_a_sheet(tmp_path: pathlib.Path):
    pytest.importorskip("openpyxl")
    (tmp_path / "analyses.csv").write_text(CSV)
    done = run("satp", "analyses.csv", "--T-C", "1200", "--fe3-fet", "0", "-o", "results.xlsx", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    book = kemtrav.read_table(tmp_path / "results.xlsx")
    want = kemtrav.saturation_pressure(kemtrav.read_table(tmp_path / "analyses.csv"), T=1200, fe3_over_fe_total=0)
    # A workbook holds its numbers as 16 significant digits (CSV keeps every bit).
    pd.testing.assert_frame_equal(book.fillna(""), want.fillna(""), check_dtype=False, rtol=1e-15, atol=0)
    # A workbook of analyses on its second sheet, by name and by number.
    analyses = kemtrav.read_table(tmp_path / "analyses.csv")
    with pd.ExcelWriter(tmp_path / "analyses.xlsx", engine="openpyxl") as book:
        pd.DataFrame({"note": ["cover"]}).to_excel(book, sheet_name="about", index=False)
        analyses.to_excel(book, sheet_name="inclusions", index=False)
    want = kemtrav.saturation_state(analyses, P=100, T=1200, fe3_over_fe_total=0).to_csv(index=False)
    for sheet in ("inclusions", "1"):
        again = run("state", "analyses.xlsx", "--sheet", sheet, "--P-MPa", "100", "--T-C", "1200", "--fe3-fet", "0",
                    cwd=tmp_path)
        assert again.returncode == 0, again.stderr
        assert again.stdout == want


@pytest.mark.parametrize("args, message", [
    (["mc", "analyses.csv", "--T-C", "1200", "--sd", "SiO2"], "NAME=VALUE"),
    (["mc", "analyses.csv", "--T-C", "1200", "--sd", "SiO2=x"], "a number or a percentage"),
    (["mc", "analyses.csv", "--T-C", "1200", "--sd", "SiO2=1", "--sd", "SiO2=2"], "given twice"),
    (["mc", "analyses.csv", "--T-C", "1200", "--sd", "P2O5=1"], "none of the columns"),
    (["isobars", "analyses.csv", "--T-C", "1200", "--P-MPa", "50,abc"], "comma-separated"),
    (["isobars", "analyses.csv", "--T-C", "1200"], "--P-MPa"),
    (["fluid", "analyses.csv", "--T-C", "1200", "--P-MPa", "100"], "fluid composition"),
    (["satp", "missing.csv", "--T-C", "1200"], "missing.csv"),
])
def test_cli_reports_bad_arguments(tmp_path: pathlib.Path, args, message):
    (tmp_path / "analyses.csv").write_text(CSV)
    done = run(*args, "--fe3-fet", "0", cwd=tmp_path)
    assert done.returncode in (1, 2), (args, done.stdout)
    assert message in done.stderr
    assert done.stdout == ""


def test_cli_reports_a_bad_table(tmp_path: pathlib.Path):
    (tmp_path / "bad.csv").write_text(CSV.replace("Na2O", "Na20"))
    done = run("satp", "bad.csv", "--T-C", "1200", cwd=tmp_path)
    assert done.returncode == 1
    assert "'Na20' is not an oxide" in done.stderr and done.stdout == ""
