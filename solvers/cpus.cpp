/*
 * Bounds the number of threads from two sides, the CPUs in the process' affinity mask and the
 * address space left under its limit; a system query that fails leads to a fallback value, not to
 * an error.
 */
#include "kemtrav/solvers/cpus.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace kemtrav {

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

namespace {

constexpr double kDefaultStack = 8.0 * 1024 * 1024;
constexpr double kArena = 64.0 * 1024 * 1024;

// The address space the process takes now, bytes (0 when unknown).
double address_space_used() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0.0;
  unsigned long pages = 0;
  const int read = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  return read == 1 ? static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)) : 0.0;
}

}  // namespace

int threads_within_memory_limit(int threads) {
  if (threads <= 1) return 1;
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return threads;
  rlimit stack{};
  const double per_thread =
      (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? static_cast<double>(stack.rlim_cur)
                                                                                 : kDefaultStack) +
      kArena;
  // With a 4 GiB limit, 1 GiB in use and 8 MiB stacks, room is 1536 MiB and a thread takes 72 MiB:
  // 21.3, so at most 21 threads. Usage above the limit makes room negative, which gives 1.
  const double room = 0.5 * (static_cast<double>(as.rlim_cur) - address_space_used());
  const double n = room / per_thread;
  if (!(n >= 1.0)) return 1;
  return n < threads ? static_cast<int>(n) : threads;
}

}  // namespace kemtrav
