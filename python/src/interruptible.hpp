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
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <span>

#include "kemtrav/solvers/thread_pool.hpp"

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

// Waits for the batch `pool` runs, letting Python run its signal handlers
// every kSignalCheckInterval.  When one raises (its exception is then set),
// cancels the batch, so that no index more starts, and returns true.  Called
// with the GIL released.
inline bool interrupted_while_waiting(kemtrav::ThreadPool& pool) {
  while (!pool.wait_for(kSignalCheckInterval)) {
    const pybind11::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      pool.cancel();
      return true;
    }
  }
  return false;
}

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
  Results out(n);
  bool interrupted = false;
  {
    pybind11::gil_scoped_release release;
    // The pool goes before the GIL is taken again: its threads have ended.
    kemtrav::ThreadPool pool(kemtrav::thread_count(threads, blocks));
    pool.start(blocks, [&](std::size_t b, std::size_t) {
      const std::size_t first = b * kInterruptBlock;
      const std::size_t count = std::min(kInterruptBlock, n - first);
      auto part = batch(inputs.subspan(first, count), 1);
      std::move(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(first));
    });
    interrupted = interrupted_while_waiting(pool);
    // The blocks are taken in order and every block before one that failed
    // is run: the error rethrown is that of the first block, in input order,
    // that has one.
    if (!interrupted) pool.wait();
  }
  if (interrupted) throw pybind11::error_already_set();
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
  bool interrupted = false;
  {
    pybind11::gil_scoped_release release;
    // The pool goes before the GIL is taken again: its thread has ended.
    kemtrav::ThreadPool pool(1);
    pool.start(1, [&](std::size_t, std::size_t) { result.emplace(fn(own.get_token())); });
    interrupted = interrupted_while_waiting(pool);
    if (interrupted) {
      own.request_stop();  // fn ends between two steps; the pool waits for it
    } else {
      pool.wait();
    }
  }
  if (interrupted) throw pybind11::error_already_set();
  if (own.stop_requested()) throw std::runtime_error("the calculation was stopped before its end");
  return std::move(*result);
}

}  // namespace kemtrav_python
