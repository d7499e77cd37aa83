"""Values that are no physics in the tables: impossible values, a viscosity
law outside its range, a melt with more CO2 than dissolves at any pressure,
results that are none and fluids that are none are NaN with a status or a
warning that says so; and the limits on threads and schedules."""

import math
import os
import resource
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import kemtrav
from kemtrav import pool

OXIDES = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"]
BASALT = dict(zip(OXIDES, [50.5, 1.5, 15.5, 1.0, 8.5, 0.17, 7.8, 11.5, 2.7, 0.15]))
# Experiment E0435 of data/experiments.csv.
ICELANDITE = dict(zip(OXIDES, [54.55, 2.02, 14.5, 0.0, 11.6863, 0.0, 2.95, 6.96, 3.95, 1.28]))


def states(rows):
    """saturation_state of a basalt at each (P_MPa, T_K, H2O wt %, CO2 ppm)."""
    df = pd.DataFrame([{**BASALT, "P_MPa": p, "T_K": t, "H2O": h, "CO2": c} for p, t, h, c in rows])
    return kemtrav.saturation_state(df, temperature_unit="K", threads=1)


def test_impossible_values_are_nan_with_a_status_and_a_warning():
    out = states([(6000, 1473.15, 3, 5000),      # undersaturated: a negative melt density
                  (1000, 500, 50, 200000),       # fluid weight fraction 1.34, 188 wt % dissolved CO2
                  (3000, 1200, 3, 5000),         # 235 wt % dissolved CO2, status ok
                  (200, 1473.15, 3, 5000)])      # sound
    assert out["status"].tolist() == ["impossible_values"] * 3 + ["ok"]
    assert out["rho_melt_kgm3"].isna().tolist() == [True, True, True, False]
    assert out["gas_vol_frac"].isna().tolist() == [True, True, True, False]
    # The first keeps what does not rest on the densities: the totals, dissolved, and the melt's viscosity.
    assert out["H2O_melt_wt"].iloc[0] == 3 and out["fluid_wt_frac"].iloc[0] == 0.0
    assert np.isfinite(out["log10_visc_melt_Pas"].iloc[0])
    assert out[["H2O_melt_wt", "CO2_melt_ppm", "fluid_wt_frac", "XH2O_fluid"]].iloc[1:3].isna().all().all()
    assert "melt density -28389.2 kg/m3" in out["warnings"].iloc[0]
    assert "dissolved CO2 187.621 wt % outside 0-100 wt %" in out["warnings"].iloc[1]
    assert "no magma has these values" not in out["warnings"].iloc[3]


def test_no_viscosity_where_the_law_gives_none():
    out = states([(1000, 600, 0, 0), (1000, 630, 0, 0), (1000, 700, 0, 0)])
    melt, magma = out["log10_visc_melt_Pas"], out["log10_visc_magma_Pas"]
    assert melt.isna().tolist() == [True, True, False] and magma.isna().tolist() == [True, True, False]
    assert melt.iloc[2] == pytest.approx(61.009, abs=1e-3)
    assert "holds only above C, 617.293 K" in out["warnings"].iloc[0]
    assert "exceeds every number" in out["warnings"].iloc[1]
    assert "no melt viscosity" not in out["warnings"].iloc[2]


def test_more_co2_than_dissolves_at_any_pressure_has_no_saturation_pressure():
    df = pd.DataFrame([{**ICELANDITE, "H2O": 1.22, "CO2": 11400.0}, {**ICELANDITE, "H2O": 1.22, "CO2": 5000.0}])
    out = kemtrav.saturation_pressure(df, T=1673, temperature_unit="K", threads=1)
    assert out["status"].tolist() == ["beyond_solubility", "ok"]
    assert math.isnan(out["P_MPa"].iloc[0]) and out["P_MPa"].iloc[1] > 0
    assert math.isnan(out["XH2O_fluid"].iloc[0]) and math.isnan(out["rho_melt_kgm3"].iloc[0])
    assert ("more CO2 than the model dissolves at any pressure; largest solubility 11291.3 ppm at 2482.72 MPa"
            in out["messages"].iloc[0])
    one = kemtrav.library.saturation_pressure(kemtrav.Melt(**ICELANDITE), 1673.0, 0.0122, 0.0114)
    assert one.status == "beyond_solubility" and not one.ok() and math.isnan(one.pressure_Pa)


def test_results_that_are_none_and_fluids_that_are_none():
    # No bracket at 1 Pa and 5000 K: NaN after the totals, as the batch program's row (it showed 0 and 2901).
    out = states([(1e-6, 5000, 0, 10), (1000, 1473.15, 0, 0), (100, 1473.15, 1, 100)])
    assert out["status"].tolist() == ["not_bracketed", "undersaturated", "undersaturated"]
    for name in ("H2O_melt_wt", "CO2_melt_ppm", "rho_melt_kgm3", "rho_mix_kgm3", "log10_visc_melt_Pas"):
        assert math.isnan(out[name].iloc[0]), name
    # A state without fluid has no fluid composition (it showed XCO2 1 and 1038 kg/m3 for a melt without volatiles).
    assert out[["XH2O_fluid", "XCO2_fluid", "rho_fluid_kgm3"]].iloc[1].isna().all()
    assert out[["XH2O_fluid", "XCO2_fluid"]].iloc[2].isna().all()
    assert np.isfinite(out["rho_melt_kgm3"].iloc[1])


def test_a_paths_step_without_fluid_has_the_fluid_composition_of_a_published_models():
    df = pd.DataFrame([{**BASALT, "H2O": 1.0, "CO2": 100.0}])
    ours = kemtrav.decompression_paths(df, T=1200, pressures=[300, 100, 10], threads=1)
    theirs = kemtrav.decompression_paths(df, T=1200, pressures=[300, 100, 10], model="dixon-1997", threads=1)
    assert ours["status"].iloc[0] == "undersaturated" and theirs["status"].iloc[0] == "undersaturated"
    for name in ("XH2O_fluid", "XCO2_fluid"):
        assert math.isnan(ours[name].iloc[0]) and math.isnan(theirs[name].iloc[0]), name
        assert ours[name].iloc[2] > 0, name  # saturated at 10 MPa


def test_thread_counts_are_capped_at_the_cpus_and_fall_back_when_a_thread_cannot_start(monkeypatch):
    cpus = len(os.sched_getaffinity(0))
    assert pool.thread_count(2000) == cpus and pool.thread_count(0) == cpus and pool.thread_count(1) == 1
    calls = []

    def refuse(self):
        raise RuntimeError("can't start new thread")

    monkeypatch.setattr(threading.Thread, "start", refuse)
    results = pool.in_order([lambda i=i: calls.append(i) or i * i for i in range(20)], 8)
    assert results == [i * i for i in range(20)] and calls == list(range(20))  # on the caller, in order


def test_cli_with_2000_threads_under_a_memory_limit(tmp_path):
    """--threads 2000 under a limit on the address space ended in a traceback (RuntimeError: Resource
    temporarily unavailable): 20,000 rows are 1,250 blocks, which asked for 1,250 threads."""
    (tmp_path / "a.csv").write_text("Sample," + ",".join(OXIDES) + ",H2O,CO2\n" +
                                    "".join(f"MI-{i},50.5,1.5,15.5,1.0,8.5,0.17,7.8,11.5,2.7,0.15,{1 + i % 3},"
                                            f"{500 + i % 1000}\n" for i in range(20000)))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    free = subprocess.run([sys.executable, "-m", "kemtrav", "satp", "a.csv", "--T-C", "1200", "--threads", "1"],
                          capture_output=True, text=True, cwd=tmp_path, env=env)
    assert free.returncode == 0, free.stderr

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))

    done = subprocess.run([sys.executable, "-m", "kemtrav", "satp", "a.csv", "--T-C", "1200", "--threads", "2000"],
                          capture_output=True, text=True, cwd=tmp_path, env=env, preexec_fn=limit)
    assert done.returncode == 0 and "Traceback" not in done.stderr, done.stderr
    assert done.stdout == free.stdout


def test_a_temperature_schedule_is_counted_before_it_is_made():
    with pytest.raises(ValueError, match="would hold about 4.73e\\+14 temperatures, more than 1e\\+07"):
        kemtrav.library.standard_temperatures(1473, -1e-12, 1000)
    assert len(kemtrav.library.standard_temperatures(1473, -1, 1000)) == 474
