"""The package's one pool of threads: tasks that release the GIL (the
library's calculations, numpy) run on threads, their results in order."""

from __future__ import annotations

import concurrent.futures
import os
import threading


def _cpus() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def thread_count(threads) -> int:
    """The threads of a calculation: `threads` when it is above 0, at most
    one per CPU this process may run on (more would only wait for one
    another), else (0, None or below 0) one per CPU."""
    cpus = _cpus()
    if threads and threads > 0:
        return min(int(threads), cpus)
    return cpus


def in_order(tasks, threads, *, done=None, on_stop=None) -> list:
    """task() of every task on thread_count(threads) threads (no more than
    there are tasks), the results in the order of the tasks; done() is
    called after each result in that order (a progress bar).  The first
    error in the order of the tasks, or a KeyboardInterrupt while waiting,
    goes to the caller at once: the tasks not yet started are dropped,
    on_stop() is called so that those under way can stop early (a Stop of
    the library's paths), and the threads are not waited for.  A thread
    that cannot start (a limit on the process' threads or memory) leaves
    the tasks to those started before it; when none can, the calling
    thread runs them."""
    tasks = list(tasks)
    futures = [concurrent.futures.Future() for _ in tasks]
    taken = iter(range(len(tasks)))
    lock = threading.Lock()
    stopped = threading.Event()

    def work():
        while not stopped.is_set():
            with lock:
                i = next(taken, None)
            if i is None:
                return
            if not futures[i].set_running_or_notify_cancel():
                continue
            try:
                futures[i].set_result(tasks[i]())
            except BaseException as e:  # goes to the caller through the future
                futures[i].set_exception(e)

    started = 0
    for _ in range(max(1, min(thread_count(threads), len(tasks)))):
        try:
            threading.Thread(target=work, name="kemtrav", daemon=False).start()
        except RuntimeError:  # can't start new thread
            break
        started += 1
    try:
        if started == 0:
            work()
        results = []
        for f in futures:
            results.append(f.result())
            if done is not None:
                done()
    except BaseException:
        stopped.set()
        for f in futures:
            f.cancel()
        if on_stop is not None:
            on_stop()
        raise
    return results
