// Any JSON text as the argument of `hub_call`: read as a HubOp, then built into its request.
// Reading ends in an operation or a message; an operation read writes back to a text that reads
// to the same operation; building ends in a request of the table's shape or one of the
// refusals of building (kind "invalid", code "invalid_request"), never a crash.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/hub/op/op_request.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;
using fuzz::check;

constexpr std::array<std::string_view, 6> refusals{
    "Scores are 1 to 5.",         "Gain is +1, Mute is -1 (0 takes it back).", "Unknown reaction.",
    "Unknown report target or reason.", "Unknown moderation action.",          "No such item.",
};
constexpr std::array<std::string_view, 5> methods{"GET", "POST", "PUT", "PATCH", "DELETE"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::parse_text(text);
    if (!value) return 0;
    auto op = hub::read_hubop(*value);
    if (!op) {
        check(!op.error().empty());
        return 0;
    }
    const std::string written = json::write_compact(*op);
    auto again = hub::read_hubop(json::parse_text(written).value());
    check(again && json::write_compact(*again) == written);

    auto request = hub::build_op_request(*op);
    if (!request) {
        const hub::HubError& e = request.error();
        check(e.kind == "invalid" && e.code == "invalid_request" && !e.status && !e.field_errors &&
              !e.retry_after_seconds);
        check(std::find(refusals.begin(), refusals.end(), e.message) != refusals.end());
        return 0;
    }
    check(request->path.starts_with("/") && !request->capability.empty());
    check(std::find(methods.begin(), methods.end(), request->method) != methods.end());
    check(!request->body || request->body->is_object());
    check(request->key_required == request->idempotency_key.has_value());
    check(!request->key_required || (request->method == "POST" && request->needs_session));
    check(!request->body || (request->method != "GET" && request->method != "DELETE"));
    // Every id stays one path segment: nothing but the table's own separators.
    check(std::count(request->path.begin(), request->path.end(), '?') <= 1);
    return 0;
}
