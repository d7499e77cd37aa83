"""Calculations in chunks: the chunk sizes follow the time the chunks take,
and a Monte Carlo drawn and reduced in chunks (so that its memory is bounded
whatever the draws) gives the draws and percentiles of one whole batch."""

import io

import pandas as pd
import pytest

import kemtrav
from kemtrav import chunks, uncertainty
from kemtrav.__main__ import main


class FakeClock:
    """A clock that the work of a chunk advances by cost(start, stop) seconds."""

    def __init__(self, cost):
        self.cost, self.now, self.sizes = cost, 0.0, []

    def __call__(self):
        return self.now

    def run(self, total, **kwargs):
        for start, stop in chunks.timed_chunks(total, clock=self, **kwargs):
            self.sizes.append(stop - start)
            self.now += self.cost(start, stop)
        return self.sizes


@pytest.mark.parametrize("cost, total, most, check", [
    # Cheap calculations: the chunks grow by GROWTH at most, up to `most`.
    (lambda a, b: (b - a) * 1e-6, 100_000, 5000,
     lambda s: s[:4] == [64, 256, 1024, 4096] and set(s[4:-1]) == {5000}),
    # 1 ms a calculation: about CHUNK_SECONDS per chunk once timed.
    (lambda a, b: (b - a) * 1e-3, 5000, None,
     lambda s: s[0] == 64 and all(245 <= n <= 250 for n in s[1:-1])),
    # Calculations that become 100 times dearer from the 2,000th: the next chunk shrinks at once.
    (lambda a, b: sum(1e-5 if i < 2000 else 1e-3 for i in range(a, b)), 20_000, None,
     lambda s: s[:4] == [64, 256, 1024, 4096] and s[4] < 300 and all(245 <= n <= 250 for n in s[5:-1])),
    # A clock that does not move (a chunk too quick to time) still grows, by GROWTH.
    (lambda a, b: 0.0, 2000, None, lambda s: s == [64, 256, 1024, 656]),
    (lambda a, b: 1.0, 0, None, lambda s: s == []),
])
def test_chunk_sizes_follow_the_time_chunks_take(cost, total, most, check):
    sizes = FakeClock(cost).run(total, most=most)
    assert sum(sizes) == total
    assert all(size >= 1 for size in sizes)
    assert all(b <= chunks.GROWTH * a for a, b in zip(sizes, sizes[1:]))
    assert check(sizes), sizes


CSV = """Sample,SiO2,TiO2,Al2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,H2O,CO2,Fe3+/FeT
MI-1,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,2.1,850,0
MI-2,49.8,1.7,16.1,9.9,0.18,7.1,11.0,3.0,0.30,0.05,1200,0
MI-3,59.5,0.8,17.2,6.0,0.12,3.4,6.6,3.7,1.4,4.0,300,0
"""
SD = {"SiO2": 0.5, "H2O": "30%", "CO2": "10%", "T": 20}
PERCENTILES = (2.5, 50, 97.5)
# The percentiles and ok fractions of these draws (seed 17, 300 draws) as the
# Monte Carlo gave them when each analysis was one batch of the library:
# frozen values, so that drawing in chunks is shown to keep them.  (MI-2, a
# water-poor inclusion, took the values of the mended saturation pressures:
# before, a third of its draws ended at the Newton solve's iteration limit.)
FROZEN = {
    "P_MPa_p2.5": ["0x1.c2ec64a150af3p+5", "0x1.28b21b2323112p+5", "0x1.b87871b0b714ep+5"],
    "P_MPa_p50": ["0x1.a6daa79a44adcp+6", "0x1.be51a3c276417p+5", "0x1.1bedc24ddbe90p+7"],
    "P_MPa_p97.5": ["0x1.4004a805b7affp+7", "0x1.3de9031cc9e4ap+6", "0x1.0850151c79fb5p+8"],
    "ok_fraction": ["0x1.0000000000000p+0", "0x1.0000000000000p+0", "0x1.0000000000000p+0"],
}


@pytest.mark.parametrize("batch, piece", [
    (uncertainty.BATCH_CALCULATIONS, uncertainty.DEVIATE_PIECE),  # an analysis in one chunk
    (7, uncertainty.DEVIATE_PIECE),  # every analysis over many chunks, its deviates drawn at once
    (97, 64),                        # the deviates of an analysis drawn a column at a time, in pieces
    (1000, 299),                     # pieces just short of the draws
])
def test_monte_carlo_in_chunks_keeps_the_draws(monkeypatch, batch, piece):
    monkeypatch.setattr(uncertainty, "BATCH_CALCULATIONS", batch)
    monkeypatch.setattr(uncertainty, "DEVIATE_PIECE", piece)
    df = pd.read_csv(io.StringIO(CSV), float_precision="round_trip")
    mc = kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=SD, draws=300, seed=17, percentiles=PERCENTILES)
    assert {c: [float(v).hex() for v in mc[c]] for c in FROZEN} == FROZEN


def test_draws_beyond_the_limit_are_refused_before_any_calculation(tmp_path, capsys):
    df = pd.read_csv(io.StringIO(CSV), float_precision="round_trip")
    with pytest.raises(ValueError, match=r"draws = 100000000: at most 10000000 per analysis"):
        kemtrav.monte_carlo_saturation_pressure(df, 1200, sd=SD, draws=100_000_000, seed=1)
    df.to_csv(tmp_path / "mi.csv", index=False)
    assert main(["mc", str(tmp_path / "mi.csv"), "--T-C", "1200", "--draws", "100000000"]) == 1
    assert capsys.readouterr().err.startswith("kemtrav: --draws 100000000: at most 10000000 draws per analysis")
