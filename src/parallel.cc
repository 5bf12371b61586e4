#include "parallel.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace vardeln {

size_t thread_count() {
  size_t n = std::thread::hardware_concurrency();
#if defined(__linux__)
  // The CPUs this process may run on, which taskset or a container may limit.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    n = static_cast<size_t>(CPU_COUNT(&set));
#endif
  return n == 0 ? 1 : n > 8 ? 8 : n;
}

}  // namespace vardeln
