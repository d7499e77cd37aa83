"""Progress bars for long calculations: tqdm on standard error when it is
installed and wanted, else nothing."""

from __future__ import annotations

import contextlib
import sys

# Calculations below which no bar is shown unless asked for.
LONG_RUN = 200_000


class NoBar:
    def update(self, n=1):
        pass


@contextlib.contextmanager
def progress_bar(show, *, total, unit, desc, long_run=LONG_RUN):
    """A bar of `total` steps.  show: True, False, or None for "when
    standard error is a terminal and the run has long_run steps or more"."""
    if show is None:
        show = total >= long_run and hasattr(sys.stderr, "isatty") and sys.stderr.isatty()
    if show:
        try:
            from tqdm import tqdm
        except ImportError:
            show = False
    if not show:
        yield NoBar()
        return
    with tqdm(total=total, unit=unit, desc=desc, unit_scale=total >= 100_000, file=sys.stderr, dynamic_ncols=True) as bar:
        yield bar
