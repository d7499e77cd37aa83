/*
 * Counts the CPUs in the calling thread's affinity mask, answering 1 when the mask cannot be read.
 */
#include "kemtrav/solvers/cpus.hpp"

#include <sched.h>

namespace kemtrav {

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

}  // namespace kemtrav
