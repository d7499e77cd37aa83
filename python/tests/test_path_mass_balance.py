"""The mass balance of every step of a degassing path, for every model of the
registry, closed (open_fraction 0) and open (0.5, 1), read from the path
table's own columns, whatever code runs the path: a step's totals are the
previous step's totals less the removed part f of that step's fluid,
referred to the mass left,

    total' = (total - f * (total - dissolved * (1 - w))) / (1 - f * w),

with w the fluid's weight fraction and dissolved * (1 - w) the melt's share
(a volatile a one-volatile model does not give stays in the melt: its fluid
part is 0).  A total that falls below 1e-4 ppm after the removal is set to 0,
with a warning on that step.

A step of the library's own model with status ok_volatile_dropped (a
volatile whose total mole fraction is below 5e-5 left out of the state) is
the exception: its state holds the other volatile's total only up to the
left-out one's mass, which its fluid counts as the other volatile, and the
next step's total of the left-out volatile is 0.  Its next step is checked
to that bound: the gap is in the own model's state, not in the removal.
"""

import numpy as np
import pandas as pd
import pytest

import kemtrav

# A basalt and a rhyolite melt inclusion, each saturated above 100 MPa in every model.
MELTS = pd.DataFrame({
    "SiO2": [50.5, 77.0], "TiO2": [1.5, 0.08], "Al2O3": [15.5, 12.6], "Fe2O3": [1.0, 0.3], "FeO": [8.5, 0.5],
    "MnO": [0.17, 0.03], "MgO": [7.8, 0.05], "CaO": [11.5, 0.45], "Na2O": [2.7, 3.9], "K2O": [0.15, 4.9],
    "H2O": [2.5, 5.0], "CO2": [1500.0, 300.0], "T_C": [1200.0, 850.0], "P_MPa": [150.0, 100.0],
})
PRESSURES_MPA = list(np.geomspace(600.0, 1.0, 30))
TEMPERATURES_C = list(np.linspace(1250.0, 800.0, 20))
TOLERANCE = 1e-12
ABSENT_PPM = 1e-4


def paths(kind, model, open_fraction):
    if kind == "decompression":
        return kemtrav.decompression_paths(MELTS.drop(columns="P_MPa"), pressures=PRESSURES_MPA, model=model,
                                           open_fraction=open_fraction)
    return kemtrav.temperature_paths(MELTS.drop(columns="T_C"), temperatures=TEMPERATURES_C, model=model,
                                     open_fraction=open_fraction)


def next_totals(path, open_fraction, total, melt):
    """The totals each step leaves to the next, from its own columns."""
    t = path[total].to_numpy(float)
    d = path[melt].to_numpy(float)
    w = path["fluid_wt_frac"].to_numpy(float)
    solved = np.isfinite(w)
    w = np.where(solved, w, 0.0)  # a step without a solution removes nothing
    fluid = np.where(np.isnan(d), 0.0, t - d * (1.0 - w))
    return (t - open_fraction * fluid) / (1.0 - open_fraction * w)


@pytest.mark.parametrize("kind", ["decompression", "temperature"])
@pytest.mark.parametrize("open_fraction", [0.0, 0.5, 1.0])
@pytest.mark.parametrize("model", kemtrav.model_names())
def test_every_step_holds_what_the_previous_one_left(model, open_fraction, kind):
    table = paths(kind, model, open_fraction)
    assert set(table["row"]) == {0, 1}
    for _, path in table.groupby("row"):
        assert (np.diff(path["step"].to_numpy()) == 1).all()
        dropped = (path["status"] == "ok_volatile_dropped").to_numpy()[:-1]
        w = np.nan_to_num(path["fluid_wt_frac"].to_numpy(float)[:-1])
        # Weight fractions of the H2O and CO2 totals.
        totals = {"H2O_total_wt": path["H2O_total_wt"].to_numpy(float) / 1e2,
                  "CO2_total_ppm": path["CO2_total_ppm"].to_numpy(float) / 1e6}
        for (total, melt, scale), other in zip((("H2O_total_wt", "H2O_melt_wt", 1e2),
                                                 ("CO2_total_ppm", "CO2_melt_ppm", 1e6)),
                                                ("CO2_total_ppm", "H2O_total_wt")):
            expected = next_totals(path, open_fraction, total, melt)[:-1]
            got = path[total].to_numpy(float)[1:]
            # The trace a removal leaves of a volatile (below 1e-4 ppm) is set to 0.
            gone = (got == 0.0) & (expected < ABSENT_PPM * 1e-6 * scale)
            off = ~gone & ~(np.abs(got - expected) <= TOLERANCE * np.abs(expected))
            # After a step that left a volatile out: that one gone, the other off by at most its removed part.
            left_out = scale * open_fraction * totals[other][:-1] / (1.0 - open_fraction * w)
            assert ((got == 0.0) | (np.abs(got - expected) <= left_out * (1.0 + 1e-9)))[dropped].all(), total
            off &= ~dropped
            assert not off.any(), (total, path["step"].to_numpy()[1:][off], got[off], expected[off])
        if kind == "decompression" and open_fraction > 0.0:
            # Down to 1 MPa every model forms fluid, which the removal takes away.
            assert (path["fluid_wt_frac"] > 0).any()
