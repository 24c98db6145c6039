#pragma once
// The operation table: each HubOp becomes exactly one HTTP request under the API base, with the
// capability that gates it, whether the signed-in session goes with it and whether it carries an
// idempotency key. Building is pure; `call_op` sends.
//
// Order of checks: the operation's vocabulary (scores, vote, reaction, report target and reason,
// moderation action), then the ids placed in the path in path order ("No such item."), all
// before the Hub is contacted; then, in `call_op`, the Hub's capability, then the idempotency key
// of a keyed operation. Every refusal of building is kind "invalid", code "invalid_request".
// Bodies are JSON objects with their keys in ascending order; an absent optional integer of the
// body is written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/hub/op/hub_op.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub {

struct OpRequest {
    std::string path;                            // under the API base; every id checked and percent-encoded
    std::vector<QueryPair> query;                // empty values are left out of the address
    std::optional<std::string> idempotency_key;  // the keyed operations' own key, not yet checked
    std::optional<json::Value> body;             // an object when present
    std::string_view method;                     // "GET", "POST", "PUT", "PATCH" or "DELETE"
    std::string_view capability;                 // the Hub capability that gates it
    bool needs_session = false;                  // false: sent without a session even while signed in
    bool key_required = false;                   // true exactly for the keyed POST form
};

// The request of an operation, or the first refusal of its checks. Touches nothing else.
HubResult<OpRequest> build_op_request(const HubOp& operation);

// ("offset", digits) and ("limit", digits), an absent value giving the empty text.
std::vector<QueryPair> paging_query(std::optional<std::uint32_t> offset, std::optional<std::uint32_t> limit);

// A keyed POST: the path and body given, no query, the session needed and a copy of the key
// (capability left for the caller).
OpRequest keyed_post(std::string path, std::optional<json::Value> body, std::string idempotency_key);

// Runs an operation: builds it, checks the Hub's capability, checks the key of a keyed operation,
// then sends it with the session exactly when the table says so. The Hub's answer as it came, or
// the first error; nothing is sent after a refusal.
HubResult<json::Value> call_op(HubClient& client, const HubOp& operation);

}  // namespace ortle::hub
