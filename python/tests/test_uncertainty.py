"""Monte Carlo saturation pressures: no error gives the plain saturation
pressure, a seed fixes the draws, larger errors spread the pressures."""

import io
import math

import numpy as np
import pandas as pd
import pytest

import kemtrav

CSV = """Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,Fe3+/FeT
MI-1,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.1,850,0
MI-2,49.8,1.7,16.1,9.9,0.18,7.1,11.0,3.0,0.30,1.4,1200,0
MI-3,59.5,0.8,17.2,6.0,0.12,3.4,6.6,3.7,1.4,4.0,300,0
"""
SEP = """Sample,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_K
B-1,50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.5,900,1473.15
B-2,76.5,0.08,12.5,0.3,0.8,0.05,0.05,0.6,3.9,4.8,5.0,150,1073.15
"""
PCT = ["P_MPa_p2.5", "P_MPa_p16", "P_MPa_p50", "P_MPa_p84", "P_MPa_p97.5"]


def table(text=CSV):
    return pd.read_csv(io.StringIO(text), float_precision="round_trip")


@pytest.mark.parametrize("text, T, kwargs, sd", [
    (CSV, 1200, {}, None),
    (CSV, 1200, {}, {"SiO2": 0, "H2O": "0%", "CO2": 0.0, "T": 0}),
    (CSV.replace(",Fe3+/FeT\n", "\n").replace(",0\n", "\n"), 1200, dict(fe3_over_fe_total=0.2), {"FeOT": "0%"}),
    (SEP, None, {}, {"Fe2O3": 0, "t": "0%"}),                 # T from the column T_K, output in C
    (SEP, None, dict(temperature_unit="K"), None),
])
def test_no_error_gives_the_saturation_pressure(text, T, kwargs, sd):
    df = table(text)
    plain = kemtrav.saturation_pressure(df, T, **kwargs)
    mc = kemtrav.monte_carlo_saturation_pressure(df, T, sd=sd, draws=7, seed=3, **kwargs)
    assert (plain["status"] == "ok").all()
    # The nominal pressure, then the percentiles: without errors all are the plain saturation pressure.
    assert list(mc.columns[len(df.columns):]) == ["P_MPa_nominal"] + PCT + ["ok_fraction", "warnings"]
    for column in ["P_MPa_nominal"] + PCT:
        assert [float(v) for v in mc[column]] == [float(v) for v in plain["P_MPa"]], column
    assert list(mc["ok_fraction"]) == [1.0] * len(df)
    pd.testing.assert_frame_equal(mc[df.columns], df)


SD = {"SiO2": 0.5, "H2O": "5%", "CO2": "10%", "T": 20}


def test_the_seed_fixes_the_draws():
    df = table()
    a = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=SD, draws=60, seed=11)
    b = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=SD, draws=60, seed=11, threads=1)
    c = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=SD, draws=60, seed=12)
    pd.testing.assert_frame_equal(a, b, rtol=0, atol=0)
    assert not np.array_equal(a[PCT].to_numpy(), c[PCT].to_numpy())
    for column in PCT:
        assert a[column].notna().all()
    # The percentiles are in order and straddle the plain pressure.
    p = a[PCT].to_numpy()
    assert np.all(np.diff(p, axis=1) >= 0)
    plain = kemtrav.saturation_pressure(df, 1200)["P_MPa"].to_numpy()
    assert np.all((p[:, 0] < plain) & (plain < p[:, -1]))


@pytest.mark.parametrize("column, small, large", [
    ("H2O", "2%", "10%"),
    ("CO2", 20, 150),
    ("SiO2", 0.2, 2.0),
])
def test_larger_errors_widen_the_range(column, small, large):
    df = table()
    ranges = []
    for s in (small, large):
        mc = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={column: s}, draws=200, seed=5)
        ranges.append((mc["P_MPa_p84"] - mc["P_MPa_p16"]).to_numpy())
    assert np.all(ranges[0] > 0)
    assert np.all(ranges[1] > ranges[0])


def test_negative_draws_are_clipped_at_zero():
    # CO2 of 0 ppm with an error of 500 ppm: half the draws would be negative.
    df = table()
    df["CO2"] = 0.0
    mc = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={"CO2": 500}, draws=100, seed=1)
    plain = kemtrav.saturation_pressure(df, 1200)["P_MPa"].to_numpy()
    # Clipped draws give the CO2-free pressure, the lowest of all: the low percentiles equal it.
    assert list(mc["P_MPa_p2.5"]) == list(plain)
    assert list(mc["P_MPa_p16"]) == list(plain)
    assert np.all(mc["P_MPa_p97.5"].to_numpy() > plain)
    # The nominal pressure is the plain one, whatever the errors.
    assert list(mc["P_MPa_nominal"]) == list(plain)


@pytest.mark.parametrize("sd, message", [
    ({"P2O5": 1}, "none of the columns"),
    ({"H2O": "5"}, "percentage"),
    ({"H2O": -1}, "not negative"),
    ({"h2o": 1, "H2O": 2}, "two standard deviations"),
])
def test_bad_standard_deviations(sd, message):
    with pytest.raises(ValueError, match=message):
        kemtrav.monte_carlo_saturation_pressure(table(), 1200, sd=sd, draws=3, seed=0)


def test_other_percentiles_and_bar():
    mc = kemtrav.monte_carlo_saturation_pressure(table(), 1200, sd={"H2O": "5%"}, draws=50, seed=2,
                                                 percentiles=(5, 95), pressure_unit="bar")
    assert [c for c in mc.columns if c.startswith("P_")] == ["P_bar_nominal", "P_bar_p5", "P_bar_p95"]
    mpa = kemtrav.monte_carlo_saturation_pressure(table(), 1200, sd={"H2O": "5%"}, draws=50, seed=2,
                                                  percentiles=(5, 95))
    for q in ("5", "95"):
        assert all(math.isclose(b, m * 10, rel_tol=1e-12) for b, m in zip(mc[f"P_bar_p{q}"], mpa[f"P_MPa_p{q}"]))


def test_any_part_of_a_table_draws_as_the_whole(monkeypatch, capsys):
    # Each analysis has its own stream (seed, position): parts of the table,
    # given their first row, and smaller batches of the library give the
    # whole table's rows bit for bit.
    df = pd.concat([table()] * 3, ignore_index=True)
    kwargs = dict(sd=SD, draws=40, seed=21)
    whole = kemtrav.monte_carlo_saturation_pressure(df, 1200, **kwargs)
    parts = pd.concat([kemtrav.monte_carlo_saturation_pressure(df.iloc[a:b], 1200, first_row=a, **kwargs)
                       for a, b in ((0, 2), (2, 7), (7, 9))])
    pd.testing.assert_frame_equal(parts, whole, check_exact=True)
    monkeypatch.setattr(kemtrav.uncertainty, "BATCH_CALCULATIONS", 100)
    batched = kemtrav.monte_carlo_saturation_pressure(df, 1200, progress=True, **kwargs)
    pd.testing.assert_frame_equal(batched, whole, check_exact=True)
    assert "360/360" in capsys.readouterr().err
    # The same rows at other positions are drawn differently.
    shifted = kemtrav.monte_carlo_saturation_pressure(df, 1200, first_row=1, **kwargs)
    assert not np.array_equal(shifted[PCT].to_numpy(), whole[PCT].to_numpy())


def _spread(mc):
    return (mc["P_MPa_p84"] - mc["P_MPa_p16"]).to_numpy()


def test_an_error_of_the_ferric_share_is_drawn_after_the_others():
    df = table().assign(**{"Fe3+/FeT": [0.15, 0.2, 0.25]})
    base = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={"H2O": "5%"}, draws=50, seed=4)
    # A zero error on Fe3+/FeT draws the other columns as before, to the bit.
    zero = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={"H2O": "5%", "Fe3_FeT": 0}, draws=50, seed=4)
    pd.testing.assert_frame_equal(zero, base, rtol=0, atol=0)
    alone = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={"Fe3+/FeT": 0.05}, draws=200, seed=4)
    assert np.all(_spread(alone) > 0)
    # By the argument fe3_over_fe_total too; shares drawn outside 0..1 are set to the bound and said.
    by_argument = kemtrav.monte_carlo_saturation_pressure(
        table(CSV.replace(",Fe3+/FeT\n", "\n").replace(",0\n", "\n")), 1200, fe3_over_fe_total=0.02,
        sd={"fe3_fet": 0.05}, draws=200, seed=4)
    assert all("Fe3_FeT set to 0 or 1 in" in w for w in by_argument["warnings"])
    with pytest.raises(ValueError, match="Fe3_FeT.*total iron"):
        kemtrav.monte_carlo_saturation_pressure(table(SEP), sd={"Fe3_FeT": 0.05}, draws=3, seed=0)


ERRORS = CSV.replace(",Fe3+/FeT\n", ",Fe3+/FeT,SiO2_err,CO2_ppm_err,H2O (2σ)\n").replace(",0\n", ",0,0.5,85,0.2\n")


def test_standard_deviations_from_columns_of_the_table():
    df = table(ERRORS)
    by_number = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={"SiO2": 0.5, "CO2": 85, "H2O": 0.1},
                                                        draws=60, seed=8)
    by_name = kemtrav.monte_carlo_saturation_pressure(
        df, 1200, sd={"SiO2": "SiO2_err", "CO2": "CO2_ppm_err", "H2O": "H2O (2σ)"}, draws=60, seed=8)
    every = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd_columns=True, draws=60, seed=8)
    pd.testing.assert_frame_equal(by_name, by_number, rtol=0, atol=0)
    pd.testing.assert_frame_equal(every, by_number, rtol=0, atol=0)
    # Columns of errors not asked for change nothing.
    plain = kemtrav.monte_carlo_saturation_pressure(table(), 1200, sd=SD, draws=30, seed=8)
    kept = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=SD, draws=30, seed=8)
    pd.testing.assert_frame_equal(kept[plain.columns], plain, rtol=0, atol=0)


@pytest.mark.parametrize("cells, sd, message", [
    ("0,,85,0.2", {"SiO2": "SiO2_err"}, r"line 2 \(Sample MI-1\), column 'SiO2_err': an empty cell"),
    ("0,-1,85,0.2", {"SiO2": "SiO2_err"}, r"SiO2_err.*not negative"),
    ("0,0.5,85,0.2", {"SiO2": "SiO2_err", "sio2": 1}, "two standard deviations"),
    ("0,0.5,85,0.2", {"SiO2": "Notes"}, r"give a number or a percentage such as '5%', or the name of a column"),
])
def test_bad_columns_of_standard_deviations(cells, sd, message):
    df = pd.read_csv(io.StringIO(ERRORS.replace(",0,0.5,85,0.2\n", f",{cells}\n")), float_precision="round_trip")
    df.attrs["kemtrav_source"] = {"name": "table", "sheet": None, "first_line": 2, "rows": len(df)}
    with pytest.raises(ValueError, match=message):
        kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=sd, draws=3, seed=0)
