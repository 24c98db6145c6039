#pragma once
// A Hub client over the real HTTP transport, talking to a loopback server the test scripts,
// with a fake clock (the monotonic one, and the wall clock `unix_start` seconds ahead of it) and a
// session store in memory.
//
//   HubDouble hub;
//   hub.server.answer("POST", "/auth/refresh", {.body = session_answer("a2", "r2", hub.utc_in(3600))});
//   auto token = current_session(*hub.client);

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "fake_clock.hpp"
#include "hub_fakes.hpp"
#include "loopback_server.hpp"
#include "ortle/hub/client.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub::testing {

struct HubDouble {
    static constexpr std::int64_t unix_start = 1'900'000'000;  // 2030-03-17T17:46:40Z

    net::testing::LoopbackServer server;
    base::testing::FakeClock clock;
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    std::shared_ptr<HubClient> client;

    // A client for the server's address followed by `api_path`.
    explicit HubDouble(const std::string& api_path = "/v1");

    // The store's key for this client.
    std::string origin() const;
    std::int64_t unix_now() const;
    // The UTC text ("2030-03-17T17:46:40Z") of the wall clock `seconds` from now.
    std::string utc_in(std::int64_t seconds) const;
    void advance(std::chrono::nanoseconds by) { clock.advance(by.count()); }
};

// "YYYY-MM-DDTHH:MM:SSZ" of seconds since the Unix epoch.
std::string utc_text(std::int64_t unix_seconds);

// A session answer's JSON text; no "accessExpiresAt" when `expires_at` is empty.
std::string session_answer(const std::string& access, const std::string& refresh, const std::string& expires_at,
                           const json::Value& account = json::Object{{"id", "u-1"}});

}  // namespace ortle::hub::testing
