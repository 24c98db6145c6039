#pragma once
// The raw request of send_raw as a value, so that a retry can send the same bytes again with a
// new token instead of copying them.

#include <optional>
#include <string>
#include <string_view>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"

namespace ortle::hub::detail {

HubRequest raw_request(const HubClient& client, std::string_view method, std::string_view path,
                       const std::string& access_token, std::optional<std::string> body, std::size_t body_limit);

// Puts a new token into the request's "Authorization" header.
void set_bearer(HubRequest& request, const std::string& access_token);

// Sends it: a time-out gives the timeout error, another failure the offline error.
HubResult<RawResponse> send_raw_request(HubClient& client, const HubRequest& request);

}  // namespace ortle::hub::detail
