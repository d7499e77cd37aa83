"""The package's results are the library's, to the last bit: the table
functions on a CSV table, and the single calculations, against the reference
program, which calls the library on the same numbers."""

import io
import math

import pytest

import kemtrav
from conftest import MELTS, OXIDE_COLUMNS, library_results, same_double

# Dissolved contents (H2O wt %, CO2 ppm) and temperatures (degrees C) of the
# saturation-pressure table: mixed fluids, one volatile alone, none, much, little.
SATP_CASES = [("2", "500", "1200"), ("3.5", "0", "1150"), ("0", "1200", "1200"), ("0", "0", "1100"),
              ("6", "2000", "1050"), ("0.5", "50", "900"), ("1.25", "3000", "1000")]
# Totals and P (MPa), T (degrees C) of the saturation-state table: saturated, undersaturated, low and high P.
STATE_CASES = [("3", "5000", "200", "1200"), ("1", "100", "400", "1150"), ("4", "1500", "50", "1000"),
               ("0.2", "20", "0.5", "1100"), ("5", "0", "150", "1050"), ("0", "2500", "300", "1200")]


# The contents a table writes in its own units. Where the library kept the
# table's content (a saturation pressure's dissolved H2O and CO2, the melt of
# an undersaturated state), the table writes the table's own number (1.8, not
# the 1.8000000000000003 of its trip through a weight fraction); everywhere
# else the library's number, to the last bit.
GIVEN = {"H2O_wt": ("H2O", 100.0), "CO2_ppm": ("CO2", 1e6), "H2O_melt_wt": ("H2O", 100.0),
         "CO2_melt_ppm": ("CO2", 1e6)}


def _expected(name, value, header, row):
    if name in GIVEN:
        column, scale = GIVEN[name]
        given = float(row[header.index(column)])
        if value == given / scale * scale:
            return given
    return value


def _csv(header, rows):
    return io.StringIO("\n".join([",".join(header)] + [",".join(r) for r in rows]) + "\n")


def _table_rows(form, extra_header, cases):
    """A table of every melt of one iron form with every case, and the reference records."""
    header = ["Sample"] + (OXIDE_COLUMNS if form == "sep" else
                           ["SiO2", "TiO2", "Al2O3", "FeOT", "MnO", "MgO", "CaO", "Na2O", "K2O", "Fe3+/FeT"])
    header += extra_header
    rows, melts = [], []
    for name, iron, ratio, oxides in MELTS:
        if iron != form:
            continue
        for case in cases:
            cells = oxides if form == "sep" else oxides[:3] + oxides[4:] + [ratio]
            rows.append([name] + cells + list(case))
            melts.append((iron, ratio, oxides))
    return header, rows, melts


@pytest.mark.parametrize("form", ["sep", "tot"])
def test_saturation_pressure_table_equals_library(form):
    header, rows, melts = _table_rows(form, ["H2O", "CO2", "T_C"], SATP_CASES)
    out = kemtrav.saturation_pressure(kemtrav.read_table(_csv(header, rows)), threads=3)
    records = [" ".join(["satp", iron, ratio] + oxides + [case[-1]] + case[-3:-1])
               for (iron, ratio, oxides), case in zip(melts, [r[-3:] for r in rows])]
    expected = library_results(records)
    for i, want in enumerate(expected):
        for name, value in want.items():
            got = out[name].iloc[i]
            value = value if name == "status" else _expected(name, value, header, rows[i])
            assert (got == value) if name == "status" else same_double(got, value), (rows[i], name, got, value)
    # Correct analyses in the conditions of the experiments: nothing to warn of.
    assert (out["warnings"] == "").all(), list(out["warnings"])


@pytest.mark.parametrize("form", ["sep", "tot"])
def test_saturation_state_table_equals_library(form):
    header, rows, melts = _table_rows(form, ["H2O", "CO2", "P_MPa", "T_C"], STATE_CASES)
    out = kemtrav.saturation_state(kemtrav.read_table(_csv(header, rows)), threads=4)
    records = []
    for (iron, ratio, oxides), row in zip(melts, rows):
        h2o, co2, p, t = row[-4:]
        records.append(" ".join(["state", iron, ratio] + oxides + [p, t, h2o, co2]))
    expected = library_results(records)
    for i, want in enumerate(expected):
        for name, value in want.items():
            got = out[name].iloc[i]
            value = value if name == "status" else _expected(name, value, header, rows[i])
            if name in ("XH2O_fluid", "XCO2_fluid") and want["fluid_wt_frac"] == 0.0:
                value = math.nan  # the library's 0: a state without fluid has no fluid composition in a table
            assert (got == value) if name == "status" else same_double(got, value), (rows[i], name, got, value)


def test_statuses_cover_saturated_and_undersaturated():
    # The comparison above is only as good as its cases: it must meet both outcomes.
    header, rows, _ = _table_rows("sep", ["H2O", "CO2", "P_MPa", "T_C"], STATE_CASES)
    statuses = set(kemtrav.saturation_state(kemtrav.read_table(_csv(header, rows)))["status"])
    assert {"ok", "undersaturated"} <= statuses


@pytest.mark.parametrize("x", [1.0, 0.75, 0.5, 0.25, 0.05])
def test_dissolved_at_fluid_equals_library(x):
    name, iron, ratio, oxides = MELTS[0]
    melt = kemtrav.Melt(**{ox: float(v) for ox, v in zip(OXIDE_COLUMNS, oxides)})
    got = kemtrav.library.dissolved_at_fluid(melt, 2e8, 1473.15, x)
    (want,) = library_results([" ".join(["fluid", iron, ratio] + oxides + [repr(2e8), repr(1473.15), repr(x)])])
    assert got.status == want.pop("status")
    for field, value in want.items():
        assert same_double(getattr(got, field), value), field
