"""The package's one pool of threads: tasks that release the GIL (the
library's calculations, numpy) run on threads, their results in order."""

from __future__ import annotations

import concurrent.futures
import os


def thread_count(threads) -> int:
    """The threads of a calculation: `threads` when it is above 0, else (0,
    None or below 0) one per CPU this process may run on."""
    if threads and threads > 0:
        return int(threads)
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def in_order(tasks, threads, *, done=None, on_stop=None) -> list:
    """task() of every task on thread_count(threads) threads (no more than
    there are tasks), the results in the order of the tasks; done() is
    called after each result in that order (a progress bar).  The first
    error in the order of the tasks, or a KeyboardInterrupt while waiting,
    goes to the caller at once: the tasks not yet started are dropped,
    on_stop() is called so that those under way can stop early (a Stop of
    the library's paths), and the pool is not waited for."""
    tasks = list(tasks)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(thread_count(threads), len(tasks))))
    try:
        futures = [pool.submit(task) for task in tasks]
        results = []
        for f in futures:
            results.append(f.result())
            if done is not None:
                done()
    except BaseException:
        if on_stop is not None:
            on_stop()
        raise
    finally:
        pool.shutdown(wait=False, cancel_futures=True)
    return results
