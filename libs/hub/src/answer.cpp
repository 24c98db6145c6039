/*
 * Turns what came back from the Hub into either a JSON value or a HubError. Two routes lead here:
 * read_json_answer takes a whole transport result and sorts it by itself, while check_response and
 * read_json_body work on a net::Response or net::Failure that the caller has already sorted. Both
 * routes build error answers with parse_error_body and read JSON text with json_of_text, so codes
 * and messages come out alike.
 */
#include "ortle/hub/answer.hpp"

#include <algorithm>
#include <string>

#include "digits.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/hub/request.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// JSON text into a value; none when it is no JSON.
std::optional<json::Value> parse_json(std::string_view text) {
    auto parsed = json::parse_text(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// Blank text is null; other text is its JSON value or the malformed error.
HubResult<json::Value> json_of_text(std::string_view text) {
    // The blank test comes before the parser, so a successful answer with an empty body counts as
    // null and not as malformed.
    if (base::is_blank(text)) return json::Value();
    auto value = parse_json(text);
    if (!value) return base::unexpected(malformed_error());
    return std::move(*value);
}

}  // namespace

bool says_timed_out(std::string_view text) {
    static constexpr std::string_view words = "timed out";
    if (text.size() < words.size()) return false;
    for (std::size_t i = 0; i + words.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < words.size() && same; ++j) {
            const char c = text[i + j];
            // Only the text is lowered, so the words searched for must stay in lower case;
            // "Operation Timed Out" matches.
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) == words[j];
        }
        if (same) return true;
    }
    return false;
}

std::optional<std::uint64_t> read_retry_after(std::string_view value) {
    while (!value.empty() && is_ascii_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_ascii_space(value.back())) value.remove_suffix(1);
    return detail::read_decimal(value);
}

// Never fails: a body that is not UTF-8, not JSON or without "error" leaves `e` null, and each
// field then takes its own fallback. A bare 429 gives code "rate_limited" and the message "The Hub
// answered with an error (429).". The pointers below look into `parsed`, so what is kept is copied
// into `error`.
HubError parse_error_body(std::uint16_t status, std::string_view body, std::optional<std::uint64_t> retry_after) {
    json::Value parsed;
    if (base::is_valid_utf8(body)) {
        if (auto value = parse_json(body)) parsed = std::move(*value);
    }
    const json::Value* e = parsed.get("error");

    HubError error;
    error.kind = "http";
    error.status = status;
    const json::Value* code = e ? e->get("code") : nullptr;
    // A blank code or message says nothing: the status's own words stand in for it.
    if (code && code->is_string() && !base::is_blank(*code->as_string())) {
        error.code = *code->as_string();
    } else {
        error.code = status == 401 ? "session_required" : status == 404 ? "not_found" : status == 429 ? "rate_limited" : "error";
    }
    const json::Value* message = e ? e->get("message") : nullptr;
    if (message && message->is_string() && !base::is_blank(*message->as_string())) {
        error.message = *message->as_string();
    } else if (status == 404) {
        error.message = "That isn't on the Hub (any more).";
    } else {
        error.message = "The Hub answered with an error (" + std::to_string(status) + ").";
    }
    const json::Value* fields = e ? e->get("fieldErrors") : nullptr;
    if (fields && fields->is_object()) error.field_errors = *fields;
    const json::Value* retry = e ? e->get("retryAfterSeconds") : nullptr;
    // The body's own number wins over the one from the header, which stands in only when the body
    // has none.
    if (retry && retry->as_u64()) error.retry_after_seconds = *retry->as_u64();
    else error.retry_after_seconds = retry_after;
    return error;
}

HubResult<json::Value> read_json_answer(const base::Expected<RawResponse, TransportFailure>& result,
                                        std::string_view offline_message) {
    if (!result) {
        if (result.error().timed_out) return base::unexpected(timeout_error());
        return base::unexpected(hub_error("offline", "offline", std::string(offline_message)));
    }
    const RawResponse& answer = *result;
    // Redirect statuses count as errors too, since everything from 300 up goes this way.
    if (answer.status >= 300) return base::unexpected(parse_error_body(answer.status, answer.body, answer.retry_after));
    if (answer.status == 204) return json::Value();
    return json_of_text(base::decode_utf8_lossy(answer.body));
}

HubError check_response(const net::Failure& failure) {
    // The text is searched as well as the kind, so a time-out reported under another kind is still
    // told apart from being offline.
    if (failure.kind == net::FailureKind::TimedOut || says_timed_out(failure.text)) return timeout_error();
    return offline_error();
}

HubError check_response(const net::Response& answer) {
    std::optional<std::uint64_t> retry_after;
    if (const std::string* header = answer.header("Retry-After")) retry_after = read_retry_after(*header);
    // Only the start of a long body is read; JSON cut short no longer parses, and the error then
    // rests on the status alone.
    const std::string_view body = std::string_view(answer.body).substr(0, error_body_limit);
    return parse_error_body(answer.status, body, retry_after);
}

// Looks at no status but 204, so the caller must send error answers to check_response first.
// Unlike read_json_answer, it refuses text that is not UTF-8 instead of decoding it lossily.
HubResult<json::Value> read_json_body(const net::Response& answer) {
    if (answer.status == 204) return json::Value();
    const std::string_view body = std::string_view(answer.body).substr(0, json_body_limit);
    if (!base::is_valid_utf8(body)) return base::unexpected(offline_error());
    return json_of_text(body);
}

}  // namespace ortle::hub
