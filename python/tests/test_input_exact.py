"""Reading tables of analyses never alters, loses or invents data: columns
that are no numbers of the calculations come out as written, a cell that is
no number where one is needed (a boolean, a thousands separator that may
be a decimal point, a formula without a value) is refused naming it, and
files that would fill the memory or never end are refused in one line."""

import hashlib
import io
import os
import re
import subprocess
import sys
import threading
import zipfile

import numpy as np
import pandas as pd
import pytest

import kemtrav
from kemtrav import TableError, reading

OXIDES = "SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O"
BASALT = ["50.5", "1.5", "15.5", "1.0", "8.5", "0.17", "7.8", "11.5", "2.7", "0.15"]


def analyses(samples, notes=None, h2o=("2.1", "1.4", "3.0"), co2=("850", "1200", "400")) -> str:
    """A CSV table of basalts: one row per sample name (as written), with notes."""
    notes = notes or [""] * len(samples)
    lines = [f"Sample,{OXIDES},H2O,CO2,Notes"]
    lines += [f"{s},{','.join(BASALT)},{h},{c},{n}" for s, n, h, c in zip(samples, notes, h2o, co2)]
    return "\n".join(lines) + "\n"


def run(*args, cwd, **kwargs):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-m", "kemtrav", *args], capture_output=True, text=True, cwd=cwd,
                          env=env, **kwargs)


def column_text(csv_text: str, column: str) -> list:
    """The cells of a column of a CSV text, as written."""
    frame = pd.read_csv(io.StringIO(csv_text), dtype=str, keep_default_na=False)
    return frame[column].tolist()


@pytest.mark.parametrize("samples, notes", [
    (["001", "010", "1E3"], ["", "0.50", "7"]),
    (["NA", "nan", "#N/A"], ["N/A", "null", "None"]),
])
def test_kept_columns_come_out_as_written(tmp_path, samples, notes):
    (tmp_path / "a.csv").write_text(analyses(samples, notes))
    done = run("satp", "a.csv", "--T-C", "1200", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert column_text(done.stdout, "Sample") == samples
    assert column_text(done.stdout, "Notes") == notes
    table = kemtrav.read_table(tmp_path / "a.csv")
    assert table["Sample"].tolist() == samples
    # The calculation's columns are numbers, as before.
    assert table["CO2"].dtype == np.int64 and table["SiO2"].dtype == float


def test_kept_text_cells_of_a_workbook_come_out_as_written(tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["Sample"] + OXIDES.split(",") + ["H2O", "CO2", "Notes"])
    for name, note in [("001", "#N/A"), ("1E3", "NA"), (7, "null")]:
        sheet.append([name] + [float(v) for v in BASALT] + [2.1, 850, note])
    book.save(tmp_path / "a.xlsx")
    table = kemtrav.read_table(tmp_path / "a.xlsx")
    assert table["Sample"].tolist() == ["001", "1E3", 7]
    assert table["Notes"].tolist() == ["#N/A", "NA", "null"]
    out = kemtrav.saturation_pressure(table, T=1200)
    assert (out["status"] == "ok").all()


@pytest.mark.parametrize("encode, message", [
    (lambda t: t.encode("latin-1"), r"a\.csv line 3: the byte 0xE9 is not UTF-8"),
    (lambda t: t.encode("cp1252"), r"a\.csv line 3: the byte 0xE9 is not UTF-8"),
    (lambda t: t.encode("utf-8")[:-3] + b"\x00\n", r"a\.csv line 4: a NUL character"),
])
def test_a_file_that_is_no_utf8_text_is_refused_naming_its_line(tmp_path, encode, message):
    (tmp_path / "a.csv").write_bytes(encode(analyses(["MI-1", "José", "MI-3"])))
    with pytest.raises(TableError, match=message):
        kemtrav.read_table(tmp_path / "a.csv")


@pytest.mark.parametrize("encode", [
    lambda t: t.encode("utf-8"),
    lambda t: t.encode("utf-8-sig"),
    lambda t: t.encode("utf-16"),
])
def test_utf8_with_or_without_a_byte_order_mark_and_utf16_with_one_read_alike(tmp_path, encode):
    text = analyses(["MI-1", "José", "MI-3"])
    (tmp_path / "a.csv").write_bytes(encode(text))
    table = kemtrav.read_table(tmp_path / "a.csv")
    assert table.columns[0] == "Sample" and table["Sample"].tolist() == ["MI-1", "José", "MI-3"]
    (tmp_path / "plain.csv").write_text(text, encoding="utf-8")
    pd.testing.assert_frame_equal(kemtrav.saturation_pressure(table, T=1200), kemtrav.saturation_pressure(
        kemtrav.read_table(tmp_path / "plain.csv"), T=1200), check_exact=True)


def test_a_result_table_read_back_is_an_input(tmp_path):
    (tmp_path / "a.csv").write_text(analyses(["001", "MI-2", "MI-3"]))
    first = run("satp", "a.csv", "--T-C", "1200", "-o", "satp.csv", cwd=tmp_path)
    assert first.returncode == 0, first.stderr
    # The table holds H2O (the analysis) and H2O_wt (its echo in the result): the analysis is read.
    again = run("satp", "satp.csv", cwd=tmp_path)
    assert again.returncode == 0, again.stderr
    assert column_text(again.stdout, "Sample")[0] == "001"
    assert column_text(again.stdout, "P_MPa") == column_text((tmp_path / "satp.csv").read_text(), "P_MPa")
    state = run("state", "satp.csv", cwd=tmp_path)  # at each analysis' saturation pressure and temperature
    assert state.returncode == 0, state.stderr
    # Two columns of one quantity whose numbers differ: which is the analysis?
    table = kemtrav.read_table(tmp_path / "satp.csv")
    # A result without a number (an empty cell) says nothing against the analysis.
    table.loc[2, "H2O_wt"] = np.nan
    assert kemtrav.saturation_pressure(table)["status"].tolist() == ["ok"] * 3
    table.loc[1, "H2O_wt"] = 9.0
    with pytest.raises(TableError, match=r"satp.csv line 3 \(Sample MI-2\): columns 'H2O' and 'H2O_wt' both give "
                                         r"H2O, with different numbers \(1.4 and 9\)"):
        kemtrav.saturation_pressure(table)


@pytest.mark.parametrize("csv, message", [
    (analyses(["a", "b", "c"]).replace("\nb,50.5", "\nb,True"), r"line 3 \(Sample b\), column 'SiO2': the boolean "
                                                                 r"'True'"),
    (analyses(["a", "b", "c"], h2o=("TRUE", "FALSE", "TRUE")), r"line 2 \(Sample a\), column 'H2O': the boolean"),
])
def test_booleans_in_a_column_of_numbers_are_refused_naming_the_cell(csv, message):
    with pytest.raises(TableError, match=message):
        kemtrav.saturation_pressure(kemtrav.read_table(io.StringIO(csv)), T=1200)


def test_booleans_of_a_data_frame_and_of_a_workbook_are_refused(tmp_path):
    frame = kemtrav.read_table(io.StringIO(analyses(["a", "b", "c"])))
    with pytest.raises(TableError, match=r"column 'SiO2': the boolean True"):
        kemtrav.saturation_pressure(frame.assign(SiO2=True), T=1200)
    openpyxl = pytest.importorskip("openpyxl")
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["Sample"] + OXIDES.split(",") + ["H2O", "CO2"])
    for co2 in (850, True, False):
        sheet.append(["MI"] + [float(v) for v in BASALT] + [2.1, co2])
    book.save(tmp_path / "b.xlsx")
    with pytest.raises(TableError, match=r"b.xlsx sheet 'Sheet' row 3 \(Sample MI\), column 'CO2': the boolean True"):
        kemtrav.saturation_pressure(kemtrav.read_table(tmp_path / "b.xlsx"), T=1200)


def semicolons(text: str) -> str:
    return "\n".join(";".join(c.replace(".", ",") for c in line.split(",")) for line in text.splitlines()) + "\n"


@pytest.mark.parametrize("cell, column, message", [
    ("1.500", "CO2", r"'1.500', a point in a file of decimal commas: a thousands separator or a decimal point\? "
                     r"\(write 1500 or 1,500\)"),
    ("1.500,5", "CO2", r"'1.500,5', a thousands separator, which is not read \(write 1500,5\)"),
    ("1.170", "T_C", r"'1.170', a point in a file of decimal commas"),
])
def test_a_thousands_separator_in_a_file_of_decimal_commas_is_refused_naming_the_cell(cell, column, message):
    text = semicolons(analyses(["a", "b", "c"]).replace(",Notes\n", ",T_C\n").replace(",\n", ",1200\n"))
    rows = text.splitlines()
    header = rows[0].split(";")
    second = rows[2].split(";")
    second[header.index(column)] = cell
    rows[2] = ";".join(second)
    with pytest.raises(TableError, match=rf"line 3 \(Sample b\), column '{column}': {message}"):
        kemtrav.saturation_pressure(kemtrav.read_table(io.StringIO("\n".join(rows) + "\n")))
    # A point that cannot be a thousands separator is a decimal point, as before.
    rows[2] = rows[2].replace(cell, "1.5" if column == "CO2" else "1170")
    kemtrav.saturation_pressure(kemtrav.read_table(io.StringIO("\n".join(rows) + "\n")))


@pytest.mark.parametrize("header, read", [
    (f"Sample,{OXIDES},H2O,CO2,SiO2", r"a.csv: columns 2 \(B\) and 14 \(N\) are both headed 'SiO2'"),
    (f"Notes,{OXIDES},H2O,CO2,Notes", r"a.csv: columns 1 \(A\) and 14 \(N\) are both headed 'Notes'"),
])
def test_two_columns_of_one_header_are_refused_naming_both(tmp_path, header, read):
    text = analyses(["a", "b", "c"]).splitlines()
    (tmp_path / "a.csv").write_text("\n".join([header] + text[1:]) + "\n")
    with pytest.raises(TableError, match=read):
        kemtrav.read_table(tmp_path / "a.csv")
    # A table pandas read itself names the second SiO2.1: leaving it out does not choose one silently.
    if "SiO2" in header.split(",")[-1]:
        frame = pd.read_csv(tmp_path / "a.csv")
        with pytest.raises(TableError, match=r"column 'SiO2.1': a second column headed 'SiO2'"):
            kemtrav.saturation_pressure(frame, T=1200, ignore=["SiO2.1"])
    done = run("satp", "a.csv", "--T-C", "1200", "--ignore", "SiO2.1", cwd=tmp_path)
    assert done.returncode == 1 and "both headed" in done.stderr and "Traceback" not in done.stderr


def test_two_columns_of_one_header_in_a_workbook_are_refused(tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    book = openpyxl.Workbook()
    book.active.append(["Sample", "SiO2", "SiO2"])
    book.save(tmp_path / "a.xlsx")
    with pytest.raises(TableError, match=r"a.xlsx sheet 'Sheet': columns B and C are both headed 'SiO2'"):
        kemtrav.read_table(tmp_path / "a.xlsx")


@pytest.mark.parametrize("column", ["SiO2_err", "CO2_ppm_err", "H2O_sd", "CO2 (1σ)"])
def test_columns_of_analytical_errors_are_kept_as_written(column):
    text = analyses(["a", "b", "c"]).replace(",Notes\n", f",{column}\n").replace(",\n", ",0.50\n")
    out = kemtrav.saturation_pressure(kemtrav.read_table(io.StringIO(text)), T=1200)
    assert out[column].tolist() == ["0.50"] * 3
    assert (out["status"] == "ok").all()


openpyxl = pytest.importorskip("openpyxl")


def _basalts(path, cell=None, stored=None):
    """A workbook of three basalts with a column Notes; with `cell`, that cell
    holds a formula, saved as a spreadsheet program saves it: `stored` is the
    XML of the cell after its formula (None: without a computed value, as a
    program that does not calculate saves it)."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["Sample"] + OXIDES.split(",") + ["H2O", "CO2", "Notes"])
    for name in ("MI-1", "MI-2", "MI-3"):
        sheet.append([name] + [float(v) for v in BASALT] + [2.1, 850, None])
    if cell:
        sheet[cell] = "=100-49.5"
    book.save(path)
    if stored is not None:
        with zipfile.ZipFile(path) as z:
            parts = {i.filename: z.read(i) for i in z.infolist()}
        xml, count = re.subn(rf'<c r="{cell}"[^>]*><f>(.*?)</f><v\s*/?>(?:</v>)?</c>',
                             lambda m: stored.format(cell=cell, formula=m.group(1)),
                             parts["xl/worksheets/sheet1.xml"].decode())
        assert count == 1, xml
        parts["xl/worksheets/sheet1.xml"] = xml.encode()
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, content in parts.items():
                z.writestr(name, content)


def test_a_formula_without_a_stored_value_is_refused_naming_its_cell(tmp_path):
    _basalts(tmp_path / "f.xlsx", cell="B3")
    with pytest.raises(TableError, match=r"f.xlsx sheet 'Sheet' cell B3: a formula without a stored value"):
        kemtrav.read_table(tmp_path / "f.xlsx")
    _basalts(tmp_path / "notes.xlsx", cell="N2")
    with pytest.raises(TableError, match=r"notes.xlsx sheet 'Sheet' cell N2: a formula without a stored value"):
        kemtrav.read_table(tmp_path / "notes.xlsx")


@pytest.mark.parametrize("cell, stored", [
    ("B3", '<c r="{cell}"><f>{formula}</f><v>50.5</v></c>'),
    # A formula whose result is the empty text.
    ("N2", '<c r="{cell}" t="str"><f>{formula}</f><v></v></c>'),
])
def test_a_formula_is_the_value_stored_with_it(tmp_path, cell, stored):
    _basalts(tmp_path / "stored.xlsx", cell=cell, stored=stored)
    _basalts(tmp_path / "plain.xlsx")
    pd.testing.assert_frame_equal(kemtrav.read_table(tmp_path / "stored.xlsx"),
                                  kemtrav.read_table(tmp_path / "plain.xlsx"), check_exact=True)


def test_a_stray_cell_far_beyond_the_table_is_refused_before_reading(tmp_path):
    _basalts(tmp_path / "stray.xlsx")
    book = openpyxl.load_workbook(tmp_path / "stray.xlsx")
    book.active["XFD1048576"] = "x"
    book.save(tmp_path / "stray.xlsx")
    assert (tmp_path / "stray.xlsx").stat().st_size < 10_000
    with pytest.raises(TableError, match=r"stray.xlsx sheet 'Sheet': a value in cell XFD1048576, beyond the 1,000 "
                                         r"columns"):
        kemtrav.read_table(tmp_path / "stray.xlsx")


@pytest.mark.parametrize("limit, value, message", [
    ("MAX_SHEET_CELLS", 30, r"the values reach row 3 and column N, more than the 30 cells"),
    ("MAX_WORKBOOK_BYTES", 1000, r"the workbook's parts hold [\d,]+ bytes uncompressed, more than the 1,000"),
    ("MAX_FILE_BYTES", 1000, r"more than the 1,000 a table may have"),
])
def test_workbooks_beyond_the_limits_are_refused(tmp_path, monkeypatch, limit, value, message):
    _basalts(tmp_path / "big.xlsx")
    monkeypatch.setattr(reading, limit, value)
    with pytest.raises(TableError, match=message):
        kemtrav.read_table(tmp_path / "big.xlsx")


def test_a_stream_beyond_the_limit_is_refused(monkeypatch):
    monkeypatch.setattr(reading, "MAX_FILE_BYTES", 100)
    with pytest.raises(TableError, match="more than the 100 bytes a table may have"):
        kemtrav.read_table(io.StringIO(analyses(["a", "b", "c"])))


@pytest.mark.parametrize("command", [["satp", "/dev/zero", "--T-C", "1200"], ["plot", "/dev/zero"]])
def test_a_device_as_input_is_one_line_of_error(tmp_path, command):
    done = run(*command, cwd=tmp_path, timeout=60)
    assert done.returncode == 1
    assert done.stderr == "kemtrav: /dev/zero: a device, not a file of a table\n"


def test_a_pipe_is_read_once_and_its_hash_is_that_of_what_was_read(tmp_path):
    text = analyses(["001", "MI-2", "MI-3"])
    (tmp_path / "a.csv").write_text(text)
    digest = hashlib.sha256(text.encode()).hexdigest()
    os.mkfifo(tmp_path / "fifo.csv")
    for meta in ([], ["--meta", "m.json"]):
        writer = threading.Thread(target=(tmp_path / "fifo.csv").write_text, args=(text,))
        writer.start()
        done = run("satp", "fifo.csv", "--T-C", "1200", "-o", "r.csv", *meta, cwd=tmp_path, timeout=60)
        writer.join()
        assert done.returncode == 0, done.stderr
    assert f'"sha256": "{digest}"' in (tmp_path / "m.json").read_text()
    piped = run("satp", "/dev/stdin", "--T-C", "1200", "--meta", "p.json", cwd=tmp_path, input=text, timeout=60)
    assert piped.returncode == 0, piped.stderr
    assert f'"sha256": "{digest}"' in (tmp_path / "p.json").read_text()


# Title rows above the header: found when they hold few cells, or given as header_row.

TITLED = "Melt inclusions of the 2021 eruption\nanalyst,A. B.\n\n" + analyses(["MI-1", "MI-2", "MI-3"])


def test_title_rows_above_the_header_of_a_csv_are_passed_over():
    plain = kemtrav.read_table(io.BytesIO(analyses(["MI-1", "MI-2", "MI-3"]).encode()))
    titled = kemtrav.read_table(io.BytesIO(TITLED.encode()))
    pd.testing.assert_frame_equal(titled, plain, check_exact=True)
    assert titled.attrs["kemtrav_source"]["header_line"] == 4
    # Rows are named by their lines in the file.
    bad = TITLED.replace(",1200,", ",n.d.,")
    with pytest.raises(TableError, match=r"table line 6 \(Sample MI-2\), column 'CO2'"):
        kemtrav.saturation_pressure(kemtrav.read_table(io.BytesIO(bad.encode())), T=1200)


def test_the_header_row_given():
    text = "a,b,c,d\n1,2,3,4\n" + analyses(["MI-1", "MI-2", "MI-3"])
    with pytest.raises(TableError, match=r"the header of table is on line 3\? give header_row=3"):
        kemtrav.saturation_pressure(kemtrav.read_table(io.BytesIO(text.encode())), T=1200)
    table = kemtrav.read_table(io.BytesIO(text.encode()), header_row=3)
    assert table["Sample"].tolist() == ["MI-1", "MI-2", "MI-3"]
    with pytest.raises(TableError, match=r"header_row=9: the file has 6 lines"):
        kemtrav.read_table(io.BytesIO(text.encode()), header_row=9)


def test_title_rows_above_the_header_of_a_sheet(tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["Table 2. Melt inclusions"])
    sheet.append([])
    rows = [line.split(",") for line in analyses(["MI-1", "MI-2", "MI-3"]).splitlines()]
    sheet.append(rows[0])
    for row in rows[1:]:
        sheet.append([row[0]] + [float(c) for c in row[1:-1]] + [row[-1] or None])
    book.save(tmp_path / "t.xlsx")
    table = kemtrav.read_table(tmp_path / "t.xlsx")
    assert list(table.columns[:3]) == ["Sample", "SiO2", "TiO2"] and len(table) == 3
    assert kemtrav.read_table(tmp_path / "t.xlsx", header_row=3)["Sample"].tolist() == ["MI-1", "MI-2", "MI-3"]
    with pytest.raises(TableError, match=r"t.xlsx sheet 'Sheet' row 5 \(Sample MI-2\), column 'CO2'"):
        kemtrav.saturation_pressure(table.assign(CO2=[850.0, "x", 400.0]), T=1200)


@pytest.mark.parametrize("text", ["", "\n\n", ",,,\n"])
def test_an_empty_file_is_named(tmp_path, text):
    (tmp_path / "e.csv").write_text(text)
    with pytest.raises(TableError, match=r"e\.csv: an empty file"):
        kemtrav.read_table(tmp_path / "e.csv")


def test_an_empty_sheet_is_named(tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    openpyxl.Workbook().save(tmp_path / "e.xlsx")
    with pytest.raises(TableError, match=r"e\.xlsx sheet 'Sheet': no cells"):
        kemtrav.read_table(tmp_path / "e.xlsx")
