"""Figures: the H2O-CO2 diagram of a melt (isobars, isopleths, samples,
degassing paths), the figure of one or more paths against pressure or
temperature, and the figure of independent records (one point each).

matplotlib draws them with its non-interactive Agg backend.

Units: the diagram takes its temperature and pressures with the unit in the
keyword (T_C= or T_K=, pressures_MPa= or pressures_Pa=); the path and record
figures take the library's results, or tables whose column names carry the
unit (P_MPa, T_K, H2O_melt_wt, ...).
"""

import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402

from . import _kemtrav, calculations, columns, units  # noqa: E402
from .tables import sample_column  # noqa: E402
from .output_table import COLUMNS  # noqa: E402,F401
from .units import ZERO_CELSIUS_K

LABEL_BOX = dict(boxstyle="round,pad=0.15", facecolor="white", edgecolor="none", alpha=0.85)
# Lowest pressure in Pa accepted by the diagram: a lower value is a pressure
# given in MPa (or bar) where Pa was asked for.
LOWEST_PRESSURE_PA = 1e3
# Lowest temperature in K accepted by the diagram (0 degrees C): a lower value
# is a temperature in degrees C given where K was asked for.
LOWEST_TEMPERATURE_K = ZERO_CELSIUS_K
# Isobars: fluid compositions are added between neighbouring points where
# the curve turns by more than this (degrees, in the axes' own scale).
ISOBAR_MAX_TURN_DEG = 1.0
ISOBAR_MAX_POINTS = 400


def _ok(point) -> bool:
    ok = point.ok
    return bool(ok() if callable(ok) else ok)


def _curve(points):
    """H2O (wt %) and CO2 (ppm) of the points of a curve whose status is ok."""
    ok = [p for p in points if _ok(p)]
    return columns.form("H2O_melt_wt", ok), columns.form("CO2_melt_ppm", ok)


def _turns(h, c):
    """Turning angle (degrees) at each interior point of the polyline (h, c),
    each axis scaled by the largest value on the curve."""
    hs = h / (np.max(np.abs(h)) or 1.0)
    cs = c / (np.max(np.abs(c)) or 1.0)
    a = np.arctan2(np.diff(cs), np.diff(hs))
    d = np.degrees(np.abs(np.diff(a)))
    return np.minimum(d, 360.0 - d)


def isobar_points(melt, pressure_Pa, temperature_K, points=41, threads=1, max_turn_deg=ISOBAR_MAX_TURN_DEG,
                  max_points=ISOBAR_MAX_POINTS):
    """The points of an isobar whose status is ok, from pure H2O to pure CO2
    (the library's results). It starts from `points` fluid compositions
    evenly spaced in H2O mole fraction (kemtrav.isobar) and adds the
    compositions halfway between neighbours wherever the drawn curve turns
    by more than max_turn_deg at a point (each axis scaled by its largest
    value), up to max_points: the curve bends sharply near the pure-CO2 end,
    where even steps in mole fraction draw a kink. A composition whose
    result is not ok is left out, the quarter points of its interval are
    tried once, and the interval is not divided again."""
    first = _kemtrav.isobar(melt, float(pressure_Pa), float(temperature_K), int(points), int(threads))
    last = len(first) - 1
    # The library's compositions: from pure H2O, the last exactly pure CO2.
    curve = [(0.0 if k == last else 1.0 - k / last, p) for k, p in enumerate(first) if _ok(p)]
    failed = set()
    while len(curve) < max_points:
        x = np.array([t[0] for t in curve])
        h, c = _curve([t[1] for t in curve])
        if len(x) < 3:
            break
        bent = np.nonzero(_turns(h, c) > max_turn_deg)[0] + 1
        wanted = set()
        for i in bent:
            sides = [(x[i - 1], x[i]), (x[i], x[i + 1])]
            if any(key in failed for key in sides):
                continue  # the turn at the edge of a gap stays
            wanted.update(key for key in sides if key[0] - key[1] > 1e-6)
        wanted = sorted(wanted)[:max_points - len(curve)]
        if not wanted:
            break
        mids = [0.5 * (a + b) for a, b in wanted]
        results = _kemtrav.dissolved_at_fluid_batch(melt, float(pressure_Pa), float(temperature_K), mids,
                                                    int(threads) if threads else 0)
        retry = []
        for key, m, r in zip(wanted, mids, results):
            if _ok(r):
                curve.append((m, r))
            else:
                # The quarter points once: results that are not ok lie next
                # to pure CO2, and one of them may still be outside.
                failed.add(key)
                retry += [0.25 * key[0] + 0.75 * key[1], 0.75 * key[0] + 0.25 * key[1]]
        if retry:
            results = _kemtrav.dissolved_at_fluid_batch(melt, float(pressure_Pa), float(temperature_K), retry,
                                                        int(threads) if threads else 0)
            curve += [(m, r) for m, r in zip(retry, results) if _ok(r)]
        curve.sort(key=lambda t: -t[0])
    return [t[1] for t in curve]


_NAME_COLUMNS = ("sample", "name", "id", "label", "sample_name", "analysis")


def name_column(df: pd.DataFrame):
    """The column of a table that names its samples: Sample, Name, ID, Label
    (any case), else the first column of text; None if there is none."""
    by_lower = {str(c).lower(): c for c in df.columns}
    for n in _NAME_COLUMNS:
        if n in by_lower:
            return by_lower[n]
    for c in df.columns:
        if df[c].dtype == object:
            return c
    return None


def _samples_xy(samples):
    """H2O (wt %), CO2 (ppm) and names (None when there are none) of measured
    samples: a DataFrame (or a dict of columns) with H2O_wt or H2O and
    CO2_ppm or CO2 (names from Sample, Name, ... as name_column), or pairs."""
    if isinstance(samples, (pd.DataFrame, dict)):
        df = pd.DataFrame(samples)
        by_lower = {str(c).lower(): c for c in df.columns}
        h = by_lower.get("h2o_wt", by_lower.get("h2o"))
        c = by_lower.get("co2_ppm", by_lower.get("co2"))
        if h is None or c is None:
            raise ValueError("samples need the columns H2O_wt (or H2O) and CO2_ppm (or CO2)")
        names = name_column(df)
        return (df[h].to_numpy(dtype=float), df[c].to_numpy(dtype=float),
                None if names is None else [str(v) for v in df[names]])
    a = np.asarray(samples, dtype=float).reshape(-1, 2)
    return a[:, 0], a[:, 1], None


def path_table(states) -> pd.DataFrame:
    """A degassing path as a DataFrame with the columns of the output table
    (kemtrav.columns.LAYOUTS["figure"]): a DataFrame (from read_output_table)
    as it is, a table of kemtrav.paths converted, or the library's path
    steps (saturation states) converted to the same units, with
    log10_visc_melt_Pas."""
    if isinstance(states, pd.DataFrame):
        # A table of kemtrav.paths (a published model's has no gas volume: its fluid weight fraction).
        if "gas_vol_frac" in states.columns or "fluid_wt_frac" in states.columns:
            return _from_path_rows(states)
        return states
    if not len(states):
        return pd.DataFrame()
    table = columns.build("figure", states)
    for name in ("log10_visc_melt_Pas", "log10_visc_magma_Pas"):
        table[name] = _gaps(table[name])
    return pd.DataFrame(table)


def _from_path_rows(rows: pd.DataFrame) -> pd.DataFrame:
    """A path of kemtrav.paths (fractions, P in MPa or bar, T in C or K) in
    the columns of the output table: each column, or its quantity in the
    path table's unit converted (CO2_total_ppm as CO2_total_wt, gas_vol_frac
    as gas_vol in vol %, ...; see kemtrav.columns)."""
    out = pd.DataFrame(index=rows.index)
    for name in columns.names("figure"):
        values = columns.same_quantity(rows, name)
        if values is not None:
            out[name] = values
    return out


def _gaps(values):
    """A log10 viscosity for drawing: what is not a finite number (a zero or
    infinite viscosity) a gap in the line."""
    values = np.asarray(values, dtype=float)
    return np.where(np.isfinite(values), values, math.nan)


def _paths(paths):
    """(label, table) of each degassing path: one path (list of steps or a
    DataFrame), a list of paths, or a dict label -> path."""
    if paths is None:
        return []
    if isinstance(paths, dict):
        return [(str(k), path_table(v)) for k, v in paths.items()]
    if isinstance(paths, pd.DataFrame) or (len(paths) and not isinstance(paths[0], (list, tuple, pd.DataFrame))):
        return [("degassing path", path_table(paths))]
    return [(f"degassing path {i + 1}" if len(paths) > 1 else "degassing path", path_table(p))
            for i, p in enumerate(paths)]


def _given(name, values):
    """The one of the keyword values that is given; TypeError without one or with several."""
    given = [(k, v) for k, v in values.items() if v is not None]
    if len(given) != 1:
        keys = " or ".join(f"{k}=" for k in values)
        if not given:
            raise TypeError(f"h2o_co2_diagram needs the {name} with its unit: {keys}")
        raise TypeError(f"h2o_co2_diagram takes the {name} once: {keys}, not " +
                        " and ".join(f"{k}=" for k, _ in given))
    return given[0]


def diagram_conditions(T_K=None, pressures_Pa=None, *, T_C=None, pressures_MPa=None, pressures_bar=None):
    """The temperature (K) and the pressures (Pa, ascending) of a diagram
    from one temperature and one list of pressures, each with its unit.
    Values that cannot be meant in the unit given raise ValueError."""
    unit, T = _given("temperature", {"T_C": T_C, "T_K": T_K})
    T = float(T)
    T_K = T + ZERO_CELSIUS_K if unit == "T_C" else T
    if not math.isfinite(T_K) or T_K < LOWEST_TEMPERATURE_K:
        hint = " (a temperature in degrees C? pass T_C=)" if unit == "T_K" else ""
        raise ValueError(f"{unit}={T:g} is below 0 degrees C: no silicate melt{hint}")
    unit, P = _given("pressures", {"pressures_MPa": pressures_MPa, "pressures_bar": pressures_bar,
                                   "pressures_Pa": pressures_Pa})
    values = [float(p) for p in np.atleast_1d(np.asarray(P, dtype=float))]
    if not values:
        raise ValueError(f"{unit}: no pressures")
    pa = [p * units.PA_PER[unit.removeprefix("pressures_")] for p in values]
    if any(not math.isfinite(p) or p <= 0 for p in pa):
        raise ValueError(f"{unit}={values}: pressures must be finite and above 0")
    if unit == "pressures_Pa" and min(pa) < LOWEST_PRESSURE_PA:
        raise ValueError(f"pressures_Pa={values}: a pressure below {LOWEST_PRESSURE_PA:g} Pa cannot be meant; "
                         f"are the pressures in MPa or bar? pass pressures_MPa={values} or pressures_bar=")
    if unit == "pressures_MPa" and max(pa) > _kemtrav.MAX_PRESSURE_PA:
        raise ValueError(f"pressures_MPa={values}: above the model's highest pressure "
                         f"({_kemtrav.MAX_PRESSURE_PA / units.PA_PER_MPA:g} MPa); these look like Pa: "
                         "pass pressures_Pa=")
    return T_K, sorted(pa)


def h2o_co2_diagram(melt, T_K=None, pressures_Pa=None, isopleths=(0.2, 0.4, 0.6, 0.8), samples=None, paths=None,
                    ax=None, points=41, threads=1, *, T_C=None, pressures_MPa=None, pressures_bar=None, title=None,
                    label_samples=True, isobars=True, sample=None, outside=None, legend=True):
    """Dissolved CO2 (ppm) against dissolved H2O (wt %) of a melt.

    The temperature: T_C= (degrees C) or T_K= (K); the isobars' pressures:
    pressures_MPa=, pressures_bar= or pressures_Pa=. A call without a unit is refused
    (TypeError), and so are values that cannot be meant in the unit given
    (pressures below 1000 Pa, temperatures below 0 degrees C: ValueError).
    The positional form h2o_co2_diagram(melt, T_K, pressures_Pa) keeps its
    meaning: the second argument is in K and the third in Pa.

    One isobar (solid) per pressure, labelled in MPa at its line, each from
    the library's results at fluid compositions from pure H2O to pure CO2
    (see isobar_points; only results whose status is ok); one isopleth
    (dashed) per fluid H2O mole fraction in isopleths, from the lowest to the
    highest of the pressures, labelled with the mole fraction; samples as
    points, labelled with their names when they have them (see _samples_xy;
    drawn over the axes so that a sample without CO2 shows on the H2O axis);
    paths as lines. title: the axes' title (default: the temperature).
    isobars=False: no isobars of the library's own model (the diagram of
    published models draws theirs with model_isobars).  sample: the
    position among `samples` of the sample whose melt the curves are of,
    drawn apart (a star, labelled in the legend; the others grey).
    outside: path label -> whether each of its steps lies outside the
    model's calibration (drawn dashed, said in the legend).  legend=False:
    no legend (a figure of several panels has one of its own).
    Returns the axes; the isobar and isopleth lines have the gid "isobar"
    and "isopleth", the samples "samples", the paths "path"."""
    T_K, pressures = diagram_conditions(T_K, pressures_Pa, T_C=T_C, pressures_MPa=pressures_MPa,
                                        pressures_bar=pressures_bar)
    if ax is None:
        _, ax = plt.subplots(figsize=(7.0, 5.5), layout="constrained")
    for i, P in enumerate(pressures if isobars else []):
        h, c = _curve(isobar_points(melt, P, T_K, points, threads))
        if len(h) == 0:
            continue
        ax.plot(h, c, "-", color="C0", lw=1.4, gid="isobar", label="isobars" if i == 0 else None)
        k = int(np.argmax(c))  # the CO2-richest point, on the CO2 axis side
        k = min(max(k, len(h) // 6), len(h) - 1) if c[k] <= 0 else k
        ax.annotate(f"{P / units.PA_PER_MPA:g} MPa", (h[k], c[k]), xytext=(4, 3), textcoords="offset points",
                    fontsize=8, color="C0", ha="left", va="bottom", bbox=LABEL_BOX)
    p_iso = np.linspace(max(pressures[-1] / 200.0, 1e5), pressures[-1], points)
    for i, x in enumerate(isopleths):
        h, c = _curve(_kemtrav.isopleth(melt, float(x), T_K, list(p_iso), threads))
        if len(h) == 0:
            continue
        ax.plot(h, c, "--", color="0.45", lw=1.0, gid="isopleth", label="isopleths" if i == 0 else None)
        ax.annotate(f"X$_{{H_2O}}$ = {x:g}", (h[-1], c[-1]), xytext=(4, 4), textcoords="offset points",
                    fontsize=7.5, color="0.3", ha="left", va="bottom", bbox=LABEL_BOX)
    if samples is not None:
        h, c, names = _samples_xy(samples)
        # The sample whose melt the curves are of apart; the others' melts differ.
        others = np.ones(len(h), dtype=bool)
        if sample is not None:
            others[sample] = False
        colour = "0.55" if sample is not None else "C3"
        ax.plot(h, c, "o", ms=5, color=colour, mec="k", mew=0.5, ls="none", gid="samples",
                label="samples" if sample is None else "other samples (other melts)", clip_on=False, zorder=5)
        if sample is not None:
            # The points of the others only (the sample's own is the star).
            line = ax.lines[-1]
            line.set_data(np.where(others, h, np.nan), np.where(others, c, np.nan))
            ax.plot([h[sample]], [c[sample]], "*", ms=13, color="C3", mec="k", mew=0.6, ls="none",
                    gid="sample", label=f"{names[sample] if names else 'the sample'} (the curves' melt)",
                    clip_on=False, zorder=6)
        if label_samples and names:
            for k, (x, y, name) in enumerate(zip(h, c, names)):
                if math.isfinite(x) and math.isfinite(y):
                    # Below and right of the point; above it on the H2O axis (no CO2).
                    up = y <= 0
                    ax.annotate(name, (x, y), xytext=(4, 3 if up else -3), textcoords="offset points", fontsize=7,
                                color="C3" if sample is None or k == sample else "0.4", ha="left",
                                va="bottom" if up else "top", gid="sample label", annotation_clip=False,
                                bbox=LABEL_BOX)
    outside = outside or {}
    for j, (label, table) in enumerate(_paths(paths)):
        colour = f"C{(j + 1) % 10}"
        x, y = table["H2O_melt_wt"].to_numpy(dtype=float), table["CO2_melt_ppm"].to_numpy(dtype=float)
        out = np.asarray(outside.get(label, np.zeros(len(x), dtype=bool)), dtype=bool)
        if not out.any():
            ax.plot(x, y, "-", lw=2.0, color=colour, label=label, gid="path")
            continue
        inner, outer = split_by(out)
        ax.plot(np.where(inner, x, np.nan), np.where(inner, y, np.nan), "-", lw=2.0, color=colour,
                label=label if drawn_line(inner) else f"_{label}", gid="path")
        ax.plot(np.where(outer, x, np.nan), np.where(outer, y, np.nan), "--", lw=2.0, color=colour,
                label=f"{label}: dashed outside the model's calibration", gid="path outside")
    ax.set_xlabel("dissolved H$_2$O (wt %)")
    ax.set_ylabel("dissolved CO$_2$ (ppm)")
    ax.margins(x=0.12, y=0.08)
    ax.set_xlim(left=0)
    ax.set_ylim(bottom=0)
    ax.set_title(title if title is not None else f"H$_2$O–CO$_2$ saturation at {T_K - 273.15:.6g} °C", fontsize=10)
    if legend:
        ax.legend(loc="upper right", fontsize=8, framealpha=0.9)
    return ax


def drawn_line(mask) -> bool:
    """Whether the points of `mask` make a line (two neighbours at least)."""
    m = np.asarray(mask, dtype=bool)
    return bool(np.any(m[:-1] & m[1:]))


def split_by(outside) -> tuple:
    """Which points of a line to draw inside and outside (where `outside`):
    the outside part with the neighbours that join it to the inside part,
    so that the two styles leave no gap."""
    out = np.asarray(outside, dtype=bool)
    outer = out.copy()
    outer[:-1] |= out[1:]
    outer[1:] |= out[:-1]
    return ~out, outer


def model_isobars(ax, model: str, melt_oxides, T_K, pressures_MPa, *, colour="C1", linestyle="-", points=61,
                  label=None):
    """The isobars of a published model on the axes of an H2O-CO2 diagram:
    its dissolved contents at `points` fluid compositions evenly from pure
    H2O to pure CO2 at each pressure (MPa), for the melt melt_oxides (wt %
    in the order of kemtrav.models.MODEL_OXIDES, or with the carried H2O
    and CO2 in wt % after them), only the points whose outcome is ok; each
    labelled with its pressure, the first with `label` in the legend.  The
    points with a calibration warning of the model (outside its calibration
    ranges) are drawn dashed, the first such part labelled in the legend.
    Returns the number of isobars drawn."""
    melt = np.atleast_2d(np.asarray(melt_oxides, dtype=float))
    x = np.linspace(1.0, 0.0, int(points))
    drawn = 0
    for P in pressures_MPa:
        melts = np.repeat(melt, len(x), axis=0)
        carried = melts.shape[1] > len(_kemtrav.MODEL_OXIDES)
        r = calculations.dissolved_at_fluid(
            melts[:, :len(_kemtrav.OXIDES)], float(P) * units.PA_PER_MPA, float(T_K), x, model=model,
            further=melts[:, len(_kemtrav.OXIDES):len(_kemtrav.MODEL_OXIDES)],
            melt_h2o_wt=melts[:, -2] if carried else None, melt_co2_wt=melts[:, -1] if carried else None, threads=1)
        ok = calculations.ok(model, r)
        h, c = columns.form("H2O_melt_wt", r)[ok], columns.form("CO2_melt_ppm", r)[ok]
        if not h.size:
            continue
        out = np.array([bool(w) for w in r["warnings"]], dtype=bool)[ok]
        inner, outer = split_by(out)
        first = not any(line.get_gid() == "isobar" and line.get_label() == label for line in ax.lines)
        ax.plot(np.where(inner, h, np.nan), np.where(inner, c, np.nan), linestyle=linestyle, color=colour, lw=1.3,
                gid="isobar", label=label if first and drawn_line(inner) else None)
        if out.any():
            labelled = any(line.get_gid() == "isobar outside" and not line.get_label().startswith("_")
                           for line in ax.lines)
            ax.plot(np.where(outer, h, np.nan), np.where(outer, c, np.nan), linestyle="--", color=colour, lw=1.3,
                    gid="isobar outside",
                    label=None if labelled else f"{label or model}: dashed outside its calibration")
        k = int(np.argmax(c))
        ax.annotate(f"{float(P):g} MPa", (h[k], c[k]), xytext=(4, -3), textcoords="offset points", fontsize=7,
                    color=colour, ha="left", va="top", bbox=LABEL_BOX)
        drawn += 1
    return drawn


# Panels of the path figure: (title, y label, [(column, legend label)]). The
# viscosity of melt plus crystals is drawn only where a table has crystals
# (see _series); the batch program's melts have none.
PANELS = [
    ("Dissolved H$_2$O", "H$_2$O in melt (wt %)", [("H2O_melt_wt", None)]),
    ("Dissolved CO$_2$", "CO$_2$ in melt (ppm)", [("CO2_melt_ppm", None)]),
    ("Fluid composition", "CO$_2$ in fluid (mol %)", [("CO2_fluid_mol", None)]),
    ("Gas volume", "gas volume fraction (vol %)", [("gas_vol", None)]),
    ("Densities", "density (kg/m$^3$)", [("rho_melt_kgm3", "melt"), ("rho_fluid_kgm3", "fluid"),
                                         ("rho_mix_kgm3", "melt + fluid")]),
    ("Viscosity", "log$_{10}$ viscosity (Pa s)", [("log10_visc_melt_Pas", "melt"),
                                                  ("log10_visc_crystals_Pas", "melt + crystals"),
                                                  ("log10_visc_magma_Pas", "melt + fluid")]),
]

FLUID_COLUMNS = ("CO2_fluid_mol", "rho_fluid_kgm3")
# Quantities of the fluid present at a step: in an open system that fluid is
# what the step itself exsolved (the fluid before it left), so they scale with
# the step and the figure says "per step".
PER_STEP_COLUMNS = ("gas_vol", "rho_mix_kgm3", "log10_visc_magma_Pas")


def outside_calibration(states):
    """Whether each step of a published model's path table (kemtrav.paths
    with model=) lies outside the model's calibration ranges, from the
    table's attrs["kemtrav_calibrated"] (by the rows' index, so that the
    rows of one analysis of a longer table keep theirs); None for other
    paths."""
    if not isinstance(states, pd.DataFrame):
        return None
    calibrated = states.attrs.get("kemtrav_calibrated", {})
    if len(calibrated) != 1:
        return None
    inside = np.asarray(next(iter(calibrated.values())), dtype=bool)
    index = states.index.to_numpy()
    if not (np.issubdtype(index.dtype, np.integer) and (index.size == 0 or 0 <= index.min() <= index.max()
                                                      < inside.size)):
        return None
    return ~inside[index]


def open_system(table: pd.DataFrame) -> bool:
    """Whether a path table is of an open system: its totals of H2O or CO2
    change along it (a closed system keeps those it started with)."""
    for name in ("H2O_total_wt", "CO2_total_wt"):
        if name in table and len(table):
            values = pd.to_numeric(table[name], errors="coerce").to_numpy(dtype=float)
            values = values[np.isfinite(values)]
            if values.size and values.min() != values.max():
                return True
    return False
AXES = {"pressure": ("P_MPa", "pressure (MPa)"), "temperature": ("T_C", "temperature (°C)")}


def fluid_present(table: pd.DataFrame) -> np.ndarray:
    """Rows that hold a fluid: a positive fluid weight or volume fraction, or
    a mixture lighter than its melt. The batch program writes the fractions
    to 0.01 %, so a small fluid fraction shows as 0.00 there while the
    densities (to 0.01 kg/m3) still tell it."""
    n = len(table)

    def col(name):
        return table[name].to_numpy(dtype=float) if name in table else np.full(n, np.nan)

    with np.errstate(invalid="ignore"):
        return (col("gas_wt") > 0) | (col("gas_vol") > 0) | (col("rho_mix_kgm3") < col("rho_melt_kgm3"))


def _series(table: pd.DataFrame, column: str):
    """The values of a panel's column, or None when it is not drawn: missing,
    all NaN, or (melt plus crystals) a table without crystals. A table of
    the batch program has no melt-only column: its crystal fraction is 0, so
    its melt-plus-crystals viscosity is the melt's and is drawn as such."""
    if column == "log10_visc_melt_Pas" and column not in table:
        column = "log10_visc_crystals_Pas"  # a table of the batch program
    elif column == "log10_visc_crystals_Pas":
        if "log10_visc_melt_Pas" not in table or column not in table:
            return None
        y = table[column].to_numpy(dtype=float)
        if np.array_equal(y, table["log10_visc_melt_Pas"].to_numpy(dtype=float), equal_nan=True):
            return None  # no crystals
    if column not in table:
        return None
    y = table[column].to_numpy(dtype=float).copy()
    if not np.isfinite(y).any():
        return None
    return y


def _axes(ax, n, shape, figsize):
    if ax is None:
        fig = plt.figure(figsize=figsize, layout="constrained")
        return fig, list(fig.subplots(*shape, sharex=True).ravel())
    if hasattr(ax, "subplots"):
        return ax, list(ax.subplots(*shape, sharex=True).ravel())
    axes = list(np.ravel(ax))
    if len(axes) < n:
        raise ValueError(f"the figure needs {n} axes, got {len(axes)}")
    return axes[0].figure, axes


def _x_values(table: pd.DataFrame, against: str) -> np.ndarray:
    if against == "temperature":
        return columns.in_unit(table, "T_K", "C").to_numpy(dtype=float)
    return table["P_MPa"].to_numpy(dtype=float)


def _caption(fig, title, caption):
    """A title above the panels and a caption below them (either may be None)."""
    if title:
        fig.suptitle(title, fontsize=11)
    if caption:
        fig.text(0.5, 0.005, caption, ha="center", va="bottom", fontsize=8, color="0.25", gid="caption")
        engine = fig.get_layout_engine()
        if engine is not None and hasattr(engine, "set"):
            lines = caption.count("\n") + 1
            engine.set(rect=(0, 0.03 * lines + 0.01, 1, 1 - 0.03 * lines - 0.01))


def _against(tables) -> str:
    """Temperature when no path changes its pressure and one changes its
    temperature, else pressure."""
    def changes(t, column):
        v = t[column].to_numpy(dtype=float) if column in t else np.array([])
        v = v[np.isfinite(v)]
        return v.size > 1 and v.min() != v.max()
    if any(changes(t, "P_MPa") for _, t in tables) or not any(changes(t, "T_K") for _, t in tables):
        return "pressure"
    return "temperature"


def path_figure(states, ax=None, *, against=None, title=None, caption=None):
    """The figure of one or more degassing paths in six panels: dissolved
    H2O and CO2, CO2 in the fluid (mol %), gas volume fraction, densities
    and viscosities, against pressure (MPa, against="pressure") or
    temperature (degrees C, against="temperature"; by default temperature
    when the pressure does not change along the paths). states: the library's
    path steps, a table of read_output_table or of kemtrav.paths (one
    path), or a dict label -> path for several (one colour each, labelled
    in the first panel). ax: a Figure (or SubFigure) to draw into, or six
    axes; by default a new figure. title, caption: text above and below the
    panels. Steps without fluid are gaps in the fluid's composition and
    density. The steps of a published model's path outside its
    calibration ranges (attrs["kemtrav_calibrated"]) are pale, and the
    first panel's legend says so. The gas volume and the mixture's density and viscosity of an
    open system (totals that change along the path) are those of the fluid
    its step exsolved, labelled "per step": they scale with the step.
    Returns the figure."""
    several = isinstance(states, dict)
    given = list(states.items()) if several else [(None, states)]
    tables = [(None if k is None else str(k), path_table(v)) for k, v in given]
    outside_of = {name: outside_calibration(v) for (name, _), (_, v) in zip(tables, given)}
    if against is None:
        against = _against(tables)
    if against not in AXES:
        raise ValueError(f"against={against!r}: 'pressure' or 'temperature'")
    fig, axes = _axes(ax, len(PANELS), (2, 3), (10.0, 6.5))
    x_label = AXES[against][1]
    styles = ("-", "--", ":")
    any_open = False
    said_outside = False
    for j, (name, table) in enumerate(tables):
        x = _x_values(table, against)
        no_fluid = ~fluid_present(table)
        is_open = open_system(table)
        outside = outside_of[name]
        any_open = any_open or is_open
        for a, (_, _, series) in zip(axes, PANELS):
            for k, (column, label) in enumerate(series):
                y = _series(table, column)
                if y is None:
                    continue
                if is_open and column in PER_STEP_COLUMNS and label is not None:
                    label = f"{label}, per step"
                if column in FLUID_COLUMNS:
                    y[no_fluid] = np.nan
                inner = None
                if outside is not None and outside.any():
                    # A published model's steps outside its calibration: dashed, in the colour of the line.
                    inner, outer = split_by(outside)
                    y, y_out = np.where(inner, y, np.nan), np.where(outer, y, np.nan)
                if several:
                    # One colour per path, one line style per quantity.
                    line, = a.plot(x, y, lw=1.4, color=f"C{j % 10}", ls=styles[k % 3], gid=column,
                                   label=name if a is axes[0] else f"_{label}")
                else:
                    line, = a.plot(x, y, "-", lw=1.5, label=label, gid=column)
                if inner is not None:
                    # Pale, in the line's own colour and style (the styles tell quantities apart).
                    a.plot(x, y_out, lw=line.get_linewidth(), color=line.get_color(), ls=line.get_linestyle(),
                           alpha=0.35, gid=f"{column} outside",
                           label="_outside" if said_outside else "pale: outside the model's calibration")
                    said_outside = True
    for a, (panel, ylabel, series) in zip(axes, PANELS):
        if any_open and any(column in PER_STEP_COLUMNS and label is None for column, label in series):
            panel = f"{panel} (open system: per step)"
        a.set_title(panel, fontsize=10)
        a.set_ylabel(ylabel)
        a.grid(True, lw=0.4, alpha=0.5)
        if several and a is not axes[0]:
            # The quantities by line style, the paths by colour (first panel).
            drawn = {str(l.get_label())[1:]: l.get_linestyle() for l in a.lines
                     if not str(l.get_gid()).endswith(" outside")}
            if len(drawn) > 1:
                a.legend([Line2D([], [], color="0.3", ls=ls) for ls in drawn.values()], list(drawn), fontsize=7,
                         loc="best")
        elif sum(not str(l.get_label()).startswith("_") for l in a.lines) > 1:
            a.legend(fontsize=7 if several else 8, loc="best")
    for a in axes[len(PANELS) // 2:len(PANELS)]:
        a.set_xlabel(x_label)
    for a in axes:
        a.tick_params(labelbottom=True)
    _caption(fig, title, caption)
    return fig


# Panels of the figure of independent records: (title, y label, [(column, label)]).
# The records' pressure and temperature, then the path figure's panels.
RECORD_PANELS = [
    ("Pressure", "pressure (MPa)", [("P_MPa", None)]),
    ("Temperature", "temperature (°C)", [("T_C", None)]),
] + PANELS
MARKERS = ("o", "s", "^")


def records_figure(table, ax=None, *, labels=None, fluid_composition_without_fluid=True, title=None, caption=None):
    """The figure of independent records (saturation pressures or states of
    many melts), one point per record and quantity in eight panels: pressure,
    temperature, dissolved H2O and CO2, CO2 in the fluid, gas volume,
    densities and viscosities, against the record's number (from 1, or
    labels: one name per record). table: a table of read_output_table, of
    the library's states (see path_table) or of kemtrav.paths' columns.
    fluid_composition_without_fluid: draw the fluid's composition and
    density of records without fluid (a saturation pressure's is that of
    the first bubble); else they are left out. Returns the figure."""
    table = path_table(table)
    if "T_C" not in table and "T_K" in table:
        table = table.assign(T_C=columns.in_unit(table, "T_K", "C"))
    fig, axes = _axes(ax, len(RECORD_PANELS), (2, 4), (12.0, 6.5))
    n = len(table)
    x = np.arange(1, n + 1)
    no_fluid = ~fluid_present(table)
    for a, (panel, ylabel, series) in zip(axes, RECORD_PANELS):
        for k, (column, label) in enumerate(series):
            y = _series(table, column)
            if y is None:
                continue
            if column in FLUID_COLUMNS and not fluid_composition_without_fluid:
                y[no_fluid] = np.nan
            a.plot(x, y, MARKERS[k % len(MARKERS)], ls="none", ms=5, mfc="none" if k else None, label=label,
                   gid=column, clip_on=False)
        a.set_title(panel, fontsize=10)
        a.set_ylabel(ylabel)
        a.grid(True, lw=0.4, alpha=0.5)
        a.xaxis.set_major_locator(MaxNLocator(integer=True))
        a.set_xlim(0.5, n + 0.5)
        if sum(not str(l.get_label()).startswith("_") for l in a.lines) > 1:
            a.legend(fontsize=8, loc="best")
    for a in axes[len(RECORD_PANELS) // 2:len(RECORD_PANELS)]:
        a.set_xlabel("record")
        if labels is not None and n <= 30:
            a.set_xticks(x, [str(v) for v in labels], rotation=90 if n > 8 else 0, fontsize=7)
    for a in axes:
        a.tick_params(labelbottom=True)
    _caption(fig, title, caption)
    return fig


MODEL_MARKERS = ("s", "o", "D", "^", "v", "P", "X", "<", ">", "h")


def model_comparison_figure(table: pd.DataFrame, *, name=None, pressure_unit=None, log=False, title=None):
    """The saturation pressure of each analysis by each model: a table of
    kemtrav.tables.saturation_pressure with model="all" (or a list; one
    model's table works too), one column of points per analysis, one colour
    and marker per model, filled where the analysis lies inside the model's
    calibration ranges and open outside (the library's own model states no
    range: its points are filled).  A model without a result for an
    analysis (a status not ok) is counted in the legend.  name: the table's
    name for the title; log: a logarithmic pressure axis.  Returns the
    figure."""
    from matplotlib.figure import Figure

    chosen = list(table.attrs.get("kemtrav_models") or [])
    calibrated = table.attrs.get("kemtrav_calibrated", {})
    unit = pressure_unit or ("bar" if any(str(c).startswith("P_bar") for c in table.columns) else "MPa")
    if not chosen:
        # One model's table: the model is in its calibration record, else the library's own.
        chosen = list(calibrated) or [_kemtrav.DEFAULT_MODEL]
        columns = {chosen[0]: (f"P_{unit}", "status", "warnings")}
    else:
        columns = {m: (f"P_{unit}_{m}", f"status_{m}", f"warnings_{m}") for m in chosen}
    missing = [c for m in chosen for c in columns[m][:2] if c not in table.columns]
    if missing:
        raise ValueError(f"no saturation pressures of the models to compare: columns {' '.join(missing)} missing "
                         "(a table of saturation_pressure with model='all' or a list of models)")
    n = len(table)
    labels_column = sample_column(table)
    labels = [str(v) for v in table[labels_column]] if labels_column is not None else [str(i + 1) for i in range(n)]
    width = max(8.0, min(16.0, 2.2 + 0.55 * n))
    fig = Figure(figsize=(width, 6.4), layout="constrained")
    ax = fig.subplots()
    x = np.arange(n, dtype=float)
    spread = min(0.7, 0.09 * len(chosen))
    handles = []
    for k, model in enumerate(chosen):
        p_col, s_col, w_col = columns[model]
        p = pd.to_numeric(table[p_col], errors="coerce").to_numpy(float)
        ok = (table[s_col].astype(str).to_numpy() == "ok") & np.isfinite(p) & (p > 0)
        if model in calibrated:
            inside = np.asarray(calibrated[model], dtype=bool)
        elif model == _kemtrav.DEFAULT_MODEL:
            inside = np.ones(n, dtype=bool)
        else:
            # Read back from a file: the rows without warnings (input warnings count as outside here).
            inside = (table[w_col].fillna("").astype(str).to_numpy() == "") if w_col in table else np.ones(n, bool)
        dx = x + (k - (len(chosen) - 1) / 2) * (spread / max(len(chosen) - 1, 1))
        colour, marker = f"C{k % 10}", MODEL_MARKERS[k % len(MODEL_MARKERS)]
        ax.plot(dx[ok & inside], p[ok & inside], marker, ls="none", ms=7, color=colour, mec="k", mew=0.4, zorder=3)
        ax.plot(dx[ok & ~inside], p[ok & ~inside], marker, ls="none", ms=7, mfc="white", mec=colour, mew=1.3,
                zorder=2)
        failed = int(n - ok.sum())
        if model == _kemtrav.DEFAULT_MODEL and model not in calibrated:
            label = f"{model} (states no calibration range): {int(ok.sum())} results"
        else:
            label = f"{model}: {int((ok & inside).sum())} inside, {int((ok & ~inside).sum())} outside"
        if failed:
            label += f", {failed} without result"
        handles.append(Line2D([], [], ls="none", marker=marker, ms=7, color=colour, mec="k", mew=0.4, label=label))
    handles.append(Line2D([], [], ls="none", marker="o", ms=7, color="0.5", mec="k", mew=0.4,
                          label="filled: inside the model's calibration ranges"))
    handles.append(Line2D([], [], ls="none", marker="o", ms=7, mfc="white", mec="0.3", mew=1.3,
                          label="open: outside them (see the warnings columns)"))
    ax.set_xticks(x, labels, rotation=90 if n > 12 else (45 if n > 6 else 0), ha="right" if 6 < n <= 12 else "center",
                  fontsize=8 if n > 12 else 9)
    ax.set_xlim(-0.6, n - 0.4)
    ax.set_ylabel(f"saturation pressure ({unit})")
    ax.set_xlabel(str(labels_column) if labels_column is not None else "analysis")
    if log:
        ax.set_yscale("log")
    else:
        ax.set_ylim(bottom=0)
    ax.grid(True, axis="y", lw=0.4, alpha=0.5)
    ax.legend(handles=handles, fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.16 if n > 6 else -0.1),
              ncol=2, frameon=False)
    temperature = _temperature_text(table)
    ax.set_title(title or (f"Saturation pressure by model{' of ' + name if name else ''}{temperature}"), fontsize=11)
    return fig


def _temperature_text(table: pd.DataFrame) -> str:
    """', 1180 °C' when every row has one temperature, else ''."""
    for column, unit in (("T_C", "°C"), ("T_K", "K")):
        if column in table:
            values = pd.to_numeric(table[column], errors="coerce").dropna().unique()
            if len(values) == 1:
                return f", {values[0]:g} {unit}"
            if len(values) > 1:
                return f", {values.min():g}–{values.max():g} {unit}"
    return ""
