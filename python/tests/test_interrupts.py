"""Ctrl-C stops long calculations promptly: in process, KeyboardInterrupt
comes out of a long table calculation, Monte Carlo or set of paths within a
fraction of a second of the signal; on the command line, an interrupted run
ends at once with a one-line message and status 130, without a traceback.

The calculations are made long by water-poor melts (a millisecond or more a
saturation pressure) on few threads; each would run for many seconds."""

import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import kemtrav

BASALT = dict(SiO2=50.5, TiO2=1.5, Al2O3=15.5, Fe2O3=1.0, FeO=8.5, MnO=0.17, MgO=7.8, CaO=11.5, Na2O=2.7, K2O=0.15)
# Dissolved contents whose saturation pressure takes about a millisecond.
DRY = dict(H2O=0.01, CO2=50.0)
# Seconds from the signal within which the call must have stopped.
PROMPT = 1.0


@pytest.fixture(autouse=True)
def ctrl_c_as_a_terminal_sends_it():
    """SIGINT handled as at a terminal: a process that a shell without job
    control starts in the background (`cmd &` in a script) inherits SIGINT
    ignored, and Python then sets no KeyboardInterrupt for it, nor do the
    programs these tests start.  The tests are of the calculations' answer
    to the signal, whatever the disposition the test run inherited."""
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, before)


def dry_table(rows, **columns):
    values = dict(BASALT, **DRY)
    values.update(columns)
    return pd.DataFrame({name: np.full(rows, float(v)) for name, v in values.items()})


def interrupted_after(delay, call):
    """The seconds from a SIGINT sent to the main thread `delay` seconds into
    call() until KeyboardInterrupt came out of it."""
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    timer = threading.Timer(delay, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
        return time.perf_counter() - sent[0]
    finally:
        timer.cancel()


@pytest.mark.parametrize("rows, columns, call", [
    # 20,000 rows at about a millisecond each on two threads: about 10 s.
    (20_000, {}, lambda df: kemtrav.saturation_pressure(df, T=1200, threads=2, progress=True)),
    (20_000, {}, lambda df: kemtrav.saturation_pressure(df, T=1200, threads=2, progress=False)),
    # 200,000 rows at about 0.07 ms each on one thread: about 14 s.
    (200_000, {}, lambda df: kemtrav.saturation_state(df, P=10, T=1200, threads=1)),
    # One analysis, 100,000 draws: about 50 s.
    (1, {}, lambda df: kemtrav.monte_carlo_saturation_pressure(df, 1200, sd={"H2O": "10%"}, draws=100_000, seed=1,
                                                                threads=2)),
    # 3,000 paths of 404 steps, 20 ms each, on one thread: about 60 s.
    (3_000, dict(H2O=3.0, CO2=800.0), lambda df: kemtrav.decompression_paths(df, 1200, P_start=200, threads=1)),
    # The same from each analysis' saturation pressure (the library's path from it, on the paths' threads).
    (3_000, dict(H2O=3.0, CO2=800.0), lambda df: kemtrav.decompression_paths(df, 1200, threads=2)),
    # One path of two million steps from 1e12 Pa (a minute), in a table and alone.
    # (The batch program's schedule: the library's own from 1e12 Pa has 1,612 steps.)
    (1, dict(H2O=3.0, CO2=800.0), lambda df: kemtrav.decompression_paths(
        df, 1200, pressures=np.array(kemtrav.standard_decompression_pressures(1e12)) / 1e6, threads=1)),
    (1, {}, lambda df: kemtrav.decompression_path(kemtrav.Melt(**BASALT), 1473.15, 0.03, 0.008,
                                                  kemtrav.standard_decompression_pressures(1e12))),
], ids=["saturation_pressure_with_bar", "saturation_pressure", "saturation_state", "monte_carlo",
        "decompression_paths", "decompression_paths_from_saturation", "one_long_path_of_a_table", "one_long_path"])
def test_a_long_call_stops_promptly_on_ctrl_c(rows, columns, call):
    df = dry_table(rows, **columns)
    assert interrupted_after(0.3, lambda: call(df)) < PROMPT


def test_the_results_after_an_interrupt_are_those_of_an_undisturbed_call():
    # An interrupted batch leaves nothing behind: the next call is whole.
    df = dry_table(40).assign(H2O=[0.01 * (1 + i % 7) for i in range(40)])
    before = kemtrav.saturation_pressure(df, T=1200)
    long = dry_table(20_000)
    interrupted_after(0.2, lambda: kemtrav.saturation_pressure(long, T=1200, threads=2))
    pd.testing.assert_frame_equal(kemtrav.saturation_pressure(df, T=1200), before, check_exact=True)


# The command line as `python3 -m kemtrav` runs it, saying when it starts.
MAIN = ("import sys; from kemtrav.__main__ import main; "
        "print('ready', file=sys.stderr, flush=True); sys.exit(main(sys.argv[1:]))")


@pytest.mark.parametrize("command", [
    ["satp", "{table}", "--T-C", "1200", "--no-progress", "--threads", "2"],
    ["mc", "{one}", "--T-C", "1200", "--sd", "H2O=10%", "--draws", "100000", "--seed", "1", "--no-progress",
     "--threads", "2"],
], ids=["satp", "mc"])
def test_the_command_line_ends_an_interrupted_run_with_a_message(tmp_path, command):
    dry_table(20_000).to_csv(tmp_path / "dry.csv", index=False)
    dry_table(1).to_csv(tmp_path / "one.csv", index=False)
    args = [a.format(table=tmp_path / "dry.csv", one=tmp_path / "one.csv") for a in command]
    run = subprocess.Popen([sys.executable, "-c", MAIN, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True)
    try:
        assert run.stderr.readline() == "ready\n"
        time.sleep(0.5)  # the table is read, the calculation under way
        assert run.poll() is None
        sent = time.perf_counter()
        run.send_signal(signal.SIGINT)
        err = run.communicate(timeout=10)[1]
        stopped = time.perf_counter() - sent
    finally:
        run.kill()
    assert (run.returncode, err) == (130, "kemtrav: interrupted; any result file not complete was left as it was\n")
    assert stopped < 2.0
