"""Runs the code blocks of one Markdown file as a reader would, in the order
they stand, and writes what became of each block to a JSON report.

    python3 docs_runner.py DOC.md REPORT.json

The working directory is where the reader stands: a scratch copy of the
source tree (test_docs.py makes it, with the program on PATH and the package
importable).  Kinds of block, by the word after the opening fence:

- ``sh``: run by bash with -e and -o pipefail, each block in a shell of its
  own started in the working directory (a block that needs a folder says
  ``cd`` itself); paths under /tmp/ are taken to this run's own temporary
  folder, so that runs side by side do not meet there;
- ``python``: executed in one namespace per file, block after block, so a
  later block sees the names of the earlier ones;
- ``cpp``: a block holding ``int main`` is a whole program, compiled against
  the installed library (a CMake project with find_package) and run where it
  stands; the other blocks are fragments, put in that order into the body of
  one main() (their #include lines above it) and compiled and run at the end
  of the file; a ``cmake`` block is the tail of that project's
  CMakeLists.txt (after ``add_executable(my_program ...)``);
- a block without a word (or ``text``) is shown text; it is checked only
  when marked ``<!-- output -->``: it must then stand, line for line, in the
  standard output of the block run last.

A block marked ``<!-- not run: reason -->`` on the line before it (blank
lines between are allowed) is left out, with its reason in the report.
"""

import contextlib
import io
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import traceback

FENCE = re.compile(r"^(?P<indent> *)```(?P<lang>[A-Za-z0-9+_-]*)\s*$")
MARK = re.compile(r"^<!--\s*(?P<what>not run|output)\s*(?::\s*(?P<reason>.*?))?\s*-->\s*$")
RUN = {"sh", "python", "cpp", "cmake"}
TEXT = {"", "text"}


def blocks(text: str):
    """The fenced blocks of a Markdown text: dicts with the line of the
    opening fence (1-based), the word after it, the text, and the mark on
    the line before (``not run`` with its reason, ``output``) if any."""
    lines = text.splitlines()
    found = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        indent = len(opening["indent"])
        j = i + 1
        while j < len(lines) and lines[j].strip() != "```":
            j += 1
        if j == len(lines):
            raise ValueError(f"line {i + 1}: a block that is never closed")
        body = "\n".join(line[indent:] if line[:indent].strip() == "" else line for line in lines[i + 1:j]) + "\n"
        k = i - 1
        while k >= 0 and not lines[k].strip():
            k -= 1
        mark = MARK.match(lines[k].strip()) if k >= 0 else None
        found.append({"line": i + 1, "lang": opening["lang"], "text": body,
                      "mark": mark["what"] if mark else None, "reason": (mark["reason"] or "") if mark else ""})
        i = j + 1
    return found


def shown_in(shown: str, output: str) -> bool:
    """Whether the lines of a shown block stand one after the other in the
    output (trailing blanks aside)."""
    want = [line.rstrip() for line in shown.strip("\n").splitlines()]
    have = [line.rstrip() for line in output.splitlines()]
    return any(have[k:k + len(want)] == want for k in range(len(have) - len(want) + 1))


class Runner:
    def __init__(self, doc: pathlib.Path, scratch: pathlib.Path):
        self.doc = doc
        self.scratch = scratch
        self.namespace = {"__name__": "__main__"}
        self.fragments = []
        self.cmake = None
        self.last_output = None
        self.programs = 0

    def tmp(self, text: str) -> str:
        return re.sub(r"(?<![\w./])/tmp(?=/|\s|$)", f"{self.scratch}/tmp", text, flags=re.M)

    def sh(self, text):
        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", self.tmp(text)], capture_output=True,
                              text=True, timeout=600, stdin=subprocess.DEVNULL)
        self.last_output = done.stdout
        if done.returncode != 0:
            return f"exit status {done.returncode}\n--- stdout\n{done.stdout[-3000:]}\n--- stderr\n{done.stderr[-3000:]}"
        return None

    def python(self, text, line):
        out = io.StringIO()
        try:
            with contextlib.redirect_stdout(out):
                exec(compile(text, f"{self.doc}:{line}", "exec"), self.namespace)
        except BaseException:  # a block's KeyboardInterrupt or SystemExit is its failure too
            return traceback.format_exc(limit=-6)
        finally:
            self.last_output = out.getvalue()
            if "matplotlib.pyplot" in sys.modules:
                sys.modules["matplotlib.pyplot"].close("all")
        return None

    def prefix(self):
        """The library installed from the build the tests run against, once
        per file."""
        where = self.scratch / "kemtrav-prefix"
        if not where.exists():
            subprocess.run(["cmake", "--install", os.environ["KEMTRAV_DOCS_BUILD"], "--prefix", str(where)],
                           check=True, capture_output=True, text=True)
        return where

    def program(self, source: str, cmake_tail: str | None):
        """Builds a C++ program against the installed library and runs it."""
        self.programs += 1
        folder = self.scratch / "tmp" / f"cpp-{self.programs}"
        folder.mkdir(parents=True)
        (folder / "main.cpp").write_text(source)
        tail = cmake_tail or ("find_package(kemtrav 0.2 REQUIRED)\n"
                              "target_link_libraries(my_program PRIVATE kemtrav::kemtrav)\n")
        (folder / "CMakeLists.txt").write_text(
            "cmake_minimum_required(VERSION 3.20)\nproject(doc_example CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
            "set(CMAKE_CXX_STANDARD_REQUIRED ON)\nadd_executable(my_program main.cpp)\n" + tail)
        for step in (["cmake", "-S", str(folder), "-B", str(folder / "build"), "-G", "Ninja",
                      f"-DCMAKE_PREFIX_PATH={self.prefix()}"],
                     ["cmake", "--build", str(folder / "build")]):
            done = subprocess.run(step, capture_output=True, text=True)
            if done.returncode != 0:
                numbered = "\n".join(f"{n:4} {s}" for n, s in enumerate(source.splitlines(), 1))
                return f"{' '.join(step[:2])} failed:\n{done.stdout[-4000:]}{done.stderr[-4000:]}\n{numbered}"
        done = subprocess.run([str(folder / "build" / "my_program")], capture_output=True, text=True, timeout=120)
        self.last_output = done.stdout
        if done.returncode != 0:
            return f"exit status {done.returncode}\n{done.stdout[-2000:]}{done.stderr[-2000:]}"
        return None

    def joined_fragments(self):
        includes = [s for b in self.fragments for s in b.splitlines() if s.startswith("#include")]
        body = ["\n".join(s for s in b.splitlines() if not s.startswith("#include")) for b in self.fragments]
        return "\n".join(includes) + "\n\nint main() {\n" + "\n".join(body) + "\n}\n"

    def run(self):
        report = []
        for b in blocks(self.doc.read_text(encoding="utf-8")):
            entry = {"line": b["line"], "lang": b["lang"], "mark": b["mark"], "reason": b["reason"], "failure": None}
            report.append(entry)
            lang = b["lang"]
            if b["mark"] == "not run":
                continue
            start = time.monotonic()
            if lang not in RUN and lang not in TEXT:
                entry["failure"] = f"a block of the unknown kind {lang!r}: name it sh, python, cpp or cmake"
            elif lang == "sh":
                entry["failure"] = self.sh(b["text"])
            elif lang == "python":
                entry["failure"] = self.python(b["text"], b["line"])
            elif lang == "cpp" and re.search(r"\bint main\s*\(", b["text"]):
                entry["failure"] = self.program(b["text"], None)
            elif lang == "cpp":
                self.fragments.append(b["text"])
            elif lang == "cmake":
                self.cmake = b["text"]
            elif b["mark"] == "output":
                if self.last_output is None:
                    entry["failure"] = "an output block before any block was run"
                elif not shown_in(b["text"], self.last_output):
                    entry["failure"] = f"the output shown is not what the block above wrote:\n{self.last_output[-3000:]}"
            entry["seconds"] = round(time.monotonic() - start, 2)
        if self.fragments:
            entry = {"line": 0, "lang": "cpp", "mark": None, "reason": "", "failure": None}
            entry["failure"] = self.program(self.joined_fragments(), self.cmake)
            report.append(entry)
        return report


def main():
    doc, report = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2])
    scratch = pathlib.Path(os.environ.get("KEMTRAV_DOCS_SCRATCH") or tempfile.mkdtemp())
    (scratch / "tmp").mkdir(parents=True, exist_ok=True)
    os.environ.setdefault("MPLBACKEND", "Agg")
    report.write_text(json.dumps(Runner(doc, scratch).run(), indent=1))


if __name__ == "__main__":
    main()
