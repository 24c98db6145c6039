#pragma once
// For tests that start real plug-in hosts.

#include <chrono>
#include <cstddef>
#include <thread>

#include "ortle/plughost/client/host_link.hpp"

namespace ortle::desktop::testing {

// Declared before a rig's table: once the table is gone, waits (generously) until every host
// started since is reaped, so that tests after this one see none of them still ending.
struct HostsEnd {
    std::size_t before = plughost::live_plugin_hosts();
    ~HostsEnd() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (plughost::live_plugin_hosts() > before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

}  // namespace ortle::desktop::testing
