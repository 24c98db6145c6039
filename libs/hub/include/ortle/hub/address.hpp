#pragma once
// Checks of what goes into a Hub request, and facts read from a Hub address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"

namespace ortle::hub {

// An id for a request path: 1 to 200 Unicode characters, given back percent-encoded; otherwise
// "No such item.".
HubResult<std::string> check_item_id(std::string_view id);

// An idempotency key: 36 bytes in the 8-4-4-4-12 pattern of hexadecimal digits (either case);
// given back as it is, otherwise the error that asks for a UUID.
HubResult<std::string> check_idempotency_key(std::string_view key);

// The port of a plain-HTTP address of this computer ("http://" and localhost, 127.0.0.1 or
// [::1], port 80 when none is written); none for any other address.
std::optional<std::uint16_t> local_hub_port(std::string_view address);

// The scheme ("http" when none is written), "://" and the authority of an address, as written.
std::string hub_origin(std::string_view address);

// The API root: the base address without a final "/v1", else the base's origin.
std::string strip_api_version(const HubClient& client);

}  // namespace ortle::hub
