#include "kemtrav/solvers/thread_pool.hpp"

#include <pthread.h>
#include <signal.h>

#include <new>
#include <stdexcept>
#include <system_error>
#include <string>
#include <utility>

#include "kemtrav/solvers/cpus.hpp"

namespace kemtrav {

int thread_count(int threads, std::size_t n) {
  if (threads < 0) throw std::invalid_argument("thread count must be >= 0, not " + std::to_string(threads));
  // More threads than the process may run at once would only wait for one another.
  const int cpus = usable_cpus();
  int t = threads_within_memory_limit(threads == 0 || threads > cpus ? cpus : threads);
  if (static_cast<std::size_t>(t) > n) t = static_cast<int>(n);
  return t < 1 ? 1 : t;
}

ThreadPool::ThreadPool(int workers, StopSignals signals) {
  if (workers < 1) throw std::invalid_argument("a thread pool needs at least 1 worker, not " + std::to_string(workers));
  // Threads take the signal mask of the thread that starts them.
  sigset_t before;
  if (signals == StopSignals::kBlock) {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
  }
  // A thread that cannot start (a limit on the process' threads or memory)
  // leaves the pool with those started before it; with none, the calling
  // thread runs the tasks when it waits.
  try {
    threads_.reserve(static_cast<std::size_t>(workers));
  } catch (const std::bad_alloc&) {
  }
  for (std::size_t w = 0; w < static_cast<std::size_t>(workers); ++w) {
    try {
      threads_.emplace_back([this, w] { work(w); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (signals == StopSignals::kBlock) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    limit_ = 0;  // a batch still running ends after its tasks under way
  }
  started_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::start(std::size_t n, Task task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (busy_ != 0) throw std::logic_error("a thread pool's batch was started before the one before had ended");
    task_ = std::move(task);
    error_ = nullptr;
    failed_index_ = 0;
    next_ = 0;
    limit_ = n;
    if (n == 0) return;                              // ended already: no worker need wake
    busy_ = threads_.empty() ? 1 : threads_.size();  // without threads: the caller, once it waits
    ++generation_;
  }
  if (!threads_.empty()) started_.notify_all();
}

bool ThreadPool::run_on_caller(const std::chrono::steady_clock::time_point* until) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (busy_ == 0) return true;
  }
  for (std::size_t i = next_; i < limit_; i = next_) {
    if (until != nullptr && std::chrono::steady_clock::now() >= *until) return false;
    next_ = i + 1;
    try {
      task_(i, 0);
    } catch (...) {
      fail(i, std::current_exception());
    }
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  busy_ = 0;
  return true;
}

void ThreadPool::wait() {
  if (threads_.empty()) run_on_caller(nullptr);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return busy_ == 0; });
    error = error_;
  }
  if (error) std::rethrow_exception(error);
}

bool ThreadPool::wait_for(std::chrono::nanoseconds interval) {
  if (threads_.empty()) {
    const auto until = std::chrono::steady_clock::now() + interval;
    return run_on_caller(&until);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  return finished_.wait_for(lock, interval, [this] { return busy_ == 0; });
}

void ThreadPool::cancel() { lower_limit(0); }

void ThreadPool::lower_limit(std::size_t limit) {
  std::size_t seen = limit_;
  // A failed exchange reloads seen, so a limit lowered meanwhile by another thread is never raised
  // again.
  while (limit < seen && !limit_.compare_exchange_weak(seen, limit)) {
  }
}

void ThreadPool::fail(std::size_t index, std::exception_ptr error) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!error_ || index < failed_index_) {
      failed_index_ = index;
      error_ = std::move(error);
    }
  }
  // If index 7 fails and then index 4, the limit goes to 8 and then 5; in the other order it stays
  // at 5.
  lower_limit(index + 1);
}

void ThreadPool::work(std::size_t worker) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    // The indexes are taken in order: every index below one taken has been
    // taken, and runs unless the batch was cancelled.
    for (std::size_t i = next_++; i < limit_; i = next_++) {
      try {
        task_(i, worker);
      } catch (...) {
        fail(i, std::current_exception());
      }
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Every worker counts itself out once per batch, even if it got no index, so none can still
      // be on the old batch when start() accepts a new one.
      if (--busy_ == 0) finished_.notify_all();
    }
  }
}

}  // namespace kemtrav
