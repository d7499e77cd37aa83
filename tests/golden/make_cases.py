#!/usr/bin/env python3
"""Writes the inputs of the frozen program outputs: one folder per case under
tests/golden/cases/, each with ktinput.data and kt.data.  The expected
outputs beside them (stdout, kemtrav.out, status) are written by
scripts/golden --update from the program as it is; they freeze behaviour for
refactors and prove nothing about correctness.

The same script always writes the same files.  The melts are natural
compositions from basalt to rhyolite and alkaline melts, with a few per cent
of scatter; the volatiles span water-poor to water-rich, CO2-free to
CO2-rich, one-volatile and volatile-free records; pressures run from the
ends of the accepted range to 1 GPa.
"""

import math
import pathlib
import random

HERE = pathlib.Path(__file__).resolve().parent / "cases"

# SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O, wt %, and a temperature, K.
MELTS = [
    ([47.5, 1.9, 15.9, 1.7, 8.9, 0.17, 8.1, 11.5, 3.0, 0.9], 1473.15),  # alkali basalt
    ([50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2], 1473.15),  # tholeiite
    ([58.8, 0.9, 17.4, 2.9, 4.0, 0.13, 3.3, 6.8, 3.6, 1.5], 1323.15),  # andesite
    ([64.6, 0.6, 16.2, 2.0, 2.6, 0.09, 1.9, 4.9, 4.3, 1.8], 1173.15),  # dacite
    ([76.4, 0.1, 12.8, 0.4, 0.6, 0.04, 0.1, 0.6, 3.8, 4.8], 1073.15),  # rhyolite
    ([56.0, 0.6, 20.5, 2.2, 1.8, 0.15, 0.5, 2.5, 8.5, 6.5], 1123.15),  # phonolite
    ([43.5, 2.7, 13.5, 3.5, 8.5, 0.18, 10.5, 11.8, 3.8, 1.6], 1503.15),  # basanite
    ([49.0, 1.1, 18.5, 2.0, 6.5, 0.16, 4.5, 9.8, 3.6, 2.4], 1373.15),  # shoshonite
]


def fmt(v):
    return repr(float(v))


def melt(rng):
    oxides, t = rng.choice(MELTS)
    fractions = [x * rng.uniform(0.96, 1.04) / 100.0 for x in oxides]
    return fractions, t + rng.uniform(-40.0, 40.0)


def volatiles(rng):
    """H2O and CO2 weight fractions: a spread with every kind of edge."""
    r = rng.random()
    if r < 0.04:
        return 0.0, 0.0  # volatile-free
    if r < 0.12:
        return rng.uniform(0.0005, 0.065), 0.0  # water only
    if r < 0.20:
        return 0.0, rng.uniform(1e-5, 0.008)  # CO2 only
    if r < 0.28:
        return rng.uniform(0.0005, 0.004), rng.uniform(0.0003, 0.008)  # water-poor, CO2-rich
    if r < 0.32:
        return rng.uniform(0.0005, 0.065), rng.uniform(1e-9, 2e-6)  # CO2 near the absent threshold
    return rng.uniform(0.002, 0.065), rng.uniform(1e-5, 0.006)


def record(p, t, h2o, co2, oxides):
    return " ".join(fmt(v) for v in [p, t, h2o, co2, *oxides]) + "\n"


def pressure(rng):
    return math.exp(rng.uniform(math.log(1e6), math.log(1e9)))


def settings(kl, kopen=0, floss=0.0, dtem=0.0, tfin=0.0, extra=""):
    return f"0 0 {kl} {kopen} {fmt(floss)} {fmt(dtem)} {fmt(tfin)}\n{extra}"


def random_records(rng, n, with_pressure):
    lines = []
    for _ in range(n):
        oxides, t = melt(rng)
        h2o, co2 = volatiles(rng)
        lines.append(record(pressure(rng) if with_pressure else 0.0, t, h2o, co2, oxides))
    return lines


def range_end_records(rng):
    """States at the ends of the accepted pressure range and beyond 1 GPa."""
    lines = []
    for p in (1.0, 2.0, 101325.0, 2e9, 5e9):
        oxides, t = melt(rng)
        lines.append(record(p, t, 0.03, 0.0005, oxides))
    return lines


def write(name, settings_text, records):
    folder = HERE / name
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "ktinput.data").write_text(settings_text)
    (folder / "kt.data").write_text("".join(records))


def main():
    rng = random.Random(20261222)
    write("pressures", settings(-1), random_records(rng, 1500, False))
    write("states-closed", settings(0), random_records(rng, 1500, True) + range_end_records(rng))
    write("states-open-half", settings(0, 1, 0.5), random_records(rng, 200, True))
    write("states-open-all", settings(0, 1, 1.0), random_records(rng, 100, True))
    write("states-accumulated", settings(0, 2, extra="0.002 2\n5 20\n0.5 0.25\n"), random_records(rng, 100, True))
    for name, kopen, floss in (("path-closed", 0, 0.0), ("path-open-half", 1, 0.5), ("path-open-all", 1, 1.0)):
        oxides, t = MELTS[1]
        write(name, settings(1, kopen, floss), [record(150e6, t, 0.04, 0.0012, [x / 100 for x in oxides])])
    oxides, t = MELTS[2]
    write("path-water-poor", settings(1), [record(120e6, t, 0.003, 0.003, [x / 100 for x in oxides])])
    oxides, t = MELTS[3]
    write("path-temperature", settings(2, 0, 0.0, -10.0, 1073.15),
          [record(100e6, 1273.15, 0.05, 0.0004, [x / 100 for x in oxides])])
    write("path-temperature-open", settings(2, 1, 1.0, 15.0, 1423.15),
          [record(80e6, 1173.15, 0.045, 0.0008, [x / 100 for x in oxides])])
    # A run that meets a record below the accepted range stops there.
    write("pressure-stop", settings(0), random_records(rng, 20, True) + [record(0.5, 1373.15, 0.03, 0.001,
                                                                                  [x / 100 for x in MELTS[2][0]])]
          + random_records(rng, 5, True))


if __name__ == "__main__":
    main()
