// The CPUs a process may run its calculations on.
#pragma once

namespace kemtrav {

// Number of CPUs this process may run on (its affinity mask), at least 1.
int usable_cpus();

}  // namespace kemtrav
