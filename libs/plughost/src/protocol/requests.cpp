/*
 * Holds the table of requests a plug-in host knows, the texts for refusing one, and readers for a
 * request's members. A request's name is looked up with find_host_op, and its arguments are then
 * taken out by type. The optional readers give none both for a missing member and for one of the
 * wrong type, so callers can't tell these apart.
 */
#include "ortle/plughost/protocol/requests.hpp"

#include <array>
#include <limits>

#include "ortle/base/debug.hpp"

namespace ortle::plughost {

namespace {

// The stated size and the rows have to change together: an extra row doesn't compile, but a
// missing one does and leaves a blank entry.
constexpr std::array<HostOp, 22> ops{{
    {"hello", false, true},        {"quit", false, true},         {"load", false, true},
    {"set", true, true},           {"params", true, true},        {"meters", true, true},
    {"presets", true, true},       {"loadPreset", true, true},    {"getState", true, true},
    {"setState", true, true},      {"openEditor", true, true},    {"editorOpen", true, true},
    {"closeEditor", true, true},   {"editorWindow", false, false}, {"listClasses", false, false},
    {"cwd", false, false},         {"hang", false, false},        {"stall", false, false},
    {"freeze", false, false},      {"crash", false, false},       {"fault", false, false},
    {"latency", true, true},
}};

const json::Value* member(const json::Value& request, std::string_view key) { return request.get(key); }

}  // namespace

std::span<const HostOp> host_ops() { return ops; }

// Names must match exactly, including case: "loadpreset" finds nothing and gives null. A found
// entry points into the static table, so it stays valid and must not be freed.
const HostOp* find_host_op(std::string_view op) {
    for (const HostOp& entry : ops) {
        if (entry.name == op) return &entry;
    }
    return nullptr;
}

std::string unknown_request_text(std::string_view op) { return "Unknown request " + base::debug_str(op) + "."; }

std::string cant_load_text(std::string_view kind) { return "Can't load " + base::debug_str(kind) + "."; }

std::string bad_request_text(std::string_view reader_message) { return "bad request: " + std::string(reader_message); }

json::Value ok_reply() { return json::Object{{"ok", true}}; }

// Uses the two members that reply_outcome reads, so the text arrives there as the error.
json::Value error_reply(std::string_view text) { return json::Object{{"error", text}, {"ok", false}}; }

// The view refers to the string inside `request`, so it is good only while that value lives
// unchanged; don't pass a temporary and keep the result.
std::optional<std::string_view> text_member(const json::Value& request, std::string_view key) {
    const json::Value* v = member(request, key);
    if (v == nullptr || v->as_string() == nullptr) return std::nullopt;
    return std::string_view(*v->as_string());
}

std::optional<double> number_member(const json::Value& request, std::string_view key) {
    const json::Value* v = member(request, key);
    double out = 0;
    if (v == nullptr || !v->number_as_f64(out)) return std::nullopt;
    return out;
}

std::optional<std::uint64_t> whole_member(const json::Value& request, std::string_view key) {
    const json::Value* v = member(request, key);
    if (v == nullptr || v->as_u64() == nullptr) return std::nullopt;
    return *v->as_u64();
}

// 0 stands for no handle: it is returned for a missing member, a non-integer and a number too
// large for the signed type. 9223372036854775808, one past the maximum, gives 0 rather than
// wrapping to a negative handle.
std::int64_t window_handle_member(const json::Value& request, std::string_view key) {
    const json::Value* v = member(request, key);
    if (v == nullptr) return 0;
    if (const auto* i = v->as_i64()) return *i;
    if (const auto* u = v->as_u64()) {
        return *u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(*u) : 0;
    }
    return 0;
}

// Callers can tell an explicit false from an absent flag and choose their own default.
std::optional<bool> bool_member(const json::Value& request, std::string_view key) {
    const json::Value* v = member(request, key);
    if (v == nullptr || v->as_bool() == nullptr) return std::nullopt;
    return *v->as_bool();
}

// Returns a copy of any JSON type unchecked, or a default-constructed value when the member is
// missing, so the result doesn't depend on how long the request lives.
json::Value state_member(const json::Value& request, std::string_view key) {
    const json::Value* v = member(request, key);
    return v != nullptr ? *v : json::Value();
}

}  // namespace ortle::plughost
