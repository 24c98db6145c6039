/*
 * Counts the cores open to the calling thread from its affinity mask, or else from the library's
 * hint, and never returns 0.
 */
#include "ortle/base/cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ortle::base {

std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace ortle::base
