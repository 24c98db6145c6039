#pragma once

#include <cstddef>

namespace ortle::base {

// The cores this process may run on: its affinity, which can be narrower than the machine
// (taskset, a container's CPU set); at least one.
std::size_t usable_cores();

}  // namespace ortle::base
