"""Reading tables of analyses: the column variants give the same melts and
results; the tables the calculations cannot take fail with a message that
names the problem."""

import io
import re

import numpy as np
import pandas as pd
import pytest

import kemtrav
from kemtrav import TableError

BASALT = {"SiO2": 50.5, "TiO2": 1.5, "Al2O3": 15.5, "Fe2O3": 1.0, "FeO": 8.5, "MnO": 0.17, "MgO": 7.8,
          "CaO": 11.5, "Na2O": 2.7, "K2O": 0.15}
TOTAL_IRON = {k: v for k, v in BASALT.items() if k not in ("Fe2O3", "FeO")} | {"FeOT": 9.4}
RESULT_COLUMNS = ["P_MPa", "H2O_wt", "CO2_ppm", "XH2O_fluid", "rho_melt_kgm3", "log10_visc_melt_Pas", "status"]


def table(oxides, **extra):
    row = dict(oxides) | {"H2O": 2.5, "CO2": 800.0} | extra
    return pd.DataFrame([row, row | {"H2O": 1.0, "CO2": 150.0}])


def results(df, **kwargs):
    return kemtrav.saturation_pressure(df, T=1150, **kwargs)[RESULT_COLUMNS]


def test_column_names_in_any_case_and_order_give_the_same_results():
    reference = results(table(BASALT))
    upper = table({k.upper(): v for k, v in BASALT.items()}).rename(columns={"H2O": "h2o", "CO2": "Co2"})
    shuffled = table(BASALT)[["K2O", "CO2", "FeO", "SiO2", "H2O", "Na2O", "CaO", "MgO", "MnO", "Fe2O3", "Al2O3",
                              "TiO2"]]
    suffixed = table(BASALT).rename(columns={"H2O": "H2O_wt", "CO2": "CO2_ppm"})
    for variant in (upper, shuffled, suffixed):
        pd.testing.assert_frame_equal(results(variant), reference)


@pytest.mark.parametrize("name", ["FeOT", "FeO*", "FeOt", "feot", "FeO_T"])
def test_total_iron_names(name):
    reference = results(table(TOTAL_IRON), fe3_over_fe_total=0.15)
    df = table(TOTAL_IRON).rename(columns={"FeOT": name})
    pd.testing.assert_frame_equal(results(df, fe3_over_fe_total=0.15), reference)


@pytest.mark.parametrize("name", ["Fe3+/FeT", "Fe3_FeT", "fe3/fet"])
def test_iron_ratio_column_equals_argument_and_split(name):
    by_argument = results(table(TOTAL_IRON), fe3_over_fe_total=0.15)
    by_column = results(table(TOTAL_IRON, **{name: 0.15}))
    pd.testing.assert_frame_equal(by_column, by_argument)
    # The split of the library: Fe2O3 = r FeOT (M(Fe2O3)/2) / M(FeO), FeO = (1 - r) FeOT.
    melt = kemtrav.Melt(**TOTAL_IRON, fe3_over_fe_total=0.15)
    split = kemtrav.Melt(**(BASALT | {"Fe2O3": melt.contents["Fe2O3"], "FeO": melt.contents["FeO"]}))
    assert melt.contents == split.contents
    assert melt.contents["Fe2O3"] == pytest.approx(0.15 * 9.4 * (159.69 / 2) / 71.846, rel=1e-6)
    # A ratio of 0: all iron is ferrous; without one, total iron is refused (see the table of mistakes).
    assert kemtrav.Melt(**TOTAL_IRON, fe3_over_fe_total=0.0).contents["Fe2O3"] == 0.0
    assert not by_argument.equals(results(table(TOTAL_IRON), fe3_over_fe_total=0.0))


def test_other_columns_are_kept_and_results_follow_them():
    df = table(BASALT).assign(Sample=["a", "b"], Notes=["x", None])
    out = kemtrav.saturation_pressure(df, T=1150)
    assert list(out.columns[: len(df.columns)]) == list(df.columns)
    pd.testing.assert_frame_equal(out[df.columns], df)
    assert out["T_C"].tolist() == [1150.0, 1150.0]


@pytest.mark.parametrize("df, message", [
    (table(BASALT).rename(columns={"Na2O": "Na20"}), r"'Na20' is not an oxide.*did you mean Na2O"),
    (table(BASALT).rename(columns={"SiO2": "SiO"}), r"'SiO' is not an oxide"),
    (table(BASALT).rename(columns={"Al2O3": "Al2O"}), r"'Al2O' is not an oxide"),
    (table(BASALT, Nb2O5=0.2), r"'Nb2O5' is not an oxide of the model.*ignore="),
    (table(BASALT).drop(columns="MgO"), r"missing column: MgO"),
    (table(BASALT).drop(columns=["MnO", "CO2"]), r"missing columns: MnO CO2"),
    (table(BASALT).drop(columns="Fe2O3"), r"FeO without Fe2O3"),
    (table(BASALT, FeOT=9.4), r"either as total iron"),
    (table(BASALT, **{"Fe3+/FeT": 0.2}), r"Fe3\+/FeT column goes with total iron"),
    (table(BASALT, sio2=50.0), r"'SiO2' and 'sio2' both give SiO2"),
])
def test_bad_tables_fail_with_the_reason(df, message):
    with pytest.raises(TableError, match=message):
        kemtrav.saturation_pressure(df, T=1150)


def test_an_ignored_oxide_column_is_left_out():
    df = table(BASALT, P2O5=0.2)
    out = kemtrav.saturation_pressure(df, T=1150, ignore=["p2o5"])
    pd.testing.assert_frame_equal(out[RESULT_COLUMNS], results(table(BASALT)))
    assert out["P2O5"].tolist() == [0.2, 0.2]


def _numbers(out: pd.DataFrame) -> pd.DataFrame:
    return out.select_dtypes("number")


@pytest.mark.parametrize("further", [
    {"P2O5": 0.2},
    {"Cr2O3": 0.05, "NiO": 0.02, "BaO": 0.03, "SrO": 0.04, "SO3": 0.1, "LOI": 0.5},
    {"Cl (ppm)": 900, "F": 0.04, "S ppm": "<50"},
])
def test_further_components_are_left_out_of_the_own_model_said_once(further):
    """An analysis' further columns give the numbers of the table without
    them, and are named once in the summary, never in a row's warnings."""
    plain = kemtrav.saturation_pressure(table(BASALT), T=1150)
    out = kemtrav.saturation_pressure(table(BASALT, **further, Total=99.2), T=1150)
    for name in plain.select_dtypes("number"):
        np.testing.assert_array_equal(out[name].to_numpy(), plain[name].to_numpy(), strict=True)
    assert list(out["warnings"]) == list(plain["warnings"])
    summary = kemtrav.checks.summary_lines(out)
    notes = [line for line in summary if "left out" in line]
    assert notes == [f"2 of 2 rows: {', '.join(further)} left out: the model has no term for "
                     f"{'it' if len(further) == 1 else 'them'}"]
    assert out["Total"].tolist() == [99.2, 99.2]


def test_further_components_that_are_zero_or_empty_are_not_mentioned():
    df = table(BASALT, P2O5=0.0, Cr2O3=None)
    out = kemtrav.saturation_pressure(df, T=1150)
    assert not [line for line in kemtrav.checks.summary_lines(out) if "left out" in line]


@pytest.mark.parametrize("cell, message", [
    ("n.d.", r"table line 3, column 'MgO': text 'n.d.'"),
    ("", r"table line 3, column 'MgO': an empty cell"),
])
def test_a_cell_that_is_no_number_fails_with_its_place(cell, message):
    csv = "SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,H2O,CO2\n" \
          "50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,2.5,800\n" \
          f"50.5,1.5,15.5,1.0,8.5,0.17,{cell},11.5,2.7,0.15,2.5,800\n"
    with pytest.raises(TableError, match=message):
        kemtrav.saturation_pressure(kemtrav.read_table(io.StringIO(csv)), T=1150)


def test_a_missing_condition_is_an_error_not_zero():
    with pytest.raises(TableError, match="missing temperature"):
        kemtrav.saturation_pressure(table(BASALT))
    with pytest.raises(TableError, match="missing pressure"):
        kemtrav.saturation_state(table(BASALT), T=1150)


def test_an_analysis_outside_the_range_names_its_row():
    with pytest.raises(TableError, match="row 1"):
        kemtrav.saturation_pressure(table(BASALT).assign(MgO=[7.8, -1.0]), T=1150)
    with pytest.raises(ValueError):
        kemtrav.saturation_pressure(table(BASALT).assign(H2O=[2.5, 120.0]), T=1150)


def test_units_bar_and_kelvin():
    df = table(BASALT)
    mpa = kemtrav.saturation_state(df, P=150, T=1150)
    bar = kemtrav.saturation_state(df, P=1500, T=1423.15, pressure_unit="bar", temperature_unit="K")
    assert bar["P_bar"].tolist() == [1500.0, 1500.0] and bar["T_K"].tolist() == [1423.15, 1423.15]
    # 1150 degrees C is 1423.15 K in the library either way; 150 MPa and 1500 bar are both 1.5e8 Pa.
    for name in ("H2O_melt_wt", "CO2_melt_ppm", "gas_vol_frac", "rho_mix_kgm3", "status"):
        assert bar[name].tolist() == mpa[name].tolist(), name
    satp_mpa = kemtrav.saturation_pressure(df, T=1150)
    satp_bar = kemtrav.saturation_pressure(df, T=1150, pressure_unit="bar")
    np.testing.assert_allclose(satp_bar["P_bar"], satp_mpa["P_MPa"] * 10, rtol=1e-15)
    with pytest.raises(ValueError, match="pressure_unit"):
        kemtrav.saturation_pressure(df, T=1150, pressure_unit="kbar")


def test_conditions_from_columns():
    df = table(BASALT).assign(P_bar=[2000.0, 500.0], T_K=[1473.15, 1373.15])
    out = kemtrav.saturation_state(df)
    by_argument = [kemtrav.saturation_state(df.iloc[[i]], P=p, T=t)
                   for i, (p, t) in enumerate([(200, 1200), (50, 1100)])]
    for i, one in enumerate(by_argument):
        assert out["H2O_melt_wt"].iloc[i] == one["H2O_melt_wt"].iloc[0]
        assert out["XH2O_fluid"].iloc[i] == one["XH2O_fluid"].iloc[0] or (
            np.isnan(out["XH2O_fluid"].iloc[i]) and np.isnan(one["XH2O_fluid"].iloc[0]))  # no fluid: no composition
    np.testing.assert_allclose(out["P_MPa"], [200.0, 50.0], rtol=1e-15)


openpyxl = pytest.importorskip("openpyxl")


def _workbook(path, rows, sheet="analyses"):
    """An Excel workbook written cell by cell (numbers as numbers, text as text)."""
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = sheet
    for row in rows:
        ws.append(row)
    book.save(path)


def test_an_excel_sheet_reads_as_the_csv_table(tmp_path):
    df = table(BASALT, Sample="MI-7")
    rows = [list(df.columns)] + df.values.tolist()
    _workbook(tmp_path / "analyses.xlsx", rows)
    book = kemtrav.read_table(tmp_path / "analyses.xlsx")
    pd.testing.assert_frame_equal(results(book), results(df))
    assert list(book["Sample"]) == ["MI-7", "MI-7"]
    # A second sheet, by name; results written back as a workbook.
    out = tmp_path / "results.xlsx"
    kemtrav.write_table(kemtrav.saturation_pressure(book, T=1150), out)
    again = kemtrav.read_table(out)
    pd.testing.assert_frame_equal(again[RESULT_COLUMNS], results(df), check_dtype=False)


@pytest.mark.parametrize("cell, sheet, message", [
    ("n.d.", "analyses", "bad.xlsx sheet 'analyses' row 3, column 'MgO': text 'n.d.'"),
    (None, "analyses", "bad.xlsx sheet 'analyses' row 3, column 'MgO': an empty cell"),
    (7.8, "no such sheet", "no such sheet"),
])
def test_excel_sheets_that_cannot_be_read(tmp_path, cell, sheet, message):
    df = table(BASALT)
    rows = [list(df.columns)] + df.values.tolist()
    rows[2][list(df.columns).index("MgO")] = cell
    _workbook(tmp_path / "bad.xlsx", rows)
    with pytest.raises(TableError, match=message):
        kemtrav.saturation_pressure(kemtrav.read_table(tmp_path / "bad.xlsx", sheet=sheet), T=1150)


@pytest.mark.parametrize("name, content", [("old.xls", b"\xd0\xcf\x11\xe0"), ("fake.xlsx", b"Sample,SiO2\n")])
def test_files_that_are_no_workbook(tmp_path, name, content):
    (tmp_path / name).write_bytes(content)
    with pytest.raises(TableError, match=name):
        kemtrav.read_table(tmp_path / name)


@pytest.mark.parametrize("function, args", [
    (kemtrav.saturation_pressure, dict(T=1150)),
    (kemtrav.saturation_state, dict(P=120, T=1150)),
    (kemtrav.tables.dissolved_at_fluid, dict(P=120, XH2O_fluid=0.6, T=1150)),
])
def test_the_progress_bar_runs_in_chunks_with_the_same_numbers(monkeypatch, capsys, function, args):
    rng = np.random.default_rng(3)
    df = pd.DataFrame([BASALT] * 11).assign(H2O=rng.uniform(0.5, 5, 11), CO2=rng.uniform(0, 2000, 11))
    whole = function(df, **args)
    monkeypatch.setattr(kemtrav.tables, "CHUNK_ROWS", 4)
    chunked = function(df, **args, progress=True)
    pd.testing.assert_frame_equal(chunked, whole, check_exact=True)
    assert "11/11" in capsys.readouterr().err
    # A bad melt in the third chunk is named by its row in the whole table.
    df.loc[9, "SiO2"] = -1.0
    with pytest.raises(TableError, match="row 9"):
        function(df, **args, progress=True)


# Headers as people write them.

@pytest.mark.parametrize("header, value, kwargs", [
    ("T (°C)", 1150.0, {}),
    ("Temperature (C)", 1150.0, {}),
    ("temp [°C]", 1150.0, {}),
    ("T_K", 1423.15, {"temperature_unit": "C"}),
    ("T (K)", 1423.15, {"temperature_unit": "C"}),
    ("Temperature (K)", 1423.15, {"temperature_unit": "C"}),
])
def test_temperature_headers_with_their_unit(header, value, kwargs):
    given = kemtrav.saturation_pressure(table(BASALT), T_K=1423.15) if "K" in header else \
        kemtrav.saturation_pressure(table(BASALT), T=1150)
    out = kemtrav.saturation_pressure(table(BASALT, **{header: value}), **kwargs)
    assert out["P_MPa"].tolist() == given["P_MPa"].tolist()


def test_a_temperature_column_given_twice_is_refused():
    with pytest.raises(TableError, match=r"several temperature columns: T_C T \(°C\)"):
        kemtrav.saturation_pressure(table(BASALT, T_C=1150.0, **{"T (°C)": 1150.0}))


@pytest.mark.parametrize("old, new, meant", [
    ("H2O", "H20", "H2O"),
    ("CO2", "C02", "CO2"),
    ("CO2", "C02 (ppm)", "CO2"),
    ("Al2O3", "Al203", "Al2O3"),
])
def test_a_zero_for_the_letter_o_is_refused_with_the_name_meant(old, new, meant):
    with pytest.raises(TableError, match=rf"'{re.escape(new)}'.*did you mean {meant}\?"):
        kemtrav.saturation_pressure(table(BASALT).rename(columns={old: new}), T=1150)


@pytest.mark.parametrize("header", ["Fe3+/SumFe", "Fe3+/ΣFe", "Fe3+/Fetot"])
def test_the_ferric_share_under_other_names(header):
    by_column = results(table(TOTAL_IRON, **{"Fe3+/FeT": 0.15}))
    pd.testing.assert_frame_equal(results(table(TOTAL_IRON, **{header: 0.15})), by_column)


@pytest.mark.parametrize("header", ["Fe3+/Fe2+", "Fe3/Fe2", "Fe3+/Fe(tot)x"])
def test_another_iron_ratio_is_refused_naming_the_ferric_share(header):
    with pytest.raises(TableError, match=r"Fe3\+/FeT.*share of the iron that is ferric") as e:
        kemtrav.saturation_pressure(table(TOTAL_IRON, **{header: 0.15}), T=1150)
    assert "did you mean" not in str(e.value)


def test_a_missing_mno_says_how_to_give_it_as_zero():
    with pytest.raises(TableError, match=r"missing column: MnO.*a column MnO of 0"):
        kemtrav.saturation_pressure(table(BASALT).drop(columns="MnO"), T=1150)


# The result frames formed at once are those of the columns set one by one.

def _frames():
    plain = table(BASALT)
    yield "plain", plain
    yield "samples and notes", plain.assign(Sample=["a", "b"], Notes=[None, "x"], n=[1, 2])
    yield "integers and an index", plain.astype({"SiO2": int}).set_axis([10, 20]).assign(flag=[True, False])
    yield "extension dtypes", plain.assign(Sample=pd.array(["a", "b"], dtype="string"),
                                           kind=pd.Categorical(["x", "y"]), CO2=pd.array([800.0, 150.0],
                                                                                         dtype="Float64"))
    yield "a result read back", kemtrav.saturation_pressure(plain, T=1150).assign(P_MPa=[1.0, 2.0])
    yield "no rows", plain.iloc[:0]


@pytest.mark.parametrize("name, df", list(_frames()))
def test_results_formed_at_once_equal_those_set_column_by_column(monkeypatch, name, df):
    fast = kemtrav.saturation_pressure(df, T=1150)
    monkeypatch.setattr(kemtrav.tables, "_beside", lambda df, added: None)
    slow = kemtrav.saturation_pressure(df, T=1150)
    pd.testing.assert_frame_equal(fast, slow, check_exact=True)
    assert list(fast.columns) == list(slow.columns) and fast.columns.dtype == slow.columns.dtype
    assert fast.attrs == slow.attrs
    # The input's numbers are copied, not shared.
    assert not np.shares_memory(fast["MgO"].to_numpy(), df["MgO"].to_numpy())
