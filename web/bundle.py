"""The page's files into build-web/: index.html and page.js as they are, and
engine.js holding the worker's whole script (the module, with the
WebAssembly inside it, then worker.js) as one text, from which the page
makes its worker."""

import json
import pathlib
import shutil
import sys

module, page, out = (pathlib.Path(a) for a in sys.argv[1:4])
out.mkdir(parents=True, exist_ok=True)
worker = module.read_text(encoding="utf-8") + "\n" + (page / "worker.js").read_text(encoding="utf-8")
engine = ("// The worker's script: the kemtrav library as WebAssembly and the worker.\n"
          f"var KEMTRAV_WORKER = {json.dumps(worker)};\n")
# Written beside and renamed, so that a page being served never reads half a file.
for name, text in (("engine.js", engine),):
    part = out / f".{name}.part"
    part.write_text(text, encoding="utf-8")
    part.replace(out / name)
for name in ("index.html", "page.js", "figures.js", "xlsx.js"):
    shutil.copyfile(page / name, out / f".{name}.part")
    (out / f".{name}.part").replace(out / name)
