#include "ortle/hub/error.hpp"

#include <utility>

namespace ortle::hub {

HubError hub_error(std::string kind, std::string code, std::string message) {
    return HubError{std::move(kind), std::nullopt, std::move(code), std::move(message), std::nullopt, std::nullopt};
}

HubError signed_out_error() { return hub_error("signedOut", "session_required", "Sign in to the Hub to do that."); }

HubError offline_error() { return hub_error("offline", "offline", std::string(offline_message)); }

HubError timeout_error() { return hub_error("timeout", "timeout", "The Hub took too long to answer."); }

HubError malformed_error() { return hub_error("malformed", "malformed", "The Hub sent something unreadable."); }

HubError no_such_item_error() { return hub_error("invalid", "invalid_request", "No such item."); }

std::string hub_error_json(const HubError& error) { return json::write_compact(error); }

}  // namespace ortle::hub
