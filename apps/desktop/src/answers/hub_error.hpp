#pragma once
// The error value of the Hub commands: instead of a sentence they fail with an object the
// front end reads by key (kind and status choose its wording, retryAfterSeconds holds a retry
// back). Keys in the order kind, status, code, message, fieldErrors, retryAfterSeconds; status
// is null when the error has none; the last two are left out when the error has none.

#include <cstdint>
#include <optional>
#include <string>

#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

struct HubErrorValue {
    std::string kind;                            // "invalid", "signedOut", "offline", "http", …
    std::optional<std::uint16_t> status;         // the HTTP status, for kind "http"
    std::string code;                            // machine-readable reason
    std::string message;                         // the sentence for the user
    std::optional<json::Value> field_errors;     // per-field messages as the Hub sent them
    std::optional<std::uint64_t> retry_after_seconds;
    friend bool operator==(const HubErrorValue&, const HubErrorValue&) = default;
};

inline auto describe_json(json::Tag<HubErrorValue>) {
    return json::record<HubErrorValue>(
        "HubError", json::field("kind", &HubErrorValue::kind), json::field("status", &HubErrorValue::status),
        json::field("code", &HubErrorValue::code), json::field("message", &HubErrorValue::message),
        json::field("fieldErrors", &HubErrorValue::field_errors).omit_when_absent(),
        json::field("retryAfterSeconds", &HubErrorValue::retry_after_seconds).omit_when_absent());
}

// The Hub error's compact JSON object, as the Hub commands answer it.
std::string hub_error_json(const HubErrorValue& error);

}  // namespace ortle::desktop
