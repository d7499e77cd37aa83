"""The Dask DataFrame functions give the pandas functions' results, to the
last bit, on a local cluster of worker processes, whatever the partitions."""

import io

import numpy as np
import pandas as pd
import pytest

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import kemtrav  # noqa: E402
import kemtrav.dask as kd  # noqa: E402

CSV = """Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,T_C,Fe3+/FeT
MI-1,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.1,850,1200,0
MI-2,49.8,1.7,16.1,9.9,0.18,7.1,11.0,3.0,0.30,1.4,1200,1180,0
MI-3,59.5,0.8,17.2,6.0,0.12,3.4,6.6,3.7,1.4,4.0,300,1050,0
MI-4,76.5,0.08,12.5,1.1,0.05,0.05,0.6,3.9,4.8,5.5,120,850,0
"""


@pytest.fixture(scope="module")
def analyses():
    base = pd.read_csv(io.StringIO(CSV), float_precision="round_trip")
    df = pd.concat([base] * 6, ignore_index=True)
    df["H2O"] = df["H2O"] * np.linspace(0.4, 1.3, len(df))
    df["Sample"] = [f"{s}-{i}" for i, s in enumerate(df["Sample"])]
    return df


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


CASES = {
    "satp": (kd.saturation_pressure, kemtrav.saturation_pressure, {}),
    "state": (kd.saturation_state, kemtrav.saturation_state, dict(P=150)),
    "fluid": (kd.dissolved_at_fluid, kemtrav.tables.dissolved_at_fluid, dict(P=150, XH2O_fluid=0.7)),
    "mc": (kd.monte_carlo_saturation_pressure, kemtrav.monte_carlo_saturation_pressure,
           dict(sd={"SiO2": 0.5, "H2O": "5%", "CO2": "10%", "T": 15}, draws=30, seed=4)),
}


@pytest.mark.parametrize("kind", CASES)
@pytest.mark.parametrize("partitions", [1, 5])
def test_a_cluster_gives_the_local_results(client, analyses, kind, partitions):
    on_dask, local, kwargs = CASES[kind]
    got = on_dask(dd.from_pandas(analyses, npartitions=partitions), **kwargs).compute()
    want = local(analyses, **kwargs)
    pd.testing.assert_frame_equal(got, want, check_exact=True)
    assert set(client.has_what()) and len(client.scheduler_info()["workers"]) == 3


def test_a_bad_table_fails_before_any_partition_runs(analyses):
    ddf = dd.from_pandas(analyses.rename(columns={"Na2O": "Na20"}), npartitions=2)
    with pytest.raises(kemtrav.TableError, match="Na20"):
        kd.saturation_pressure(ddf)
    with pytest.raises(TypeError, match="Dask DataFrame"):
        kd.saturation_pressure(analyses)


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_a_seed_of_none_is_fixed_once_for_all_partitions(analyses, monkeypatch):
    # Fresh entropy is drawn once, on the client, and every partition draws
    # from it: with the first fresh entropy made known (and every later one
    # different), the result is the local one.
    fresh = iter(range(77, 10_000))
    real = kemtrav.uncertainty.draw_entropy
    monkeypatch.setattr(kemtrav.uncertainty, "draw_entropy",
                        lambda seed: real(next(fresh)) if seed is None else real(seed))
    ddf = dd.from_pandas(analyses, npartitions=4)
    kwargs = dict(sd={"H2O": "5%"}, draws=20)
    got = kd.monte_carlo_saturation_pressure(ddf, seed=None, **kwargs).compute(scheduler="threads")
    pd.testing.assert_frame_equal(got, kemtrav.monte_carlo_saturation_pressure(analyses, seed=77, **kwargs),
                                  check_exact=True)


# A condition given beside a table that has a column of its name (T=1200 and
# the column T_C of 1200, 1180, 1050 and 850 °C): the result is written a
# second time, as T_C_calc.  "agreeing first": the first of four partitions
# holds only the rows at 1200 °C, whose own numbers are the result's.
REPEATED = {
    "satp": (kd.saturation_pressure, kemtrav.saturation_pressure, dict(T=1200)),
    "state": (kd.saturation_state, kemtrav.saturation_state, dict(P=150, T=1200)),
    "fluid": (kd.dissolved_at_fluid, kemtrav.tables.dissolved_at_fluid, dict(P=150, XH2O_fluid=0.7, T=1200)),
    "satp, a published model": (kd.saturation_pressure, kemtrav.saturation_pressure,
                                dict(T=1200, model="dixon-1997")),
    "satp, two models": (kd.saturation_pressure, kemtrav.saturation_pressure,
                         dict(T=1200, model=["kemtrav", "dixon-1997"])),
}


@pytest.mark.parametrize("kind", REPEATED)
@pytest.mark.parametrize("order, partitions", [("as read", 1), ("as read", 5), ("agreeing first", 4)])
def test_a_result_named_as_a_column_of_the_table_is_the_local_one(client, analyses, kind, order, partitions):
    on_dask, local, kwargs = REPEATED[kind]
    table = analyses if order == "as read" else \
        analyses.sort_values("T_C", ascending=False, kind="stable").reset_index(drop=True)
    got = on_dask(dd.from_pandas(table, npartitions=partitions, sort=False), **kwargs).compute()
    want = local(table, **kwargs)
    assert [c for c in want.columns if str(c).startswith("T_C_calc")], list(want.columns)
    pd.testing.assert_frame_equal(got, want, check_exact=True)


def test_a_repeated_result_is_written_even_where_the_whole_table_agrees(client, analyses):
    """The columns of a Dask frame are known before any partition is read:
    T_C_calc stands there also when every row's T_C is the temperature
    given (the pandas form then leaves it out)."""
    same = analyses.assign(T_C=1200)
    got = kd.saturation_pressure(dd.from_pandas(same, npartitions=3), T=1200).compute()
    assert list(got.columns) == list(kemtrav.saturation_pressure(analyses, T=1200).columns)
    assert got["T_C_calc"].tolist() == [1200.0] * len(same)
    pd.testing.assert_frame_equal(got.drop(columns="T_C_calc"), kemtrav.saturation_pressure(same, T=1200),
                                  check_exact=True)
