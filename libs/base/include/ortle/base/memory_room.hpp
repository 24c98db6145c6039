#pragma once
// How much more memory this process can take before an allocation fails or the system starts
// to take it back: a work that knows its size compares it with this before it allocates, and
// refuses with its own sentence what the machine cannot give.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ortle::base {

// The least of: the memory the kernel reports available (MemAvailable of /proc/meminfo), what is
// left of the address space limit (RLIMIT_AS less the process's VmSize), and what is left under
// the process's cgroup limit (memory.max less memory.current, cgroup v2). None when none of them
// can be read.
std::optional<std::uint64_t> memory_room();

// The same from given texts (the contents of /proc/meminfo, /proc/self/status, memory.max and
// memory.current, each empty when unread) and the address space limit (none: unlimited).
std::optional<std::uint64_t> memory_room_from(std::string_view meminfo, std::string_view status,
                                              std::string_view cgroup_max, std::string_view cgroup_current,
                                              std::optional<std::uint64_t> address_limit);

// The value in bytes of a "Name:   1234 kB" line of /proc/meminfo or /proc/self/status.
std::optional<std::uint64_t> proc_kb_field(std::string_view text, std::string_view name);

}  // namespace ortle::base
