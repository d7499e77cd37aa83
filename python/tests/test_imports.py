"""The import graph of the package, read from its source: the imports run
one way (no circle, also through an import inside a function), no module
takes another module's private name (`_name`), and an import inside a
function only puts off a module that loads a heavy optional dependency
(matplotlib, dask).  The compiled extension (_kemtrav) is no Python module
of the package: every module takes it."""

import ast
import pathlib

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parents[1] / "kemtrav"
# The dependencies whose import takes long: a module that loads one may be imported inside a function.
HEAVY = ("matplotlib", "dask", "distributed")
EXTENSION = "_kemtrav"


def _private(name: str) -> bool:
    return name.startswith("_") and not (name.startswith("__") and name.endswith("__")) and name != EXTENSION


def read_graph(package: pathlib.Path) -> dict:
    """Every module of the package (by name) -> its imports of the package:
    a list of (module imported, name taken or None, imported inside a
    function, line), with the private attributes read off an imported module
    as names taken; and the third-party packages it imports at module level."""
    modules = {p.stem for p in package.glob("*.py")}
    graph = {}
    for path in sorted(package.glob("*.py")):
        tree = ast.parse(path.read_text(encoding="utf-8"), str(path))
        inside = set()
        for node in ast.walk(tree):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
                inside.update(id(n) for n in ast.walk(node) if n is not node)
        edges, external, aliases = [], set(), {}
        for node in ast.walk(tree):
            deferred = id(node) in inside
            if isinstance(node, ast.Import):
                for alias in node.names:
                    top, _, rest = alias.name.partition(".")
                    if top == package.name and rest.split(".")[0] in modules:
                        edges.append((rest.split(".")[0], None, deferred, node.lineno))
                    elif not deferred:
                        external.add(top)
            elif isinstance(node, ast.ImportFrom):
                base = node.module or ""
                if node.level == 0 and base.split(".")[0] != package.name:
                    if not deferred:
                        external.add(base.split(".")[0])
                    continue
                if node.level == 0:
                    base = base.partition(".")[2]
                if base:
                    target = base.split(".")[0]
                    if target in modules:
                        for alias in node.names:
                            edges.append((target, alias.name, deferred, node.lineno))
                    continue
                for alias in node.names:  # from . import x
                    if alias.name in modules:
                        edges.append((alias.name, None, deferred, node.lineno))
                        aliases[alias.asname or alias.name] = alias.name
        for node in ast.walk(tree):
            if (isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id in aliases
                    and _private(node.attr)):
                # A name read off a module imported already: no import of its own.
                edges.append((aliases[node.value.id], node.attr, False, node.lineno))
        graph[path.stem] = {"imports": edges, "external": external}
    return graph


def circles(graph: dict) -> list:
    """The circles of imports (each a list of modules, the first again at the
    end), one per group of modules that import each other."""
    edges = {m: sorted({t for t, _, _, _ in g["imports"] if t != m and t in graph}) for m, g in graph.items()}
    found, done = [], set()
    for start in sorted(graph):
        # A path from start back to start through modules not yet reported.
        stack, seen = [(start, [start])], {start}
        while stack:
            module, trail = stack.pop()
            for t in edges[module]:
                if t == start:
                    cycle = trail + [start]
                    if not set(cycle) & done:
                        found.append(cycle)
                        done.update(cycle)
                    stack = []
                    break
                if t not in seen and t not in done:
                    seen.add(t)
                    stack.append((t, trail + [t]))
    return found


def private_imports(graph: dict) -> list:
    return [f"{m}.py:{line} takes {t}.{name}" for m, g in graph.items()
            for t, name, _, line in g["imports"] if name is not None and _private(name) and t != m]


def heavy_modules(graph: dict) -> set:
    """The modules that load a heavy dependency when imported (at module
    level, or through a module they import at module level)."""
    heavy = {m for m, g in graph.items() if set(HEAVY) & g["external"]}
    while True:
        more = {m for m, g in graph.items() if m not in heavy
                and any(t in heavy for t, _, deferred, _ in g["imports"] if not deferred)}
        if not more:
            return heavy
        heavy |= more


def needless_deferred(graph: dict) -> list:
    heavy = heavy_modules(graph)
    return [f"{m}.py:{line} imports {t} inside a function" for m, g in graph.items()
            for t, _, deferred, line in g["imports"] if deferred and t not in heavy and t != EXTENSION]


def test_the_package_imports_one_way():
    graph = read_graph(PACKAGE)
    assert {"tables", "models", "uncertainty"} <= set(graph)
    found = {"circles": circles(graph), "private": private_imports(graph), "deferred": needless_deferred(graph)}
    assert found == {"circles": [], "private": [], "deferred": []}


# Small packages of the faults the reading must find: (files, circles, private imports, needless deferred imports).
FAULTS = [
    pytest.param({"a.py": "from . import b\n", "b.py": "def f():\n    from .a import g\n"},
                 [["a", "b", "a"]], [], ["b.py:2 imports a inside a function"], id="circle-hidden-in-a-function"),
    pytest.param({"a.py": "from .b import c\n", "b.py": "from .c import x\n", "c.py": "import pkg.a\n"},
                 [["a", "b", "c", "a"]], [], [], id="circle-of-three-absolute"),
    pytest.param({"a.py": "from .b import _hidden, shown\n", "b.py": ""},
                 [], ["a.py:1 takes b._hidden"], [], id="private-name-from-import"),
    pytest.param({"a.py": "from . import b as _b\nx = _b._hidden\n", "b.py": ""},
                 [], ["a.py:2 takes b._hidden"], [], id="private-attribute-of-a-module"),
    pytest.param({"a.py": "def f():\n    from . import b\n", "b.py": "import matplotlib\n"},
                 [], [], [], id="deferred-heavy-module"),
    pytest.param({"a.py": "def f():\n    from . import c\n", "b.py": "import dask.dataframe\n",
                  "c.py": "from . import b\n"}, [], [], [], id="deferred-module-heavy-through-another"),
    pytest.param({"a.py": "from . import _kemtrav\nfrom ._kemtrav import __version__\nx = _kemtrav._y\n"},
                 [], [], [], id="extension-module"),
]


@pytest.mark.parametrize("files, expected_circles, expected_private, expected_deferred", FAULTS)
def test_the_reading_finds(tmp_path, files, expected_circles, expected_private, expected_deferred):
    package = tmp_path / "pkg"
    package.mkdir()
    for name, text in files.items():
        (package / name).write_text(text)
    graph = read_graph(package)
    assert circles(graph) == expected_circles
    assert private_imports(graph) == expected_private
    assert needless_deferred(graph) == expected_deferred
