/*
 * Builds the client with its base address, transport, session store and clocks, and supplies real
 * clocks where none were given.
 */
#include "ortle/hub/client.hpp"

#include <algorithm>

#include "client_access.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/hub/http_transport.hpp"

namespace ortle::hub {

HubClient::HubClient(std::string base, std::shared_ptr<HubTransport> transport, std::shared_ptr<SessionStore> store,
                     HubClocks clocks)
    : base_(std::move(base)), transport_(std::move(transport)), store_(std::move(store)),
      offline_message_(hub::offline_message), clocks_(std::move(clocks)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    // The monotonic clock is filled in once here, while an absent Unix clock stays empty and is
    // handled at each reading.
    if (clocks_.monotonic == nullptr) clocks_.monotonic = &base::real_clock();
}

std::int64_t detail::ClientAccess::unix_seconds(const HubClient& c) {
    std::int64_t seconds;
    if (c.clocks_.unix_seconds) {
        seconds = c.clocks_.unix_seconds();
    } else {
        seconds = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    }
    // A clock set before 1970 reads as 0, so callers never get a negative time.
    return std::max<std::int64_t>(seconds, 0);
}

std::shared_ptr<HubClient> new_hub_client(std::string base, std::shared_ptr<SessionStore> store) {
    return new_hub_client_with(std::move(base), new_http_transport(), std::move(store));
}

std::shared_ptr<HubClient> new_hub_client_with(std::string base, std::shared_ptr<HubTransport> transport,
                                               std::shared_ptr<SessionStore> store, HubClocks clocks) {
    return std::make_shared<HubClient>(std::move(base), std::move(transport), std::move(store), std::move(clocks));
}

}  // namespace ortle::hub
