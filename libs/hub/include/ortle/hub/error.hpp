#pragma once
// The error of every Hub operation, and its JSON form: a failed Hub command answers the front end
// with this object instead of a sentence. Keys in the order kind, status, code, message,
// fieldErrors, retryAfterSeconds; status is null when the error has none; the last two are left
// out when the error has none. Only an error read from a Hub's error answer has a status and field
// errors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::hub {

struct HubError {
    std::string kind;                         // "invalid", "signedOut", "unavailable", "offline", "timeout", "malformed", "http"
    std::optional<std::uint16_t> status;      // the HTTP status, for kind "http"
    std::string code;                         // machine-readable reason
    std::string message;                      // the sentence for the user
    std::optional<json::Value> field_errors;  // per-field problems, as the Hub sent them
    std::optional<std::uint64_t> retry_after_seconds;
    friend bool operator==(const HubError&, const HubError&) = default;
};

inline auto describe_json(json::Tag<HubError>) {
    return json::record<HubError>(
        "HubError", json::field("kind", &HubError::kind), json::field("status", &HubError::status),
        json::field("code", &HubError::code), json::field("message", &HubError::message),
        json::field("fieldErrors", &HubError::field_errors).omit_when_absent(),
        json::field("retryAfterSeconds", &HubError::retry_after_seconds).omit_when_absent());
}

// A value, or the Hub error that stood in its way.
template <class T>
using HubResult = base::Expected<T, HubError>;

// The message of every offline error.
inline constexpr std::string_view offline_message = "The Hub isn't reachable right now. Studio keeps working offline.";

// An error with no status, field errors or retry time.
HubError hub_error(std::string kind, std::string code, std::string message);
// "Sign in to the Hub to do that." (kind "signedOut", code "session_required").
HubError signed_out_error();
// The offline message (kind and code "offline").
HubError offline_error();
// "The Hub took too long to answer." (kind and code "timeout").
HubError timeout_error();
// "The Hub sent something unreadable." (kind and code "malformed").
HubError malformed_error();
// "No such item." (kind "invalid", code "invalid_request").
HubError no_such_item_error();

// The error's compact JSON object.
std::string hub_error_json(const HubError& error);

}  // namespace ortle::hub
