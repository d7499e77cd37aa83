"""The tables the command line writes: the analyses' numbers as they were
read wherever the results repeat them (1.8 wt %, not 1.8000000000000003
from the trip through weight fractions), conditions given in another unit
converted from the number as typed, no column twice, and the nominal
saturation pressure beside the Monte Carlo percentiles."""

import pathlib

import pytest

import kemtrav

from test_cli import run

# H2O values whose trip through a weight fraction does not come back (1.8 /
# 100 * 100 is 1.8000000000000003), and CO2 values in ppm likewise.
CSV = """Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,Fe3+/FeT
A,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,1.8,850,0
B,49.8,1.7,16.1,9.9,0.18,7.1,11.0,3.0,0.30,0.9,61.1,0
C,51.2,1.4,15.2,9.1,0.16,8.0,11.8,2.6,0.12,3.4,1500.2,0
"""
H2O = [1.8, 0.9, 3.4]
CO2 = [850.0, 61.1, 1500.2]


def written(tmp_path: pathlib.Path, *args, table=CSV):
    (tmp_path / "analyses.csv").write_text(table)
    done = run(*args, "-o", "out.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    return kemtrav.read_table(tmp_path / "out.csv")


def test_the_trip_through_fractions_does_come_back():
    # The fault this guards against exists: without the table's own numbers these would differ.
    assert [v / 100.0 * 100.0 != v for v in H2O] == [True, True, True]
    assert 61.1 / 1e6 * 1e6 != 61.1


@pytest.mark.parametrize("args, columns", [
    (["satp", "--T-C", "1200"], {"H2O_wt": H2O, "CO2_ppm": CO2}),
    # Undersaturated at 2000 MPa: the dissolved contents are the totals.
    (["state", "--T-C", "1200", "--P-MPa", "2000"], {"H2O_melt_wt": H2O, "CO2_melt_ppm": CO2}),
    (["state", "--T-K", "1373.15", "--P-bar", "1001"], {"T_C": [1100.0] * 3, "P_MPa": [100.1] * 3}),
    (["state", "--T-C", "1100", "--P-MPa", "100.1", "--bar", "--kelvin"],
     {"T_K": [1373.15] * 3, "P_bar": [1001.0] * 3}),
])
def test_repeated_inputs_are_the_numbers_read(tmp_path: pathlib.Path, args, columns):
    out = written(tmp_path, args[0], "analyses.csv", *args[1:])
    for name, values in columns.items():
        assert out[name].tolist() == values, name


def test_a_closed_path_repeats_its_start_as_read(tmp_path: pathlib.Path):
    out = written(tmp_path, "path", "analyses.csv", "--T-C", "1200")
    for i, (h2o, co2) in enumerate(zip(H2O, CO2)):
        steps = out[out["row"] == i]
        assert len(steps) > 10
        assert set(steps["H2O_total_wt"]) == {h2o} and set(steps["CO2_total_ppm"]) == {co2}
        assert set(steps["T_C"]) == {1200.0}
        # Where there is no fluid the melt holds the totals.
        dry = steps[steps["fluid_wt_frac"] == 0]
        assert set(dry["H2O_melt_wt"]) <= {h2o} and set(dry["CO2_melt_ppm"]) <= {co2}


@pytest.mark.parametrize("args", [
    ["satp", "--T-C", "1200"],
    ["state", "--T-C", "1200", "--P-MPa", "150"],
    ["mc", "--T-C", "1200", "--draws", "5", "--seed", "1", "--sd", "H2O=5%"],
    ["path", "--T-C", "1200"],
    ["fluid", "--T-C", "1200", "--P-MPa", "100", "--xh2o", "0.5"],
])
@pytest.mark.parametrize("names", [("H2O", "CO2"), ("H2O_wt", "CO2_ppm")])
def test_no_column_is_written_twice(tmp_path: pathlib.Path, args, names):
    table = CSV.replace(",H2O,CO2", "," + ",".join(names))
    out = written(tmp_path, args[0], "analyses.csv", *args[1:], table=table)
    columns = [str(c) for c in out.columns]
    assert len(set(columns)) == len(columns)
    assert not [c for c in columns if c.endswith("_calc")], columns


def test_monte_carlo_has_the_nominal_pressure_beside_the_percentiles(tmp_path: pathlib.Path):
    out = written(tmp_path, "mc", "analyses.csv", "--T-C", "1200", "--sd", "H2O=5%", "--sd", "CO2=10%",
                  "--draws", "40", "--seed", "2", "--percentiles", "16,50,84")
    satp = kemtrav.saturation_pressure(kemtrav.read_table(tmp_path / "analyses.csv"), T=1200)
    results = [str(c) for c in out.columns][13:]
    assert results == ["P_MPa_nominal", "P_MPa_p16", "P_MPa_p50", "P_MPa_p84", "ok_fraction", "warnings"]
    assert out["P_MPa_nominal"].tolist() == satp["P_MPa"].tolist()
    assert (out["P_MPa_p16"] < out["P_MPa_p84"]).all()
