"""The table calculations on Dask DataFrames: partition by partition, each
partition a batch of the library, on whatever Dask runs on (threads,
processes, a cluster).

    import dask.dataframe as dd
    from distributed import Client
    import kemtrav.dask

    client = Client("tcp://scheduler:8786")          # or Client() for a local cluster
    ddf = dd.read_csv("inclusions-*.csv")
    out = kemtrav.dask.saturation_pressure(ddf, T=1200).compute()

The results are those of the pandas functions of the same names on the
whole table, to the last bit; the Monte Carlo draws of every analysis depend
only on the seed and its position in the whole table, so they too are the
same however the table is partitioned.  Each partition runs on `threads`
threads (default 1: Dask's own workers and threads give the parallelism;
the library releases the GIL, so a worker's threads all run).  Every worker
needs the kemtrav package importable.

A result whose name a column of the table has (T=1200 beside a column T_C)
is written as <name>_calc on every partition, also where it holds the
table's own numbers, which the pandas functions do not repeat: a Dask
frame's columns are fixed before any partition is read, and a partition
whose rows happen to agree must give the columns of one whose rows do not.
"""

from __future__ import annotations

import itertools

import dask.dataframe as dd

from . import tables, uncertainty


# The tables' attribute that has every result written, a repeated one too (kemtrav.tables._join).
_EVERY_RESULT = "kemtrav_every_result"


def _every_result(df, function, *args, **kwargs):
    """function(df, ...) with every result written: the same columns for
    the table's empty frame and for each partition, whatever its numbers."""
    marked = df.copy(deep=False)
    marked.attrs = {**df.attrs, _EVERY_RESULT: True}
    out = function(marked, *args, **kwargs)
    out.attrs.pop(_EVERY_RESULT, None)
    return out


def _on_partitions(function, ddf: dd.DataFrame, args, kwargs) -> dd.DataFrame:
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError("a Dask DataFrame (dask.dataframe.DataFrame); for pandas use kemtrav's own functions")
    kwargs.setdefault("threads", 1)
    # The shape of the result, from the table's empty frame (this also checks
    # its columns before any partition is read).
    meta = _every_result(ddf._meta, function, *args, **kwargs)
    return ddf.map_partitions(_every_result, function, *args, meta=meta, **kwargs)


def saturation_pressure(ddf: dd.DataFrame, T=None, **kwargs) -> dd.DataFrame:
    """kemtrav.saturation_pressure on every partition (same arguments)."""
    return _on_partitions(tables.saturation_pressure, ddf, (T,), kwargs)


def saturation_state(ddf: dd.DataFrame, P=None, T=None, **kwargs) -> dd.DataFrame:
    """kemtrav.saturation_state on every partition (same arguments)."""
    return _on_partitions(tables.saturation_state, ddf, (P, T), kwargs)


def dissolved_at_fluid(ddf: dd.DataFrame, P=None, XH2O_fluid=None, T=None, **kwargs) -> dd.DataFrame:
    """kemtrav.tables.dissolved_at_fluid on every partition (same arguments)."""
    return _on_partitions(tables.dissolved_at_fluid, ddf, (P, XH2O_fluid, T), kwargs)


def _monte_carlo_partition(df, T, first_rows, partition_info=None, **kwargs):
    number = partition_info["number"] if partition_info else 0
    return _every_result(df, uncertainty.monte_carlo_saturation_pressure, T, first_row=first_rows[number], **kwargs)


def monte_carlo_saturation_pressure(ddf: dd.DataFrame, T=None, *, seed=None, **kwargs) -> dd.DataFrame:
    """kemtrav.monte_carlo_saturation_pressure on every partition (same
    arguments).  The partitions' lengths are computed first (one pass over
    the table) to give each analysis its position in the whole table; a
    seed of None is turned into fresh entropy here, once for all partitions."""
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError("a Dask DataFrame (dask.dataframe.DataFrame); for pandas use kemtrav's own functions")
    kwargs.setdefault("threads", 1)
    kwargs["progress"] = False
    entropy = uncertainty.draw_entropy(seed)
    meta = _every_result(ddf._meta, uncertainty.monte_carlo_saturation_pressure, T, seed=entropy, **kwargs)
    lengths = ddf.map_partitions(len).compute()
    first_rows = [0] + list(itertools.accumulate(int(n) for n in lengths))[:-1]
    return ddf.map_partitions(_monte_carlo_partition, T, first_rows, seed=entropy, meta=meta, **kwargs)


__all__ = ["dissolved_at_fluid", "monte_carlo_saturation_pressure", "saturation_pressure", "saturation_state"]
