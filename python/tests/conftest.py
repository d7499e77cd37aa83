"""Shared pieces of the tests: the melts, and the library's own results for
records (the reference program built beside the module)."""

import math
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
REFERENCE = pathlib.Path(
    os.environ.get("KEMTRAV_REFERENCE", ROOT / "build-python" / "python" / "tests" / "kemtrav_reference")
)

OXIDE_COLUMNS = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"]

# Name, iron form ("sep": Fe2O3 and FeO; "tot": FeOT in the FeO place), Fe3+/FeT, ten oxides in wt %, as text.
MELTS = [
    ("basalt", "sep", "0", ["50.5", "1.5", "15.5", "1.0", "8.5", "0.17", "7.8", "11.5", "2.7", "0.15"]),
    ("andesite", "tot", "0.2", ["59.5", "0.8", "17.2", "0", "6.0", "0.12", "3.4", "6.6", "3.7", "1.4"]),
    ("rhyolite", "tot", "0", ["76.5", "0.08", "12.5", "0", "1.1", "0.05", "0.05", "0.6", "3.9", "4.8"]),
]


def library_results(records):
    """The library's results for records in the reference program's format:
    one dict of name -> float (or str for status) per record."""
    if not REFERENCE.exists():
        pytest.fail(f"{REFERENCE} is missing: build with scripts/build-python")
    run = subprocess.run([str(REFERENCE)], input="\n".join(records) + "\n", capture_output=True, text=True, check=True)
    rows = []
    for line in run.stdout.splitlines():
        row = {}
        for pair in line.split():
            name, value = pair.split("=", 1)
            row[name] = value if name == "status" else float(value)
        rows.append(row)
    assert len(rows) == len(records)
    return rows


def same_double(a, b):
    """Equal to the last bit (NaN equals NaN)."""
    a, b = float(a), float(b)
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)
