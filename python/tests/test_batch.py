"""The batch forms equal one call after the other, on any number of threads;
the single calculations and curves keep the library's fields and checks."""

import math

import numpy as np
import pytest

import kemtrav
from conftest import same_double

BASALT = kemtrav.Melt(SiO2=50.5, TiO2=1.5, Al2O3=15.5, Fe2O3=1.0, FeO=8.5, MnO=0.17, MgO=7.8, CaO=11.5, Na2O=2.7,
                      K2O=0.15)
RHYOLITE = kemtrav.Melt(SiO2=76.5, TiO2=0.08, Al2O3=12.5, FeOT=1.1, MnO=0.05, MgO=0.05, CaO=0.6, Na2O=3.9, K2O=4.8,
                        fe3_over_fe_total=0.3)


def fields(r):
    """Every number and text of a result, nested ones flattened."""
    out = {}
    for name in dir(r):
        if name.startswith("_") or name == "ok":
            continue
        value = getattr(r, name)
        if isinstance(value, (kemtrav.Fluid, kemtrav.MagmaProperties)):
            out.update({f"{name}.{k}": v for k, v in fields(value).items()})
        else:
            out[name] = value
    return out


def assert_same(a, b):
    fa, fb = fields(a), fields(b)
    assert fa.keys() == fb.keys()
    for k in fa:
        if isinstance(fa[k], float):
            assert same_double(fa[k], fb[k]), k
        else:
            assert fa[k] == fb[k], k


rng = np.random.default_rng(7)
N = 40
MELTS = [BASALT if i % 3 else RHYOLITE for i in range(N)]
P = rng.uniform(5e6, 4e8, N)
T = rng.uniform(1100.0, 1500.0, N)
H2O = rng.uniform(0.0, 0.06, N)
CO2 = rng.uniform(0.0, 0.004, N)
X = rng.uniform(0.05, 1.0, N)

CASES = {
    "state": (lambda th: kemtrav.saturation_state_batch(MELTS, P, T, H2O, CO2, th),
              lambda i: kemtrav.library.saturation_state(MELTS[i], P[i], T[i], H2O[i], CO2[i])),
    "pressure": (lambda th: kemtrav.saturation_pressure_batch(MELTS, T, H2O, CO2, th),
                 lambda i: kemtrav.library.saturation_pressure(MELTS[i], T[i], H2O[i], CO2[i])),
    "fluid": (lambda th: kemtrav.dissolved_at_fluid_batch(MELTS, P, T, X, th),
              lambda i: kemtrav.library.dissolved_at_fluid(MELTS[i], P[i], T[i], X[i])),
}


@pytest.mark.parametrize("kind", CASES)
def test_batch_equals_one_by_one_on_any_number_of_threads(kind):
    batch, single = CASES[kind]
    one_by_one = [single(i) for i in range(N)]
    assert len({r.status for r in one_by_one}) >= 1
    for threads in (1, 2, 5, 0):
        got = batch(threads)
        assert len(got) == N
        for a, b in zip(got, one_by_one):
            assert_same(a, b)


def test_batch_takes_one_melt_and_scalars_and_lists():
    lists = kemtrav.saturation_state_batch(BASALT, list(P[:5]), 1473.15, list(H2O[:5]), 0.002, 2)
    for i, r in enumerate(lists):
        assert_same(r, kemtrav.library.saturation_state(BASALT, P[i], 1473.15, H2O[i], 0.002))


def test_batch_checks_its_inputs():
    with pytest.raises(ValueError, match="3 values for 4 melts"):
        kemtrav.saturation_pressure_batch([BASALT] * 4, [1473.15] * 3, 0.02, 0.001)
    with pytest.raises(ValueError):  # a pressure outside 1..1e12 Pa, anywhere in the batch
        kemtrav.saturation_state_batch(BASALT, [2e8, 0.5], 1473.15, 0.03, 0.001, 2)


def test_results_keep_the_library_fields_and_status_names():
    s = kemtrav.library.saturation_state(BASALT, 2e8, 1473.15, 0.03, 0.005)
    assert s.status == "ok" and s.ok()
    assert s.h2o_total_wt_fraction == 0.03 and s.pressure_Pa == 2e8
    assert 0 < s.h2o_dissolved_wt_fraction < 0.03 and 0 < s.properties.fluid_volume_fraction < 1
    assert s.fluid.h2o_mole_fraction + s.fluid.co2_mole_fraction == pytest.approx(1.0)
    none = kemtrav.library.saturation_pressure(BASALT, 1473.15, 0.0, 0.0)
    assert none.status == "undersaturated" and math.isnan(none.pressure_Pa)
    under = kemtrav.library.saturation_state(BASALT, 4e8, 1473.15, 0.005, 0.0001)
    assert under.status == "undersaturated" and under.fluid.h2o_mole_fraction == 0.0


def test_second_route_and_dropped_volatile_statuses():
    """A water-poor glass whose Newton solve cannot reach its saturation pressure gets it from the pressure search
    (without the Newton message), and a state whose CO2 is below the model's absent threshold says it was left out:
    both are solutions, and both names are among the array results' status codes."""
    poor = kemtrav.library.saturation_pressure(BASALT, 1473.15, 0.0005, 0.0012)
    assert poor.status == "ok_after_fallback" and poor.ok() and poor.messages == ""
    assert 5e7 < poor.pressure_Pa < 5e8
    dropped = kemtrav.library.saturation_state(BASALT, 1e8, 1473.15, 0.06, 1e-6)
    assert dropped.status == "ok_volatile_dropped" and dropped.ok() and dropped.co2_dissolved_wt_fraction == 0.0
    # New statuses come after these, whose codes stay as they were.
    assert list(kemtrav.STATUS_NAMES[-4:]) == ["ok_after_fallback", "ok_volatile_dropped", "impossible_values",
                                               "beyond_solubility"]


@pytest.mark.parametrize("call", [
    lambda: kemtrav.library.saturation_state(BASALT, 0.5, 1473.15, 0.03, 0.005),
    lambda: kemtrav.library.saturation_state(BASALT, 2e8, -1.0, 0.03, 0.005),
    lambda: kemtrav.library.saturation_pressure(BASALT, 1473.15, 0.7, 0.5),
    lambda: kemtrav.library.dissolved_at_fluid(BASALT, 2e8, 1473.15, 1.5),
    lambda: kemtrav.Melt(SiO2=-1.0, Al2O3=10.0),
    lambda: kemtrav.Melt(SiO2=50.0, Si02=1.0),
    lambda: kemtrav.Melt(SiO2=50.0, FeO=8.0, fe3_over_fe_total=0.2),
])
def test_arguments_out_of_range_raise_value_error(call):
    with pytest.raises(ValueError):
        call()


def test_curves_and_paths():
    iso = kemtrav.isobar(BASALT, 2e8, 1473.15, 5, threads=3)
    assert [r.fluid.h2o_mole_fraction for r in iso] == [1.0, 0.75, 0.5, 0.25, 0.0]
    assert_same(iso[0], kemtrav.h2o_solubility(BASALT, 2e8, 1473.15))
    assert_same(iso[-1], kemtrav.co2_solubility(BASALT, 2e8, 1473.15))
    for r, p in zip(kemtrav.isopleth(BASALT, 0.5, 1473.15, [1e8, 2e8], threads=2), [1e8, 2e8]):
        assert_same(r, kemtrav.library.dissolved_at_fluid(BASALT, p, 1473.15, 0.5))
    pressures = kemtrav.standard_decompression_pressures(2e8)
    assert len(pressures) == 404 and pressures[-1] == 101325.0
    path = kemtrav.decompression_path(BASALT, 1473.15, 0.03, 0.005, pressures)
    assert [r.pressure_Pa for r in path] == pressures
    open_path = kemtrav.decompression_path(BASALT, 1473.15, 0.04, 0.008, [3e8, 2e8, 1e8, 5e7], 0.5)
    totals = [r.h2o_total_wt_fraction for r in open_path]
    assert totals == sorted(totals, reverse=True) and totals[-1] < 0.04
    temps = kemtrav.standard_temperatures(1473.15, -50.0, 1273.15)
    assert [r.temperature_K for r in kemtrav.temperature_path(BASALT, 1e8, 0.03, 0.005, temps)] == temps


# The array forms: melts from an (n, 10) matrix of oxides, results as numpy
# arrays named by the library's fields (fluid. and properties. flattened).
OXIDE_MATRIX = np.array([[m.contents[ox] for ox in kemtrav.OXIDES] for m in MELTS])


ARRAY_CASES = {
    "state": (lambda th: kemtrav.saturation_state_arrays(OXIDE_MATRIX, P, T, H2O, CO2, threads=th),
              lambda: kemtrav.saturation_state_batch(MELTS, P, T, H2O, CO2, 1)),
    "pressure": (lambda th: kemtrav.saturation_pressure_arrays(OXIDE_MATRIX, T, H2O, CO2, threads=th),
                 lambda: kemtrav.saturation_pressure_batch(MELTS, T, H2O, CO2, 1)),
    "fluid": (lambda th: kemtrav.dissolved_at_fluid_arrays(OXIDE_MATRIX, P, T, X, threads=th),
              lambda: kemtrav.dissolved_at_fluid_batch(MELTS, P, T, X, 1)),
}


@pytest.mark.parametrize("kind", ARRAY_CASES)
def test_array_results_equal_the_result_objects(kind):
    arrays, objects = ARRAY_CASES[kind]
    want = objects()
    for threads in (1, 4):
        got = arrays(threads)
        assert set(got) >= {"pressure_Pa", "temperature_K", "status", "messages", "fluid_h2o_mole_fraction"}
        for i, r in enumerate(want):
            for name, value in fields(r).items():
                key = name.replace("fluid.", "fluid_").replace("properties.", "")
                if key == "status":
                    assert kemtrav.STATUS_NAMES[got["status"][i]] == value
                elif key == "messages":
                    assert got["messages"][i] == value
                elif key in ("warnings", "result_warnings"):
                    assert got[key][i] == "; ".join(value)
                else:
                    assert same_double(got[key][i], value), (i, key)


def test_array_total_iron_equals_the_total_iron_melt():
    rows = np.array([[76.5, 0.08, 12.5, 0.0, 1.1, 0.05, 0.05, 0.6, 3.9, 4.8]] * 3)
    got = kemtrav.saturation_pressure_arrays(rows, 1173.15, [0.05, 0.03, 0.01], 0.0002, total_iron=True,
                                             fe3_over_fe_total=np.array([0.0, 0.3, 0.6]), messages=False)
    assert "messages" not in got
    for i, ratio in enumerate((0.0, 0.3, 0.6)):
        melt = kemtrav.Melt(SiO2=76.5, TiO2=0.08, Al2O3=12.5, FeOT=1.1, MnO=0.05, MgO=0.05, CaO=0.6, Na2O=3.9,
                            K2O=4.8, fe3_over_fe_total=ratio)
        want = kemtrav.library.saturation_pressure(melt, 1173.15, [0.05, 0.03, 0.01][i], 0.0002)
        assert same_double(got["pressure_Pa"][i], want.pressure_Pa)


@pytest.mark.parametrize("call, message", [
    (lambda: kemtrav.saturation_pressure_arrays(np.ones((3, 9)), 1473.15, 0.02, 0.001), "shape"),
    (lambda: kemtrav.saturation_pressure_arrays(np.ones(10), 1473.15, 0.02, 0.001), "shape"),
    (lambda: kemtrav.saturation_pressure_arrays(np.ones((3, 10)), [1473.15] * 2, 0.02, 0.001), "2 values for 3"),
    (lambda: kemtrav.saturation_pressure_arrays(np.ones((2, 10)), 1473.15, 0.02, 0.001, total_iron=True),
     "Fe2O3 column must be 0"),
    (lambda: kemtrav.saturation_state_arrays(np.vstack([np.ones(10), -np.ones(10)]), 2e8, 1473.15, 0.02, 0.001),
     "melt 1: "),
    (lambda: kemtrav.dissolved_at_fluid_arrays(np.ones((2, 10)), 2e8, 1473.15, 1.5), ""),
])
def test_array_forms_check_their_inputs(call, message):
    with pytest.raises(ValueError, match=message):
        call()
