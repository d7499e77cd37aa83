"""The result columns of the package: for each column its name, its unit,
its meaning and the library's field it is formed from, as the library's
table of output quantities (kemtrav/output_columns.hpp, through
_kemtrav.output_columns()) has them; the layouts of the tables and the
conversions from the library's units are the package's own.

Every table the package writes or reads names its result columns from here:
the table functions (kemtrav.tables), the published models' tables
(kemtrav.models), the paths and curves of every model (kemtrav.paths),
the Monte Carlo percentiles (kemtrav.uncertainty), the validation rows
(kemtrav.validation), the reader of the batch program's kemtrav.out
(kemtrav.output_table) and the figures' reading of all of these
(kemtrav.figures, kemtrav.plotting).

A column is formed from its library field (SI units and fractions: Pa, K,
weight and mole fractions, kg/m3, Pa s) by its unit alone:

- a pressure in MPa or bar: the field in Pa divided by 1e6 or 1e5;
- a temperature in degrees C: the field in K less 273.15 (K: as it is);
- a content in wt %, ppm, mol % or vol %: the fraction times 100, 1e6, 100
  or 100 (a fraction, kg/m3: as it is);
- a viscosity as log10 of Pa s: kemtrav.units.log10 of the field (-inf
  for 0).

The names carry the unit (P_MPa, CO2_melt_ppm, rho_melt_kgm3).  A column
whose unit is chosen by the caller (pressure_unit, temperature_unit) has an
entry per unit (P_MPa and P_bar); LAYOUTS write it as P_{P} and T_{T}.

One naming scheme: the table functions'.  The batch program's kemtrav.out
has five columns of its own (CO2_total_wt, CO2_fluid_wt, CO2_fluid_mol,
gas_wt, gas_vol, in wt %, mol % and vol % as the program writes them) and
log10_visc_crystals_Pas; they are entries here with `batch=True`, and those
of them that show a quantity the table functions have in another unit
(CO2_total_wt is CO2_total_ppm in wt %, gas_vol is gas_vol_frac in vol %,
...) share its `quantity`: kemtrav.figures reads a path table and a
kemtrav.out alike through that, converting the numbers by their units
(kemtrav.units.between).
"""

from __future__ import annotations

import dataclasses
import operator

import numpy as np

from . import _kemtrav, units


@dataclasses.dataclass(frozen=True)
class Column:
    """A result column.  field: the library's result field it is formed from
    (an attribute of a result, "fluid." and "properties." for those of its
    fluid and properties; the array calculations name it with "fluid_" and
    without "properties."), or None for a column the package forms itself.
    quantity: what the column shows, the same for columns of one quantity in
    different units.  batch: a name of the batch program's kemtrav.out.
    unit: MPa, bar, C (degrees C), K, wt%, ppm, mol%, vol%, fraction, kg/m3,
    "log10 Pa s", "text", or "" for a number without unit."""

    name: str
    unit: str
    field: str | None
    meaning: str
    quantity: str = ""
    batch: bool = False

    def __post_init__(self):
        if not self.quantity:
            object.__setattr__(self, "quantity", self.name)


# The units of the columns, and the unit of the library's fields they are formed from.
_LIBRARY_UNIT = {"MPa": "Pa", "bar": "Pa", "C": "K", "K": "K", "wt%": "fraction", "ppm": "fraction",
                 "mol%": "fraction", "vol%": "fraction", "fraction": "fraction"}
LOG10_PA_S = "log10 Pa s"
TEXT = "text"

# The quantities, their names, units, meanings and library fields: the
# library's table of output quantities, in its order.
_TABLE = _kemtrav.output_columns()
SPEC = tuple(Column(c["name"], c["unit"], c["field"], c["meaning"], c["quantity"], c["batch_name"]) for c in _TABLE)
# The fields of the batch program's row (kemtrav.out) in their order: name -> (width, decimals).
ROW_FIELDS = {c["name"]: c["row"][1:3] for c in sorted((c for c in _TABLE if c["row"]), key=lambda c: c["row"][0])}
del _TABLE

COLUMNS = {c.name: c for c in SPEC}
# The percentile columns of the Monte Carlo: P_MPa_p2.5, P_bar_p50, ...
PERCENTILE = "P_{P}_p{q}"

# The result columns of each table, in their order ({P}, {T}: the pressure
# and temperature units chosen).  The tables end with coverage_distance and
# warnings where LAYOUTS do not list them (paths: the analysis' identity
# columns, row and step or point come first).
LAYOUTS = {
    "saturation_pressure": ("P_{P}", "T_{T}", "H2O_wt", "CO2_ppm", "XH2O_fluid", "XCO2_fluid", "rho_melt_kgm3",
                            "log10_visc_melt_Pas", "coverage_distance", "status", "messages"),
    "saturation_state": ("P_{P}", "T_{T}", "H2O_melt_wt", "CO2_melt_ppm", "XH2O_fluid", "XCO2_fluid",
                         "fluid_wt_frac", "gas_vol_frac", "rho_melt_kgm3", "rho_fluid_kgm3", "rho_mix_kgm3",
                         "log10_visc_melt_Pas", "log10_visc_magma_Pas", "coverage_distance", "status", "messages"),
    "dissolved_at_fluid": ("P_{P}", "T_{T}", "XH2O_fluid", "H2O_melt_wt", "CO2_melt_ppm", "P_check_{P}",
                           "XH2O_fluid_check", "coverage_distance", "status", "messages"),
    # A published model's tables: what the model gives.
    "model_saturation_pressure": ("P_{P}", "T_{T}", "H2O_wt", "CO2_ppm", "XH2O_fluid", "XCO2_fluid",
                                  "coverage_distance", "status", "messages"),
    "model_saturation_state": ("P_{P}", "T_{T}", "H2O_melt_wt", "CO2_melt_ppm", "XH2O_fluid", "XCO2_fluid",
                               "fluid_wt_frac", "coverage_distance", "status", "messages"),
    "model_dissolved_at_fluid": ("P_{P}", "T_{T}", "XH2O_fluid", "H2O_melt_wt", "CO2_melt_ppm",
                                 "coverage_distance", "status", "messages"),
    "monte_carlo": ("P_{P}_nominal", PERCENTILE, "ok_fraction"),
    # The steps of a path and the points of a curve.
    "state": ("P_{P}", "T_{T}", "H2O_total_wt", "CO2_total_ppm", "H2O_melt_wt", "CO2_melt_ppm", "XH2O_fluid",
              "XCO2_fluid", "fluid_wt_frac", "gas_vol_frac", "rho_melt_kgm3", "rho_fluid_kgm3", "rho_mix_kgm3",
              "log10_visc_melt_Pas", "log10_visc_magma_Pas", "status", "messages"),
    "model_state": ("P_{P}", "T_{T}", "H2O_total_wt", "CO2_total_ppm", "H2O_melt_wt", "CO2_melt_ppm",
                    "XH2O_fluid", "XCO2_fluid", "fluid_wt_frac", "status", "messages"),
    "curve": ("P_{P}", "T_{T}", "XH2O_fluid", "H2O_melt_wt", "CO2_melt_ppm", "status"),
    "model_curve": ("P_{P}", "T_{T}", "XH2O_fluid", "H2O_melt_wt", "CO2_melt_ppm", "status", "messages"),
    # The batch program's kemtrav.out: its row's fields.
    "output_table": tuple(ROW_FIELDS),
    # What the figures draw from: the output table's columns, the melt's own viscosity where a
    # table has it (the library's steps, a path table) beside or instead of that with crystals.
    "figure": ("P_MPa", "T_K", "H2O_total_wt", "CO2_total_wt", "H2O_melt_wt", "CO2_melt_ppm", "CO2_fluid_wt",
               "CO2_fluid_mol", "gas_wt", "gas_vol", "rho_melt_kgm3", "rho_fluid_kgm3", "rho_mix_kgm3",
               "log10_visc_melt_Pas", "log10_visc_magma_Pas"),
}


# The layouts of the library's saturation states (a table's, a path's steps).
_STATES = ("saturation_state", "state")


def names(layout: str, pressure_unit="MPa", temperature_unit="C") -> list:
    """The column names of a layout in the units chosen."""
    return [n.format(P=pressure_unit, T=temperature_unit) for n in LAYOUTS[layout] if n != PERCENTILE]


def percentile(pressure_unit: str, q) -> str:
    """The name of a Monte Carlo percentile column (P_MPa_p2.5, P_bar_p50)."""
    return PERCENTILE.format(P=pressure_unit, q=f"{float(q):g}")


def unit_of(name: str) -> str:
    return COLUMNS[name].unit


def array_key(field: str) -> str:
    """The name of a result field in the array calculations' dicts."""
    return field.removeprefix("properties.").replace(".", "_")


def field_values(source, field: str) -> np.ndarray:
    """A library field of every result: `source` a dict of arrays (the array
    calculations) or a list of results (paths, curves)."""
    if isinstance(source, dict):
        return source[array_key(field)]
    return np.array(list(map(operator.attrgetter(field), source)), dtype=float)


def convert(name: str, values):
    """The column `name` from numbers of its library field (Pa, K,
    fractions, kg/m3, Pa s)."""
    unit = COLUMNS[name].unit
    if unit == LOG10_PA_S:
        return np.array(units.log10(values), dtype=float)
    if unit in _LIBRARY_UNIT:
        return units.between(np.asarray(values, dtype=float), _LIBRARY_UNIT[unit], unit)
    return np.asarray(values, dtype=float)


def form(name: str, source):
    """The column `name` formed from its library field of the results `source`."""
    return convert(name, field_values(source, COLUMNS[name].field))


def as_given(name: str, source, used_given, given):
    """A content column where the library's fraction is exactly the one an
    analysis' number gave (used_given), the table's own number (given),
    so that 1.8 wt % reads 1.8, not 1.8000000000000003; elsewhere formed."""
    used = np.asarray(source if not isinstance(source, (dict, list)) else field_values(source, COLUMNS[name].field),
                      dtype=float)
    return np.where(used == used_given, given, convert(name, used))


def build(layout: str, source, pressure_unit="MPa", temperature_unit="C", given=None) -> dict:
    """The columns of a layout, name -> values, in its order: each formed
    from its library field of `source`, unless `given` holds it (the
    values, or None to leave the column out: a condition the table already
    has under that name)."""
    given = given or {}
    out = {}
    for name in names(layout, pressure_unit, temperature_unit):
        if name in given:
            if given[name] is not None:
                out[name] = given[name]
            continue
        column = COLUMNS[name]
        if column.field is None or column.unit == TEXT:
            raise KeyError(f"the column {name} of {layout} is not formed from a numeric field: give it")
        out[name] = form(name, source)
    if layout in _STATES:
        # A state without fluid has no fluid composition, in the library's tables as in a published model's.
        no_fluid = np.asarray(field_values(source, "properties.fluid_weight_fraction"), dtype=float) == 0.0
        for name in ("XH2O_fluid", "XCO2_fluid"):
            if name in out and name not in given:
                out[name] = np.where(no_fluid, np.nan, out[name])
    return out


def same_quantity(table, name: str):
    """The column `name` of a table (a DataFrame or a dict of columns), or the
    same quantity from a column of the table in another unit, converted;
    None when the table has neither."""
    if name in table:
        return table[name]
    column = COLUMNS[name]
    for other in SPEC:
        if other.quantity == column.quantity and other.name != name and other.name in table:
            return units.between(table[other.name], other.unit, column.unit)
    return None


def in_unit(table, name: str, unit: str):
    """The numbers of the column `name` of a table in another unit of its kind."""
    return units.between(table[name], COLUMNS[name].unit, unit)
