// The CPUs a process may run its calculations on, and the threads its limits
// leave room for.
#pragma once

namespace kemtrav {

// Number of CPUs this process may run on (its affinity mask), at least 1.
int usable_cpus();

// At most `threads` threads (at least 1), as many as the process' limit on
// its address space (RLIMIT_AS, `ulimit -v`) leaves room for: each thread
// takes a stack (RLIMIT_STACK, 8 MiB by default) and may take a memory
// arena of its own (64 MiB of address space), and half of what is left
// stays for the calculations.  Without a limit: `threads`.
int threads_within_memory_limit(int threads);

}  // namespace kemtrav
