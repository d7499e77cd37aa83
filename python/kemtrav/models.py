"""The published solubility models in the table functions.

Every table function takes `model=`: the library's own model (the default,
kemtrav.DEFAULT_MODEL, "kemtrav"), one published model by name
("dixon-1997", "iacono-marziano-2012", "iacono-marziano-2012/manuscript",
"iacono-marziano-2012/anhydrous", "liu-2005", "shishkina-2014", the models
of one volatile "moore-1998", "allison-2019" and its fits
("allison-2019/etna", "allison-2019/sunset-power", ...), "dixon-1997/h2o",
"dixon-1997/co2", and a water model with a carbon model in one fluid
("moore-1998+allison-2019", "moore-1998+allison-2019/etna", ...)), a list of
names, or "all" (see names()).

A model of one volatile saturates its volatile in a fixed fluid
(saturation_pressure's XH2O_fluid=: a water model's H2O fraction, 1 by
default; a carbon model's CO2 fraction is 1 - XH2O_fluid, 0 by default),
gives NaN for the other volatile, and says in the warnings which volatile of
a melt it left out (a finding of its own, not a calibration warning).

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
    a list of names or a text of names separated by commas, or "all" (the
    library's own model first, every model of both volatiles with its
    variants, moore-1998, allison-2019 and moore-1998+allison-2019; the other
    fits of allison-2019 and their mixed fluids by name).  An unknown name
    is an error listing the models."""
    known = list(_kemtrav.model_names())
    if model is None:
        return [DEFAULT_MODEL]
    if isinstance(model, str):
        chosen = (list(_kemtrav.model_names_of_all()) if model.strip() == "all"
                  else [m.strip() for m in model.split(",") if m.strip()])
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
    """The model's notices (a volatile a one-volatile model left out) and
    calibration warnings, one finding each per row; returns whether each row
    lies inside every calibration range."""
    noticed = np.array([bool(n) for n in r["notices"]], dtype=bool)
    findings.add(f"other_volatile:{model}", noticed, lambda i: "; ".join(r["notices"][i]))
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


def calculate(a: Analyses, function, model: str, oxides: np.ndarray, *args, threads=0, **kwargs) -> dict:
    """A calculation of a published model on every row; a melt the model
    refuses as a whole is a TableError."""
    try:
        return function(model, oxides, *args, threads=threads, **kwargs)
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


def one_volatile(model: str) -> bool:
    """Whether the model gives one volatile alone (moore-1998, allison-2019)."""
    return sum(_kemtrav.model_gives(model)) == 1


def fixed_fluid(model: str, XH2O_fluid):
    """The fixed fluid of a saturation pressure: None (the model's own: a
    one-volatile model's pure fluid), or XH2O_fluid for a one-volatile
    model, whose CO2 fraction is 1 - XH2O_fluid; a model of both volatiles
    finds the fluid itself (a TableError)."""
    if XH2O_fluid is None:
        return None
    if not one_volatile(model):
        raise TableError(f"model {model} finds the fluid of a saturated melt itself: XH2O_fluid= is for a model "
                         "of one volatile (moore-1998, allison-2019, ...)")
    x = float(XH2O_fluid)
    if not 0.0 <= x <= 1.0:
        raise TableError(f"XH2O_fluid={x:g} is no H2O mole fraction of the fluid (0 to 1)")
    return x


def saturation_pressure(df, T=None, *, model, T_C=None, T_K=None, temperature_unit=None, pressure_unit="MPa",
                        fe3_over_fe_total=None, ignore=(), threads=0, progress=None, XH2O_fluid=None) -> pd.DataFrame:
    """kemtrav.tables.saturation_pressure with a published model; a
    one-volatile model's fluid is fixed at XH2O_fluid (by default its pure
    fluid: 1 for a water model, 0 for a carbon model)."""
    T, given_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    _check_units(pressure_unit, temperature_unit)
    x = fixed_fluid(model, XH2O_fluid)
    a = analyses(df, fe3_over_fe_total, ignore)
    t = a.temperature(T, temperature_unit, given_unit)
    r = calculate(a, _kemtrav.model_saturation_pressure_arrays, model, oxide_matrix(a), t[0],
                   *a.volatile_fractions(), fluid_h2o_mole_fraction=x, threads=threads)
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
MODEL_KINDS = ("calibration", "qualified", "dropped", "left_out", "other_volatile")
# Arguments of a table function that only the one-volatile models take (the others are not given them
# among several models).
ONE_VOLATILE_ARGUMENTS = ("XH2O_fluid",)


def one_of_several(function, df, args, kwargs, name) -> pd.DataFrame:
    """function(df, *args, model=name, **kwargs) as one model of several
    (each model leaves out the further components it has no term for, such
    as P2O5 for the library's own, and says so in its table's summary; only
    the one-volatile models are given a fixed fluid)."""
    if name == DEFAULT_MODEL or not one_volatile(name):
        kwargs = {k: v for k, v in kwargs.items() if k not in ONE_VOLATILE_ARGUMENTS}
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



class MeltResult:
    """The result of one melt by a published model, in the library's units
    and names (pressure_Pa, temperature_K, h2o_dissolved_wt_fraction,
    co2_dissolved_wt_fraction, fluid_h2o_mole_fraction, and for a state
    h2o_total_wt_fraction, co2_total_wt_fraction and fluid_weight_fraction):
    what the model gives, with `status` its outcome, `messages` why an
    outcome is not ok, `warnings` the table's findings about the inputs and
    then the model's calibration warnings."""

    def __init__(self, model: str, kind: str, values: dict, status: str, messages: str, warnings: list):
        self.model, self.kind = model, kind
        self.values = values
        self.status, self.messages, self.warnings = status, messages, warnings
        for name, value in values.items():
            setattr(self, name, value)

    def ok(self) -> bool:
        return self.status == "ok"

    def __repr__(self) -> str:
        items = {"model": self.model, "status": self.status, **self.values, "messages": self.messages,
                 "warnings": self.warnings}
        return "MeltResult(" + ",".join(f"\n    {k}={v!r}" for k, v in items.items()) + ")"


def _model_oxides(melt) -> np.ndarray:
    """A library Melt as one row of MODEL_OXIDES (no P2O5: a Melt has none)."""
    m = np.zeros((1, len(MODEL_OXIDES)))
    for k, value in enumerate(melt.contents.values()):
        m[0, k] = value
    return m


def one_melt(function: str, name: str, melt, *args, temperature_K, given_temperature, h2o_wt=None, co2_ppm=None,
             pressure_Pa=None) -> MeltResult:
    """The result of one melt (kemtrav.saturation_pressure(melt, ...) and the
    others by keyword) by the published model `name`.  args: the library's
    arguments after the melt (Pa, K, fractions)."""
    array_call = getattr(_kemtrav, f"model_{function}_arrays")
    r = array_call(name, _model_oxides(melt), *args, threads=1)
    values = {"temperature_K": temperature_K}
    if function == "saturation_pressure":
        values = {"pressure_Pa": float(r["pressure_Pa"][0]), **values, "h2o_dissolved_wt_fraction": args[1],
                  "co2_dissolved_wt_fraction": args[2],
                  "fluid_h2o_mole_fraction": float(r["fluid_h2o_mole_fraction"][0])}
    elif function == "saturation_state":
        values = {"pressure_Pa": args[0], **values, "h2o_total_wt_fraction": args[2],
                  "co2_total_wt_fraction": args[3]}
        values.update({k: float(r[k][0]) for k in ("h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction",
                                                   "fluid_h2o_mole_fraction", "fluid_weight_fraction")})
    else:
        values = {"pressure_Pa": args[0], **values, "fluid_h2o_mole_fraction": args[2]}
        values.update({k: float(r[k][0]) for k in ("h2o_dissolved_wt_fraction", "co2_dissolved_wt_fraction")})
    found = values["pressure_Pa"] if pressure_Pa is None else None
    # Every finding of the table's inputs: a published model gives none of the library's own warnings.
    own = checks.melt_warnings(melt, temperature_K, given_temperature, h2o_wt=h2o_wt, co2_ppm=co2_ppm,
                               pressure_Pa=pressure_Pa, result_pressure_Pa=found, kinds=None)
    return MeltResult(name, function, values, str(OUTCOME_NAMES[r["outcome"][0]]), str(r["detail"][0]),
                      own + list(r["warnings"][0]))

