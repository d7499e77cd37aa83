"""kemtrav: H2O-CO2 saturation of silicate melts.

Tables of analyses (pandas DataFrames, oxides and H2O in wt %, CO2 in ppm):

    import kemtrav
    out = kemtrav.saturation_pressure(df, T=1200)          # T in degrees C
    out = kemtrav.saturation_state(df, P=200, T=1200)      # P in MPa
    out = kemtrav.saturation_pressure(df, T=1200, model="dixon-1997")  # or "all": see kemtrav.models

Single melts: the conditions and contents by keyword, the unit in each
name (T_C or T_K; P_MPa, P_bar or P_Pa; H2O_wt and CO2_ppm, or the library's
weight fractions), the results in the library's units (Pa, K, weight
fractions) with the library's field names:

    melt = kemtrav.Melt(SiO2=50.5, TiO2=1.5, Al2O3=15.5, Fe2O3=1.0, FeO=8.5,
                        MnO=0.17, MgO=7.8, CaO=11.5, Na2O=2.7, K2O=0.15)
    s = kemtrav.saturation_state(melt, P_MPa=200, T_C=1200, H2O_wt=3, CO2_ppm=5000)
    s.h2o_dissolved_wt_fraction, s.fluid.h2o_mole_fraction, s.status, s.warnings

kemtrav.library holds the library's own functions, positional, in its units.
"""

import pandas as _pd

from . import _kemtrav, checks, coverage, models, paths, tables
from . import _kemtrav as library
from ._kemtrav import __version__
from ._kemtrav import (
    MAX_PRESSURE_PA,
    MIN_PRESSURE_PA,
    OXIDES,
    STATUS_NAMES,
    DissolvedAtFluid,
    Fluid,
    MagmaProperties,
    Melt,
    SaturationPressure,
    SaturationState,
    co2_solubility,
    decompression_path,
    decompression_path_from_saturation,
    dissolved_at_fluid_arrays,
    dissolved_at_fluid_batch,
    h2o_solubility,
    isobar,
    isopleth,
    path_pressures,
    saturation_pressure_arrays,
    saturation_pressure_batch,
    saturation_state_arrays,
    saturation_state_batch,
    standard_decompression_pressures,
    standard_temperatures,
    temperature_path,
)
from .output_table import read_output_table
from .paths import decompression_paths, isobars, isopleths, temperature_paths
from .tables import TableError, melts, read_table, write_table
from .uncertainty import monte_carlo_saturation_pressure
from . import units
from .units import ZERO_CELSIUS_K

__all__ = [
    "__version__",
    "MAX_PRESSURE_PA", "MIN_PRESSURE_PA", "OXIDES", "STATUS_NAMES", "DissolvedAtFluid", "Fluid", "MagmaProperties", "Melt",
    "SaturationPressure", "SaturationState", "TableError", "co2_solubility", "decompression_path",
    "decompression_path_from_saturation", "path_pressures",
    "decompression_paths", "dissolved_at_fluid", "dissolved_at_fluid_batch", "dissolved_at_fluid_arrays",
    "h2o_solubility", "isobar", "melts", "isobars", "isopleth", "isopleths", "monte_carlo_saturation_pressure",
    "read_output_table", "read_table", "saturation_pressure_arrays", "saturation_state_arrays",
    "saturation_pressure", "saturation_pressure_batch", "saturation_state", "saturation_state_batch",
    "standard_decompression_pressures", "standard_temperatures", "temperature_path", "temperature_paths",
    "write_table", "library", "checks", "coverage", "models", "model_names", "DEFAULT_MODEL",
]
DEFAULT_MODEL = _kemtrav.DEFAULT_MODEL

# Submodules that a bare `import kemtrav` does not load (matplotlib and dask
# take a while to import), reached as kemtrav.figures, kemtrav.validation,
# ... all the same: the first use imports the submodule.
_LAZY_SUBMODULES = frozenset({"chunks", "columns", "dask", "diagram", "figures", "output", "plotting",
                              "pool", "progress", "validation"})


def __getattr__(name):
    if name in _LAZY_SUBMODULES:
        import importlib
        return importlib.import_module(f"{__name__}.{name}")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | _LAZY_SUBMODULES)

model_names = _kemtrav.model_names


def _refuse_bare(function: str, args: tuple, example: str) -> None:
    if args:
        given = ", ".join(repr(a) for a in args)
        raise TypeError(
            f"kemtrav.{function}(melt, {given}): give the conditions and contents by keyword, with their units "
            f"({example}): a bare temperature would be read as K here but as degrees C by the table functions. "
            f"The library's positional form (K, Pa, weight fractions) is kemtrav.library.{function}.")


def _pick(function: str, quantity: str, given: dict):
    """The one value of a quantity given by keyword, converted to the
    library's unit: given maps each keyword to (value, conversion)."""
    found = [(k, v, convert) for k, (v, convert) in given.items() if v is not None]
    if len(found) != 1:
        names = " or ".join(f"{k}=" for k in given)
        raise TypeError(f"kemtrav.{function}: give the {quantity} once, as {names}"
                        + (f" (given: {', '.join(k for k, _, _ in found)})" if found else ""))
    _, value, convert = found[0]
    return convert(float(value))


def _same(v):
    return v


def _temperature(function, T_C, T_K, temperature_K):
    """The temperature in K, and as given: (value, "C" or "K")."""
    t = _pick(function, "temperature", {"T_C": (T_C, lambda v: v + ZERO_CELSIUS_K), "T_K": (T_K, _same),
                                        "temperature_K": (temperature_K, _same)})
    return t, ((float(T_C), "C") if T_C is not None else (t, "K"))


def _with_warnings(result, texts):
    """The result with the findings of a table of one row (kemtrav.checks)
    after the library's own warnings."""
    if texts:
        result.warnings = list(result.warnings) + texts
    return result


def _one_melt(function, model, melt, library_call, model_args, **checked):
    """The result of one melt by the library's own model (library_call(),
    with the table's warnings about the inputs), or by a published model or
    several (kemtrav.models.one_melt: one result, or a dict name -> result)."""
    def one(name):
        if name != models.DEFAULT_MODEL:
            return models.one_melt(function, name, melt, *model_args, **checked)
        r = library_call()
        found = r.pressure_Pa if checked.get("pressure_Pa") is None else None
        return _with_warnings(r, checks.melt_warnings(melt, result_pressure_Pa=found, **checked))

    if model is None:  # the library's own model, without looking the name up
        return one(models.DEFAULT_MODEL)
    chosen = models.names(model)
    return {name: one(name) for name in chosen} if models.several(model) else one(chosen[0])


def _pressure(function, P_MPa, P_bar, P_Pa, pressure_Pa):
    return _pick(function, "pressure", {"P_MPa": (P_MPa, lambda v: v * units.PA_PER_MPA),
                                        "P_bar": (P_bar, lambda v: v * units.PA_PER_BAR),
                                        "P_Pa": (P_Pa, _same), "pressure_Pa": (pressure_Pa, _same)})


def _contents(function, kind, H2O_wt, CO2_ppm, h2o_fraction, co2_fraction):
    h2o = _pick(function, "H2O", {"H2O_wt": (H2O_wt, lambda v: v / units.WT_PERCENT),
                                  f"h2o_{kind}_wt_fraction": (h2o_fraction, _same)})
    co2 = _pick(function, "CO2", {"CO2_ppm": (CO2_ppm, lambda v: v / units.PPM),
                                  f"co2_{kind}_wt_fraction": (co2_fraction, _same)})
    return h2o, co2


def saturation_pressure(what, *args, T_C=None, T_K=None, H2O_wt=None, CO2_ppm=None, temperature_K=None,
                        h2o_dissolved_wt_fraction=None, co2_dissolved_wt_fraction=None, model=None, **kwargs):
    """Saturation pressure.

    saturation_pressure(df, T=1200, ...): a DataFrame of analyses, see
    kemtrav.tables.saturation_pressure (MPa and degrees C by default).
    saturation_pressure(melt, T_C=1200, H2O_wt=2, CO2_ppm=500): one melt, by
    keyword (T_C or T_K; H2O_wt and CO2_ppm, or h2o_dissolved_wt_fraction
    and co2_dissolved_wt_fraction); the result in the library's units, its
    warnings those of a table of one row.  model: as for the tables (a
    published model's result: kemtrav.models.MeltResult; several: a dict).
    """
    if isinstance(what, _pd.DataFrame):
        table = dict(T_C=T_C, T_K=T_K)
        return tables.saturation_pressure(what, *args, **{k: v for k, v in table.items() if v is not None},
                                          model=model, **kwargs)
    _refuse_bare("saturation_pressure", args, "T_K=1473.15 or T_C=1200, H2O_wt=2, CO2_ppm=500")
    if kwargs:
        raise TypeError(f"kemtrav.saturation_pressure(melt, ...): unknown arguments {', '.join(kwargs)}")
    t, given = _temperature("saturation_pressure", T_C, T_K, temperature_K)
    h2o, co2 = _contents("saturation_pressure", "dissolved", H2O_wt, CO2_ppm, h2o_dissolved_wt_fraction,
                         co2_dissolved_wt_fraction)
    return _one_melt("saturation_pressure", model, what, lambda: _kemtrav.saturation_pressure(what, t, h2o, co2),
                     (t, h2o, co2), temperature_K=t, given_temperature=given, h2o_wt=h2o * units.WT_PERCENT,
                     co2_ppm=co2 * units.PPM)


def saturation_state(what, *args, P_MPa=None, P_bar=None, P_Pa=None, T_C=None, T_K=None, H2O_wt=None, CO2_ppm=None,
                     pressure_Pa=None, temperature_K=None, h2o_total_wt_fraction=None, co2_total_wt_fraction=None,
                     model=None, **kwargs):
    """Saturation state.

    saturation_state(df, P=200, T=1200, ...): a DataFrame of analyses, see
    kemtrav.tables.saturation_state (MPa and degrees C by default).
    saturation_state(melt, P_MPa=200, T_C=1200, H2O_wt=3, CO2_ppm=5000): one
    melt, by keyword (P_MPa, P_bar or P_Pa; T_C or T_K; H2O_wt and CO2_ppm
    or the library's total weight fractions); model: as for
    saturation_pressure.
    """
    if isinstance(what, _pd.DataFrame):
        table = dict(P_MPa=P_MPa, P_bar=P_bar, T_C=T_C, T_K=T_K)
        return tables.saturation_state(what, *args, **{k: v for k, v in table.items() if v is not None},
                                       model=model, **kwargs)
    _refuse_bare("saturation_state", args, "P_MPa=200, T_K=1473.15 or T_C=1200, H2O_wt=3, CO2_ppm=5000")
    if kwargs:
        raise TypeError(f"kemtrav.saturation_state(melt, ...): unknown arguments {', '.join(kwargs)}")
    p = _pressure("saturation_state", P_MPa, P_bar, P_Pa, pressure_Pa)
    t, given = _temperature("saturation_state", T_C, T_K, temperature_K)
    h2o, co2 = _contents("saturation_state", "total", H2O_wt, CO2_ppm, h2o_total_wt_fraction, co2_total_wt_fraction)
    return _one_melt("saturation_state", model, what, lambda: _kemtrav.saturation_state(what, p, t, h2o, co2),
                     (p, t, h2o, co2), temperature_K=t, given_temperature=given, h2o_wt=h2o * units.WT_PERCENT,
                     co2_ppm=co2 * units.PPM, pressure_Pa=p)


def dissolved_at_fluid(what, *args, P_MPa=None, P_bar=None, P_Pa=None, T_C=None, T_K=None, XH2O_fluid=None,
                       pressure_Pa=None, temperature_K=None, fluid_h2o_mole_fraction=None, model=None, **kwargs):
    """Dissolved H2O and CO2 of a melt saturated with a fluid of given H2O
    mole fraction.

    dissolved_at_fluid(df, P=200, XH2O_fluid=0.5, T=1200, ...): a DataFrame
    of analyses, see kemtrav.tables.dissolved_at_fluid.
    dissolved_at_fluid(melt, P_MPa=200, T_C=1200, XH2O_fluid=0.5): one melt,
    by keyword; model: as for saturation_pressure.
    """
    if isinstance(what, _pd.DataFrame):
        table = dict(P_MPa=P_MPa, P_bar=P_bar, T_C=T_C, T_K=T_K, XH2O_fluid=XH2O_fluid)
        return tables.dissolved_at_fluid(what, *args, **{k: v for k, v in table.items() if v is not None},
                                         model=model, **kwargs)
    _refuse_bare("dissolved_at_fluid", args, "P_MPa=200, T_K=1473.15 or T_C=1200, XH2O_fluid=0.5")
    if kwargs:
        raise TypeError(f"kemtrav.dissolved_at_fluid(melt, ...): unknown arguments {', '.join(kwargs)}")
    p = _pressure("dissolved_at_fluid", P_MPa, P_bar, P_Pa, pressure_Pa)
    t, given = _temperature("dissolved_at_fluid", T_C, T_K, temperature_K)
    x = _pick("dissolved_at_fluid", "fluid composition", {"XH2O_fluid": (XH2O_fluid, _same),
                                                         "fluid_h2o_mole_fraction": (fluid_h2o_mole_fraction, _same)})
    return _one_melt("dissolved_at_fluid", model, what, lambda: _kemtrav.dissolved_at_fluid(what, p, t, x),
                     (p, t, x), temperature_K=t, given_temperature=given, pressure_Pa=p)
