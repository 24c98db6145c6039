#include "ortle/hub/address.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/op/op_request.hpp"
#include "ortle/hub/session.hpp"

namespace ortle::hub {

HubResult<json::Value> call_op(HubClient& client, const HubOp& operation) {
    auto request = build_op_request(operation);
    if (!request) return base::unexpected(std::move(request).error());
    if (auto offered = require_capability(client, request->capability); !offered) {
        return base::unexpected(std::move(offered).error());
    }
    std::optional<std::string> key;
    if (request->key_required) {
        // The key is looked at only once the Hub is known to offer the operation.
        auto checked = check_idempotency_key(request->idempotency_key.value_or(std::string()));
        if (!checked) return base::unexpected(std::move(checked).error());
        key = std::move(*checked);
    }
    return send_authorized(client, request->method, request->path, request->query, key, request->body,
                           request->needs_session);
}

}  // namespace ortle::hub
