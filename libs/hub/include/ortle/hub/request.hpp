#pragma once
// How a Hub request is built and sent: its address with the query, its headers in a fixed order,
// a compact JSON or raw body, and the reading of the answer (answer.hpp).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub {

// The time-out of the JSON requests, which share the HTTP transport's own agent.
inline constexpr std::chrono::seconds json_timeout{8};
inline constexpr std::size_t json_body_limit = std::size_t{16} << 20;  // 16 MiB
inline constexpr std::chrono::seconds raw_timeout{600};

// Sends a JSON request ("x-hub-client", "Accept", then "Authorization", "Idempotency-Key" and
// "Content-Type" when there is a token, a key and a body) with an 8 s time-out and reads its
// answer: the JSON value (null for no body) or the error.
HubResult<json::Value> build_hub_request(HubClient& client, std::string_view method, std::string_view path,
                                         const std::vector<QueryPair>& query,
                                         const std::optional<std::string>& idempotency_key,
                                         const std::optional<json::Value>& body,
                                         const std::optional<std::string>& access_token);

// Sends a raw request ("x-hub-client", "Authorization", and "Content-Type:
// application/octet-stream" with a body) with a 600 s time-out to the base address followed by the
// path; an answer of any status comes back as it is, a failed exchange as the timeout or offline error.
HubResult<RawResponse> send_raw(HubClient& client, std::string_view method, std::string_view path,
                                const std::string& access_token, std::optional<std::string> body,
                                std::size_t body_limit);

// The base without trailing "/", the path, and "?" with the pairs whose value is not empty,
// percent-encoded and joined by "&" (no "?" when none is left).
std::string build_url(std::string_view base, std::string_view path, const std::vector<QueryPair>& query);

// Every byte but A–Z, a–z, 0–9 and "-._~" as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

}  // namespace ortle::hub
