#!/usr/bin/env python3
"""Writes a deterministic kt.data for timing whole runs of kemtrav.

    make_workload.py KIND RECORDS SEED > kt.data

KIND is `pressure` (records for a saturation-pressure run, kl = -1: the
volatiles are dissolved contents) or `state` (records for a saturation-state
run, kl = 0: the volatiles are totals of melt plus fluid, each record at its
own pressure and temperature).

The melts are a realistic mix from basalt to rhyolite: each record blends two
neighbouring members of a basalt - andesite - dacite - rhyolite series, with
a few per cent of scatter on every oxide, at a temperature that falls with
silica from about 1200 C (basalt) to about 800 C (rhyolite).  Pressures are
spread evenly in log P over 10-500 MPa.  The same arguments always give the
same file, on any machine.
"""

import math
import random
import sys

# SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, wt % (volatile-free),
# and a typical temperature, K.
SERIES = [
    ([50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2], 1473.15),  # tholeiitic basalt
    ([58.8, 0.9, 17.4, 2.9, 4.0, 0.13, 3.3, 6.8, 3.6, 1.5], 1323.15),  # arc andesite
    ([64.6, 0.6, 16.2, 2.0, 2.6, 0.09, 1.9, 4.9, 4.3, 1.8], 1173.15),  # arc dacite
    ([76.4, 0.1, 12.8, 0.4, 0.6, 0.04, 0.1, 0.6, 3.8, 4.8], 1073.15),  # high-silica rhyolite
]

P_MIN, P_MAX = 10e6, 500e6  # Pa
SQRT_LAW = 4.1e-6           # dissolved H2O weight fraction per sqrt(Pa)
CO2_PER_PA = 5e-12          # rough CO2 solubility, weight fraction per Pa of CO2


def melt(rng):
    """Oxides and temperature of one melt of the series."""
    s = rng.uniform(0.0, len(SERIES) - 1)
    i = min(int(s), len(SERIES) - 2)
    f = s - i
    (a, ta), (b, tb) = SERIES[i], SERIES[i + 1]
    oxides = [(1 - f) * x + f * y for x, y in zip(a, b)]
    oxides = [x * rng.uniform(0.97, 1.03) for x in oxides]
    t = (1 - f) * ta + f * tb + rng.uniform(-25.0, 25.0)
    return oxides, t


def pressure(rng):
    return math.exp(rng.uniform(math.log(P_MIN), math.log(P_MAX)))


def saturation_pressure_record(rng):
    """Dissolved contents of a melt saturated somewhere in 10-500 MPa with a
    fluid of 15-95 mol% H2O; one record in twenty holds no CO2."""
    oxides, t = melt(rng)
    p = pressure(rng)
    x_h2o = rng.uniform(0.15, 0.95)
    h2o = SQRT_LAW * math.sqrt(x_h2o * p) * rng.uniform(0.9, 1.1)
    co2 = 0.0 if rng.random() < 0.05 else CO2_PER_PA * (1.0 - x_h2o) * p * rng.uniform(0.7, 1.3)
    return 0.0, t, h2o, co2, oxides


def saturation_state_record(rng):
    """Totals from somewhat undersaturated to well oversaturated, so that most
    records have a fluid of both volatiles and a few have none."""
    oxides, t = melt(rng)
    p = pressure(rng)
    h2o = SQRT_LAW * math.sqrt(p) * rng.uniform(0.4, 1.5)
    co2 = CO2_PER_PA * p * rng.uniform(0.2, 3.0) + rng.uniform(0.0, 0.005)
    return p, t, h2o, co2, oxides


def main(argv):
    if len(argv) != 4 or argv[1] not in ("pressure", "state"):
        sys.stderr.write("usage: make_workload.py pressure|state RECORDS SEED\n")
        return 2
    kind, count, seed = argv[1], int(argv[2]), int(argv[3])
    rng = random.Random(seed)
    make = saturation_pressure_record if kind == "pressure" else saturation_state_record
    out = sys.stdout
    for _ in range(count):
        p, t, h2o, co2, oxides = make(rng)
        fields = [f"{p:.6e}", f"{t:.2f}", f"{h2o:.6e}", f"{co2:.6e}"] + [f"{x:.4f}" for x in oxides]
        out.write(" ".join(fields) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
