// The processors a WebAssembly module may run on: the one thread of the
// worker.  Emscripten's C library declares the affinity calls without
// defining them; the library asks them only for a batch of 0 threads ("every
// CPU"), which the page never runs, but the module must link.
#include <sched.h>

#include <cstring>

extern "C" int sched_getaffinity(pid_t, size_t size, cpu_set_t* set) {
  std::memset(set, 0, size);
  reinterpret_cast<unsigned char*>(set)[0] = 1;
  return 0;
}

extern "C" int __sched_cpucount(size_t size, const cpu_set_t* set) {
  int n = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(set);
  for (size_t i = 0; i < size; ++i) {
    for (unsigned char b = bytes[i]; b != 0; b = static_cast<unsigned char>(b & (b - 1))) ++n;
  }
  return n;
}
