"""The published solubility models in the table functions, Monte Carlo,
paths and the command line: the tables give the bindings' numbers to the
last bit, several models give one column set each, P2O5 is read for the
published models only, the calibration warnings reach the warnings column,
and a wrong model name is a clear error."""

import io
import os
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import kemtrav
from kemtrav import _kemtrav, checks

from conftest import ROOT, same_double

PUBLISHED = [m for m in _kemtrav.model_names() if m != kemtrav.DEFAULT_MODEL]
MODEL_OXIDES = list(_kemtrav.MODEL_OXIDES)
REFERENCE = ROOT / "tests" / "models" / "reference"

# Melts with Fe2O3 and FeO apart and P2O5: a basalt, an andesite, a rhyolite, an alkaline basalt.
CSV = """Sample,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,H2O,CO2,T_C,P_MPa,XH2O_fluid
B-1,47.9,1.6,15.2,1.9,8.1,0.17,8.2,11.4,2.6,0.4,0.25,2.1,1450,1200,150,0.6
A-1,59.5,0.8,17.2,1.5,4.6,0.12,3.4,6.6,3.7,1.4,0.2,4.0,600,1100,200,0.8
R-1,77.2,0.06,12.8,0.3,0.6,0.02,0.03,0.53,3.98,4.65,0.01,3.5,250,850,120,0.9
K-1,46.1,2.5,16.4,3.0,7.4,0.2,5.1,9.8,4.9,2.6,0.9,1.2,3200,1150,300,0.3
"""


def bits(a, b):
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and all(same_double(x, y) for x, y in zip(a, b))


@pytest.fixture(scope="module")
def melts():
    return pd.read_csv(io.StringIO(CSV), float_precision="round_trip")


def oxides(df):
    return df[MODEL_OXIDES].to_numpy(float)


@pytest.mark.parametrize("model", PUBLISHED)
def test_tables_give_the_bindings_numbers(melts, model):
    T = melts["T_C"].to_numpy(float) + 273.15
    P = melts["P_MPa"].to_numpy(float) * 1e6
    h2o, co2 = melts["H2O"].to_numpy(float) / 100.0, melts["CO2"].to_numpy(float) / 1e6

    r = _kemtrav.model_saturation_pressure_arrays(model, oxides(melts), T, h2o, co2)
    out = kemtrav.saturation_pressure(melts.drop(columns=["P_MPa", "XH2O_fluid"]), model=model)
    assert bits(out["P_MPa"], r["pressure_Pa"] / 1e6) and bits(out["XH2O_fluid"], r["fluid_h2o_mole_fraction"])
    assert list(out["status"]) == [_kemtrav.OUTCOME_NAMES[c] for c in r["outcome"]]
    assert "rho_melt_kgm3" not in out and "log10_visc_melt_Pas" not in out

    r = _kemtrav.model_saturation_state_arrays(model, oxides(melts), P, T, h2o, co2)
    out = kemtrav.saturation_state(melts.drop(columns=["XH2O_fluid"]), model=model)
    for column, key, factor in (("H2O_melt_wt", "h2o_dissolved_wt_fraction", 100.0),
                                ("CO2_melt_ppm", "co2_dissolved_wt_fraction", 1e6),
                                ("XH2O_fluid", "fluid_h2o_mole_fraction", 1.0),
                                ("fluid_wt_frac", "fluid_weight_fraction", 1.0)):
        assert bits(out[column], r[key] * factor), column

    # The dissolved contents at a fluid carry the table's H2O (wt %) and CO2 (wt %).
    carried = np.column_stack([oxides(melts), melts["H2O"].to_numpy(float), melts["CO2"].to_numpy(float) / 1e4])
    x = melts["XH2O_fluid"].to_numpy(float)
    r = _kemtrav.model_dissolved_at_fluid_arrays(model, carried, P, T, x)
    out = kemtrav.dissolved_at_fluid(melts, model=model)
    assert bits(out["H2O_melt_wt"], r["h2o_dissolved_wt_fraction"] * 100.0)
    assert bits(out["CO2_melt_ppm"], r["co2_dissolved_wt_fraction"] * 1e6)


def test_total_iron_is_split_as_the_library_splits_it(melts):
    """FeOT with Fe3+/FeT gives the numbers of the Fe2O3 and FeO of the
    library's own melt of that analysis."""
    ratio = 0.2
    df = melts.drop(columns=["Fe2O3", "FeO", "P_MPa", "XH2O_fluid"]).assign(FeOT=melts["FeO"] + melts["Fe2O3"])
    split = df.copy()
    contents = [m.contents for m in kemtrav.melts(df, fe3_over_fe_total=ratio, ignore=["P2O5"])]
    split["Fe2O3"] = [c["Fe2O3"] for c in contents]
    split["FeO"] = [c["FeO"] for c in contents]
    split = split.drop(columns=["FeOT"])
    for model in ("dixon-1997", "iacono-marziano-2012"):
        a = kemtrav.saturation_pressure(df, model=model, fe3_over_fe_total=ratio)
        b = kemtrav.saturation_pressure(split, model=model)
        assert bits(a["P_MPa"], b["P_MPa"]), model


def test_several_models_give_one_column_set_each(melts):
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"])
    out = kemtrav.saturation_pressure(df, model="all")
    assert len(out) == len(df)
    # "all" is the library's own model, the models of both volatiles, and the one-volatile models and
    # their mixed fluid in their default fits; every combination is there by name.
    assert out.attrs["kemtrav_models"] == list(_kemtrav.model_names_of_all())
    assert {"moore-1998", "allison-2019", "moore-1998+allison-2019"} <= set(out.attrs["kemtrav_models"])
    assert "moore-1998+allison-2019/etna" in _kemtrav.model_names()
    for model in out.attrs["kemtrav_models"][1:]:
        alone = kemtrav.saturation_pressure(df, model=model)
        for column in ("P_MPa", "XH2O_fluid", "status", "warnings", "coverage_distance"):
            assert list(out[f"{column}_{model}"]) == list(alone[column]), (model, column)
    # The library's own model without P2O5, which it does not have, and saying so once for the table.
    own = kemtrav.saturation_pressure(df, ignore=["P2O5"])
    assert bits(out["P_MPa_kemtrav"], own["P_MPa"]) and "rho_melt_kgm3_kemtrav" in out
    assert list(out["warnings_kemtrav"]) == list(own["warnings"])
    assert (f"{len(df)} of {len(df)} rows: kemtrav: P2O5 left out: the model has no term for it"
            in checks.summary_lines(out))
    # The temperature given once; a list of two models is two column sets.
    assert list(out.columns).count("T_C") == 1
    two = kemtrav.saturation_pressure(df, model=["liu-2005", "dixon-1997"])
    assert [c for c in two.columns if c.startswith("P_MPa_")] == ["P_MPa_liu-2005", "P_MPa_dixon-1997"]
    state = kemtrav.saturation_state(melts.drop(columns=["XH2O_fluid"]), model="dixon-1997,shishkina-2014")
    assert "P_MPa" in state and "coverage_distance" in state and "H2O_melt_wt_shishkina-2014" in state


def test_p2o5_is_read_for_the_published_models_only(melts):
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"])
    # The library's own model leaves it out: the numbers of the table without it, to the bit.
    ignored = kemtrav.saturation_pressure(df, ignore="P2O5")
    for model in (None, "kemtrav"):
        own = kemtrav.saturation_pressure(df, model=model)
        for column in ignored.select_dtypes("number"):
            assert bits(own[column], ignored[column]), (model, column)
        assert list(own["warnings"]) == list(ignored["warnings"])
    # The published models use it: the numbers change with it (Iacono-Marziano's melt has P2O5).
    with_p = kemtrav.saturation_pressure(df, model="iacono-marziano-2012")
    without = kemtrav.saturation_pressure(df.assign(P2O5=0.0), model="iacono-marziano-2012")
    assert not bits(with_p["P_MPa"], without["P_MPa"])
    # The library's own model by name is today's table.
    assert kemtrav.saturation_pressure(df, ignore="P2O5", model="kemtrav").equals(
        kemtrav.saturation_pressure(df, ignore="P2O5"))


def _reference_rows(model, cases):
    r = pd.read_csv(REFERENCE / f"{model}.csv", float_precision="round_trip").set_index("case_id").loc[cases]
    return pd.DataFrame({**{ox: r[ox].to_numpy(float) for ox in MODEL_OXIDES},
                         "H2O": r["H2O_wt"].to_numpy(float), "CO2": r["CO2_ppm"].fillna(0).to_numpy(float),
                         "T_C": r["T_C"].to_numpy(float)}, index=cases)


@pytest.mark.parametrize("model, inside, outside", [
    ("liu-2005", "L01", "L27"),        # L27: 650 degrees C, below the calibration
    ("shishkina-2014", "S02", "S27"),  # S27: 1000 degrees C, below both ranges
])
def test_calibration_warnings_reach_the_warnings_column(model, inside, outside):
    df = _reference_rows(model, [inside, outside]).reset_index(drop=True)
    out = kemtrav.saturation_pressure(df, model=model)
    r = _kemtrav.model_saturation_pressure_arrays(model, oxides(df), df["T_C"] + 273.15, df["H2O"] / 100.0,
                                                  df["CO2"] / 1e6)
    assert r["warnings"][0] == [] and r["warnings"][1]
    assert model not in out["warnings"][0]
    assert all(w in out["warnings"][1] for w in r["warnings"][1])
    assert "temperature" in out["warnings"][1]
    assert list(out.attrs["kemtrav_calibrated"][model]) == [True, False]
    assert out.attrs["kemtrav_findings"][f"calibration:{model}"] == (1, 2, "rows")


def run(*args, cwd):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-m", "kemtrav", *args], capture_output=True, text=True, cwd=cwd, env=env)


def test_an_unknown_model_is_a_clear_error(melts, tmp_path):
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"])
    for wrong in ("dixon", ["liu-2005", "liu"], "all,dixon-1997"):
        with pytest.raises(ValueError, match=r"unknown model .*the models are kemtrav, dixon-1997"):
            kemtrav.saturation_pressure(df, model=wrong)
    with pytest.raises(ValueError, match="unknown model"):
        kemtrav.decompression_paths(df, model="dixon")
    df.to_csv(tmp_path / "melts.csv", index=False)
    done = run("satp", "melts.csv", "--model", "dixon", cwd=tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    assert "kemtrav: unknown model 'dixon' (the models are kemtrav, dixon-1997" in done.stderr


def test_command_line_every_model(tmp_path):
    """satp --model all on the notebook's inclusions (total iron, P2O5), and
    the comparison figure."""
    source = ROOT / "examples" / "notebook" / "melt_inclusions.csv"
    done = run("satp", str(source), "--model", "all", "-o", "all.csv", "--figure", "all.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    out = pd.read_csv(tmp_path / "all.csv", float_precision="round_trip")
    expected = kemtrav.saturation_pressure(kemtrav.read_table(source), model="all")
    for model in _kemtrav.model_names_of_all():
        assert np.allclose(out[f"P_MPa_{model}"], expected[f"P_MPa_{model}"], rtol=0, atol=0, equal_nan=True)
    assert "8 of 8 rows: dixon-1997: outside the model's calibration ranges" in done.stderr
    assert (tmp_path / "all.png").stat().st_size > 10000
    done = run("compare", str(source), "-o", "compare.svg", "--model", "liu-2005,iacono-marziano-2012",
               cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "compare.svg").read_text().count("<svg") == 1
    done = run("state", str(source), "--model", "shishkina-2014", "--P-MPa", "100", cwd=tmp_path)
    assert done.returncode == 0 and "H2O_melt_wt" in done.stdout.splitlines()[0]


def test_comparison_figure_fills_the_points_inside_a_calibration():
    df = pd.concat([_reference_rows("liu-2005", ["L01", "L27"])], ignore_index=True)
    from kemtrav import figures
    out = kemtrav.saturation_pressure(df, model=["liu-2005", "kemtrav"])
    fig = figures.model_comparison_figure(out)
    ax = fig.axes[0]
    liu_filled, liu_open = ax.lines[0], ax.lines[1]
    assert list(liu_filled.get_ydata()) == [out["P_MPa_liu-2005"][0]]
    assert list(liu_open.get_ydata()) == [out["P_MPa_liu-2005"][1]] and liu_open.get_markerfacecolor() == "white"


@pytest.mark.parametrize("model", [kemtrav.DEFAULT_MODEL] + PUBLISHED)
def test_every_layer_gives_the_tables_saturation_pressure(melts, model):
    """The table, the Monte Carlo (its nominal pressure, and its draws
    without errors), a single melt and the validation of experiments form
    the melt alike for every model: total iron split by Fe3+/FeT, P2O5 where
    the model reads it (a Melt has none: the single melts are compared with
    the table without it)."""
    ratio = 0.2
    df = melts.drop(columns=["Fe2O3", "FeO", "P_MPa", "XH2O_fluid"]).assign(FeOT=melts["FeO"] + melts["Fe2O3"])
    table = kemtrav.saturation_pressure(df, model=model, fe3_over_fe_total=ratio)
    mc = kemtrav.monte_carlo_saturation_pressure(df, model=model, fe3_over_fe_total=ratio, draws=2, seed=3,
                                                 percentiles=[50])
    assert bits(mc["P_MPa_nominal"], table["P_MPa"])
    ok = np.isfinite(table["P_MPa"].to_numpy(float))
    assert ok.any() and bits(mc["P_MPa_p50"][ok], table["P_MPa"][ok])

    without = df.drop(columns=["P2O5"])
    plain = kemtrav.saturation_pressure(without, model=model, fe3_over_fe_total=ratio)
    one = [kemtrav.saturation_pressure(m, T_C=t, H2O_wt=h, CO2_ppm=c, model=model).pressure_Pa / 1e6
           for m, t, h, c in zip(kemtrav.melts(without, fe3_over_fe_total=ratio), df["T_C"], df["H2O"], df["CO2"])]
    assert bits(one, plain["P_MPa"])

    contents = pd.DataFrame([m.contents for m in kemtrav.melts(without, fe3_over_fe_total=ratio)])
    experiments = contents.assign(exp_id=range(len(df)), fluid="mixed", comp_class="basalt", reference="-",
                                  P_MPa=100.0, T_K=df["T_C"] + 273.15, H2O_wt=df["H2O"], CO2_ppm=df["CO2"],
                                  P2O5=df["P2O5"])
    rows = kemtrav.validation.model_pressures(experiments, model=model)
    assert bits(rows["P_model_MPa"], table["P_MPa"])
    assert list(rows["status"]) == list(table["status"])


@pytest.mark.parametrize("model", ["dixon-1997", "liu-2005"])
def test_monte_carlo_with_a_model(melts, model):
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"])
    plain = kemtrav.saturation_pressure(df, model=model)
    zero = kemtrav.monte_carlo_saturation_pressure(df, model=model, draws=4, seed=2, percentiles=[50])
    assert bits(zero["P_MPa_p50"], plain["P_MPa"])
    # The model's calibration warnings at the analysis as given.
    r = _kemtrav.model_saturation_pressure_arrays(model, oxides(df), df["T_C"] + 273.15, df["H2O"] / 100.0,
                                                  df["CO2"] / 1e6)
    assert any(r["warnings"])
    assert all(all(w in z for w in ws) for ws, z in zip(r["warnings"], zero["warnings"]))
    spread = kemtrav.monte_carlo_saturation_pressure(df, model=model, draws=300, seed=2,
                                                     sd={"H2O": "5%", "CO2": "5%", "P2O5": 0.05})
    assert (spread["P_MPa_p2.5"] < spread["P_MPa_p97.5"]).all()
    both = kemtrav.monte_carlo_saturation_pressure(df, model=["kemtrav", model], draws=4, seed=2, percentiles=[50],
                                                   ignore=())
    assert bits(both[f"P_MPa_p50_{model}"], plain["P_MPa"])


@pytest.mark.parametrize("model", PUBLISHED)
def test_one_path_per_model(melts, model):
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"]).head(2)
    closed = kemtrav.decompression_paths(df, model=model)
    T, h2o, co2 = df["T_C"] + 273.15, df["H2O"] / 100.0, df["CO2"] / 1e6
    sat = _kemtrav.model_saturation_pressure_arrays(model, oxides(df), T, h2o, co2)
    assert list(closed.groupby("row").size()) == [len(_kemtrav.path_pressures(p))
                                                  for p in sat["pressure_Pa"]]
    for row, path in closed.groupby("row"):
        # Each step below the saturation pressure is the model's closed-system state at that pressure; the first,
        # at the saturation pressure, the melt saturated with no fluid yet (its contents, the incipient fluid).
        steps = np.array(_kemtrav.path_pressures(sat["pressure_Pa"][row]))
        state = _kemtrav.model_saturation_state_arrays(model, oxides(df)[[row] * len(steps)], steps, T[row],
                                                       h2o[row], co2[row])
        assert bits(path["H2O_melt_wt"].iloc[1:], state["h2o_dissolved_wt_fraction"][1:] * 100.0)
        assert bits(path["XH2O_fluid"].iloc[1:], state["fluid_h2o_mole_fraction"][1:])
        first = path.iloc[0]
        assert first["status"] == "ok" and first["fluid_wt_frac"] == 0.0 and first["P_MPa"] == steps[0] / 1e6
        assert first["XH2O_fluid"] == sat["fluid_h2o_mole_fraction"][row]
        # A model of one volatile gives no dissolved content of the other, also on the first step.
        gives = _kemtrav.model_gives(model)
        for column, total, given in (("H2O_melt_wt", df["H2O"].iloc[row], gives[0]),
                                     ("CO2_melt_ppm", df["CO2"].iloc[row], gives[1])):
            assert first[column] == total if given else np.isnan(first[column])
    opened = kemtrav.decompression_paths(df, model=model, open_fraction=1.0)
    # The CO2 all but gone with the fluid is absent from the next step, said on that step; every step solved.
    assert set(opened["status"]) <= {"ok", "undersaturated"}
    gives_h2o, gives_co2 = _kemtrav.model_gives(model)
    gone = opened["warnings"].str.contains("CO2 below 0.0001 ppm after the fluid's removal: set to 0")
    # (A pure-CO2 fluid leaves CO2 in the melt to the last step; the mixed fluid of Moore et al. 1998 and
    # Allison et al. 2019 takes these melts' CO2 to exactly 0, in a fluid that is H2O to rounding, without
    # passing through a trace.)
    assert (gone.any() or not (gives_h2o and gives_co2) or "+" in model) and (opened["CO2_total_ppm"][gone] == 0).all()
    for _, path in opened.groupby("row"):
        ok = (path["status"] == "ok").to_numpy()
        fluid = ok & (path["fluid_wt_frac"].to_numpy() > 0)
        # All the fluid removed: the next step's totals are this step's dissolved contents.
        nxt = np.flatnonzero(fluid[:-1]) + 1
        if not gives_h2o:
            # A carbon model's fluid is pure CO2: the melt keeps the H2O, and the fluid's CO2 leaves.
            assert np.isnan(path["H2O_melt_wt"]).all() and (np.diff(path["H2O_total_wt"].to_numpy()) >= 0).all()
            assert np.allclose(path["CO2_total_ppm"].to_numpy()[nxt], path["CO2_melt_ppm"].to_numpy()[nxt - 1],
                               rtol=1e-12)
            continue
        assert np.allclose(path["H2O_total_wt"].to_numpy()[nxt], path["H2O_melt_wt"].to_numpy()[nxt - 1], rtol=1e-12)
        assert (np.diff(path["H2O_total_wt"].to_numpy()) <= 1e-12).all()
    several = kemtrav.decompression_paths(df, model=["kemtrav", model], ignore=())
    assert list(several["model"].unique()) == ["kemtrav", model]
    assert len(several[several["model"] == model]) == len(closed)


def test_curves_of_a_model(melts):
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"]).head(2)
    iso = kemtrav.isobars(df, [100, 200], model="shishkina-2014", points=5)
    assert len(iso) == 2 * 2 * 5 and list(iso["XH2O_fluid"][:5]) == [1.0, 0.75, 0.5, 0.25, 0.0]
    at = kemtrav.dissolved_at_fluid(df, P=100, XH2O_fluid=0.5, model="shishkina-2014")
    assert iso["H2O_melt_wt"][2] == at["H2O_melt_wt"][0]
    ple = kemtrav.isopleths(df, 0.5, pressures=[100], model="shishkina-2014")
    assert ple["CO2_melt_ppm"][0] == at["CO2_melt_ppm"][0]
    t = kemtrav.temperature_paths(df, P=100, temperatures=[1200, 1100], model="dixon-1997")
    assert len(t) == 4 and list(t["T_C"][:2]) == [1200.0, 1100.0]


def test_dask_passes_the_model_through(melts):
    dd = pytest.importorskip("dask.dataframe")
    import kemtrav.dask as kd
    df = pd.concat([melts.drop(columns=["P_MPa", "XH2O_fluid"])] * 3, ignore_index=True)
    ddf = dd.from_pandas(df, npartitions=3)
    for model in ("iacono-marziano-2012", "all"):
        got = kd.saturation_pressure(ddf, model=model).compute(scheduler="synchronous")
        expected = kemtrav.saturation_pressure(df, model=model)
        assert list(got.columns) == list(expected.columns)
        column = "P_MPa" if model != "all" else "P_MPa_liu-2005"
        assert bits(got[column], expected[column])
    got = kd.monte_carlo_saturation_pressure(ddf, model="liu-2005", draws=3, seed=1).compute(scheduler="synchronous")
    assert bits(got["P_MPa_p50"], kemtrav.saturation_pressure(df, model="liu-2005")["P_MPa"])


def test_a_one_volatile_model_takes_a_fixed_fluid_and_says_what_it_left_out(melts):
    """moore-1998 saturates the H2O in a fluid of H2O fraction XH2O_fluid (1 by default), allison-2019 the
    CO2 in one of CO2 fraction 1 - XH2O_fluid (0 by default): the model's own numbers.  The volatile each
    leaves out is said in the warnings, apart from the calibration; a model of both volatiles, or the
    library's own, refuses a fixed fluid, and among several models only the one-volatile ones take it."""
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"])
    T = melts["T_C"].to_numpy(float) + 273.15
    h2o, co2 = melts["H2O"].to_numpy(float) / 100.0, melts["CO2"].to_numpy(float) / 1e6
    for model, x, default in (("moore-1998", 0.7, 1.0), ("allison-2019/etna", 0.4, 0.0)):
        r = _kemtrav.model_saturation_pressure_arrays(model, oxides(melts), T, h2o, co2, fluid_h2o_mole_fraction=x)
        out = kemtrav.saturation_pressure(df, model=model, XH2O_fluid=x)
        assert bits(out["P_MPa"], r["pressure_Pa"] / 1e6) and (out["XH2O_fluid"] == x).all()
        pure = kemtrav.saturation_pressure(df, model=model)
        assert (pure["XH2O_fluid"] == default).all()
        left_out = "CO2" if default == 1.0 else "H2O"
        assert all(f"{left_out} " in w and "left out" in w for w in pure["warnings"])
        assert pure.attrs["kemtrav_calibrated"][model] == [not w for w in r["warnings"]]
    for model in ("dixon-1997", None):
        with pytest.raises(kemtrav.TableError, match="finds the fluid"):
            kemtrav.saturation_pressure(df, model=model, XH2O_fluid=0.5)
    several = kemtrav.saturation_pressure(df, model=["dixon-1997", "moore-1998"], XH2O_fluid=0.5)
    assert (several["XH2O_fluid_moore-1998"] == 0.5).all()
    assert bits(several["P_MPa_dixon-1997"], kemtrav.saturation_pressure(df, model="dixon-1997")["P_MPa"])


def test_command_line_fixed_fluid(tmp_path):
    """satp --xh2o gives a one-volatile model's saturation pressure in that fluid, as the table function."""
    source = ROOT / "examples" / "notebook" / "melt_inclusions.csv"
    done = run("satp", str(source), "--model", "moore-1998", "--xh2o", "0.6", "-o", "moore.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    out = pd.read_csv(tmp_path / "moore.csv", float_precision="round_trip")
    expected = kemtrav.saturation_pressure(kemtrav.read_table(source), model="moore-1998", XH2O_fluid=0.6)
    assert np.allclose(out["P_MPa"], expected["P_MPa"], rtol=0, atol=0)
    assert "moore-1998: a volatile left out by a model of the other volatile alone" in done.stderr
    refused = run("satp", str(source), "--model", "dixon-1997", "--xh2o", "0.6", "-o", "d.csv", cwd=tmp_path)
    assert refused.returncode != 0 and "finds the fluid" in refused.stderr


def test_a_further_component_is_said_once_per_model_alike(melts):
    """Cr2O3, which no model has, is one line of the summary naming the
    models; P2O5, which the published models read, is the own model's."""
    df = melts.drop(columns=["P_MPa", "XH2O_fluid"]).assign(Cr2O3=0.05)
    out = kemtrav.saturation_pressure(df, model="kemtrav,dixon-1997,liu-2005")
    notes = [line for line in checks.summary_lines(out) if "left out" in line]
    n = len(df)
    assert notes == [f"{n} of {n} rows: kemtrav: P2O5, Cr2O3 left out: the model has no term for them",
                     f"{n} of {n} rows: dixon-1997, liu-2005: Cr2O3 left out: the model has no term for it"]
    assert not any("left out" in w for c in out.filter(like="warnings_") for w in out[c])
