#pragma once
// What a Hub offers, from the "capabilities" of its "/health" answer, kept for a minute on the
// client's monotonic clock (59.9 s still counts as fresh), and the check that refuses an
// operation the Hub does not list. A successful fetch replaces the list; a failed one keeps an
// older list, which is used only while it is fresh.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub {

inline constexpr std::int64_t capability_lifetime_seconds = 60;

// Asks the Hub ("GET /health") and keeps its list; gives the whole answer.
HubResult<json::Value> fetch_capabilities(HubClient& client);

// The kept list while it is fresh, else a new fetch's.
HubResult<std::vector<std::string>> cached_capabilities(HubClient& client);

// Nothing when the Hub lists the name (exactly); "This isn't available on this Hub yet." when it
// does not; the network's error when the list cannot be had.
HubResult<void> require_capability(HubClient& client, std::string_view name);

// The "/health" answer, leaving the kept list alone (for seeing whether a Hub answers).
HubResult<json::Value> health_request(HubClient& client);

}  // namespace ortle::hub
