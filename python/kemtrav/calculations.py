"""The calculations of every model over arrays: one function each for the
saturation pressure, the saturation state and the dissolved contents at a
fluid, for the library's own model or a published one by name (a list of
names gives a dict name -> result).  The tables, the Monte Carlo, the
validation and the single melts go through them.

The melts are given as the library's own model reads them: an (n, 10)
array of wt % in the order of kemtrav.OXIDES (with total_iron: total iron
in the FeO column, Fe2O3 0, split by fe3_over_fe_total), and `further` the
oxides the published models take beyond those (an (n, k) array in the
order of registry.EXTRA_OXIDES, or None for none).  A published model's
melt is formed from them (total iron split as the library splits it).

The result is the library's dict of arrays: the own model's `status` and
`messages`, or a published model's `outcome`, `detail`, `warnings` and
`notices`; ok() and status_names() read either.
"""

from __future__ import annotations

import numpy as np

from . import _kemtrav, registry

# The codes of the own model's statuses of a solution (ok, ok_after_fallback, ok_volatile_dropped).
OWN_OK = [code for code, name in enumerate(_kemtrav.STATUS_NAMES) if name.startswith("ok")]


def model_melts(oxides, *, total_iron=False, fe3_over_fe_total=0.0, further=None, melt_h2o_wt=None,
                melt_co2_wt=None, carried=False) -> np.ndarray:
    """The melts of a published model: an (n, 11) array of wt % in the
    order of MODEL_OXIDES, or with carried=True (n, 13) with the melt's H2O
    and CO2 in wt % last (0 where not given)."""
    oxides = np.asarray(oxides, dtype=float)
    m = np.zeros((len(oxides), len(registry.MODEL_OXIDES) + (2 if carried else 0)))
    m[:, :oxides.shape[1]] = oxides
    if total_iron:
        registry.split_iron(m, fe3_over_fe_total)
    if further is not None:
        m[:, len(registry.OXIDES):len(registry.MODEL_OXIDES)] = further
    if carried:
        if melt_h2o_wt is not None:
            m[:, -2] = melt_h2o_wt
        if melt_co2_wt is not None:
            m[:, -1] = melt_co2_wt
    return m


def _each(model, one):
    """one(name) of the model named, or {name: one(name)} of a list."""
    if model is None or isinstance(model, str):
        return one(registry.DEFAULT_MODEL if model is None else model)
    return {name: one(name) for name in model}


def saturation_pressure(oxides, temperature_K, h2o_dissolved_wt_fraction, co2_dissolved_wt_fraction, *,
                        model=None, total_iron=False, fe3_over_fe_total=0.0, further=None,
                        fluid_h2o_mole_fraction=None, messages=True, threads=0):
    """The saturation pressure of every melt from its dissolved H2O and CO2
    (weight fractions) at temperature_K.  fluid_h2o_mole_fraction: the fixed
    fluid of a model of one volatile (None: its pure fluid); the models of
    both volatiles find the fluid themselves.  messages: the own model's
    message texts (False leaves them empty, faster)."""
    def one(name):
        if name == registry.DEFAULT_MODEL:
            if fluid_h2o_mole_fraction is not None:
                raise ValueError("the library's own model finds the fluid of a saturated melt itself")
            return _kemtrav.saturation_pressure_arrays(
                oxides, temperature_K, h2o_dissolved_wt_fraction, co2_dissolved_wt_fraction, total_iron=total_iron,
                fe3_over_fe_total=fe3_over_fe_total, messages=messages, threads=threads)
        melts = model_melts(oxides, total_iron=total_iron, fe3_over_fe_total=fe3_over_fe_total, further=further)
        return _kemtrav.model_saturation_pressure_arrays(
            name, melts, temperature_K, h2o_dissolved_wt_fraction, co2_dissolved_wt_fraction,
            fluid_h2o_mole_fraction=fluid_h2o_mole_fraction, threads=threads)
    return _each(model, one)


def saturation_state(oxides, pressure_Pa, temperature_K, h2o_total_wt_fraction, co2_total_wt_fraction, *,
                     model=None, total_iron=False, fe3_over_fe_total=0.0, further=None, messages=True, threads=0):
    """The closed-system state of every melt at pressure_Pa and
    temperature_K from its total H2O and CO2 (weight fractions of melt plus
    fluid)."""
    def one(name):
        if name == registry.DEFAULT_MODEL:
            return _kemtrav.saturation_state_arrays(
                oxides, pressure_Pa, temperature_K, h2o_total_wt_fraction, co2_total_wt_fraction,
                total_iron=total_iron, fe3_over_fe_total=fe3_over_fe_total, messages=messages, threads=threads)
        melts = model_melts(oxides, total_iron=total_iron, fe3_over_fe_total=fe3_over_fe_total, further=further)
        return _kemtrav.model_saturation_state_arrays(name, melts, pressure_Pa, temperature_K,
                                                      h2o_total_wt_fraction, co2_total_wt_fraction, threads=threads)
    return _each(model, one)


def dissolved_at_fluid(oxides, pressure_Pa, temperature_K, fluid_h2o_mole_fraction, *, model=None, total_iron=False,
                       fe3_over_fe_total=0.0, further=None, melt_h2o_wt=None, melt_co2_wt=None, messages=True,
                       threads=0):
    """The dissolved H2O and CO2 of every melt saturated at pressure_Pa and
    temperature_K with a fluid of H2O mole fraction
    fluid_h2o_mole_fraction.  melt_h2o_wt, melt_co2_wt: the melt's own H2O
    and CO2 in wt % where known (a published model that forms its mole
    fractions from the whole melt reads them; the library's own model does
    not)."""
    def one(name):
        if name == registry.DEFAULT_MODEL:
            return _kemtrav.dissolved_at_fluid_arrays(
                oxides, pressure_Pa, temperature_K, fluid_h2o_mole_fraction, total_iron=total_iron,
                fe3_over_fe_total=fe3_over_fe_total, messages=messages, threads=threads)
        melts = model_melts(oxides, total_iron=total_iron, fe3_over_fe_total=fe3_over_fe_total, further=further,
                            melt_h2o_wt=melt_h2o_wt, melt_co2_wt=melt_co2_wt, carried=True)
        return _kemtrav.model_dissolved_at_fluid_arrays(name, melts, pressure_Pa, temperature_K,
                                                        fluid_h2o_mole_fraction, threads=threads)
    return _each(model, one)


def ok(model: str, r: dict) -> np.ndarray:
    """Whether each row of a result of the model named is a solution."""
    if model == registry.DEFAULT_MODEL:
        return np.isin(r["status"], OWN_OK)
    return r["outcome"] == registry.OK


def status_names(model: str, r: dict) -> np.ndarray:
    """The name of each row's status (the own model's) or outcome (a
    published model's)."""
    if model == registry.DEFAULT_MODEL:
        return registry.STATUS_NAMES[r["status"]]
    return registry.OUTCOME_NAMES[r["outcome"]]
