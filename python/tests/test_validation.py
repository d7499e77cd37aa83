"""The validation against experiments: the model pressures of the package's
experiments are the batch program's (to its printed 0.1 MPa), the
statistics follow from the program's own rows, the figure; the table of
experiments (data/experiments.csv), its README and the script that brings
it in (scripts/import-experiments)."""

import collections
import csv
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

from kemtrav import validation

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = pathlib.Path(os.environ.get("KEMTRAV_BIN", ROOT / "build" / "driver" / "kemtrav"))
DATA = ROOT / "data" / "experiments.csv"
SHARED = ROOT / ".." / "shared" / "data" / "experiments.csv"
OXIDES = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"]


@pytest.fixture(scope="module")
def experiments():
    return validation.read_experiments(DATA)


@pytest.fixture(scope="module")
def rows(experiments):
    return validation.model_pressures(experiments)


@pytest.fixture(scope="module")
def program_pressures(tmp_path_factory):
    """Field 1 (MPa, F6.1) of the batch program's row for each experiment (kl = -1)."""
    if not PROGRAM.exists():
        pytest.skip(f"the batch program {PROGRAM} is not built (set KEMTRAV_BIN to it)")
    raw = pd.read_csv(DATA, dtype=str, keep_default_na=False)  # the text as written
    folder = tmp_path_factory.mktemp("program")
    records = []
    for _, r in raw.iterrows():
        h2o = float(r["H2O_wt"]) / 100 if r["H2O_wt"].strip() else 0.0
        co2 = float(r["CO2_ppm"]) * 1e-6 if r["CO2_ppm"].strip() else 0.0
        values = [0.0, float(r["T_K"]), h2o, co2] + [float(r[ox]) / 100 for ox in OXIDES]
        records.append(" ".join(repr(v) for v in values))
    (folder / "ktinput.data").write_text("0 0 -1 0 0.0 0.0 0.0\n")
    (folder / "kt.data").write_text("\n".join(records) + "\n")
    subprocess.run([str(PROGRAM)], cwd=folder, capture_output=True, check=True, timeout=600)
    lines = (folder / "kemtrav.out").read_text().splitlines()
    assert len(lines) == len(raw)
    return [line[:6] for line in lines]


def test_empty_volatiles_are_read_as_zero(experiments, rows):
    empty = experiments["H2O_wt"].isna()
    assert empty.any()
    assert (rows.loc[empty, "H2O_wt"] == 0).all()
    assert rows["CO2_ppm"].notna().all() and rows["H2O_wt"].notna().all()


def test_pressures_round_to_the_program_rows(rows, program_pressures):
    python = [f"{p:6.1f}" for p in rows["P_model_MPa"]]
    differ = [(i, a, b) for i, (a, b) in enumerate(zip(python, program_pressures)) if a.lower() != b.lower()]
    assert not differ, differ[:5]


def _program_rows(rows, printed):
    p = np.array([float(t) if t.strip().lower() not in ("nan", "inf", "-inf") else math.nan for t in printed])
    other = rows[["exp_id", "fluid", "comp_class", "P_MPa"]].copy()
    other["P_print"] = p
    with np.errstate(divide="ignore", invalid="ignore"):
        other["ln_ratio"] = np.where(p > 0, np.log(p / other["P_MPa"].to_numpy()), np.nan)
        # The range of ln(P/P_exp) that a printed value stands for.
        other["lo"] = np.log(np.maximum(p - 0.05, 0) / other["P_MPa"].to_numpy())
        other["hi"] = np.log((p + 0.05) / other["P_MPa"].to_numpy())
    return other


@pytest.mark.parametrize("by", ["fluid", "comp_class"])
def test_statistics_follow_from_the_program_rows(rows, program_pressures, by):
    other = _program_rows(rows, program_pressures)
    got = validation.grouped_statistics(rows, by).set_index(by)
    groups = [("all", other)] + [(k, g) for k, g in other.groupby(by)]
    assert sorted(got.index) == sorted(k for k, _ in groups)
    for name, g in groups:
        g = g[np.isfinite(g["ln_ratio"])]
        x = g["ln_ratio"].to_numpy()
        width = (g["hi"] - g["lo"]).to_numpy()  # how far a row may be from Python's by the rounding
        s = got.loc[name]
        assert s["n"] == len(x), name
        assert abs(s["mean"] - x.mean()) <= width.mean() / 2 + 1e-12, name
        assert abs(s["median"] - np.median(x)) <= width.max() / 2 + 1e-12, name
        for column, limit in (("within_2", math.log(2)), ("within_3", math.log(3))):
            count = np.sum(np.abs(x) <= limit)
            # Rows whose printed range reaches across the limit may count either way.
            unsure = np.sum((np.abs(g["lo"]) <= limit) != (np.abs(g["hi"]) <= limit))
            assert abs(s[column] * len(x) - count) <= unsure + 1e-9, (name, column)


def test_statistics_table_driven():
    ln = [0.0, math.log(2.0) * 0.999, -math.log(2.5), math.log(3.5), math.nan]
    s = validation.statistics(ln)
    assert s["n"] == 4
    assert s["mean"] == pytest.approx(np.mean(ln[:4]), rel=0, abs=1e-15)
    assert s["median"] == pytest.approx(np.median(ln[:4]), rel=0, abs=1e-15)
    assert (s["within_2"], s["within_3"]) == (0.5, 0.75)
    assert validation.statistics([math.nan])["n"] == 0


def test_the_command_prints_the_statistics_and_writes_the_rows(tmp_path, rows):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    done = subprocess.run([sys.executable, "-m", "kemtrav", "validate", "--experiments", str(DATA),
                           "--csv", "rows.csv"], capture_output=True, text=True, cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stderr
    written = pd.read_csv(tmp_path / "rows.csv", float_precision="round_trip", keep_default_na=False,
                          na_values={"ln_ratio": [""], "P_model_MPa": [""]})
    assert list(written["exp_id"]) == list(rows["exp_id"])
    assert np.array_equal(written["P_model_MPa"].to_numpy(float), rows["P_model_MPa"].to_numpy(float),
                          equal_nan=True)
    for by in ("fluid", "comp_class"):
        assert by in done.stdout
    assert "The 10 worst:" in done.stdout
    assert len(done.stdout.split("The 10 worst:")[1].strip().splitlines()) == 11


def validate(*args, cwd):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-m", "kemtrav", "validate", "--experiments", str(DATA), *args],
                          capture_output=True, text=True, cwd=cwd, env=env, timeout=600)


def test_the_package_carries_the_table():
    assert validation.DATA.is_file()
    assert validation.DATA.read_bytes() == DATA.read_bytes()


def test_the_figure_command_writes_png_and_svg(tmp_path):
    done = validate("--figure", "v.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "The 10 worst:" in done.stdout
    png = (tmp_path / "v.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and len(png) > 20000
    done = validate("--figure", "v.SVG", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    svg = (tmp_path / "v.SVG").read_text(encoding="utf-8")
    assert "<svg" in svg and svg.rstrip().endswith("</svg>")


@pytest.mark.parametrize("name", ["v.pdf", "v", "v.png.txt"])
def test_the_figure_command_refuses_other_extensions(tmp_path, name):
    done = validate("--figure", name, "--csv", "rows.csv", cwd=tmp_path)
    assert done.returncode == 1
    assert name in done.stderr and ".png or .svg" in done.stderr
    assert list(tmp_path.iterdir()) == []  # refused before anything is calculated or written


def test_the_figure_draws_every_row_with_a_model_pressure(rows):
    left_out = rows.copy()
    left_out.loc[left_out.index[:3], "P_model_MPa"] = [math.nan, 0.0, math.inf]
    left_out.loc[left_out.index[:3], "ln_ratio"] = math.nan
    fig = validation.validation_figure(left_out)
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    renderer = FigureCanvasAgg(fig).get_renderer()
    fig.draw(renderer)  # the layout, as when saved
    assert len(fig.axes) == 2
    for ax in fig.axes:
        points = np.concatenate([c.get_offsets() for c in ax.collections])
        # Beside the three, E0435 has no model pressure: more CO2 than the model dissolves at any pressure.
        assert rows.loc[rows.exp_id == "E0435", "status"].tolist() == ["beyond_solubility"]
        assert len(points) == len(rows) - 4
        assert ax.get_xscale() == ax.get_yscale() == "log"
        lo, hi = ax.get_xlim()
        assert lo <= points.min() and points.max() <= hi and ax.get_ylim() == (lo, hi)
        legends = [a for a in ax.get_children() if type(a).__name__ == "Legend"]
        texts = " ".join(t.get_text() for lg in legends for t in [lg.get_title(), *lg.get_texts()])
        assert f"n = {len(rows) - 4} (left out, no model P: 4)" in texts
        for lg in legends:  # inside the axes
            box, frame = lg.get_window_extent(renderer), ax.get_window_extent(renderer)
            assert frame.x0 <= box.x0 and box.x1 <= frame.x1 and frame.y0 <= box.y0 and box.y1 <= frame.y1


# The table of experiments and its README.

def _study(reference):
    """A study's name without the punctuation in which spellings differ."""
    s = reference.replace('("This study" in sheet)', "")
    s = re.sub(r"[().,]", " ", s).replace("&", " and ")
    s = re.sub(r"(\D)(\d{4})", r"\1 \2", s)
    return " ".join(s.split()).lower()


def test_the_readme_lists_every_study_with_its_experiments(experiments):
    text = (ROOT / "data" / "README.md").read_text(encoding="utf-8")
    listed, total = {}, None
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 5 and cells[1].isdigit():
            listed[_study(cells[0])] = (int(cells[1]), *(int(c) if c else 0 for c in cells[2:]))
        elif cells[0].startswith("**all"):
            total = [int(c.strip("*")) for c in cells[1:]]
    counted = collections.defaultdict(collections.Counter)
    for ref, fluid in zip(experiments["reference"], experiments["fluid"]):
        counted[_study(ref)][fluid] += 1
    assert listed == {k: (sum(c.values()), c["H2O"], c["CO2"], c["mixed"]) for k, c in counted.items()}
    assert total == [len(experiments), *(int((experiments["fluid"] == f).sum()) for f in ("H2O", "CO2", "mixed"))]
    assert f"**all {len(counted)}**" in text


# scripts/import-experiments, run in a copy of the project layout.

HEADER = ["exp_id", "source", "fluid", "dataset", "notes"]
CLEANED = [  # (source, dataset) in, (source, dataset) out
    (("Pkg Some_File.xlsx / Sheet_A (a set, 1998) | Author 1995a", "Pkg Some_File.xlsx / Sheet_A (a set, 1998)"),
     ("Sheet_A (a set, 1998) | Author 1995a", "Sheet_A (a set, 1998)")),
    (("Pkg Other.xlsx / Sheet_B | Author & Other 1990", "Pkg Other.xlsx / Sheet_B"),
     ("Sheet_B | Author & Other 1990", "Sheet_B")),
    (("Pkg Supplement/Data/alkaline.xlsx | Author et al. (2016)", "Pkg Supplement/Data/alkaline.xlsx"),
     ("alkaline melts set | Author et al. (2016)", "alkaline melts set")),
    (("Sheet_C | Author 2001", "Sheet_C"), ("Sheet_C | Author 2001", "Sheet_C")),
]


def _import(tmp_path, rows):
    """Runs a copy of the script on rows (lists of cells) as ../shared/data/experiments.csv."""
    project, shared = tmp_path / "project", tmp_path / "shared" / "data"
    (project / "scripts").mkdir(parents=True)
    shared.mkdir(parents=True)
    shutil.copy(ROOT / "scripts" / "import-experiments", project / "scripts")
    with open(shared / "experiments.csv", "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows([HEADER] + rows)
    done = subprocess.run(["/usr/bin/python3", str(project / "scripts" / "import-experiments")],
                          capture_output=True, text=True, timeout=60)
    return done, (shared / "experiments.csv").read_bytes(), project / "data" / "experiments.csv"


def test_the_import_strips_the_spreadsheet_prefix_and_keeps_the_rest(tmp_path):
    rows = [[f"E{i}", src, "mixed", ds, 'with "quotes", a comma'] for i, ((src, ds), _) in enumerate(CLEANED)]
    done, source, target = _import(tmp_path, rows)
    assert done.returncode == 0, done.stderr
    expected = [HEADER] + [[f"E{i}", src, "mixed", ds, 'with "quotes", a comma']
                           for i, (_, (src, ds)) in enumerate(CLEANED)]
    written = target.read_bytes()
    assert list(csv.reader(written.decode("utf-8").splitlines())) == expected
    assert written.count(b"\r\n") == source.count(b"\r\n") == len(expected)  # line ends kept
    assert b'"with ""quotes"", a comma"' in written  # quoting kept


@pytest.mark.parametrize("notes", ["from the Pkg sheet", "see file.xlsx"])
def test_the_import_refuses_a_left_over_name(tmp_path, notes):
    (src, ds), _ = CLEANED[0]
    done, _, target = _import(tmp_path, [["E1", src, "H2O", ds, notes]])
    assert done.returncode != 0
    assert not target.exists()


def test_the_table_is_the_import_of_the_shared_compilation(tmp_path):
    if not SHARED.is_file():
        pytest.skip(f"{SHARED} is not there")
    project = tmp_path / "project"
    (project / "scripts").mkdir(parents=True)
    shutil.copy(ROOT / "scripts" / "import-experiments", project / "scripts")
    done = subprocess.run(["/usr/bin/python3", str(project / "scripts" / "import-experiments"), str(SHARED)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert (project / "data" / "experiments.csv").read_bytes() == DATA.read_bytes()
    source = pd.read_csv(SHARED, dtype=str, keep_default_na=False)
    table = pd.read_csv(DATA, dtype=str, keep_default_na=False)
    assert len(table) == 578 and list(table.columns) == list(source.columns)
    assert table.drop(columns=["source", "dataset"]).equals(source.drop(columns=["source", "dataset"]))
    assert not table.apply(lambda c: c.str.contains(".xlsx", regex=False)).any().any()


# ---------------------------------------------------------------------------
# Every model on the experiments


@pytest.fixture(scope="module")
def all_rows(experiments):
    return validation.model_pressures(experiments, model="all")


def test_every_model_gives_a_row_per_experiment(experiments, all_rows, rows):
    names = list(dict.fromkeys(all_rows["model"]))
    assert names[0] == "kemtrav" and len(names) >= 2
    assert all((all_rows["model"] == n).sum() == len(experiments) for n in names)
    # The library's own model gives the same rows as without a model.
    own = all_rows[all_rows["model"] == "kemtrav"].reset_index(drop=True)
    assert own["P_model_MPa"].equals(rows["P_model_MPa"])


def test_calibration_flag_is_the_absence_of_warnings(all_rows):
    published = all_rows[all_rows["model"] != "kemtrav"]
    assert (published["calibrated"] == (published["warnings"] == "")).all()
    # Every published model finds some experiments inside its calibration and some outside; but the
    # Vesuvius fit of Allison et al. (2019), alone or in a mixed fluid, is calibrated at 1200 °C only with
    # at most 0.5 wt % H2O, and no experiment of the table meets its ranges.
    for name, g in published.groupby("model"):
        if name.endswith("allison-2019"):
            assert not g["calibrated"].any(), name
            continue
        assert g["calibrated"].any() and (~g["calibrated"]).any(), name


def test_comparison_statistics_split_inside_and_outside(all_rows):
    table = validation.model_comparison(all_rows)
    for name, g in table.groupby("model"):
        parts = g.set_index("experiments")
        assert parts.loc["all", "rows"] == parts.loc["inside", "rows"] + parts.loc["outside", "rows"], name
        ln = all_rows.loc[all_rows["model"] == name, "ln_ratio"]
        assert parts.loc["all", "median"] == pytest.approx(np.nanmedian(ln)), name


def test_validate_every_model_from_the_command_line(tmp_path):
    done = validate("--model", "all", "--figure", "all.png", "--csv", "all.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "inside" in done.stdout and "dixon-1997" in done.stdout
    assert (tmp_path / "all.png").stat().st_size > 10_000
    assert set(pd.read_csv(tmp_path / "all.csv")["model"]) >= {"kemtrav", "dixon-1997"}
    bad = validate("--model", "dixon", cwd=tmp_path)
    assert bad.returncode == 1 and "unknown model 'dixon'" in bad.stderr
