"""Paths and curves of the analyses of a table: a row per step of the
library's path or point of its curve, in the table's units, the analysis'
own columns on each of its rows."""

import io
import math

import numpy as np
import pandas as pd
import pytest

import kemtrav

CSV = """Sample,Note,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,P_MPa,Fe3+/FeT
MI-1,host ol,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.1,850,150,0
MI-2,,59.5,0.8,17.2,6.0,0.12,3.4,6.6,3.7,1.4,4.0,300,220,0
MI-3,dry,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,0,0,100,0
"""
T_C = 1200.0


@pytest.fixture()
def df():
    return pd.read_csv(io.StringIO(CSV), float_precision="round_trip")


def melt(row):
    return kemtrav.Melt(FeOT=row.FeOT, fe3_over_fe_total=0.0,
                        **{ox: getattr(row, ox) for ox in kemtrav.OXIDES if ox not in ("Fe2O3", "FeO")})


def test_a_path_from_each_saturation_pressure(df):
    paths = kemtrav.decompression_paths(df, T=T_C, threads=2)
    satp = kemtrav.saturation_pressure(df, T=T_C)
    # MI-3 holds no volatiles: it has no saturation pressure and no path.
    assert list(paths["Sample"].unique()) == ["MI-1", "MI-2"]
    for i, row in enumerate(df.head(2).itertuples()):
        steps = paths[paths["row"] == i]
        assert list(steps["step"]) == list(range(len(steps)))
        assert (steps["Note"] == row.Note).all() or steps["Note"].isna().all()
        start = satp["P_MPa_calc"].iloc[i] * 1e6  # the table has its own P_MPa
        # The library's schedule from the saturation pressure, whose first step is saturated with no fluid yet.
        want = kemtrav.decompression_path_from_saturation(melt(row), T_C + 273.15, row.H2O / 100, row.CO2 / 1e6)
        assert len(steps) == len(want) == len(kemtrav.path_pressures(start))
        assert steps["P_MPa"].iloc[0] * 1e6 == start and steps["status"].iloc[0] == "ok"
        assert steps["fluid_wt_frac"].iloc[0] == 0 and steps["XH2O_fluid"].iloc[0] == satp["XH2O_fluid"].iloc[i]
        np.testing.assert_allclose(steps["P_MPa"] * 1e6, [s.pressure_Pa for s in want], rtol=1e-15)
        np.testing.assert_array_equal(steps["H2O_melt_wt"], [s.h2o_dissolved_wt_fraction * 100 for s in want])
        np.testing.assert_array_equal(steps["gas_vol_frac"], [s.properties.fluid_volume_fraction for s in want])
        assert list(steps["status"]) == [s.status for s in want]
        # A closed system keeps its totals; the melt degasses down the path.
        assert (steps["H2O_total_wt"] == row.H2O).all() and (steps["CO2_total_ppm"] == row.CO2).all()
        assert steps["CO2_melt_ppm"].iloc[-1] < 0.05 * row.CO2
        assert steps["gas_vol_frac"].iloc[-1] > 0.5
        assert (steps["T_C"] == T_C).all()


def test_open_system_paths_and_given_pressures(df):
    closed = kemtrav.decompression_paths(df.head(2), T=T_C, P_start="column")
    assert closed.groupby("row")["P_MPa"].first().tolist() == [150.0, 220.0]
    opened = kemtrav.decompression_paths(df.head(2), T=T_C, pressures=[200, 100, 50, 10], open_fraction=1.0,
                                         pressure_unit="MPa")
    assert opened.groupby("row").size().tolist() == [4, 4]
    for _, steps in opened.groupby("row"):
        totals = steps["H2O_total_wt"].to_numpy()
        assert np.all(np.diff(totals) <= 0) and totals[-1] < totals[0]
    bar = kemtrav.decompression_paths(df.head(1), T=T_C + 273.15, pressures=[2000, 1000], pressure_unit="bar",
                                      temperature_unit="K")
    mpa = kemtrav.decompression_paths(df.head(1), T=T_C, pressures=[200, 100])
    assert list(bar["P_bar"]) == [2000.0, 1000.0] and list(bar["T_K"]) == [T_C + 273.15] * 2
    np.testing.assert_array_equal(bar["H2O_melt_wt"], mpa["H2O_melt_wt"])


def test_temperature_paths(df):
    cooling = kemtrav.temperature_paths(df.head(2), P=100, temperatures=[1250, 1150, 1050])
    assert cooling.groupby("row")["T_C"].apply(list).tolist() == [[1250.0, 1150.0, 1050.0]] * 2
    assert (cooling["P_MPa"] == 100.0).all()


def test_isobars_run_from_pure_h2o_to_pure_co2(df):
    curves = kemtrav.isobars(df, [100, 200], T=T_C, points=5)
    assert len(curves) == 3 * 2 * 5 and list(curves["point"].head(10)) == list(range(10))
    for i, row in enumerate(df.itertuples()):
        for P in (100, 200):
            c = curves[(curves["row"] == i) & (curves["P_MPa"] == P)]
            assert list(c["XH2O_fluid"]) == [1.0, 0.75, 0.5, 0.25, 0.0]
            h2o = kemtrav.h2o_solubility(melt(row), P * 1e6, T_C + 273.15)
            co2 = kemtrav.co2_solubility(melt(row), P * 1e6, T_C + 273.15)
            assert c["H2O_melt_wt"].iloc[0] == h2o.h2o_dissolved_wt_fraction * 100 and c["CO2_melt_ppm"].iloc[0] == 0
            assert c["CO2_melt_ppm"].iloc[-1] == co2.co2_dissolved_wt_fraction * 1e6 and c["H2O_melt_wt"].iloc[-1] == 0


def test_isopleths_equal_the_fluid_table(df):
    curves = kemtrav.isopleths(df.head(1), [0.3, 0.9], T=T_C, pressures=[50, 150])
    for x in (0.3, 0.9):
        c = curves[curves["XH2O_fluid"] == x]
        for P, got in zip((50, 150), c.itertuples()):
            one = kemtrav.dissolved_at_fluid(df.head(1).drop(columns="P_MPa"), P=P, XH2O_fluid=x, T=T_C)
            assert got.H2O_melt_wt == one["H2O_melt_wt"].iloc[0] and got.CO2_melt_ppm == one["CO2_melt_ppm"].iloc[0]


@pytest.mark.parametrize("call, message", [
    (lambda d: kemtrav.isobars(d, [], T=T_C), "no pressures"),
    (lambda d: kemtrav.isobars(d, 100, T=T_C, points=1), "at least 2"),
    (lambda d: kemtrav.decompression_paths(d, T=T_C, pressures=[100, 0.0000001]), "row 0"),
    (lambda d: kemtrav.temperature_paths(d.drop(columns="P_MPa"), temperatures=[1200]), "missing pressure"),
    (lambda d: kemtrav.temperature_paths(d, temperatures=[]), "no temperatures"),
])
def test_bad_arguments(df, call, message):
    with pytest.raises(ValueError, match=message):
        call(df)


def test_a_table_path_draws_the_path_figure(df):
    from kemtrav import figures
    steps = kemtrav.decompression_paths(df.head(1), T=T_C)
    fig = figures.path_figure(steps)
    lines = [line for ax in fig.axes for line in ax.get_lines()]
    assert len(fig.axes) == 6 and all(len(line.get_xdata()) == len(steps) for line in lines)
    gas = [ax for ax in fig.axes if "gas" in ax.get_ylabel()][0]
    assert math.isclose(max(gas.get_lines()[0].get_ydata()), steps["gas_vol_frac"].max() * 100)


def _first_inclusion():
    here = __import__("pathlib").Path(__file__).resolve().parents[2] / "examples" / "notebook" / "melt_inclusions.csv"
    return kemtrav.read_table(here).head(1)


# What a path figure draws of each system: every quantity of a closed system; in an open one the quantities
# of the fluid present at a step (gas volume, the mixture's density and viscosity) are per step.
DRAWN = ["H2O_melt_wt", "CO2_melt_ppm", "XCO2_fluid", "rho_melt_kgm3", "rho_fluid_kgm3", "log10_visc_melt_Pas"]
PER_STEP = ["gas_vol_frac", "rho_mix_kgm3", "log10_visc_magma_Pas"]


@pytest.mark.parametrize("open_fraction, drawn", [(0.0, DRAWN + PER_STEP), (1.0, DRAWN)])
def test_halving_the_default_steps_moves_no_curve_by_a_line_width(open_fraction, drawn):
    # The notebook's first inclusion: its path over the default schedule and over the schedule with every step
    # halved (a geometric mean between each two pressures) agree at the common pressures within 0.8 % of each
    # curve's range, less than a line width: 1.5 pt on a panel of the path figure (about 2.3 inches, 166 pt, high)
    # is 0.9 % of its height.
    first = _first_inclusion()
    path = kemtrav.decompression_paths(first, ignore=["P2O5"], open_fraction=open_fraction)
    p = path["P_MPa"].to_numpy()
    halved = np.empty(2 * len(p) - 1)
    halved[0::2], halved[1::2] = p, np.sqrt(p[:-1] * p[1:])
    fine = kemtrav.decompression_paths(first, ignore=["P2O5"], open_fraction=open_fraction, pressures=halved)
    np.testing.assert_array_equal(fine["P_MPa"].to_numpy()[2::2], p[1:])
    for name in drawn:
        coarse, finer = path[name].to_numpy()[1:], fine[name].to_numpy()[2::2]
        both = np.isfinite(coarse) & np.isfinite(finer)
        span = np.nanmax(path[name]) - np.nanmin(path[name])
        assert np.max(np.abs(coarse[both] - finer[both])) < 0.008 * span, name


@pytest.mark.parametrize("open_fraction, per_step", [(0.0, False), (1.0, True)])
def test_path_figure_says_per_step_for_an_open_system(open_fraction, per_step):
    import matplotlib
    matplotlib.use("Agg")
    from kemtrav import figures
    path = kemtrav.decompression_paths(_first_inclusion(), ignore=["P2O5"], open_fraction=open_fraction)
    fig = figures.path_figure(path)
    titles = [a.get_title() for a in fig.axes]
    labels = [line.get_label() for a in fig.axes for line in a.lines]
    assert ("Gas volume (open system: per step)" in titles) == per_step
    assert ("melt + fluid, per step" in labels) == per_step and ("melt + fluid" in labels) != per_step


def test_path_figure_of_a_published_model_shows_the_steps_outside_its_calibration():
    # iacono-marziano-2012 is calibrated from 10 MPa: the steps of the inclusion's path below are pale, said once.
    import matplotlib
    matplotlib.use("Agg")
    from kemtrav import figures
    paths = kemtrav.decompression_paths(_first_inclusion(), model="iacono-marziano-2012")
    inside = np.array(paths.attrs["kemtrav_calibrated"]["iacono-marziano-2012"])
    assert inside.any() and not inside.all()
    assert not inside[(paths["P_MPa"] < 10).to_numpy()].any()
    fig = figures.path_figure(paths)
    pale = [line for a in fig.axes for line in a.lines if str(line.get_gid()).endswith(" outside")]
    assert pale and all(line.get_alpha() == 0.35 for line in pale)
    labels = [line.get_label() for a in fig.axes for line in a.lines]
    assert labels.count("pale: outside the model's calibration") == 1
    # A published model's path draws its fluid's composition too.
    assert np.isfinite(next(line for line in fig.axes[2].lines if line.get_gid() == "CO2_fluid_mol").get_ydata()).any()
