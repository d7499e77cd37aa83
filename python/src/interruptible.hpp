// Batches of the library that Ctrl-C stops.  The library runs a batch with
// the GIL released, and Python raises KeyboardInterrupt only when control
// comes back to it: a batch of 300,000 calculations in one call would not
// stop before its last one.  Here the batch runs in blocks of a few
// calculations on worker threads while the calling thread, every few
// hundredths of a second, lets Python run its signal handlers; when one
// raises, no further block is started, the blocks under way end, and the
// exception (KeyboardInterrupt) goes to the caller.
//
// Each block is a call of the library's own batch on one thread, and every
// calculation has a workspace of its own: the results are those of one call
// of the whole batch, bit for bit.  A refused input is reported as the whole
// batch reports it: the error of the first block, in input order, that has one.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <span>
#include <thread>
#include <vector>

#include "kemtrav/solvers/cpus.hpp"

namespace kemtrav_python {

// Calculations per block: a block ends within milliseconds even of the
// slowest calculations, and is large enough that a block's call costs
// nothing beside its calculations.
inline constexpr std::size_t kInterruptBlock = 16;
// How often the calling thread looks for a signal.
inline constexpr std::chrono::milliseconds kSignalCheckInterval{20};
// Steps from which a path runs on a thread of its own that a signal can stop
// (about 25 to 50 microseconds a step: shorter paths end within a tenth of a
// second, and starting a thread would cost a few per cent of their time).
inline constexpr std::size_t kLongPath = 2000;

// batch(inputs, threads): one of the library's batch functions.  Called with
// the GIL held; returns with it held.
template <class Input, class Batch>
auto interruptible_batch(std::span<const Input> inputs, int threads, Batch batch) {
  using Results = decltype(batch(inputs, threads));
  const std::size_t n = inputs.size();
  if (n <= kInterruptBlock) {
    // As short as a block: the library's call itself, without starting a thread.
    pybind11::gil_scoped_release release;
    return batch(inputs, threads);
  }
  // The library's own refusal of a thread count (a negative one), before anything runs.
  batch(std::span<const Input>{}, threads);
  const std::size_t blocks = (n + kInterruptBlock - 1) / kInterruptBlock;
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(threads == 0 ? kemtrav::usable_cpus() : threads, blocks));
  Results out(n);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};                  // interrupted: no block more
  std::atomic<std::size_t> first_failed{blocks};  // no block after it
  std::vector<std::exception_ptr> errors(blocks);
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = workers;
  bool interrupted = false;
  {
    pybind11::gil_scoped_release release;
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
      pool.emplace_back([&] {
        for (std::size_t b = next++; b < blocks && b < first_failed && !stop; b = next++) {
          const std::size_t first = b * kInterruptBlock;
          const std::size_t count = std::min(kInterruptBlock, n - first);
          try {
            auto part = batch(inputs.subspan(first, count), 1);
            std::move(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(first));
          } catch (...) {
            errors[b] = std::current_exception();
            std::size_t seen = first_failed;
            while (b < seen && !first_failed.compare_exchange_weak(seen, b)) {
            }
          }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) ended.notify_all();
      });
    }
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (ended.wait_for(lock, kSignalCheckInterval, [&] { return running == 0; })) break;
      }
      pybind11::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {  // a handler raised: its exception is set
        interrupted = true;
        stop = true;
        break;
      }
    }
    for (std::thread& t : pool) t.join();
  }
  if (interrupted) throw pybind11::error_already_set();
  // Blocks are taken in order and every block before one that failed is
  // run: the first error kept is the first in input order.
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
  return out;
}

// A stop that Python can request of calculations running on other threads
// (the paths of a table, each on a thread of a pool, when Ctrl-C reaches the
// thread that waits for them).
class Stop {
 public:
  void request() { source_.request_stop(); }
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
};

// fn(stop_token), one calculation of many steps that ends early once its
// token's stop is requested, run on a thread of its own while the calling
// thread lets Python run its signal handlers every few hundredths of a
// second.  When a handler raises, or `outside` is requested, fn is stopped
// between two steps and, instead of its incomplete result, the handler's
// exception (KeyboardInterrupt) or an error saying so goes to the caller.
// Called with the GIL held; returns with it held.
template <class Fn>
auto interruptible_call(const std::stop_token& outside, Fn fn) {
  using Result = decltype(fn(std::stop_token{}));
  std::stop_source own;
  const std::stop_callback link(outside, [&] { own.request_stop(); });
  std::optional<Result> result;
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool interrupted = false;
  {
    pybind11::gil_scoped_release release;
    std::thread worker([&] {
      try {
        result.emplace(fn(own.get_token()));
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      ended.notify_all();
    });
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (ended.wait_for(lock, kSignalCheckInterval, [&] { return done; })) break;
      }
      pybind11::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        own.request_stop();
        break;
      }
    }
    worker.join();
  }
  if (interrupted) throw pybind11::error_already_set();
  if (error) std::rethrow_exception(error);
  if (own.stop_requested()) throw std::runtime_error("the calculation was stopped before its end");
  return std::move(*result);
}

}  // namespace kemtrav_python
