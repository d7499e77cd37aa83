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

from . import calculations, checks, tables
from .tables import Analyses
# The models by name, also as kemtrav.models.<name>.
from .registry import (DEFAULT_MODEL, EXTRA_OXIDES, MODEL_OXIDES, OK, OUTCOME_NAMES, is_default,  # noqa: F401
                       names, one_volatile, several, split_iron)
# The published models' tables and the tables of several models (kemtrav.tables), also by these names.
from .tables import (MODEL_KINDS, ONE_VOLATILE_ARGUMENTS, SHARED, calibration_findings, each_model,  # noqa: F401
                     fixed_fluid, one_of_several, published)

analyses = tables.published_analyses
saturation_pressure = tables.published_saturation_pressure
saturation_state = tables.published_saturation_state
dissolved_at_fluid = tables.published_dissolved_at_fluid


def oxide_matrix(a: Analyses, carried=False) -> np.ndarray:
    """The melts of the analyses `a` for a published model: an (n, 11) array
    of wt % in the order of MODEL_OXIDES (total iron split by Fe3+/FeT as
    the library splits it), or with carried=True (n, 13) with the table's
    H2O and CO2 in wt % last (0 where the table has no such column)."""
    return calculations.model_melts(a.oxide_matrix(), **a.melt_inputs(published=True, carried=carried),
                                    carried=carried)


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


def one_melt(function: str, name: str, melt, *args, temperature_K, given_temperature, h2o_wt=None, co2_ppm=None,
             pressure_Pa=None) -> MeltResult:
    """The result of one melt (kemtrav.saturation_pressure(melt, ...) and the
    others by keyword) by the published model `name`.  args: the library's
    arguments after the melt (Pa, K, fractions)."""
    # A library Melt as one row of the oxides (no P2O5: a Melt has none).
    oxides = np.array([list(melt.contents.values())], dtype=float)
    r = getattr(calculations, function)(oxides, *args, model=name, threads=1)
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

