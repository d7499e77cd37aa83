"""The column table (kemtrav.columns) and the unit conversions it forms the
columns with (kemtrav.units.between)."""

import numpy as np
import pandas as pd
import pytest

from kemtrav import columns, units

VALUES = np.random.default_rng(7).random(2000) * np.logspace(-6, 6, 2000)

# (from, to, the one operation the column's numbers must equal, bit for bit):
# into a coarser unit a division by the exact ratio, into a finer one a product.
CONVERSIONS = [
    ("Pa", "MPa", lambda x: x / 1e6),
    ("Pa", "bar", lambda x: x / 1e5),
    ("bar", "MPa", lambda x: x / 10.0),
    ("MPa", "bar", lambda x: x * 10.0),
    ("K", "C", lambda x: x - 273.15),
    ("C", "K", lambda x: x + 273.15),
    ("fraction", "wt%", lambda x: x * 100.0),
    ("fraction", "ppm", lambda x: x * 1e6),
    ("fraction", "mol%", lambda x: x * 100.0),
    ("ppm", "wt%", lambda x: x / 1e4),
    ("wt%", "ppm", lambda x: x * 1e4),
    ("wt%", "wt%", lambda x: x),
]


@pytest.mark.parametrize("unit, to, expected", CONVERSIONS, ids=[f"{a}-{b}" for a, b, _ in CONVERSIONS])
def test_conversions_are_one_operation(unit, to, expected):
    assert np.array_equal(units.between(VALUES, unit, to), expected(VALUES))


def test_a_conversion_between_kinds_is_refused():
    with pytest.raises(ValueError, match="no conversion from ppm to MPa"):
        units.between(VALUES, "ppm", "MPa")


def test_every_layout_names_columns_of_the_table():
    for layout in columns.LAYOUTS:
        for unit in ("MPa", "bar"):
            for t in ("C", "K"):
                assert set(columns.names(layout, unit, t)) <= set(columns.COLUMNS), layout


def test_every_quantity_of_the_library_table_has_a_unit_the_package_converts():
    # The quantities come from the library's table (kemtrav/output_columns.hpp); columns.convert leaves
    # the numbers of a unit it does not know as they are, so an entry in a new unit would show its
    # library field unconverted.
    converted = set(columns._LIBRARY_UNIT) | {columns.LOG10_PA_S}
    as_they_are = {"kg/m3", "", columns.TEXT}
    assert len(columns.SPEC) == len(columns.COLUMNS)
    for c in columns.SPEC:
        assert c.unit in converted | as_they_are, c
        assert c.meaning, c


def test_the_batch_program_names_are_quantities_of_the_table_functions():
    # A path table in the table functions' names reads as the batch program's columns.
    table = pd.DataFrame({"P_bar": [2000.0], "T_C": [1200.0], "CO2_total_ppm": [5000.0], "XCO2_fluid": [0.25],
                          "fluid_wt_frac": [0.01], "gas_vol_frac": [0.3]})
    got = {n: columns.same_quantity(table, n) for n in ("P_MPa", "T_K", "CO2_total_wt", "CO2_fluid_mol", "gas_wt",
                                                         "gas_vol", "CO2_fluid_wt")}
    assert got.pop("CO2_fluid_wt") is None  # no column of the table functions holds it
    assert {n: float(v.iloc[0]) for n, v in got.items()} == {
        "P_MPa": 200.0, "T_K": 1473.15, "CO2_total_wt": 0.5, "CO2_fluid_mol": 25.0, "gas_wt": 1.0, "gas_vol": 30.0}


def test_the_figures_draw_columns_of_the_table():
    from kemtrav import figures, plotting
    drawn = {c for _, _, series in figures.RECORD_PANELS for c, _ in series}
    drawn |= set(figures.FLUID_COLUMNS) | {c for c, _ in figures.AXES.values()}
    drawn |= set(plotting.PATH_COLUMNS) - {"step"}
    assert drawn - set(columns.COLUMNS) == set()
