"""Long calculations in pieces of bounded time.

The library runs a batch with the GIL released, and Python raises
KeyboardInterrupt (Ctrl-C) only when control comes back to it.  The
bindings' batches watch for signals themselves while they run (they stop
within a few hundredths of a second); besides, the table functions and the
Monte Carlo call them on chunks of their calculations, each sized from the
time the chunk before took, so that control comes back to Python between
chunks (a progress bar moves, an interrupt is raised there at the latest)
and a Monte Carlo's memory stays bounded.  Every calculation of a batch has
a workspace of its own: the chunks give the numbers of one whole call, bit
for bit.
"""

from __future__ import annotations

import time

# Seconds one call of the library should take: well under a second, and long
# enough that starting the threads and the Python between the calls cost
# little.
CHUNK_SECONDS = 0.25
# Calculations in the first chunk, before any has been timed.
FIRST_CHUNK = 64
# A chunk is at most this many times the one before: calculations of one
# table can cost very different times (a water-poor melt's saturation
# pressure takes longer), and a rate measured on cheap rows must not make
# one huge chunk of dear ones.
GROWTH = 4


def timed_chunks(total: int, *, most: int | None = None, first: int = FIRST_CHUNK, seconds: float = CHUNK_SECONDS,
                 clock=time.perf_counter):
    """(start, stop) of consecutive chunks covering range(total).  The caller
    calculates a chunk before asking for the next one; the next is sized
    from the rate of the last so that it takes about `seconds`, at most
    GROWTH times the last, at most `most` calculations and at least one."""
    start = 0
    size = max(1, first if most is None else min(first, most))
    while start < total:
        stop = min(total, start + size)
        began = clock()
        yield start, stop
        elapsed = clock() - began
        done = stop - start
        wanted = done * seconds / elapsed if elapsed > 0 else done * GROWTH
        size = int(min(wanted, done * GROWTH))
        if most is not None:
            size = min(size, most)
        size = max(1, size)
        start = stop
