#include "ortle/base/memory_room.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ortle::base::memory_room_test {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The room is the least of what the kernel has available, what the address space limit leaves
// and what the cgroup's limit leaves; a limit that is absent, unread or "max" limits nothing.
TEST(MemoryRoom, TheLeastOfWhatEachLimitLeaves) {
    const std::string meminfo = "MemTotal:       24000000 kB\nMemFree:         1000 kB\nMemAvailable:    2097152 kB\n";
    const std::string status = "Name:\tx\nVmPeak:\t  600000 kB\nVmSize:\t  524288 kB\nVmHWM:\t 1000 kB\n";
    struct Case {
        const char* what;
        std::string meminfo;
        std::string status;
        std::string cgroup_max;
        std::string cgroup_current;
        std::optional<std::uint64_t> address_limit;
        std::optional<std::uint64_t> room;
    };
    const Case cases[] = {
        {"available alone", meminfo, "", "", "", std::nullopt, 2048 * kMiB},
        {"nothing read", "", "", "", "", std::nullopt, std::nullopt},
        {"address space left", meminfo, status, "", "", 1024 * kMiB, 512 * kMiB},
        {"address space used up", meminfo, status, "", "", 256 * kMiB, 0},
        {"cgroup left", meminfo, "", "805306368\n", "536870912\n", std::nullopt, 256 * kMiB},
        {"cgroup without a limit", meminfo, "", "max\n", "536870912\n", std::nullopt, 2048 * kMiB},
        {"cgroup past its limit", meminfo, "", "1000\n", "5000\n", std::nullopt, 0},
        {"cgroup alone", "", "", "1048576", "", std::nullopt, 1 * kMiB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(memory_room_from(c.meminfo, c.status, c.cgroup_max, c.cgroup_current, c.address_limit), c.room)
            << c.what;
    }
    EXPECT_EQ(proc_kb_field(meminfo, "MemFree"), 1000u * 1024);
    EXPECT_EQ(proc_kb_field(meminfo, "Mem"), std::nullopt);
    EXPECT_EQ(proc_kb_field("VmSize:\tmany kB\n", "VmSize"), std::nullopt);
    // This machine's own answer is some figure.
    EXPECT_TRUE(memory_room());
}

}  // namespace ortle::base::memory_room_test
