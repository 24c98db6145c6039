#pragma once
// The client's changing state, reached only by the session and capability code of this library.

#include <chrono>
#include <cstdint>

#include "ortle/hub/client.hpp"

namespace ortle::hub::detail {

struct ClientAccess {
    using CapabilityCache = HubClient::CapabilityCache;
    static std::mutex& session_lock(HubClient& c) { return c.session_lock_; }
    static std::optional<HubSession>& session(HubClient& c) { return c.session_; }
    static std::mutex& refresh_lock(HubClient& c) { return c.refresh_lock_; }
    static std::mutex& capability_lock(HubClient& c) { return c.capability_lock_; }
    static std::optional<HubClient::CapabilityCache>& capabilities(HubClient& c) { return c.capabilities_; }
    static std::int64_t monotonic_ns(const HubClient& c) { return c.clocks_.monotonic->now_ns(); }
    // Seconds since the Unix epoch by the wall clock, 0 before it.
    static std::int64_t unix_seconds(const HubClient& c);
};

}  // namespace ortle::hub::detail
