"""Figures: the plot command for every bundled example, the reader of the
batch program's output file, the lines of the H2O-CO2 diagram."""

import math
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import kemtrav
from conftest import ROOT

BIN = pathlib.Path(os.environ.get("KEMTRAV_BIN", ROOT / "build" / "driver" / "kemtrav"))
EXAMPLES = sorted(p for p in (ROOT / "examples").glob("*/")
                  if (p / "kt.data").exists() and (p / "ktinput.data").exists())
BASALT = kemtrav.Melt(SiO2=50.5, TiO2=1.5, Al2O3=15.5, Fe2O3=1.0, FeO=8.5, MnO=0.17, MgO=7.8, CaO=11.5, Na2O=2.7,
                      K2O=0.15)


def run_example(example, tmp_path):
    if not BIN.exists():
        pytest.skip(f"batch program {BIN} is missing (build it, or set KEMTRAV_BIN)")
    for name in ("kt.data", "ktinput.data"):
        shutil.copy(example / name, tmp_path / name)
    subprocess.run([str(BIN)], cwd=tmp_path, capture_output=True, check=True, timeout=600)
    out = tmp_path / "kemtrav.out"
    assert out.stat().st_size > 0
    return out


def plot(*args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-m", "kemtrav", "plot", *map(str, args)], capture_output=True,
                          text=True, env=env, timeout=600)


def test_examples_found():
    assert EXAMPLES


# The kind of figure of each example's kemtrav.out and the label of its x axis.
EXAMPLE_KINDS = {
    "decompression-basalt": ("decompression", "pressure (MPa)"),
    "open-system-rhyolite": ("decompression", "pressure (MPa)"),
    "temperature-path": ("temperature", "temperature (°C)"),
    "melt-inclusions": ("records", "record"),
}


def test_every_example_has_its_kind():
    assert sorted(EXAMPLE_KINDS) == sorted(p.name for p in EXAMPLES)


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.name)
def test_plot_png_and_svg(example, tmp_path):
    out = run_example(example, tmp_path)
    r = plot(out)
    assert r.returncode == 0, r.stderr
    png = tmp_path / "kemtrav.png"
    data = png.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert len(data) > 5000
    svg = tmp_path / "figure.svg"
    r = plot(out, "-o", svg)
    assert r.returncode == 0, r.stderr
    text = svg.read_text(encoding="utf-8")
    assert "<svg" in text and len(text) > 5000
    # matplotlib writes each text of the figure as a comment of the SVG.
    x_label = EXAMPLE_KINDS[example.name][1]
    assert f"<!-- {x_label} -->" in text


def test_plot_rejects_other_extension(tmp_path):
    out = tmp_path / "kemtrav.out"
    out.write_text(" 200.0 1473.  3.0000  0.5000  2.91   1084.  79.07  60.74  0.50  3.01 2464.04  395.56 2401.77"
                   "        0.662        0.675\n")
    r = plot(out, "-o", tmp_path / "figure.jpg")
    assert r.returncode == 1 and "png" in r.stderr
    assert not (tmp_path / "figure.jpg").exists()


def test_read_output_table_decompression(tmp_path):
    out = run_example(ROOT / "examples" / "decompression-basalt", tmp_path)
    lines = [l for l in out.read_text().splitlines() if l.strip()]
    table = kemtrav.read_output_table(out)
    assert len(table) == len(lines)
    assert list(table.columns) == kemtrav.output_table.COLUMNS
    widths = kemtrav.output_table.WIDTHS
    start = 0
    for column, w in zip(table.columns, widths):
        assert table[column].iloc[0] == float(lines[0][start:start + w]), column
        start += w + 1
    assert table["P_MPa"].iloc[0] > table["P_MPa"].iloc[-1]


def test_read_output_table_special_fields(tmp_path):
    f = tmp_path / "kemtrav.out"
    row = ["   1.0", "1473.", " 3.0000", " 0.5000", "*****", "    NaN", "   Inf", "  -Inf", " 0.50", " 3.01",
           "2464.04", " 395.56", "2401.77", "    Infinity", "   -Infinity"]
    f.write_text(" ".join(row) + "\n\n")
    t = kemtrav.read_output_table(f)
    assert len(t) == 1
    r = t.iloc[0]
    assert r["P_MPa"] == 1.0 and r["T_K"] == 1473.0
    assert math.isnan(r["H2O_melt_wt"]) and math.isnan(r["CO2_melt_ppm"])
    assert r["CO2_fluid_wt"] == math.inf and r["CO2_fluid_mol"] == -math.inf
    assert r["log10_visc_crystals_Pas"] == math.inf and r["log10_visc_magma_Pas"] == -math.inf
    f.write_text(" ".join(row[:14]) + "\n")
    with pytest.raises(ValueError, match="line 1"):
        kemtrav.read_output_table(f)
    f.write_text(" ".join(row[:4] + [" abc "] + row[5:]) + "\n")
    with pytest.raises(ValueError, match="H2O_melt_wt"):
        kemtrav.read_output_table(f)


@pytest.mark.parametrize("pressures,isopleths", [([1e8], (0.5,)), ([5e7, 1e8, 2e8], (0.2, 0.5, 0.8, 0.95))])
def test_diagram_lines(pressures, isopleths):
    import pandas as pd
    from kemtrav import figures
    path = kemtrav.decompression_path(BASALT, 1473.15, 0.03, 0.005, kemtrav.standard_decompression_pressures(2e8),
                                      open_fraction=0.0)
    samples = pd.DataFrame({"H2O_wt": [1.0, 2.0], "CO2_ppm": [800.0, 300.0]})
    ax = figures.h2o_co2_diagram(BASALT, 1473.15, pressures, isopleths=isopleths, samples=samples, paths=path)
    isobars = [l for l in ax.lines if l.get_gid() == "isobar"]
    pleths = [l for l in ax.lines if l.get_gid() == "isopleth"]
    assert len(isobars) == len(pressures) and len(pleths) == len(isopleths)
    labels = [t.get_text() for t in ax.texts]
    for p in pressures:
        assert f"{p / 1e6:g} MPa" in labels
    assert sum("X" in t for t in labels) == len(isopleths)
    # Each isobar ends on the H2O axis at the library's H2O solubility, in wt %.
    for line, p in zip(isobars, sorted(pressures)):
        x, y = line.get_data()
        assert max(x) == pytest.approx(kemtrav.h2o_solubility(BASALT, p, 1473.15).h2o_dissolved_wt_fraction * 100, rel=1e-3)
    points = [l for l in ax.lines if l.get_gid() == "samples"]
    assert len(points) == 1 and list(points[0].get_xdata()) == [1.0, 2.0]
    assert "wt %" in ax.get_xlabel() and "ppm" in ax.get_ylabel()
    assert ax.get_legend() is not None
    import matplotlib.pyplot as plt
    plt.close(ax.figure)


def test_path_figure_from_steps_and_table(tmp_path):
    from kemtrav import figures
    path = kemtrav.decompression_path(BASALT, 1473.15, 0.03, 0.005, kemtrav.standard_decompression_pressures(2e8),
                                      open_fraction=0.0)
    fig = figures.path_figure(path)
    assert len(fig.axes) == 6
    first = fig.axes[0].lines[0]
    assert list(first.get_xdata()) == [s.pressure_Pa / 1e6 for s in path]
    assert list(first.get_ydata()) == [s.h2o_dissolved_wt_fraction * 100 for s in path]
    for a in fig.axes:
        assert "(" in a.get_ylabel() and a.lines
    assert all(a.get_xlabel() == "pressure (MPa)" for a in fig.axes[3:])
