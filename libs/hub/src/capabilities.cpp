/*
 * Asks the Hub which capabilities it has and answers later questions from a cached list until that
 * list is too old. require_capability reads through cached_capabilities, which calls
 * fetch_capabilities when the cache is empty or stale. The cache belongs to the client and is
 * touched only under its capability lock, which is never held during a request.
 */
#include "ortle/hub/capabilities.hpp"

#include <algorithm>
#include <utility>

#include "client_access.hpp"
#include "ortle/hub/request.hpp"

namespace ortle::hub {
namespace {

using Access = detail::ClientAccess;

constexpr std::int64_t lifetime_ns = capability_lifetime_seconds * 1'000'000'000;

// The names of a health answer's "capabilities" array, other entries passed over.
std::vector<std::string> names_of(const json::Value& answer) {
    // An answer without the array gives an empty list, which is cached like any other.
    std::vector<std::string> names;
    const json::Value* list = answer.get("capabilities");
    if (list && list->is_array()) {
        for (const json::Value& entry : *list->as_array()) {
            if (const std::string* name = entry.as_string()) names.push_back(*name);
        }
    }
    return names;
}

}  // namespace

HubResult<json::Value> health_request(HubClient& client) {
    return build_hub_request(client, "GET", "/health", {}, std::nullopt, std::nullopt, std::nullopt);
}

HubResult<json::Value> fetch_capabilities(HubClient& client) {
    auto answer = health_request(client);
    if (!answer) return answer;
    std::vector<std::string> names = names_of(*answer);
    // The clock is read after the answer arrives, so a slow request does not use up the list's
    // lifetime. A failed request returns earlier and leaves the old cache in place.
    const std::int64_t now = Access::monotonic_ns(client);
    const std::lock_guard<std::mutex> held(Access::capability_lock(client));
    Access::capabilities(client) = Access::CapabilityCache{now, std::move(names)};
    return answer;
}

HubResult<std::vector<std::string>> cached_capabilities(HubClient& client) {
    {
        const std::int64_t now = Access::monotonic_ns(client);
        const std::lock_guard<std::mutex> held(Access::capability_lock(client));
        const auto& cache = Access::capabilities(client);
        if (cache && now - cache->fetched_ns < lifetime_ns) return cache->names;
    }
    if (auto fetched = fetch_capabilities(client); !fetched) return base::unexpected(std::move(fetched).error());
    const std::lock_guard<std::mutex> held(Access::capability_lock(client));
    // A successful fetch has filled the cache, so it is read without a test; code that empties it
    // elsewhere would break this.
    return Access::capabilities(client)->names;
}

HubResult<void> require_capability(HubClient& client, std::string_view name) {
    auto names = cached_capabilities(client);
    // A failed fetch comes back as its own error, so "not_available" means that the Hub did
    // answer.
    if (!names) return base::unexpected(std::move(names).error());
    if (std::find(names->begin(), names->end(), name) != names->end()) return {};
    return base::unexpected(hub_error("unavailable", "not_available", "This isn't available on this Hub yet."));
}

}  // namespace ortle::hub
