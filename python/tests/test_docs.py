"""Every command and code block of the documentation runs as written: the
blocks are taken from the Markdown files themselves (docs_runner.py says how
each kind runs), so a page that drifts from the program fails here.

Each page runs in a scratch copy of the source tree of its own, as a reader
who has built and installed kemtrav would: the program on PATH, the package
importable from Debian's Python (a .pth file in the user site of a scratch
HOME that leads to build-python/python), build-python/ in the tree as
scripts/build-python leaves it.  The pages run side by side, except those
that build the package or the library (the README, docs/library.md,
examples/conduit): they run one after the other in the clean copy the
install test pip-installed from (conftest.Installation), the README first,
so that the library and the package are each built from scratch once."""

import concurrent.futures
import json
import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import ROOT, clean_copy

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import docs_runner  # noqa: E402

BUILD = ROOT / "build-python"
# The README first (its pip install and scripts/demo build), then the longest of the others.
PAGES = [ROOT / "README.md", ROOT / "python" / "README.md",
         *sorted({*ROOT.glob("docs/**/*.md"), *ROOT.glob("examples/**/README.md")})]
PAGE_IDS = [str(p.relative_to(ROOT)) for p in PAGES]
# The pages that have code blocks, in the order of PAGES.
RUN_PAGES = [p for p in PAGES if docs_runner.blocks(p.read_text(encoding="utf-8"))]
# The pages that build, in the order they run in the installed copy of the tree.
BUILDING_PAGES = [ROOT / "README.md", ROOT / "docs" / "library.md", ROOT / "examples" / "conduit" / "README.md"]


def scratch_environment(scratch: pathlib.Path) -> dict:
    home = scratch / "home"
    home.mkdir()
    bin_dir = scratch / "bin"
    bin_dir.mkdir()
    program = BUILD / "driver" / "kemtrav"
    if not program.exists():
        pytest.fail(f"{program} is missing: build with scripts/build-python")
    (bin_dir / "kemtrav").symlink_to(program)
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE", "PYTHONNOUSERSITE", "VIRTUAL_ENV")}
    env.update(HOME=str(home), PATH=f"{bin_dir}{os.pathsep}{env.get('PATH', '/usr/bin:/bin')}", MPLBACKEND="Agg",
               TMPDIR=str(scratch / "tmp"), KEMTRAV_DOCS_SCRATCH=str(scratch), KEMTRAV_DOCS_BUILD=str(BUILD),
               PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYDEVD_DISABLE_FILE_VALIDATION="1")
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "6")
    site = subprocess.run([sys.executable, "-m", "site", "--user-site"], capture_output=True, text=True, env=env,
                          check=True).stdout.strip()
    pathlib.Path(site).mkdir(parents=True)
    (pathlib.Path(site) / "kemtrav-build.pth").write_text(f"{BUILD / 'python'}\n")
    return env


def run_page(page: pathlib.Path, scratch: pathlib.Path, tree: pathlib.Path | None = None):
    """The report of a page run in a clean copy of the tree of its own, or
    in `tree` (a clean copy that pages may have run in before)."""
    if tree is None:
        tree = scratch / "tree"
        clean_copy(ROOT, tree)
    if not (tree / "build-python").is_symlink():
        (tree / "build-python").symlink_to(BUILD)
    (scratch / "tmp").mkdir()
    env = scratch_environment(scratch)
    report = scratch / "report.json"
    done = subprocess.run([sys.executable, str(pathlib.Path(docs_runner.__file__)),
                           str(tree / page.relative_to(ROOT)), str(report)],
                          cwd=tree, env=env, capture_output=True, text=True, timeout=900)
    if done.returncode != 0:
        return [{"line": 0, "lang": "", "mark": None, "reason": "",
                 "failure": f"the runner failed:\n{done.stdout[-2000:]}{done.stderr[-3000:]}"}]
    entries = json.loads(report.read_text())
    if os.environ.get("KEMTRAV_DOCS_TIMES"):  # where the time goes, block by block
        for e in entries:
            print(f"{page.relative_to(ROOT)}:{e['line']} {e['lang'] or 'text'} {e.get('seconds', '-')} s", file=sys.stderr)
    return entries


def run_building_pages(pages, scratches, installation):
    """The reports of the pages that build, one after the other in the
    installed copy of the tree (after the pip install there)."""
    installation.pip_install()
    return {page: run_page(page, scratch, installation.tree) for page, scratch in zip(pages, scratches)}


@pytest.fixture(scope="module")
def reports(request, tmp_path_factory, installation):
    """The report of every page whose test was selected (-k), the pages run
    four at a time (those that build as one)."""
    selected = {item.callspec.params["page"] for item in request.session.items
                if getattr(item, "originalname", "") == "test_every_block_of_the_page_runs_as_written"}
    building = [page for page in BUILDING_PAGES if page in selected]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        built = pool.submit(run_building_pages, building, [tmp_path_factory.mktemp(p.stem) for p in building],
                            installation)
        futures = {page: pool.submit(run_page, page, tmp_path_factory.mktemp(page.stem)) for page in RUN_PAGES
                   if page in selected and page not in BUILDING_PAGES}
        return {**built.result(), **{page: f.result() for page, f in futures.items()}}


@pytest.mark.parametrize("page", RUN_PAGES, ids=[str(p.relative_to(ROOT)) for p in RUN_PAGES])
def test_every_block_of_the_page_runs_as_written(page, reports):
    failures = [f"{page.relative_to(ROOT)}:{e['line'] or 'end'} ({e['lang'] or 'output'} block): {e['failure']}"
                for e in reports[page] if e["failure"]]
    assert not failures, "\n\n".join(failures)


def test_blocks_left_out_say_why_and_are_few():
    left_out = [(p.relative_to(ROOT), b) for p in PAGES for b in docs_runner.blocks(p.read_text(encoding="utf-8"))
                if b["mark"] == "not run"]
    assert all(len(b["reason"].split()) >= 3 for _, b in left_out), [f"{p}:{b['line']}" for p, b in left_out]
    assert len(left_out) <= 8, [f"{p}:{b['line']}: {b['reason']}" for p, b in left_out]


@pytest.mark.parametrize("text, want", [
    # A fence indented in a list, a block after a mark with a blank line between, an unclosed block.
    ("1. run\n\n   ```sh\n   kemtrav --version\n   ```\n", [("sh", None, "kemtrav --version\n")]),
    ("<!-- not run: installs Debian packages -->\n\n```sh\napt-get install x\n```\n",
     [("sh", "not run", "apt-get install x\n")]),
    ("```sh\nkemtrav --version\n```\n<!-- output -->\n```\nkemtrav 0.2.0\n```\n",
     [("sh", None, "kemtrav --version\n"), ("", "output", "kemtrav 0.2.0\n")]),
])
def test_the_blocks_of_a_page_are_found_with_their_marks(text, want):
    assert [(b["lang"], b["mark"], b["text"]) for b in docs_runner.blocks(text)] == want


def test_an_unclosed_block_is_an_error():
    with pytest.raises(ValueError, match="line 1"):
        docs_runner.blocks("```sh\nkemtrav\n")


@pytest.mark.parametrize("shown, output, found", [
    ("b\nc\n", "a\nb  \nc\nd\n", True),
    ("b\nd\n", "a\nb\nc\nd\n", False),   # the lines must follow one another
    ("kemtrav 0.2.0\n", "kemtrav 0.2.1\n", False),
])
def test_an_output_block_must_stand_in_the_output(shown, output, found):
    assert docs_runner.shown_in(shown, output) is found


@pytest.mark.parametrize("spelling", [
    "kemtrav.figures.model_comparison_figure",
    "kemtrav.figures.h2o_co2_diagram",
    "kemtrav.validation.model_pressures",
    "kemtrav.validation.read_experiments",
    "kemtrav.columns.COLUMNS",
    "kemtrav.dask.saturation_pressure",
])
def test_a_submodule_is_reached_from_a_bare_import(spelling):
    """The pages write kemtrav.figures.... after `import kemtrav` alone; a
    fresh interpreter, since the tests have imported every submodule."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", f"import kemtrav; {spelling}"], capture_output=True, text=True,
                          env=env)
    assert done.returncode == 0, done.stderr


def test_a_name_the_package_has_not_is_still_an_attribute_error():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", "import kemtrav; kemtrav.figurez"], capture_output=True, text=True,
                          env=env)
    assert "AttributeError: module 'kemtrav' has no attribute 'figurez'" in done.stderr


def model_tables(text: str):
    """The rows of the tables "which model for which melt" of a page: the
    header's model names, then for each melt class its count and one cell
    per model ("0.187 (166)" or "–")."""
    lines = [line for line in text.splitlines() if line.startswith("| ")]
    header = next(line for line in lines if line.startswith("| melt |"))
    names = [c.strip().split()[0] for c in header.strip("|").split("|")[1:-1]]
    rows = {}
    for line in lines[lines.index(header) + 1:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        if "(" not in cells[0]:
            break
        rows[cells[0]] = dict(zip(names, cells[1:-1]))
    return rows


@pytest.mark.parametrize("page", [ROOT / "README.md", ROOT / "docs" / "models" / "README.md"],
                         ids=["README.md", "docs/models/README.md"])
def test_the_median_errors_of_the_models_are_those_of_the_experiments(page):
    """Each cell: the median |log10(P_model / P_exp)| over the experiments of
    a composition class inside the model's calibration (the library's own
    model states no range: all of them), and how many."""
    import numpy as np

    from kemtrav import validation
    rows = validation.model_pressures(validation.read_experiments(), model="all")
    inside = rows[rows["calibrated"].ne(False) & np.isfinite(rows["ln_ratio"])]  # rows with a model pressure
    table = model_tables(page.read_text(encoding="utf-8"))
    assert set(table) == {f"{c} ({n})" for c, n in rows[rows.model == "kemtrav"].comp_class.value_counts().items()}
    for melt, cells in table.items():
        for model, cell in cells.items():
            these = inside[(inside.comp_class == melt.split()[0]) & (inside.model == model)]
            want = f"{np.median(np.abs(these.ln_ratio / np.log(10))):.3f} ({len(these)})" if len(these) else "–"
            assert cell == want, (melt, model)


@pytest.mark.parametrize("page, failed", [
    # A later python block sees the names of an earlier one; an output block is checked against the block before.
    ("```python\nx = 6 * 7\n```\n\n```python\nprint(x)\n```\n<!-- output -->\n```\n42\n```\n", []),
    ("```python\nprint(6 * 7)\n```\n<!-- output -->\n```\n43\n```\n", [5]),
    # A failing command anywhere in a shell block fails it (bash -e), also inside a pipe.
    ("```sh\nfalse\ntrue\n```\n", [1]),
    ("```sh\nfalse | cat\n```\n", [1]),
    ("```sh\necho /tmp/x\n```\n<!-- output -->\n```\n/tmp/x\n```\n", [5]),   # /tmp is the run's own
    # A block left out is not run; a block of a kind the runner does not know is an error, not a pass.
    ("<!-- not run: it would fail here -->\n```sh\nfalse\n```\n", []),
    ("```bash\ntrue\n```\n", [1]),
    ("```\nshown, not run\n```\n", []),
])
def test_the_runner_fails_a_page_where_a_reader_would(tmp_path, page, failed):
    doc = tmp_path / "page.md"
    doc.write_text(page)
    (tmp_path / "tmp").mkdir()
    report = docs_runner.Runner(doc, tmp_path).run()
    assert [e["line"] for e in report if e["failure"]] == failed


def heading_anchors(text: str) -> set:
    """The anchors of a page's headings, as the Markdown renderers make
    them: lower case, punctuation dropped, blanks as hyphens."""
    found = set()
    for line in text.splitlines():
        if line.startswith("#"):
            title = line.lstrip("#").strip().lower()
            found.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return found


@pytest.mark.parametrize("page", PAGES, ids=PAGE_IDS)
def test_the_links_of_the_page_lead_somewhere(page):
    """A relative link names a file of the tree, and its #anchor a heading
    of that page (the batch program's reference moved out of the README;
    a link to where it was would lead nowhere)."""
    text = page.read_text(encoding="utf-8")
    broken = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        where = (page.parent / path).resolve() if path else page
        if not where.exists():
            broken.append(target)
        elif anchor and where.suffix == ".md" and anchor not in heading_anchors(where.read_text(encoding="utf-8")):
            broken.append(target)
    assert not broken
