"""What the plot command draws for each kind of file (decompression and
temperature paths, independent records; kemtrav.out and tables of the path
command), the files it cannot tell, the diagram's units and its command,
and the isobars' sampling near the pure-CO2 end."""

import io
import os
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import kemtrav
from conftest import ROOT
from kemtrav import figures, plotting
from test_figures import BASALT, BIN, EXAMPLE_KINDS

ANALYSES = """Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,Fe3+/FeT,T_C
MI-1,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.1,850,0.15,1200
MI-2,49.8,1.7,16.1,9.9,0.18,7.1,11.0,3.0,0.30,1.4,1200,0.15,1200
MG-1,51.2,1.4,15.2,9.1,0.16,8.0,11.8,2.6,0.12,0.4,0,0.15,1200
"""


@pytest.fixture(scope="module")
def outputs(tmp_path_factory):
    """The kemtrav.out of each example of the batch program, read."""
    if not BIN.exists():
        pytest.skip(f"batch program {BIN} is missing (build it, or set KEMTRAV_BIN)")
    tables = {}
    for name in EXAMPLE_KINDS:
        work = tmp_path_factory.mktemp(name)
        for f in ("kt.data", "ktinput.data"):
            shutil.copy(ROOT / "examples" / name / f, work / f)
        subprocess.run([str(BIN)], cwd=work, capture_output=True, check=True, timeout=600)
        tables[name] = kemtrav.read_output_table(work / "kemtrav.out")
    return tables


@pytest.fixture()
def analyses(tmp_path):
    path = tmp_path / "analyses.csv"
    path.write_text(ANALYSES)
    return path


def cli(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-m", "kemtrav", *map(str, args)], capture_output=True, text=True,
                          env=env, cwd=cwd, timeout=600)


def close(fig):
    import matplotlib.pyplot as plt
    plt.close(fig)


def panel(fig, title):
    return next(a for a in fig.axes if a.get_title() == title)


# ---------------------------------------------------------------------------
# The kind of each file.

@pytest.mark.parametrize("name", sorted(EXAMPLE_KINDS))
def test_kind_and_figure_of_each_example(outputs, name):
    table = outputs[name]
    kind, x_label = EXAMPLE_KINDS[name]
    assert plotting.kind_of("kemtrav.out", table) == kind
    fig, got = plotting.figure("kemtrav.out", table, name="kemtrav.out")
    assert got == kind
    title = fig._suptitle.get_text()
    assert "kemtrav.out" not in title
    caption = [t.get_text() for t in fig.texts if t.get_gid() == "caption"]
    assert len(caption) == 1 and "0.01 wt %" in caption[0]
    assert all(a.get_xlabel() == x_label for a in fig.axes[len(fig.axes) // 2:])
    h2o = panel(fig, "Dissolved H$_2$O").lines[0]
    if kind == "records":
        # One marker per record, no line between them.
        assert title.startswith("Saturation pressures of 5 melts")
        assert all(l.get_linestyle() == "None" and len(l.get_xdata()) == len(table) for l in fig.axes[0].lines)
        assert list(h2o.get_xdata()) == [1, 2, 3, 4, 5]
        assert list(h2o.get_ydata()) == list(table["H2O_melt_wt"])
    else:
        x = table["T_K"] - 273.15 if kind == "temperature" else table["P_MPa"]
        assert np.array_equal(h2o.get_xdata(), x.to_numpy()) and h2o.get_linestyle() == "-"
        assert "the steps of the dissolved H$_2$O" in caption[0]
    expected = {"decompression-basalt": "Closed-system decompression at 1200 °C from 200 to 0.1 MPa",
                "open-system-rhyolite": "Open-system decompression at 850 °C from 150 to 0.1 MPa",
                "temperature-path": "Cooling at 100 MPa from 1000 to 800 °C, closed system"}
    if name in expected:
        assert title.startswith(expected[name])
    # The batch program's melts have no crystals: the viscosity is the melt's.  An open system's mixture is that
    # of the fluid one step exsolved.
    labels = [l.get_label() for l in panel(fig, "Viscosity").lines]
    assert labels == ["melt", "melt + fluid, per step" if name == "open-system-rhyolite" else "melt + fluid"]
    close(fig)


def test_fluid_lines_where_the_fluid_fraction_rounds_to_zero(outputs):
    """Open-system steps whose fluid fraction is written as 0.00 but whose
    mixture is lighter than the melt hold fluid: the fluid's composition is
    drawn there; steps without fluid are gaps."""
    table = outputs["open-system-rhyolite"].copy()
    # Steps without any fluid (none in the example: every step of the path
    # holds some), as a path from above its saturation pressure has them.
    table.loc[:4, ["gas_wt", "gas_vol"]] = 0.0
    table.loc[:4, "rho_mix_kgm3"] = table.loc[:4, "rho_melt_kgm3"]
    fig, _ = plotting.figure("kemtrav.out", table)
    y = panel(fig, "Fluid composition").lines[0].get_ydata()
    small = (table["gas_wt"] == 0) & (table["rho_mix_kgm3"] < table["rho_melt_kgm3"])
    none = (table["gas_wt"] == 0) & (table["gas_vol"] == 0) & (table["rho_mix_kgm3"] == table["rho_melt_kgm3"])
    assert small.sum() > 10 and none.sum() > 0
    assert np.isfinite(y[small.to_numpy()]).all()
    assert np.isnan(y[none.to_numpy()]).all()
    close(fig)


def decompression_rows(outputs, n):
    return outputs["decompression-basalt"].head(n).copy()


def ambiguous_cases(outputs):
    broken = decompression_rows(outputs, 5)
    broken.loc[3, "H2O_total_wt"] = 3.5  # more H2O than the step before had
    records = outputs["melt-inclusions"].copy()
    records["P_MPa"], records["T_K"] = 200.0, 1373.0  # states of several melts at one P and T
    repeated = decompression_rows(outputs, 5)
    repeated.loc[2, "P_MPa"] = repeated.loc[1, "P_MPa"]  # a step finer than the written 0.1 MPa
    return {
        "two rows": (decompression_rows(outputs, 2), None, "2 rows"),
        "repeated pressure": (repeated, "decompression", None),
        "heating rows": (outputs["temperature-path"].iloc[::-1].reset_index(drop=True), "temperature", None),
        "totals break off": (broken, None, "row 4 cannot follow from row 3"),
        "one row": (decompression_rows(outputs, 1), "records", None),
        "one P and T": (records, "records", None),
        "cooling rows": (outputs["temperature-path"].head(3), "temperature", None),
    }


@pytest.mark.parametrize("case", ["two rows", "totals break off", "one row", "one P and T", "cooling rows",
                                  "repeated pressure", "heating rows"])
def test_kind_of_short_and_edited_files(outputs, case):
    table, kind, message = ambiguous_cases(outputs)[case]
    if kind is not None:
        assert plotting.kind_of_output_table(table) == kind
        return
    with pytest.raises(plotting.AmbiguousKind, match=message) as e:
        plotting.kind_of_output_table(table)
    assert "--kind decompression or --kind records" in str(e.value)


def test_plot_command_asks_for_the_kind_and_takes_it(outputs, tmp_path):
    source = ROOT / "examples" / "decompression-basalt"
    for f in ("kt.data", "ktinput.data"):
        shutil.copy(source / f, tmp_path / f)
    subprocess.run([str(BIN)], cwd=tmp_path, capture_output=True, check=True, timeout=600)
    two = tmp_path / "two.out"
    two.write_text("".join((tmp_path / "kemtrav.out").read_text().splitlines(keepends=True)[:2]))
    r = cli("plot", two, "-o", tmp_path / "two.png")
    assert r.returncode == 1 and "two.out" in r.stderr and "--kind" in r.stderr and "2 rows" in r.stderr
    assert not (tmp_path / "two.png").exists()
    for kind in ("decompression", "records"):
        r = cli("plot", two, "-o", tmp_path / f"two-{kind}.png", "--kind", kind)
        assert r.returncode == 0, r.stderr
        assert (tmp_path / f"two-{kind}.png").stat().st_size > 5000
    r = cli("plot", ROOT / "examples" / "notebook" / "melt_inclusions.csv", "-o", tmp_path / "x.png")
    assert r.returncode == 1 and "melt_inclusions.csv: not a table of paths" in r.stderr, r.stderr


# ---------------------------------------------------------------------------
# Tables of the path command.

@pytest.fixture()
def path_tables(analyses):
    df = kemtrav.read_table(analyses)
    return {
        "decompression": kemtrav.decompression_paths(df, threads=1),
        "temperature": kemtrav.temperature_paths(df, P=150, temperatures=[1250, 1200, 1150, 1100], threads=1),
    }


@pytest.mark.parametrize("kind", ["decompression", "temperature"])
@pytest.mark.parametrize("suffix", [".csv", ".xlsx"])
def test_path_tables_one_line_per_analysis(path_tables, tmp_path, kind, suffix):
    if suffix == ".xlsx":
        pytest.importorskip("openpyxl")
    file = tmp_path / f"paths{suffix}"
    kemtrav.write_table(path_tables[kind], file)
    source, table = plotting.read_results(file)
    assert source == "path table" and plotting.kind_of(source, table) == kind
    fig, _ = plotting.figure(source, table, name=file.name)
    first = fig.axes[0]
    names = list(dict.fromkeys(table["Sample"]))
    assert len(names) == 3
    assert [l.get_label() for l in first.lines] == names
    x_label = "temperature (°C)" if kind == "temperature" else "pressure (MPa)"
    assert all(a.get_xlabel() == x_label for a in fig.axes[3:])
    mi1 = table[table["Sample"] == "MI-1"]
    x = mi1["T_C"] if kind == "temperature" else mi1["P_MPa"]
    assert np.array_equal(first.lines[0].get_xdata(), x.to_numpy())
    assert np.array_equal(first.lines[0].get_ydata(), mi1["H2O_melt_wt"].to_numpy())  # every digit
    assert not [t for t in fig.texts if t.get_gid() == "caption"]  # no rounding to tell
    close(fig)


def test_path_tables_that_do_not_tell(path_tables):
    single = path_tables["decompression"].groupby("row").head(1)
    with pytest.raises(plotting.AmbiguousKind, match="single pressure and temperature"):
        plotting.kind_of_path_table(single)
    both = pd.concat([path_tables["decompression"], path_tables["temperature"].assign(row=lambda d: d["row"] + 10)])
    with pytest.raises(plotting.AmbiguousKind, match="some of its paths change in pressure and others in temp"):
        plotting.kind_of_path_table(both)
    fig, _ = plotting.figure("path table", single, kind="records")
    assert len(panel(fig, "Pressure").lines[0].get_xdata()) == len(single)
    close(fig)
    with pytest.raises(ValueError, match="not a table of paths.*step"):
        plotting.figure("path table", kemtrav.read_table(ROOT / "examples" / "notebook" / "melt_inclusions.csv"),
                        kind="decompression")


# ---------------------------------------------------------------------------
# The diagram's units.

@pytest.mark.parametrize("args, kwargs, error, message", [
    ((), {}, TypeError, "temperature with its unit: T_C= or T_K="),
    ((), {"T_C": 1200}, TypeError, "pressures with its unit: pressures_MPa= or pressures_bar= or pressures_Pa="),
    ((), {"T_C": 1200, "T_K": 1473.15, "pressures_MPa": [100]}, TypeError, "once"),
    ((1473.15, [50, 100, 200]), {}, ValueError, "in MPa or bar\\? pass pressures_MPa=\\[50.0, 100.0, 200.0\\]"),
    ((), {"T_K": 1473.15, "pressures_Pa": [50]}, ValueError, "in MPa or bar"),
    ((), {"T_C": 1200, "pressures_MPa": [5e7, 1e8]}, ValueError, "look like Pa: pass pressures_Pa="),
    ((), {"T_K": 200, "pressures_MPa": [100]}, ValueError, "below 0 degrees C.*T_C="),
    ((), {"T_C": 1200, "pressures_MPa": [-5]}, ValueError, "above 0"),
])
def test_diagram_refuses_missing_and_impossible_units(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        figures.h2o_co2_diagram(BASALT, *args, **kwargs)


def test_diagram_positional_pa_and_k_equal_the_keywords():
    a = figures.h2o_co2_diagram(BASALT, 1473.15, [5e7, 2e8], isopleths=(0.5,))
    b = figures.h2o_co2_diagram(BASALT, T_C=1200, pressures_MPa=[50, 200], isopleths=(0.5,))
    for la, lb in zip(a.lines, b.lines, strict=True):
        assert np.array_equal(la.get_xydata(), lb.get_xydata())
    assert a.get_title() == b.get_title()
    close(a.figure)
    close(b.figure)


def test_isobars_are_smooth_near_the_pure_co2_end():
    """Evenly spaced in fluid H2O mole fraction, 41 points turn by several
    degrees at the first point off the CO2 axis at 300 MPa; the drawn isobar
    has more points there, each the library's result for its fluid, and no
    turn above a few degrees."""
    P, T = 3e8, 1473.15
    even_h, even_c = figures._curve(kemtrav.isobar(BASALT, P, T, 41, 1))
    assert figures._turns(even_h, even_c).max() > 4.0
    points = figures.isobar_points(BASALT, P, T, 41)
    assert all(p.ok() for p in points)
    x = np.array([p.fluid.h2o_mole_fraction for p in points])
    assert x[0] == 1.0 and x[-1] == 0.0 and np.all(np.diff(x) < 0)
    assert ((x > 0) & (x < 0.025)).sum() >= 2
    h, c = figures._curve(points)
    assert figures._turns(h, c).max() < 2.0
    for p in points[::7]:
        again = kemtrav.library.dissolved_at_fluid(BASALT, P, T, p.fluid.h2o_mole_fraction)
        assert again.co2_dissolved_wt_fraction == p.co2_dissolved_wt_fraction
    ax = figures.h2o_co2_diagram(BASALT, T_K=T, pressures_Pa=[P], isopleths=())
    line = next(l for l in ax.lines if l.get_gid() == "isobar")
    assert np.array_equal(line.get_xdata(), h) and np.array_equal(line.get_ydata(), c)
    close(ax.figure)


def test_diagram_leaves_out_results_that_are_not_ok():
    # At 50 Pa (MPa meant, given as Pa to the library itself) most of the
    # isobar's inner points fail; the figure draws none of them.
    raw = kemtrav.isobar(BASALT, 50.0, 1473.15, 21, 1)
    ok = [p for p in raw if p.ok()]
    assert 2 <= len(ok) < len(raw)
    h, c = figures._curve(raw)
    assert list(h) == [p.h2o_dissolved_wt_fraction * 100 for p in ok]


# ---------------------------------------------------------------------------
# The diagram command.

def test_diagram_of_a_table(analyses):
    from kemtrav import diagram
    df = kemtrav.read_table(analyses)
    ax = diagram.diagram(df, [50, 100, 200], {}, source="analyses.csv")
    assert ax.get_title() == "H$_2$O–CO$_2$ saturation of the mean melt of 3 analyses (analyses.csv) at 1200 °C"
    assert len([l for l in ax.lines if l.get_gid() == "isobar"]) == 3
    samples = next(l for l in ax.lines if l.get_gid() == "samples")
    assert list(samples.get_ydata()) == [850, 1200, 0]
    # A sample without CO2 sits on the H2O axis, drawn over it, inside the limits.
    assert samples.get_clip_on() is False and ax.get_ylim()[0] == 0 and ax.get_xlim()[1] > 0.4
    assert [t.get_text() for t in ax.texts if t.get_gid() == "sample label"] == ["MI-1", "MI-2", "MG-1"]
    assert not [l for l in ax.lines if l.get_gid() == "path"]
    close(ax.figure)
    ax = diagram.diagram(df, [100], {"C": 1150}, sample="MI-2", paths=True)
    assert ax.get_title() == "H$_2$O–CO$_2$ saturation of the melt of MI-2 at 1150 °C"
    paths = [l for l in ax.lines if l.get_gid() == "path"]
    assert [l.get_label() for l in paths] == ["closed-system path of MI-2"]
    expected = kemtrav.decompression_paths(df.iloc[[1]], T=1150)
    assert np.array_equal(paths[0].get_ydata(), expected["CO2_melt_ppm"].to_numpy())
    close(ax.figure)
    with pytest.raises(ValueError, match="no sample 'MI-9' in the table \\(its samples: MI-1, MI-2, MG-1\\)"):
        diagram.diagram(df, [100], {}, sample="MI-9")
    mixed = df.assign(T_C=[1200, 1150, 1100])
    with pytest.raises(ValueError, match="different temperatures"):
        diagram.diagram(mixed, [100], {})
    ax = diagram.diagram(mixed, [100], {}, sample="MG-1")
    assert "at 1100 °C" in ax.get_title()
    close(ax.figure)


def test_diagram_command(analyses, tmp_path):
    r = cli("diagram", analyses, "--T-C", "1200", "--P-MPa", "50,100,200", "--paths", "-o", tmp_path / "d.png")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "d.png").read_bytes()[:4] == b"\x89PNG"
    r = cli("diagram", analyses, "--P-bar", "500,1000", "--sample", "MI-1", "-o", tmp_path / "d.svg")
    assert r.returncode == 0, r.stderr
    assert "<!-- 50 MPa -->" in (tmp_path / "d.svg").read_text(encoding="utf-8")
    # Several samples: those alone, on the isobars of their mean melt.
    r = cli("diagram", analyses, "--P-MPa", "100", "--T-C", "1200", "--sample", "MI-1,MG-1", "-o", tmp_path / "m.svg")
    assert r.returncode == 0, r.stderr
    assert "mean melt of 2 analyses" in (tmp_path / "m.svg").read_text(encoding="utf-8")
    for args, message in [(["--P-MPa", "100", "--sample", "X", "-o", tmp_path / "x.png"], "no sample 'X'"),
                          (["--P-MPa", "100", "--sample", "MI-1", "--sample", "X", "-o", tmp_path / "x.png"],
                           "no sample 'X' in the column 'Sample'; the table's samples: 'MI-1', 'MI-2', 'MG-1'"),
                          (["--P-MPa", "100", "-o", tmp_path / "x.jpg"], "png or .svg")]:
        r = cli("diagram", analyses, *args)
        assert r.returncode == 1 and message in r.stderr, r.stderr


def test_path_figure_of_library_steps_against_temperature():
    steps = kemtrav.temperature_path(BASALT, 1e8, 0.03, 0.001, kemtrav.standard_temperatures(1473.15, -50, 1273.15))
    fig = figures.path_figure(steps)
    h2o = fig.axes[0].lines[0]
    assert list(h2o.get_xdata()) == [s.temperature_K - 273.15 for s in steps]
    assert list(h2o.get_ydata()) == [s.h2o_dissolved_wt_fraction * 100 for s in steps]
    assert all(a.get_xlabel() == "temperature (°C)" for a in fig.axes[3:])
    close(fig)
    fig = figures.path_figure(steps, against="pressure")
    assert all(a.get_xlabel() == "pressure (MPa)" for a in fig.axes[3:])
    close(fig)
    with pytest.raises(ValueError, match="'pressure' or 'temperature'"):
        figures.path_figure(steps, against="depth")


# The diagram of several models, of one sample apart, of a table of several kinds of melt.
BASALT_AND_RHYOLITE = ANALYSES + "RH-1,76.5,0.08,12.5,1.1,0.05,0.05,0.6,3.9,4.8,5.5,100,0.15,1200\n"


def _lines(ax, gid):
    return [line for line in ax.lines if line.get_gid() == gid]


def test_diagram_of_several_models_has_one_panel_each(analyses):
    from kemtrav import diagram
    df = kemtrav.read_table(analyses)
    ax = diagram.diagram(df, [50, 100, 200], {"C": 1200}, sample="MI-1", model="kemtrav,iacono-marziano-2012,liu-2005")
    panels = [a for a in ax.figure.axes if a.axison]
    assert [a.get_title() for a in panels] == ["kemtrav", "iacono-marziano-2012", "liu-2005"]
    # The isopleths are the library's, on its panel only; every panel has its model's three isobars.
    assert [len(_lines(a, "isopleth")) for a in panels] == [4, 0, 0]
    assert all(len(_lines(a, "isobar")) == 3 for a in panels)
    # A basalt at 1200 °C and 50-200 MPa: inside iacono-marziano-2012's calibration, outside liu-2005's
    # (rhyolites): its isobars dashed, and the figure's legend says so.
    assert not _lines(panels[1], "isobar outside")
    assert all(line.get_linestyle() == "--" for line in _lines(panels[2], "isobar outside"))
    assert len(_lines(panels[2], "isobar outside")) == 3
    legend = [t.get_text() for g in ax.figure.legends for t in g.get_texts()]
    assert "isobars: dashed outside the model's calibration" in legend and "isopleths (kemtrav)" in legend
    close(ax.figure)


def test_diagram_marks_the_sample_of_its_curves_apart(analyses):
    from kemtrav import diagram
    df = kemtrav.read_table(analyses)
    ax = diagram.diagram(df, [100], {}, sample="MI-2")
    star, = _lines(ax, "sample")
    others, = _lines(ax, "samples")
    assert list(star.get_xdata()) == [1.4] and list(star.get_ydata()) == [1200] and star.get_marker() == "*"
    assert np.isnan(others.get_ydata()[1]) and list(others.get_ydata()[[0, 2]]) == [850, 0]
    labels = [t.get_text() for t in ax.get_legend().get_texts()]
    assert "MI-2 (the curves' melt)" in labels and "other samples (other melts)" in labels
    close(ax.figure)


def test_diagram_of_a_mean_melt_of_basalts_and_rhyolites_warns(tmp_path):
    import warnings
    from kemtrav import diagram
    mixed = kemtrav.read_table(io.StringIO(BASALT_AND_RHYOLITE))
    with pytest.warns(diagram.MixedMeltWarning, match="SiO2 spans 50.3-76.8 wt %.*--sample NAME"):
        close(diagram.diagram(mixed, [100], {}).figure)
    with warnings.catch_warnings():
        warnings.simplefilter("error", diagram.MixedMeltWarning)
        close(diagram.diagram(kemtrav.read_table(io.StringIO(ANALYSES)), [100], {}).figure)  # three basalts
        close(diagram.diagram(mixed, [100], {}, sample="RH-1").figure)
    path = tmp_path / "mixed.csv"
    path.write_text(BASALT_AND_RHYOLITE)
    r = cli("diagram", path, "--P-MPa", "100", "-o", tmp_path / "d.png")
    assert r.returncode == 0 and "kemtrav: warning: the analyses' SiO2 spans" in r.stderr, r.stderr


def test_published_paths_outside_the_calibration_are_dashed(analyses):
    from kemtrav import diagram
    df = kemtrav.read_table(analyses)
    ax = diagram.diagram(df, [100], {}, sample="MI-1", paths=True, model="liu-2005")
    outside, = _lines(ax, "path outside")
    assert outside.get_linestyle() == "--" and np.isfinite(outside.get_ydata()).sum() > 10
    assert "closed-system path of MI-1: dashed outside the model's calibration" in \
        [t.get_text() for t in ax.get_legend().get_texts()]
    close(ax.figure)


@pytest.mark.parametrize("first, last, text", [(194.23456, 0.101325, "194.2 to 0.1"), (200.0, 0.101325, "200 to 0.1"),
                                               (20.5, 0.101325, "20.5 to 0.1"), (1000.0, 10.0, "1000 to 10")])
def test_title_pressures_at_the_precision_of_the_data(first, last, text):
    assert plotting._range_text(first, last) == text


def test_satp_names_the_figure_it_wrote(analyses, tmp_path):
    r = cli("satp", analyses, "--model", "dixon-1997", "-o", tmp_path / "s.csv", "--figure", tmp_path / "s.png")
    assert r.returncode == 0, r.stderr
    assert f"kemtrav: figure written to {tmp_path / 's.png'}" in r.stderr
