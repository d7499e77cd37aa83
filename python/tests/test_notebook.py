"""The example notebook runs end to end under nbconvert: every cell, its
checks, its figures."""

import json
import os
import subprocess
import sys

import pytest

from conftest import ROOT

NOTEBOOK = ROOT / "examples" / "notebook" / "melt_inclusions.ipynb"


def test_the_example_notebook_runs(tmp_path):
    pytest.importorskip("nbconvert")
    pytest.importorskip("ipykernel")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), PYDEVD_DISABLE_FILE_VALIDATION="1")
    done = subprocess.run(
        [sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute", str(NOTEBOOK), "--output-dir",
         str(tmp_path), "--ExecutePreprocessor.timeout=600", "--ExecutePreprocessor.kernel_name=python3"],
        capture_output=True, text=True, env=env, timeout=900)
    assert done.returncode == 0, done.stderr[-3000:]
    cells = json.loads((tmp_path / NOTEBOOK.name).read_text(encoding="utf-8"))["cells"]
    outputs = [o for c in cells if c["cell_type"] == "code" for o in c["outputs"]]
    assert not [o for o in outputs if o["output_type"] == "error"]
    assert sum("image/png" in o.get("data", {}) for o in outputs) == 4
    assert any("all checks passed" in "".join(o.get("text", "")) for o in outputs)
