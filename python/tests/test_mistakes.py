"""The mistakes users make with tables of analyses, each tried from Python
and from the command line: each gives a warning on its rows (and a line on
the command line's standard error) or an error that names the row, the
column and the unit; none gives a bare ok.  Correct tables give an empty
warnings column and the numbers of the same table without the mistake."""

import io
import os
import pathlib
import subprocess
import sys
from dataclasses import dataclass, field

import numpy as np
import pandas as pd
import pytest

import kemtrav
from kemtrav import figures

OXIDES = "SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O"
ROWS = [("MI-1", "50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15", "2.1", "850"),
        ("MI-2", "49.8,1.7,16.1,1.1,8.9,0.18,7.1,11.0,3.0,0.30", "1.4", "1200"),
        ("MI-3", "51.2,1.4,15.2,0.9,8.3,0.16,8.0,11.8,2.6,0.12", "3.0", "400")]


def csv(h2o=lambda v: v, co2=lambda v: v, oxides=lambda v: v, header=f"Sample,{OXIDES},H2O,CO2", extra="") -> str:
    lines = [header] + [f"{s},{oxides(o)},{h2o(h)},{co2(c)}" for s, o, h, c in ROWS]
    return "\n".join(lines) + "\n" + extra


GOOD = csv()
TOTAL_IRON = csv(header=f"Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2",
                 oxides=lambda o: ",".join(v for k, v in enumerate(o.split(",")) if k != 3))


def scaled(factor):
    return lambda o: ",".join(f"{float(v) * factor:.4g}" for v in o.split(","))


def semicolons(text):
    return "\n".join(";".join(c.replace(".", ",") for c in line.split(",")) for line in text.splitlines()) + "\n"


def workbook_with_a_readme(path):
    with pd.ExcelWriter(path, engine="openpyxl") as book:
        pd.DataFrame({"About": ["melt inclusions of 2024", "oxides in wt%"]}).to_excel(book, "README", index=False)
        pd.read_csv(io.StringIO(GOOD)).to_excel(book, "MI", index=False)


@dataclass
class Mistake:
    name: str
    table: object  # the text of analyses.csv, or a function writing the file
    python: object  # function(path of the table) -> result table (or raises)
    cli: list  # the command line's arguments after the command's name (None: Python only)
    said: str  # in the warnings of a row, or in the error
    cli_said: str = None  # on the command line's standard error (default: said)
    error: type = None  # the error Python raises, if any
    file: str = "analyses.csv"
    same_as_good: bool = field(default=False)  # no warning, and the numbers of the correct table


def satp(**kw):
    return lambda path: kemtrav.saturation_pressure(kemtrav.read_table(path), **({"T": 1200} | kw))


MISTAKES = [
    Mistake("CO2 in wt% in the ppm column", csv(co2=lambda c: f"{float(c) / 1e4:g}"), satp(), ["satp", "--T-C", "1200"],
            "CO2 0.085 ppm below 5 ppm", "3 of 3 rows: CO2 below 5 ppm — is the CO2 column in wt%?"),
    Mistake("H2O as a weight fraction", csv(h2o=lambda h: f"{float(h) / 100:g}"), satp(), ["satp", "--T-C", "1200"],
            "H2O 0.021 wt% below 0.1 wt% on every row", "3 of 3 rows: H2O below 0.1 wt% on every row"),
    Mistake("K given as degrees C", GOOD, satp(T=1473.15), ["satp", "--T-C", "1473.15"], "T 1473.15 °C ends in .15",
            "3 of 3 rows: temperature in °C ending in .15"),
    Mistake("K of a basalt given as degrees C", GOOD, satp(T=1473), ["satp", "--T-C", "1473"],
            "T 1473 °C above 1400 °C: in K?", "give a temperature in K with --T-K"),
    Mistake("room temperature", GOOD, satp(T=25), ["satp", "--T-C", "25"], "T 25 °C below 550 °C",
            "3 of 3 rows: temperature below 550 °C"),
    Mistake("degrees C given as K", GOOD, satp(T=None, T_K=700), ["satp", "--T-K", "700"], "T 700 K below 550 °C",
            "colder than every published experiment"),
    Mistake("oxide total of 80", csv(oxides=scaled(0.8)), satp(), ["satp", "--T-C", "1200"],
            "oxide total 79.", "3 of 3 rows: oxide total (anhydrous, as given) outside 90–102 wt%"),
    Mistake("oxide total of 545", csv(oxides=scaled(5.45)), satp(), ["satp", "--T-C", "1200"],
            "oxide total 54", "3 of 3 rows: oxide total"),
    Mistake("total iron without Fe3+/FeT", TOTAL_IRON, satp(), ["satp", "--T-C", "1200"],
            "needs Fe3+/FeT", "give a column Fe3+/FeT or --fe3-fet", error=kemtrav.TableError),
    Mistake("an absolute sd where a percentage was meant", GOOD,
            lambda p: kemtrav.monte_carlo_saturation_pressure(kemtrav.read_table(p), T=1200, sd={"H2O": 5}, draws=200,
                                                              seed=1),
            ["mc", "--T-C", "1200", "--sd", "H2O=5", "--draws", "200", "--seed", "1"],
            "H2O set to 0 in", "3 of 3 rows: draws below 0 set to 0"),
    Mistake("a bare temperature for one melt", GOOD,
            lambda p: kemtrav.saturation_pressure(kemtrav.melts(kemtrav.read_table(p))[0], 1200, 0.02, 5e-4), None,
            "T_K=1473.15 or T_C=1200", error=TypeError),
    Mistake("a diagram's pressures in MPa", GOOD,
            lambda p: figures.h2o_co2_diagram(kemtrav.melts(kemtrav.read_table(p))[0], 1473.15, [50, 100, 200]), None,
            "are the pressures in MPa or bar?", error=ValueError),
    Mistake("an oxide the model does not use", csv(header=f"Sample,{OXIDES},H2O,Nb2O5", co2=lambda c: "0.2",
                                                   extra=""), satp(), ["satp", "--T-C", "1200"],
            "leave it out with ignore=['Nb2O5']", "leave it out with --ignore Nb2O5", error=kemtrav.TableError),
    Mistake("no temperature", GOOD, satp(T=None), ["satp"], "give T= (degrees C) or T_K=",
            "give --T-C or --T-K", error=kemtrav.TableError),
    Mistake("text in a cell", GOOD.replace("0.16,8.0", "n.d.,8.0"), satp(), ["satp", "--T-C", "1200"],
            "analyses.csv line 4 (Sample MI-3), column 'MnO': text 'n.d.'", error=kemtrav.TableError),
    Mistake("negative CO2", GOOD.replace(",1200\n", ",-50\n"), satp(), ["satp", "--T-C", "1200"],
            "analyses.csv line 3 (Sample MI-2), column 'CO2': -50 ppm is not a number 0 or above",
            error=kemtrav.TableError),
    Mistake("a workbook whose first sheet is a README", workbook_with_a_readme, satp(), ["satp", "--T-C", "1200"],
            "choose another with sheet='MI'", "choose another with --sheet MI", error=kemtrav.TableError,
            file="analyses.xlsx"),
    Mistake("an unreadable unit in a header", csv(header=f"Sample,{OXIDES},H2O,CO2 (mol%)"), satp(),
            ["satp", "--T-C", "1200"], "column 'CO2 (mol%)': the unit 'mol%' is not read", error=kemtrav.TableError),
    Mistake("a basalt at 600 °C and 5 GPa", GOOD,
            lambda p: kemtrav.saturation_state(kemtrav.read_table(p), P=5000, T=600),
            ["state", "--P-MPa", "5000", "--T-C", "600"], "coverage distance",
            "3 of 3 rows: melt and conditions far from every published experiment"),
    # Mistakes that are no longer mistakes: read as meant, the numbers of the correct table.
    Mistake("semicolons and decimal commas", semicolons(GOOD), satp(), ["satp", "--T-C", "1200"], "",
            same_as_good=True),
    Mistake("trailing empty rows", GOOD + ",,,,,,,,,,,,\n,,,,,,,,,,,,\n", satp(), ["satp", "--T-C", "1200"], "",
            same_as_good=True),
    Mistake("a comma list of ignored columns", csv(header=f"Sample,{OXIDES},H2O,CO2", extra=""),
            satp(ignore="P2O5,Cr2O3"), ["satp", "--T-C", "1200", "--ignore", "P2O5,Cr2O3"], "", same_as_good=True),
]


def _write(path: pathlib.Path, table):
    if callable(table):
        table(path)
    else:
        path.write_text(table)


def _good(tmp_path):
    (tmp_path / "good.csv").write_text(GOOD)
    return kemtrav.saturation_pressure(kemtrav.read_table(tmp_path / "good.csv"), T=1200)


@pytest.mark.parametrize("m", MISTAKES, ids=[m.name for m in MISTAKES])
def test_a_mistake_in_python(tmp_path, m):
    path = tmp_path / m.file
    _write(path, m.table)
    if m.error is not None:
        with pytest.raises(m.error) as caught:
            m.python(path)
        assert m.said in str(caught.value)
        return
    out = m.python(path)
    if m.same_as_good:
        good = _good(tmp_path)
        assert (out["warnings"] == "").all()
        pd.testing.assert_frame_equal(out[good.columns[11:]], good[good.columns[11:]], check_exact=True)
        return
    assert out["warnings"].str.contains(m.said, regex=False).any(), list(out["warnings"])


def run(*args, cwd):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-m", "kemtrav", *args], capture_output=True, text=True, cwd=cwd, env=env)


@pytest.mark.parametrize("m", [m for m in MISTAKES if m.cli is not None], ids=[m.name for m in MISTAKES if m.cli])
def test_a_mistake_on_the_command_line(tmp_path, m):
    _write(tmp_path / m.file, m.table)
    done = run(m.cli[0], m.file, *m.cli[1:], cwd=tmp_path)
    said = m.cli_said or m.said
    if m.error is not None:
        assert done.returncode == 1 and done.stdout == "", done.stderr
        assert said in done.stderr, done.stderr
        assert "ignore=" not in done.stderr and "temperature_unit" not in done.stderr, done.stderr
        return
    assert done.returncode == 0, done.stderr
    if m.same_as_good:
        good = _good(tmp_path)
        assert done.stderr == ""
        got = pd.read_csv(io.StringIO(done.stdout), float_precision="round_trip", keep_default_na=False)
        assert got["warnings"].tolist() == [""] * len(good)
        assert got["P_MPa"].tolist() == good["P_MPa"].tolist()
        return
    assert said in done.stderr, done.stderr


def test_a_unit_in_a_header_is_read_as_that_unit():
    wt = kemtrav.saturation_pressure(pd.read_csv(io.StringIO(
        csv(header=f"Sample,{OXIDES},H2O (wt%),CO2 (wt%)", co2=lambda c: f"{float(c) / 1e4:g}"))), T=1200)
    ppm = kemtrav.saturation_pressure(pd.read_csv(io.StringIO(csv(header=f"Sample,{OXIDES},H2O_ppm,CO2_ppm",
                                                                  h2o=lambda h: f"{float(h) * 1e4:g}"))), T=1200)
    good = kemtrav.saturation_pressure(pd.read_csv(io.StringIO(GOOD)), T=1200)
    for out in (wt, ppm):
        assert (out["warnings"] == "").all()
        # wt% times 1e4 is not always the ppm's last bit, and the solve follows it: the same pressure to 1e-9.
        np.testing.assert_allclose(out["P_MPa"], good["P_MPa"], rtol=1e-9)


def test_correct_tables_have_no_warnings_and_the_same_numbers(tmp_path):
    # The tables of the library-equality tests, in the conditions of the experiments: nothing to say.
    good = _good(tmp_path)
    assert (good["warnings"] == "").all() and (good["status"] == "ok").all()
    state = kemtrav.saturation_state(kemtrav.read_table(tmp_path / "good.csv"), P=200, T=1200)
    fluid = kemtrav.dissolved_at_fluid(kemtrav.read_table(tmp_path / "good.csv"), P=200, T=1200, XH2O_fluid=0.5)
    paths = kemtrav.decompression_paths(kemtrav.read_table(tmp_path / "good.csv"), T=1200,
                                        pressures=[300, 200, 100, 50])
    for out in (state, fluid, paths):
        assert (out["warnings"] == "").all(), out["warnings"].unique()


def test_coverage_of_the_experiments_and_of_a_melt_far_outside():
    rows = kemtrav.validation.read_experiments()
    df = rows[list(kemtrav.OXIDES) + ["H2O_wt", "CO2_ppm", "T_K"]].fillna(0.0)
    # Each experiment at its own conditions lies on itself: distance 0.
    d = kemtrav.coverage.distances(df[list(kemtrav.OXIDES)].to_numpy(), rows["T_K"], rows["P_MPa"] * 1e6)
    assert (d == 0).all()
    # The threshold holds 95 % of the experiments from those on other melts, and their saturation
    # pressures (the pressure a result takes) lie mostly inside it.
    satp = kemtrav.saturation_pressure(df)
    inside = satp["coverage_distance"] <= kemtrav.coverage.threshold()
    assert inside[satp["status"] == "ok"].mean() > 0.9
    assert 2.0 < kemtrav.coverage.threshold() < 2.3
    far = kemtrav.saturation_state(pd.read_csv(io.StringIO(GOOD)), P=5000, T=600)
    assert (far["coverage_distance"] > 1.5 * kemtrav.coverage.threshold()).all()
    assert far["warnings"].str.contains("P 5000 MPa above 1000 MPa").all()


def test_qualified_statuses_and_dropped_volatiles_become_warnings(monkeypatch):
    # The library's results may carry a qualified status or *_dropped flags; each is a warning of its row.
    # The result of the solver's second route (ok_after_fallback) is a solution: its status says so, no warning.
    names = list(kemtrav._kemtrav.STATUS_NAMES)
    monkeypatch.setattr(kemtrav._kemtrav, "STATUS_NAMES", names + ["ok_after_fallback", "ok_h2o_dropped"])
    f = kemtrav.checks.Findings(4)
    kemtrav.checks.result_findings(f, {"status": np.array([0, 0, len(names), len(names) + 1]),
                                       "co2_dropped": np.array([False, True, False, False])})
    assert list(f.column()) == ["", "CO2 below the absent threshold, dropped", "",
                                "status ok_h2o_dropped: a volatile below the model's absent threshold dropped from "
                                "the calculation"]
    assert kemtrav.checks.summary_lines(_attached(f)) == [
        "2 of 4 rows: a volatile below the model's absent threshold dropped from the calculation"]


@pytest.mark.parametrize("open_fraction", [0.0, 1.0])
def test_second_route_results_stay_out_of_the_warnings(open_fraction):
    # A path whose steps come partly from the solver's second route: the status column names the route,
    # the warnings and their summary do not.
    df = pd.read_csv(io.StringIO(GOOD)).head(1)
    path = kemtrav.decompression_paths(df, T=1200, open_fraction=open_fraction)
    second = path["status"] == "ok_after_fallback"
    assert second.any()
    assert not path.loc[second, "warnings"].str.contains("fallback|second route").any()
    assert not any("fallback" in line for line in kemtrav.checks.summary_lines(path))


def _attached(f):
    table = pd.DataFrame(index=range(f.n))
    f.attach(table)
    return table


def test_one_melt_by_keyword_is_the_table_and_the_library():
    # The units in the names: T_C is T_K - 273.15, H2O_wt and CO2_ppm the table's units; the same bits as the
    # table of one row and as the library's positional form with the same conversions.
    df = pd.read_csv(io.StringIO(GOOD)).head(1)
    melt = kemtrav.melts(df)[0]
    by_c = kemtrav.saturation_pressure(melt, T_C=1200, H2O_wt=2.1, CO2_ppm=850)
    by_k = kemtrav.saturation_pressure(melt, T_K=1200 + 273.15, h2o_dissolved_wt_fraction=2.1 / 100,
                                       co2_dissolved_wt_fraction=850 / 1e6)
    library = kemtrav.library.saturation_pressure(melt, 1200 + 273.15, 2.1 / 100, 850 / 1e6)
    table = kemtrav.saturation_pressure(df, T=1200)
    assert by_c.pressure_Pa == by_k.pressure_Pa == library.pressure_Pa
    assert table["P_MPa"].iloc[0] == library.pressure_Pa / 1e6
    state = kemtrav.saturation_state(melt, P_bar=2000, T_C=1200, H2O_wt=3, CO2_ppm=5000)
    assert state.h2o_dissolved_wt_fraction == kemtrav.library.saturation_state(
        melt, 2000 * 1e5, 1200 + 273.15, 3 / 100, 5000 / 1e6).h2o_dissolved_wt_fraction
    with pytest.raises(TypeError, match="give the temperature once, as T_C= or T_K= or temperature_K="):
        kemtrav.saturation_pressure(melt, T_C=1200, T_K=1473.15, H2O_wt=2, CO2_ppm=500)
    with pytest.raises(TypeError, match="T_K=1473.15 or T_C=1200"):
        kemtrav.dissolved_at_fluid(melt, 2e8, 1473.15, 0.5)
    assert kemtrav.saturation_pressure(melt, T_K=600, H2O_wt=2, CO2_ppm=500).warnings[0].startswith(
        "temperature 600 K (326.85 C) outside 823.15-1773.15 K")


@pytest.mark.parametrize("call, expected", [
    # A fraction typed as wt %, kelvin typed as °C: the table of one row warns, and so does the melt by keyword.
    (lambda m, **k: kemtrav.saturation_pressure(m, T_C=1200, H2O_wt=0.03, CO2_ppm=850, **k),
     "H2O 0.03 wt% below 0.1 wt% on every row: a fraction?"),
    (lambda m, **k: kemtrav.saturation_pressure(m, T_C=1473, H2O_wt=2.1, CO2_ppm=850, **k),
     "T 1473 °C above 1400 °C: in K?"),
    (lambda m, **k: kemtrav.saturation_state(m, P_MPa=100, T_C=1473.15, H2O_wt=2.1, CO2_ppm=850, **k),
     "T 1473.15 °C ends in .15: in K?"),
    (lambda m, **k: kemtrav.dissolved_at_fluid(m, P_MPa=100, T_C=1473, XH2O_fluid=0.5, **k),
     "T 1473 °C above 1400 °C: in K?"),
])
@pytest.mark.parametrize("model", [None, "dixon-1997"])
def test_one_melt_by_keyword_warns_as_the_table_does(call, expected, model):
    melt = kemtrav.melts(pd.read_csv(io.StringIO(GOOD)).head(1))[0]
    r = call(melt, model=model)
    assert expected in r.warnings
    if model is not None:
        assert r.model == model and r.status in kemtrav.models.OUTCOME_NAMES


def test_one_melt_by_keyword_takes_the_tables_models():
    # A published model's result of one melt is that of a table of one row; several models give one result each.
    df = pd.read_csv(io.StringIO(GOOD)).head(1)
    melt = kemtrav.melts(df)[0]
    table = kemtrav.saturation_pressure(df, T=1200, model="dixon-1997")
    one = kemtrav.saturation_pressure(melt, T_C=1200, H2O_wt=2.1, CO2_ppm=850, model="dixon-1997")
    assert one.pressure_Pa / 1e6 == table["P_MPa"].iloc[0] and one.ok()
    assert one.warnings == table["warnings"].iloc[0].split("; ")
    both = kemtrav.saturation_state(melt, P_MPa=100, T_C=1200, H2O_wt=2.1, CO2_ppm=850,
                                    model=["kemtrav", "dixon-1997"])
    assert list(both) == ["kemtrav", "dixon-1997"]
    assert both["kemtrav"].h2o_dissolved_wt_fraction == kemtrav.saturation_state(
        melt, P_MPa=100, T_C=1200, H2O_wt=2.1, CO2_ppm=850).h2o_dissolved_wt_fraction
    with pytest.raises(ValueError, match="unknown model 'dixon'"):
        kemtrav.saturation_pressure(melt, T_C=1200, H2O_wt=2.1, CO2_ppm=850, model="dixon")


def test_results_print_their_values_status_and_warnings():
    melt = kemtrav.melts(pd.read_csv(io.StringIO(GOOD)).head(1))[0]
    results = [kemtrav.saturation_pressure(melt, T_C=1473, H2O_wt=2.1, CO2_ppm=850),
               kemtrav.saturation_state(melt, P_MPa=100, T_C=1473, H2O_wt=2.1, CO2_ppm=850),
               kemtrav.dissolved_at_fluid(melt, P_MPa=100, T_C=1473, XH2O_fluid=0.5),
               kemtrav.saturation_pressure(melt, T_C=1473, H2O_wt=2.1, CO2_ppm=850, model="liu-2005")]
    for r in results:
        text = repr(r)
        assert " object at 0x" not in text
        assert f"status={r.status!r}" in text and f"pressure_Pa={r.pressure_Pa!r}" in text
        assert "in K?" in text and repr(r.warnings) in text
    assert f"h2o_mole_fraction={results[1].fluid.h2o_mole_fraction!r}" in repr(results[1])


@pytest.mark.parametrize("temperature_K, pressure_Pa", [(1473.15, 1e8), (900.0, 5e9), (1200.0, 3e5), (1800.0, 1.0)])
def test_coverage_distance_of_one_melt_is_its_rows(temperature_K, pressure_Pa):
    # The one-melt calls' coverage distance is the number of a table of one row, to the last bit.
    oxides = kemtrav.melts(pd.read_csv(io.StringIO(GOOD)).head(1))[0].contents.values()
    row = np.array([list(oxides)])
    assert kemtrav.coverage.distance_of_one(list(oxides), temperature_K, pressure_Pa) == \
        kemtrav.coverage.distances(row, np.array([temperature_K]), np.array([pressure_Pa]))[0]


RHYOLITE_ROW = "Rhy,76.5,0.08,12.5,0.4,0.7,0.05,0.05,0.6,3.9,4.8"


@pytest.mark.parametrize("header, value, warned", [
    ("T_K", 1150, "T 1150 K 168 K below the 1045-1500 °C of the experiments on basalt melts: in °C?"),
    ("T_K", 1473.15, None),
    ("T_C", 950, None),  # 95 K below the coldest basalt experiment: not far
    ("T_C", 1650, "T 1650 °C 150 K above the 1045-1500 °C of the experiments on basalt melts: in K?"),
])
def test_temperature_far_from_the_experiments_on_its_class(header, value, warned):
    # °C typed into a T_K column computes a basalt at 877 °C: far below every basalt experiment.
    df = pd.read_csv(io.StringIO(GOOD)).head(1).assign(**{header: value})
    table = kemtrav.saturation_pressure(df)
    assert (warned in table["warnings"].iloc[0].split("; ")) if warned else "experiments on" not in \
        table["warnings"].iloc[0]
    melt = kemtrav.melts(df)[0]
    one = kemtrav.saturation_pressure(melt, **{header: value}, H2O_wt=2.1, CO2_ppm=850)
    assert (warned in one.warnings) if warned else not any("experiments on" in w for w in one.warnings)
    if warned:
        assert "t_class" in table.attrs["kemtrav_findings"]


def test_the_class_of_a_melt_is_that_of_its_nearest_experiment():
    # A rhyolite is judged by the rhyolite experiments (552-1200 °C): 850 °C is inside, 1350 °C far above.
    df = pd.read_csv(io.StringIO(f"Sample,{OXIDES},H2O,CO2\n{RHYOLITE_ROW},5.0,100\n"))
    assert list(kemtrav.coverage.composition_classes(kemtrav.tables.Analyses(df).oxide_matrix())) == ["rhyolite"]
    assert "experiments on" not in kemtrav.saturation_pressure(df, T=850)["warnings"].iloc[0]
    assert "150 K above the 552-1200 °C of the experiments on rhyolite melts: in K?" in \
        kemtrav.saturation_pressure(df, T=1350)["warnings"].iloc[0]


@pytest.mark.parametrize("column, value, call, expected", [
    ("T_C", 1400.0000001, "satp", "T 1400.0000001 °C above 1400 °C: in K?"),
    ("T_K", 823.1499999, "satp", "T 823.1499999 K below 550 °C: in °C?"),
    ("CO2", 4.9999999, "satp", "CO2 4.9999999 ppm below 5 ppm: in wt%?"),
    ("H2O", 15.0000001, "satp", "H2O 15.0000001 wt% above 15 wt%"),
    ("P_MPa", 1000.0000001, "state", "P 1000.0000001 MPa above 1000 MPa"),
])
def test_a_value_a_hair_beyond_a_limit_is_not_shown_on_it(column, value, call, expected):
    df = pd.read_csv(io.StringIO(GOOD)).head(1).assign(**{column: value})
    if "T_C" not in df and "T_K" not in df:
        df = df.assign(T_C=1200)
    table = kemtrav.saturation_pressure(df) if call == "satp" else kemtrav.saturation_state(df)
    assert expected in table["warnings"].iloc[0].split("; ")
