#pragma once
// Reading what the Hub answered: a success answer into a JSON value, an error answer (status 300
// or more) into a HubError of kind "http" with the Hub's own code, message, field errors and retry
// time when its error body has them, and a failed exchange into the timeout or offline error.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::hub {

inline constexpr std::size_t error_body_limit = std::size_t{1} << 20;  // 1 MiB

// A "Retry-After" value as whole seconds: surrounding white space taken off, an optional "+",
// then digits only, within 64 bits; anything else (an HTTP date among them) gives none.
std::optional<std::uint64_t> read_retry_after(std::string_view value);

// The answer to one of the client's own requests: a time-out gives the timeout error, another
// failure the offline error with `offline_message`; below 300 the body as UTF-8 (bad sequences
// replaced), null for 204 or a blank body, the malformed error when it is no JSON; 300 and above
// `parse_error_body`.
HubResult<json::Value> read_json_answer(const base::Expected<RawResponse, TransportFailure>& result,
                                        std::string_view offline_message);

// An error answer: kind "http" with the status, the code and message of its {"error": {…}} body
// or those of the status, its "fieldErrors" object, and its "retryAfterSeconds" (a non-negative
// integer) or else the Retry-After header's.
HubError parse_error_body(std::uint16_t status, std::string_view body, std::optional<std::uint64_t> retry_after);

// For callers that use an HTTP agent of their own (long transfers): a failed exchange gives the
// timeout or offline error; an error answer is read from at most 1 MiB of its body.
HubError check_response(const net::Failure& failure);
HubError check_response(const net::Response& answer);

// A success answer of such an agent: null for 204; at most 16 MiB of the body as text, where
// invalid UTF-8 counts as a failed transfer (offline); null when blank, else the JSON value or the
// malformed error.
HubResult<json::Value> read_json_body(const net::Response& answer);

// Whether a failure's text says it timed out ("timed out" in any letter case).
bool says_timed_out(std::string_view text);

}  // namespace ortle::hub
