"""kemtrav: H2O-CO2 saturation of silicate melts.

Tables of analyses (pandas DataFrames, oxides and H2O in wt %, CO2 in ppm):

    import kemtrav
    out = kemtrav.saturation_pressure(df, T=1200)          # T in degrees C
    out = kemtrav.saturation_state(df, P=200, T=1200)      # P in MPa

Single melts and the library's calculations, in its units (Pa, K, weight
fractions), with the library's field names:

    melt = kemtrav.Melt(SiO2=50.5, TiO2=1.5, Al2O3=15.5, Fe2O3=1.0, FeO=8.5,
                        MnO=0.17, MgO=7.8, CaO=11.5, Na2O=2.7, K2O=0.15)
    s = kemtrav.saturation_state(melt, 2e8, 1473.15, 0.03, 0.005)
    s.h2o_dissolved_wt_fraction, s.fluid.h2o_mole_fraction, s.status
"""

import pandas as _pd

from . import _kemtrav, paths, tables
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
    dissolved_at_fluid_arrays,
    dissolved_at_fluid_batch,
    h2o_solubility,
    isobar,
    isopleth,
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

__all__ = [
    "__version__",
    "MAX_PRESSURE_PA", "MIN_PRESSURE_PA", "OXIDES", "STATUS_NAMES", "DissolvedAtFluid", "Fluid", "MagmaProperties", "Melt",
    "SaturationPressure", "SaturationState", "TableError", "co2_solubility", "decompression_path",
    "decompression_paths", "dissolved_at_fluid", "dissolved_at_fluid_batch", "dissolved_at_fluid_arrays",
    "h2o_solubility", "isobar", "melts", "isobars", "isopleth", "isopleths", "monte_carlo_saturation_pressure",
    "read_output_table", "read_table", "saturation_pressure_arrays", "saturation_state_arrays",
    "saturation_pressure", "saturation_pressure_batch", "saturation_state", "saturation_state_batch",
    "standard_decompression_pressures", "standard_temperatures", "temperature_path", "temperature_paths",
    "write_table",
]


def saturation_pressure(what, *args, **kwargs):
    """Saturation pressure.

    saturation_pressure(df, T=1200, ...): a DataFrame of analyses, see
    kemtrav.tables.saturation_pressure (MPa and degrees C by default).
    saturation_pressure(melt, temperature_K, h2o_dissolved_wt_fraction,
    co2_dissolved_wt_fraction): one melt, in the library's units.
    """
    if isinstance(what, _pd.DataFrame):
        return tables.saturation_pressure(what, *args, **kwargs)
    return _kemtrav.saturation_pressure(what, *args, **kwargs)


def saturation_state(what, *args, **kwargs):
    """Saturation state.

    saturation_state(df, P=200, T=1200, ...): a DataFrame of analyses, see
    kemtrav.tables.saturation_state (MPa and degrees C by default).
    saturation_state(melt, pressure_Pa, temperature_K, h2o_total_wt_fraction,
    co2_total_wt_fraction): one melt, in the library's units.
    """
    if isinstance(what, _pd.DataFrame):
        return tables.saturation_state(what, *args, **kwargs)
    return _kemtrav.saturation_state(what, *args, **kwargs)


def dissolved_at_fluid(what, *args, **kwargs):
    """Dissolved H2O and CO2 of a melt saturated with a fluid of given H2O
    mole fraction.

    dissolved_at_fluid(df, P=200, XH2O_fluid=0.5, T=1200, ...): a DataFrame
    of analyses, see kemtrav.tables.dissolved_at_fluid.
    dissolved_at_fluid(melt, pressure_Pa, temperature_K,
    fluid_h2o_mole_fraction): one melt, in the library's units.
    """
    if isinstance(what, _pd.DataFrame):
        return tables.dissolved_at_fluid(what, *args, **kwargs)
    return _kemtrav.dissolved_at_fluid(what, *args, **kwargs)
