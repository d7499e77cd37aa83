"""The models of the library by name: which models a `model=` argument
names, what each takes and gives (see kemtrav.models for the names)."""

from __future__ import annotations

import numpy as np

from . import _kemtrav

DEFAULT_MODEL = _kemtrav.DEFAULT_MODEL
OXIDES = list(_kemtrav.OXIDES)
MODEL_OXIDES = list(_kemtrav.MODEL_OXIDES)
# The oxides the published models take beyond the library's own.
EXTRA_OXIDES = [ox for ox in MODEL_OXIDES if ox not in _kemtrav.OXIDES]
STATUS_NAMES = np.array(_kemtrav.STATUS_NAMES, dtype=object)
OUTCOME_NAMES = np.array(_kemtrav.OUTCOME_NAMES, dtype=object)
OK = list(_kemtrav.OUTCOME_NAMES).index("ok")
# Molar masses of the split of total iron: the library's.
MOLAR_MASS_FE2O3 = _kemtrav.MOLAR_MASS_FE2O3
MOLAR_MASS_FEO = _kemtrav.MOLAR_MASS_FEO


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


def one_volatile(model: str) -> bool:
    """Whether the model gives one volatile alone (moore-1998, allison-2019)."""
    return sum(_kemtrav.model_gives(model)) == 1


def split_iron(m: np.ndarray, ratio) -> None:
    """Total iron in the FeO column of the melts m (rows in the order of
    MODEL_OXIDES) split into FeO and Fe2O3 by Fe3+/FeT, as the library
    splits it (by moles of iron)."""
    total = m[:, 4].copy()
    m[:, 3] = ratio * total * (MOLAR_MASS_FE2O3 / 2.0) / MOLAR_MASS_FEO
    m[:, 4] = (1.0 - ratio) * total
