// Calculations of many independent indexes on several threads.
//
// A ThreadPool keeps its workers from one batch to the next.  A batch is a
// count n and a task; the workers take the indexes 0..n-1 in order, each
// calling task(index, worker), where `worker` (0..size()-1) names the worker,
// so that a caller can keep state of its own per worker (a model workspace).
// The caller may do other work while a batch runs and then wait for it, or
// wake at intervals while it runs (to look for a signal, say).
//
// Errors are kept per index: once a task has thrown, no index after it is
// started (the indexes before it were all taken, so they run), and waiting
// rethrows the error of the first index, in input order, whose task threw.
// A batch whose tasks are deterministic thus ends with the same error on any
// number of workers as on one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kemtrav {

// The number of threads for n tasks: `threads` (0: every CPU the process may
// run on), at most the CPUs the process may run on and n, at least 1.
// Throws std::invalid_argument below 0.
int thread_count(int threads, std::size_t n);

class ThreadPool {
 public:
  // task(index, worker).
  using Task = std::function<void(std::size_t index, std::size_t worker)>;

  // Whether the workers take the stop signals (SIGINT, SIGTERM, SIGHUP).  A
  // program that reads its input while the workers calculate blocks them in
  // the workers, so that a stop signal reaches the reading thread and ends a
  // read that waits.
  enum class StopSignals { kDeliver, kBlock };

  // Starts `workers` threads (at least 1, else std::invalid_argument).  When
  // a thread cannot start (a limit on the process' threads or memory), the
  // pool keeps those started before it; when none can, the calling thread
  // is the one worker (index 0) and runs the tasks in wait() and wait_for().
  explicit ThreadPool(int workers, StopSignals signals = StopSignals::kDeliver);
  // Cancels a batch that still runs, waits for the tasks under way and ends
  // the workers; an error of that batch is dropped.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The workers: the threads started, or 1 (the caller) when none could.
  std::size_t size() const { return threads_.empty() ? 1 : threads_.size(); }
  // The threads started.
  std::size_t threads() const { return threads_.size(); }

  // Starts task(i, worker) for i in 0..n-1 and returns at once.  The task and
  // whatever it refers to must stay alive until the batch has ended.  Throws
  // std::logic_error while the batch before has not ended.
  void start(std::size_t n, Task task);

  // Waits until the batch last started has ended, then rethrows the error of
  // its first failed index, if any.  Returns at once when none was started.
  void wait();

  // Waits at most `interval` for the batch last started to end; true when it
  // has.  Rethrows nothing: wait() does, at once, once this returned true.
  bool wait_for(std::chrono::nanoseconds interval);

  // No index of the current batch starts from now on; the tasks under way
  // end as they would.  wait() still rethrows an error one of them threw.
  void cancel();

 private:
  void work(std::size_t worker);
  // Without threads: runs the batch's tasks on the calling thread, until
  // `until` (null: all of them); true once the batch has ended.
  bool run_on_caller(const std::chrono::steady_clock::time_point* until);
  void fail(std::size_t index, std::exception_ptr error);
  void lower_limit(std::size_t limit);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable finished_;
  // Guarded by mutex_.
  std::uint64_t generation_ = 0;  // batches started
  std::size_t busy_ = 0;          // workers still on the current batch
  bool stopping_ = false;
  std::size_t failed_index_ = 0;  // the first failed index, when error_ is set
  std::exception_ptr error_;
  // Set by start() before the workers are woken; read by them until busy_ is 0.
  Task task_;
  // The next index to take, and the index from which none starts (the count,
  // the one after the first failed index, or 0 once cancelled).
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> limit_{0};
};

// Runs task(i) for i in 0..n-1 on thread_count(threads, n) threads: on the
// calling thread alone when that is 1, else on a pool made for the call.
// Rethrows the error of the first index, in input order, whose task threw,
// once every task under way has ended; no index after it is started.
template <class Task>
void for_each_index(std::size_t n, int threads, Task&& task) {
  const int workers = thread_count(threads, n);
  if (workers <= 1) {
    for (std::size_t i = 0; i < n; ++i) task(i);
    return;
  }
  ThreadPool pool(workers);
  pool.start(n, [&task](std::size_t i, std::size_t) { task(i); });
  pool.wait();
}

}  // namespace kemtrav
