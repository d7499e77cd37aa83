"""The published solubility models in the table functions.

Every table function takes `model=`: the library's own model (the default,
kemtrav.DEFAULT_MODEL, "kemtrav"), one published model by name
("dixon-1997", "iacono-marziano-2012", "iacono-marziano-2012/manuscript",
"iacono-marziano-2012/anhydrous", "liu-2005", "shishkina-2014"), a list of
names, or "all" (every model, the library's own first).

A published model gives the saturation pressure and the fluid, the
dissolved contents and the closed-system state; it gives no densities and
viscosities, and the tables of a published model leave those columns out
(the library's melt density and viscosity belong to its own dissolved
contents; a fluid density of our own fluid beside another model's fluid
composition would mix two models in one number).  The columns a published
model fills carry today's names (P_MPa, XH2O_fluid, H2O_melt_wt,
CO2_melt_ppm, ...), `status` is the model's outcome (ok, undersaturated,
no_root, not_converged, not_modelled, invalid_input), `messages` the reason
of an outcome that is not ok, and `warnings` the model's calibration
warnings after the table's own findings about the inputs.

The melts of a published model: the oxides as given, with P2O5 read when
the table has it (no `ignore=` needed); total iron (FeOT) is split into FeO
and Fe2O3 by the Fe3+/FeT given, as for the library's own model.  The
dissolved contents of a melt at a fluid carry the table's H2O (wt %) and
CO2 columns when the table has them (Iacono-Marziano et al. 2012 form its
mole fractions from the whole melt).

Several models (a list, or "all") give one column set per model, each
column named with the model after an underscore (P_MPa_dixon-1997,
status_liu-2005, warnings_kemtrav, ...); the conditions given (T_C, the
pressure of a state) and the coverage distance, which do not depend on the
model, appear once without a suffix.  The library's own model leaves a P2O5
column out (it is not in that model) and says so once in the summary.
"""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav, checks, columns, units
from .tables import (Analyses, TableError, _check_units, _conditions, _join, pressure_arguments,
                     temperature_arguments)

DEFAULT_MODEL = _kemtrav.DEFAULT_MODEL
MODEL_OXIDES = list(_kemtrav.MODEL_OXIDES)
# The oxides the published models take beyond the library's own.
EXTRA_OXIDES = [ox for ox in MODEL_OXIDES if ox not in _kemtrav.OXIDES]
OUTCOME_NAMES = np.array(_kemtrav.OUTCOME_NAMES, dtype=object)
OK = list(_kemtrav.OUTCOME_NAMES).index("ok")
# Molar masses of the split of total iron: the library's.
_MOLAR_MASS_FE2O3 = _kemtrav.MOLAR_MASS_FE2O3
_MOLAR_MASS_FEO = _kemtrav.MOLAR_MASS_FEO


def names(model) -> list:
    """The models a `model` argument names: None or one name (a list of one),
    a list of names or a text of names separated by commas, or "all" (every
    model, the library's own first).  An unknown name is an error listing
    the models."""
    known = list(_kemtrav.model_names())
    if model is None:
        return [DEFAULT_MODEL]
    if isinstance(model, str):
        chosen = known if model.strip() == "all" else [m.strip() for m in model.split(",") if m.strip()]
    else:
        chosen = [str(m).strip() for m in model]
    if not chosen:
        raise ValueError(f"no model named (the models are {', '.join(known)}, or 'all')")
    for name in chosen:
        if name not in known:
            raise ValueError(f"unknown model {name!r} (the models are {', '.join(known)}, or 'all')")
    if len(set(chosen)) != len(chosen):
        raise ValueError(f"a model named twice: {', '.join(chosen)}")
    return chosen


def is_default(model) -> bool:
    """Whether `model` is the library's own model alone (today's tables):
    None, "kemtrav" or ["kemtrav"]; an unknown name is an error."""
    return model is None or names(model) == [DEFAULT_MODEL] and not several(model)


def several(model) -> bool:
    """Whether `model` names more than one model (one column set each)."""
    return len(names(model)) > 1 or (isinstance(model, str) and model.strip() == "all")


def oxide_matrix(a: Analyses, carried=False) -> np.ndarray:
    """The melts of the analyses `a` for a published model: an (n, 11) array
    of wt % in the order of MODEL_OXIDES (total iron split by Fe3+/FeT as
    the library splits it), or with carried=True (n, 13) with the table's
    H2O and CO2 in wt % last (0 where the table has no such column)."""
    own = a.oxide_matrix()
    m = np.zeros((a.n, len(MODEL_OXIDES) + (2 if carried else 0)))
    m[:, :own.shape[1]] = own
    if a.total_iron:
        split_iron(m, a.values["Fe3_FeT"])
    for k, ox in enumerate(MODEL_OXIDES):
        if ox in EXTRA_OXIDES and ox in a.values:
            m[:, k] = a.values[ox]
    if carried:
        if "H2O" in a.values:
            m[:, -2] = a.values["H2O"]
        if "CO2" in a.values:
            m[:, -1] = a.values["CO2"] / units.PPM_PER_WT_PERCENT
    return m


def split_iron(m: np.ndarray, ratio) -> None:
    """Total iron in the FeO column of the melts m (rows in the order of
    MODEL_OXIDES) split into FeO and Fe2O3 by Fe3+/FeT, as the library
    splits it (by moles of iron)."""
    total = m[:, 4].copy()
    m[:, 3] = ratio * total * (_MOLAR_MASS_FE2O3 / 2.0) / _MOLAR_MASS_FEO
    m[:, 4] = (1.0 - ratio) * total


def calibration_findings(findings: checks.Findings, a: Analyses, model: str, temperature_K, threads=0) -> None:
    """The calibration warnings of the model's saturation pressure of the
    analyses as given (for tables whose results are not one saturation
    pressure per row, such as the Monte Carlo percentiles)."""
    r = calculate(a, _kemtrav.model_saturation_pressure_arrays, model, oxide_matrix(a), temperature_K,
                   *a.volatile_fractions(), threads=threads)
    _model_findings(findings, r, model)


def _model_findings(findings: checks.Findings, r: dict, model: str) -> np.ndarray:
    """The model's calibration warnings, one finding per row outside a
    range; returns whether each row lies inside every range."""
    warned = np.array([bool(w) for w in r["warnings"]], dtype=bool)
    # Of the kind "calibration:<model>", so that the command line's summary names the model.
    findings.add(f"calibration:{model}", warned, lambda i: "; ".join(r["warnings"][i]))
    return ~warned


def _with_calibration(out: pd.DataFrame, model: str, inside: np.ndarray) -> pd.DataFrame:
    """The table with attrs["kemtrav_calibrated"]: model -> whether each row
    lies inside the model's calibration ranges (the comparison figure reads it)."""
    out.attrs["kemtrav_calibrated"] = {model: [bool(v) for v in inside]}  # a list: pandas compares attrs
    return out


def _status(r: dict) -> dict:
    return {"status": OUTCOME_NAMES[r["outcome"]], "messages": list(r["detail"])}


def _fluid_and_outcome(r: dict, distance) -> dict:
    """A published model's fluid (H2O and CO2, the rest of its H2O mole
    fraction), the coverage distance and the outcome."""
    x = r["fluid_h2o_mole_fraction"]
    return {"XH2O_fluid": x, "XCO2_fluid": 1.0 - x, "coverage_distance": distance, **_status(r)}


def calculate(a: Analyses, function, model: str, oxides: np.ndarray, *args, threads=0) -> dict:
    """A calculation of a published model on every row; a melt the model
    refuses as a whole is a TableError."""
    try:
        return function(model, oxides, *args, threads=threads)
    except ValueError as e:
        raise TableError(f"model {model}: {e}") from None


def published(function_name: str, df, args, kwargs, model) -> pd.DataFrame:
    """The table function `function_name` of a model other than the
    library's own alone: one published model, or several."""
    if several(model):
        from . import tables
        return each_model(getattr(tables, function_name), df, args, kwargs, model)
    name = names(model)[0]
    return globals()[function_name](df, *args, model=name, **kwargs)


def analyses(df, fe3_over_fe_total, ignore, need_volatiles=True) -> Analyses:
    """The analyses of a table for a published model (P2O5 read when the
    table has it)."""
    return Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=need_volatiles,
                    extra_oxides=EXTRA_OXIDES)


def saturation_pressure(df, T=None, *, model, T_C=None, T_K=None, temperature_unit=None, pressure_unit="MPa",
                        fe3_over_fe_total=None, ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """kemtrav.tables.saturation_pressure with a published model."""
    T, given_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    _check_units(pressure_unit, temperature_unit)
    a = analyses(df, fe3_over_fe_total, ignore)
    t = a.temperature(T, temperature_unit, given_unit)
    r = calculate(a, _kemtrav.model_saturation_pressure_arrays, model, oxide_matrix(a), t[0],
                   *a.volatile_fractions(), threads=threads)
    findings = a.findings(t[0])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], r["pressure_Pa"], threads)
    inside = _model_findings(findings, r, model)
    cols = columns.build("model_saturation_pressure", r, pressure_unit, temperature_unit, {
        **_conditions(pressure_unit, temperature_unit, t=t),
        "H2O_wt": a.values["H2O"].copy(),
        "CO2_ppm": a.values["CO2"].copy(),
        **_fluid_and_outcome(r, distance),
    })
    return _with_calibration(_join(df, cols, findings), model, inside)


def saturation_state(df, P=None, T=None, *, model, P_MPa=None, P_bar=None, T_C=None, T_K=None, pressure_unit=None,
                     temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0,
                     progress=None) -> pd.DataFrame:
    """kemtrav.tables.saturation_state with a published model."""
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    a = analyses(df, fe3_over_fe_total, ignore)
    p = a.pressure(P, pressure_unit, p_unit)
    t = a.temperature(T, temperature_unit, t_unit)
    r = calculate(a, _kemtrav.model_saturation_state_arrays, model, oxide_matrix(a), p[0], t[0],
                   *a.volatile_fractions(), threads=threads)
    findings = a.findings(t[0], p[0])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], p[0], threads)
    inside = _model_findings(findings, r, model)
    cols = columns.build("model_saturation_state", r, pressure_unit, temperature_unit, {
        **_conditions(pressure_unit, temperature_unit, p=p, t=t),
        **_fluid_and_outcome(r, distance),
    })
    return _with_calibration(_join(df, cols, findings), model, inside)


def dissolved_at_fluid(df, P=None, XH2O_fluid=None, T=None, *, model, P_MPa=None, P_bar=None, T_C=None, T_K=None,
                       pressure_unit=None, temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0,
                       progress=None) -> pd.DataFrame:
    """kemtrav.tables.dissolved_at_fluid with a published model (no check
    columns: the published models' dissolved contents are checked inside)."""
    from .tables import _fluid_compositions
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    a = analyses(df, fe3_over_fe_total, ignore, need_volatiles=False)
    p = a.pressure(P, pressure_unit, p_unit)
    t = a.temperature(T, temperature_unit, t_unit)
    x, x_given = _fluid_compositions(df, a, XH2O_fluid)
    r = calculate(a, _kemtrav.model_dissolved_at_fluid_arrays, model, oxide_matrix(a, carried=True), p[0], t[0], x,
                   threads=threads)
    findings = a.findings(t[0], p[0])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], p[0], threads)
    inside = _model_findings(findings, r, model)
    cols = columns.build("model_dissolved_at_fluid", r, pressure_unit, temperature_unit, {
        **_conditions(pressure_unit, temperature_unit, p=p, t=t),
        "XH2O_fluid": None if x_given else x,
        "coverage_distance": distance,
        **_status(r),
    })
    return _with_calibration(_join(df, cols, findings), model, inside)


# Columns of the several-model tables that do not depend on the model, per calculation (a saturation
# pressure's coverage distance is at the model's pressure).
SHARED = {"saturation_pressure": ("T_C", "T_K"),
          "saturation_state": ("T_C", "T_K", "P_MPa", "P_bar", "coverage_distance"),
          "dissolved_at_fluid": ("T_C", "T_K", "P_MPa", "P_bar", "XH2O_fluid", "coverage_distance")}
# Kinds of findings that come from the model (counted per model in a several-model table).
MODEL_KINDS = ("calibration", "fallback", "qualified", "dropped", "left_out")


def one_of_several(function, df, args, kwargs, name) -> pd.DataFrame:
    """function(df, *args, model=name, **kwargs) as one model of several
    (each model leaves out the further components it has no term for, such
    as P2O5 for the library's own, and says so in its table's summary)."""
    return function(df, *args, model=name, **kwargs)


def each_model(function, df, args, kwargs, model) -> pd.DataFrame:
    """function(df, *args, model=name, **kwargs) of every model `model`
    names, one column set per model (see the module's text)."""
    chosen = names(model)
    shared = set(SHARED.get(function.__name__, ()))
    taken = {str(c) for c in df.columns}
    out = df.copy()
    counts, notes, calibrated = {}, {}, {}
    for name in chosen:
        part = one_of_several(function, df, args, kwargs, name)
        for column in part.columns:
            if str(column) in taken and column in df.columns:
                continue
            if str(column) in shared:
                if column not in out.columns:
                    out[column] = part[column].to_numpy()
                continue
            out[f"{column}_{name}"] = part[column].to_numpy()
        calibrated.update(part.attrs.get("kemtrav_calibrated", {}))
        checks.gather(counts, notes, part, name, MODEL_KINDS)
    # The warnings of every model last, beside each other.
    warnings = [c for c in out.columns if str(c).startswith("warnings_") and str(c)[9:] in chosen]
    out = out[[c for c in out.columns if c not in warnings] + warnings]
    out.attrs["kemtrav_findings"] = counts
    if notes:
        out.attrs["kemtrav_notes"] = notes
    out.attrs["kemtrav_calibrated"] = calibrated
    out.attrs["kemtrav_models"] = chosen
    return out

