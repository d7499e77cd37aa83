// The thread pool that the program's record batches, the library's batches
// and the Python module's interruptible batches run on: every index runs once
// with its result in its place, the error rethrown is that of the first
// failed index in input order, no index after a failed one (or after a
// cancel) starts, and a pool serves batch after batch.  Built into the
// ThreadSanitizer run too, which finds the races a test cannot see.
#include "kemtrav/solvers/thread_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kemtrav/solvers/cpus.hpp"

namespace kemtrav {
namespace {

// What a failing task throws: its index.
struct Failure {
  std::size_t index;
};

// A record of which indexes ran, by which worker, with each index's result.
struct Runs {
  explicit Runs(std::size_t n) : times(n), result(n, 0), worker(n, 0) {}
  std::vector<std::atomic<int>> times;  // how often each index ran
  std::vector<std::size_t> result;      // each written by its own index only
  std::vector<std::size_t> worker;
};

std::size_t square_plus_one(std::size_t i) { return i * i + 1; }

// The index of the Failure that `run` throws, if it throws one.
template <class Run>
std::optional<std::size_t> failed_index(Run run) {
  try {
    run();
  } catch (const Failure& f) {
    return f.index;
  }
  return std::nullopt;
}

struct BatchCase {
  const char* what;
  int workers;
  std::size_t n;
  std::vector<std::size_t> failing;       // indexes whose task throws
  std::optional<std::size_t> first_fail;  // the index whose error is rethrown
};

const std::vector<BatchCase> kBatches = {
    {"no index at all", 3, 0, {}, std::nullopt},
    {"more workers than indexes", 8, 3, {}, std::nullopt},
    {"one worker", 1, 50, {}, std::nullopt},
    {"many indexes on a few workers", 4, 2000, {}, std::nullopt},
    {"one failure", 4, 300, {37}, 37},
    {"two failures: the first in input order wins", 3, 300, {10, 90}, 10},
    {"failure of the first index on one worker", 1, 20, {0}, 0},
    {"failure of the last index", 5, 40, {39}, 39},
    {"after failed batches, a clean one on the same pool", 4, 500, {}, std::nullopt},
    {"one worker stops at its failure", 1, 100, {60, 61}, 60},
};

// Every case runs on a pool kept per worker count, so that most batches run
// on a pool that has already run others, some of which failed.
TEST(ThreadPool, BatchesRunEveryIndexOnceAndRethrowTheFirstFailureInInputOrder) {
  std::map<int, std::unique_ptr<ThreadPool>> pools;
  for (const BatchCase& c : kBatches) {
    SCOPED_TRACE(c.what);
    auto& pool = pools[c.workers];
    if (!pool) pool = std::make_unique<ThreadPool>(c.workers);
    ASSERT_EQ(pool->size(), static_cast<std::size_t>(c.workers));
    Runs runs(c.n);
    pool->start(c.n, [&](std::size_t i, std::size_t w) {
      ++runs.times[i];
      runs.worker[i] = w;
      if (std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end()) throw Failure{i};
      runs.result[i] = square_plus_one(i);
    });
    EXPECT_EQ(failed_index([&] { pool->wait(); }), c.first_fail);
    // Every index before the first failure ran once, in its place; none ran
    // twice; on one worker nothing after the failure ran.
    const std::size_t must_run = c.first_fail ? *c.first_fail + 1 : c.n;
    for (std::size_t i = 0; i < c.n; ++i) {
      const int times = runs.times[i];
      if (i < must_run) {
        EXPECT_EQ(times, 1) << i;
      } else {
        EXPECT_LE(times, c.workers == 1 ? 0 : 1) << i;
      }
      if (times != 1) continue;
      EXPECT_LT(runs.worker[i], pool->size()) << i;
      const bool fails = std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end();
      if (!fails) {
        EXPECT_EQ(runs.result[i], square_plus_one(i)) << i;
      }
    }
  }
}

// State kept per worker needs no lock: a worker runs one task at a time.
TEST(ThreadPool, PerWorkerStateIsTheWorkersOwn) {
  ThreadPool pool(4);
  std::vector<std::size_t> per_worker(pool.size(), 0);
  for (int batch = 0; batch < 3; ++batch) {
    pool.start(1000, [&](std::size_t, std::size_t w) { ++per_worker[w]; });
    pool.wait();
  }
  std::size_t total = 0;
  for (std::size_t count : per_worker) total += count;
  EXPECT_EQ(total, 3000u);
}

// Index 2 fails after index 5 has failed: the error rethrown is still that
// of index 2, and neither failing worker starts an index after its failure.
TEST(ThreadPool, AnEarlierIndexFailingLaterIsTheOneRethrown) {
  ThreadPool pool(2);
  Runs runs(100);
  std::atomic<bool> five_failed{false};
  pool.start(100, [&](std::size_t i, std::size_t) {
    ++runs.times[i];
    if (i == 2) {
      while (!five_failed) std::this_thread::yield();
      throw Failure{2};
    }
    if (i == 5) {
      five_failed = true;
      throw Failure{5};
    }
  });
  EXPECT_EQ(failed_index([&] { pool.wait(); }), 2u);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(runs.times[i], i <= 5 ? 1 : 0) << i;
}

// Indexes 0 to 2 are under way on three workers when index 3 fails on the
// fourth; they end well after, and the workers then start nothing more.
TEST(ThreadPool, NoIndexAfterAFailedOneStarts) {
  ThreadPool pool(4);
  Runs runs(100);
  std::atomic<bool> three_failed{false};
  pool.start(100, [&](std::size_t i, std::size_t) {
    ++runs.times[i];
    if (i < 3) {
      while (!three_failed) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time for the pool to record the failure
    }
    if (i == 3) {
      three_failed = true;
      throw Failure{3};
    }
  });
  EXPECT_EQ(failed_index([&] { pool.wait(); }), 3u);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(runs.times[i], i <= 3 ? 1 : 0) << i;
}

// A cancelled batch ends after its tasks under way; waiting at intervals
// tells whether it has ended; a batch cannot start before the one before ends.
TEST(ThreadPool, CancelStopsHandingOutIndexes) {
  ThreadPool pool(2);
  Runs runs(100);
  std::atomic<int> under_way{0};
  std::atomic<bool> go{false};
  pool.start(100, [&](std::size_t i, std::size_t) {
    ++runs.times[i];
    ++under_way;
    while (!go) std::this_thread::yield();
  });
  while (under_way < 2) std::this_thread::yield();
  EXPECT_FALSE(pool.wait_for(std::chrono::milliseconds(5)));
  EXPECT_THROW(pool.start(1, [](std::size_t, std::size_t) {}), std::logic_error);
  pool.cancel();
  go = true;
  while (!pool.wait_for(std::chrono::milliseconds(5))) {
  }
  pool.wait();
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(runs.times[i], i < 2 ? 1 : 0) << i;
  // The pool serves the next batch in full.
  Runs next(10);
  pool.start(10, [&](std::size_t i, std::size_t) { ++next.times[i]; });
  pool.wait();
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(next.times[i], 1) << i;
}

// A pool destroyed while its batch runs waits for the tasks under way and
// starts no more.
TEST(ThreadPool, DestroyedWhileABatchRuns) {
  Runs runs(1000);
  std::atomic<int> under_way{0};
  {
    ThreadPool pool(3);
    pool.start(1000, [&](std::size_t i, std::size_t) {
      ++runs.times[i];
      ++under_way;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (under_way < 3) std::this_thread::yield();
  }
  int ran = 0;
  for (std::size_t i = 0; i < 1000; ++i) ran += runs.times[i];
  EXPECT_LT(ran, 1000);
}

bool stops_blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1;
}

// Workers asked to block the stop signals do, and the thread that made the
// pool keeps its own mask; other workers take the signals.
TEST(ThreadPool, StopSignalsBlockedInTheWorkersOnly) {
  ASSERT_FALSE(stops_blocked());
  for (const auto signals : {ThreadPool::StopSignals::kBlock, ThreadPool::StopSignals::kDeliver}) {
    ThreadPool pool(2, signals);
    EXPECT_FALSE(stops_blocked());
    std::vector<int> blocked(8, -1);
    pool.start(8, [&](std::size_t i, std::size_t) { blocked[i] = stops_blocked() ? 1 : 0; });
    pool.wait();
    for (int b : blocked) EXPECT_EQ(b, signals == ThreadPool::StopSignals::kBlock ? 1 : 0);
  }
}

TEST(ThreadPool, RefusesNoWorkers) {
  EXPECT_THROW(ThreadPool(0), std::invalid_argument);
  EXPECT_THROW(ThreadPool(-2), std::invalid_argument);
}

TEST(ThreadCount, OfRequestAndTasks) {
  const int cpus = usable_cpus();
  struct Case {
    int threads;
    std::size_t n;
    int expected;
  };
  const Case cases[] = {
      {0, 1000000, cpus},
      {0, 1, 1},
      {5, 2, std::min(2, cpus)},
      {3, 0, 1},
      {2, 10, std::min(2, cpus)},
      {1, 10, 1},
      // More threads than CPUs would only wait for one another.
      {2000, 1000000, cpus},
      {cpus + 1, 1000000, cpus},
  };
  for (const Case& c : cases) EXPECT_EQ(thread_count(c.threads, c.n), c.expected) << c.threads << " " << c.n;
  try {
    thread_count(-1, 10);
    ADD_FAILURE() << "no error for -1 threads";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "thread count must be >= 0, not -1");
  }
}

// Under a limit on the address space (ulimit -v) a pool keeps the threads
// that could start, and with none the caller runs the tasks when it waits.
// Each case runs in a child process, whose limit it lowers; the sanitizers
// need more address space than any such limit leaves, so there it is not run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(ThreadPool, FallsBackToTheThreadsThatStartOrToTheCaller) {
  GTEST_SKIP() << "address-space limits under a sanitizer";
}
#else
int in_child_under_limit(double room_bytes, const std::function<int()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Threads that hold the stacks the C library keeps from threads that
    // ended (earlier tests'), so that a new thread needs new memory.
    std::atomic<bool> release{false};
    std::vector<std::thread> holders;
    for (int i = 0; i < 16; ++i) {
      holders.emplace_back([&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    }
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) ::_exit(90);
    std::fclose(f);
    const rlimit limit{
        static_cast<rlim_t>(static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)) + room_bytes),
        RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(91);
    const int code = check();
    release = true;
    for (std::thread& t : holders) t.join();
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every index ran once, on the caller when the pool has no thread of its own.
int run_batch(ThreadPool& pool, bool timed) {
  constexpr std::size_t n = 200;
  std::vector<int> times(n, 0);
  std::vector<std::thread::id> on(n);
  pool.start(n, [&](std::size_t i, std::size_t worker) {
    if (worker >= pool.size()) std::abort();
    ++times[i];
    on[i] = std::this_thread::get_id();
  });
  if (timed) {
    while (!pool.wait_for(std::chrono::microseconds(1))) {
    }
  }
  pool.wait();
  for (std::size_t i = 0; i < n; ++i) {
    if (times[i] != 1) return 10;
    if (pool.threads() == 0 && on[i] != std::this_thread::get_id()) return 11;
  }
  return 0;
}

TEST(ThreadPool, FallsBackToTheThreadsThatStartOrToTheCaller) {
  // 1 MiB: not even one thread's stack.
  EXPECT_EQ(in_child_under_limit(1 << 20,
                                 [] {
                                   ThreadPool pool(64);
                                   if (pool.threads() != 0 || pool.size() != 1) return 1;
                                   if (run_batch(pool, false) != 0) return 2;
                                   return run_batch(pool, true) != 0 ? 3 : 0;
                                 }),
            0);
  // 40 MiB: a few stacks of 8 MiB, not 64.
  EXPECT_EQ(in_child_under_limit(40 << 20,
                                 [] {
                                   ThreadPool pool(64);
                                   if (pool.threads() < 1 || pool.threads() >= 64) return 1;
                                   return run_batch(pool, false) != 0 ? 2 : 0;
                                 }),
            0);
  // The thread count leaves room for what the calculations need.
  EXPECT_EQ(in_child_under_limit(40 << 20, [] { return thread_count(64, 1000) == 1 ? 0 : 1; }), 0);
}
#endif

TEST(ForEachIndex, RunsEveryIndexOnceOnAnyThreadCount) {
  struct Case {
    int threads;
    std::size_t n;
  };
  const Case cases[] = {{1, 100}, {3, 100}, {0, 100}, {16, 3}, {4, 0}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.n << " indexes");
    Runs runs(c.n);
    for_each_index(c.n, c.threads, [&](std::size_t i) {
      ++runs.times[i];
      runs.result[i] = square_plus_one(i);
    });
    for (std::size_t i = 0; i < c.n; ++i) {
      EXPECT_EQ(runs.times[i], 1) << i;
      EXPECT_EQ(runs.result[i], square_plus_one(i)) << i;
    }
  }
}

TEST(ForEachIndex, RethrowsTheFirstFailureInInputOrder) {
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    Runs runs(200);
    const auto failed = failed_index([&] {
      for_each_index(200, threads, [&](std::size_t i) {
        ++runs.times[i];
        if (i == 30 || i == 150) throw Failure{i};
      });
    });
    EXPECT_EQ(failed, 30u);
    for (std::size_t i = 0; i <= 30; ++i) EXPECT_EQ(runs.times[i], 1) << i;
    if (threads == 1) {
      EXPECT_EQ(runs.times[31], 0);
    }
  }
  EXPECT_THROW(for_each_index(10, -1, [](std::size_t) {}), std::invalid_argument);
}

}  // namespace
}  // namespace kemtrav
