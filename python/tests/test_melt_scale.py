"""Oxide contents on any scale are the proportions they give: contents whose
sum overflows (1e308) or that are tiny normalise exactly as the same
proportions at an ordinary scale; subnormal contents, too few digits for a
proportion, are refused."""

import math

import pandas as pd
import pytest

import kemtrav

BASALT = dict(SiO2=50.5, TiO2=1.5, Al2O3=15.5, Fe2O3=1.0, FeO=8.5, MnO=0.17, MgO=7.8, CaO=11.5, Na2O=2.7, K2O=0.15)


def pressure(melt):
    return kemtrav.library.saturation_pressure(melt, 1473.15, 0.03, 0.001)


@pytest.mark.parametrize("given, ordinary", [
    (dict(SiO2=1e308, TiO2=1e308), dict(SiO2=50.0, TiO2=50.0)),  # the sum overflows: was all zeros, 1569 MPa "ok"
    ({k: math.ldexp(v, 1018) for k, v in BASALT.items()}, BASALT),
    ({k: math.ldexp(v, -1015) for k, v in BASALT.items()}, BASALT),
])
def test_huge_and_tiny_contents_are_the_same_proportions(given, ordinary):
    melt, plain = kemtrav.Melt(**given), kemtrav.Melt(**ordinary)
    assert melt.weight_fractions == plain.weight_fractions
    assert (pressure(melt).pressure_Pa, pressure(melt).status) == (pressure(plain).pressure_Pa, pressure(plain).status)
    states = [kemtrav.library.saturation_state(m, 2e8, 1473.15, 0.03, 0.005) for m in (melt, plain)]
    assert states[0].h2o_dissolved_wt_fraction == states[1].h2o_dissolved_wt_fraction


def test_subnormal_contents_are_refused_naming_the_row():
    with pytest.raises(ValueError, match=r"MnO = 1e-310 is too small a number"):
        kemtrav.Melt(**dict(BASALT, MnO=1e-310))
    df = pd.DataFrame([dict(BASALT, H2O=3.0, CO2=800.0)] * 3)
    df.loc[2, "SiO2"] = 5e-321
    with pytest.raises(kemtrav.TableError, match=r"row 2\b.*SiO2 = 5e-321 is too small"):
        kemtrav.saturation_pressure(df, T=1200)
