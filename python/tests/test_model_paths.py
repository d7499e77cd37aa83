"""The published models' paths, which the library's engine runs
(_kemtrav.model_path), against a step loop written here from the models'
closed-system states alone, in other algebra (the fluid's H2O and CO2 as the
totals less the melt's share, removed as masses): the two agree on every
step, closed and open, for every model.  The loop is a reference for the
removal, not a copy of its code; its rounding differs from the engine's in
the last bits, which the slowly degassing paths here do not amplify."""

import numpy as np
import pandas as pd
import pytest

import kemtrav
from kemtrav import _kemtrav, models

PUBLISHED = [m for m in _kemtrav.model_names() if m != kemtrav.DEFAULT_MODEL]
ROW = {"Sample": "B-1", "SiO2": 47.9, "TiO2": 1.6, "Al2O3": 15.2, "Fe2O3": 1.9, "FeO": 8.1, "MnO": 0.17, "MgO": 8.2,
       "CaO": 11.4, "Na2O": 2.6, "K2O": 0.4, "P2O5": 0.25, "H2O": 2.1, "CO2": 1450.0}
PRESSURES_MPA = [300, 250, 200, 150, 120, 100, 80, 60, 40, 30, 20, 10, 5]
T_K = 1473.15


def step_loop(model, melt, pressures, h2o, co2, f):
    """The totals of each step: after a solved step with fluid the fraction f of its fluid leaves."""
    gives_h2o, gives_co2 = _kemtrav.model_gives(model)
    totals = []
    for p in pressures:
        totals.append((h2o, co2))
        r = _kemtrav.model_saturation_state_arrays(model, melt, p, T_K, h2o, co2)
        w = r["fluid_weight_fraction"][0]
        if r["outcome"][0] != models.OK or not w > 0.0:
            continue
        h2o_fluid = h2o - r["h2o_dissolved_wt_fraction"][0] * (1.0 - w) if gives_h2o else 0.0
        co2_fluid = co2 - r["co2_dissolved_wt_fraction"][0] * (1.0 - w) if gives_co2 else 0.0
        h2o, co2 = (h2o - f * h2o_fluid) / (1.0 - f * w), (co2 - f * co2_fluid) / (1.0 - f * w)
        # A trace below 1e-4 ppm is absent from the next step.
        h2o, co2 = (0.0 if 0.0 < v < 1e-10 else v for v in (h2o, co2))
    return np.array(totals)


@pytest.mark.parametrize("model", PUBLISHED)
@pytest.mark.parametrize("f", [0.0, 0.5, 1.0])
def test_engine_paths_follow_the_step_loop(model, f):
    df = pd.DataFrame([ROW])
    path = kemtrav.decompression_paths(df, T_K=T_K, model=model, pressures=PRESSURES_MPA, open_fraction=f,
                                       threads=1)
    melt = models.oxide_matrix(models.analyses(df, None, ()))
    want = step_loop(model, melt, np.array(PRESSURES_MPA) * 1e6, ROW["H2O"] / 100.0, ROW["CO2"] / 1e6, f)
    assert len(path) == len(want)
    assert np.allclose(path["H2O_total_wt"] / 100.0, want[:, 0], rtol=1e-12, atol=0)
    assert np.allclose(path["CO2_total_ppm"] / 1e6, want[:, 1], rtol=1e-12, atol=0)
    # Each step of the engine is the model's state of its totals, to the last bit.
    p = np.array(PRESSURES_MPA) * 1e6
    r = _kemtrav.model_path(model, melt, p, np.full(len(p), T_K), ROW["H2O"] / 100.0, ROW["CO2"] / 1e6, f)
    state = _kemtrav.model_saturation_state_arrays(model, np.repeat(melt, len(p), axis=0), p, T_K, r["h2o_total"],
                                                   r["co2_total"])
    for key in ("fluid_weight_fraction", "h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction", "outcome"):
        assert np.array_equal(r[key], state[key], equal_nan=True), key
    assert list(path["status"]) == [models.OUTCOME_NAMES[o] for o in state["outcome"]]
    if f > 0:
        assert (r["fluid_weight_fraction"][:-1] > 0).any()  # the removal has something to remove


def test_a_saturation_pressure_below_the_accepted_pressures_is_refused_naming_the_row():
    # 1e-7 wt % H2O and no CO2 saturate far below 1 Pa: no path from there, as for the library's own model.
    df = pd.DataFrame([{**ROW, "H2O": 1e-7, "CO2": 0.0}])
    with pytest.raises(ValueError, match=r"row 0 \(Sample B-1\): pressure must lie between 1 and 1e12 Pa"):
        kemtrav.decompression_paths(df, T_K=T_K, model="dixon-1997", open_fraction=1.0, threads=1)
