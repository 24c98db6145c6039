#pragma once
// The host request protocol's operations, the texts the host itself answers with, and how a
// request's members are read: each by its exact key, and a member of the wrong JSON type counts
// as missing, so its default applies.
// Each operation's members and reply: libs/plughost/PROTOCOL.md.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

// One operation of the protocol: its "op" name, whether it fails with "Nothing is loaded." while
// no plug-in is loaded, and whether the desktop program sends it (the others serve tests and
// tools).
struct HostOp {
    std::string_view name;
    bool needs_plugin;
    bool sent_by_desktop;
};

// The twenty-one operations, in the protocol's order.
std::span<const HostOp> host_ops();
// The operation named exactly (case-sensitive) `op`, or nullptr.
const HostOp* find_host_op(std::string_view op);

// The host's own error texts.
inline constexpr std::string_view nothing_loaded_text = "Nothing is loaded.";
inline constexpr std::string_view no_path_text = "No path.";
// "Unknown request \"x\"." with the op quoted and escaped ("" for a missing op).
std::string unknown_request_text(std::string_view op);
// "Can't load \"x\"." with the kind quoted and escaped.
std::string cant_load_text(std::string_view kind);
// "bad request: " and the JSON reader's description of why the line is no JSON value.
std::string bad_request_text(std::string_view reader_message);

// Replies: {"ok":true}, {"error":text,"ok":false}.
json::Value ok_reply();
json::Value error_reply(std::string_view text);

// Request members. A text: a JSON string. A number: any JSON number as a double. A whole number:
// a JSON integer from 0 to 2^64-1 (negative and fractional numbers count as missing). A window
// handle: a JSON integer that fits a signed 64-bit value, 0 otherwise. A boolean: true or false.
// A state: any JSON value, null when missing. `request` may be any value (no object has no members).
std::optional<std::string_view> text_member(const json::Value& request, std::string_view key);
std::optional<double> number_member(const json::Value& request, std::string_view key);
std::optional<std::uint64_t> whole_member(const json::Value& request, std::string_view key);
std::int64_t window_handle_member(const json::Value& request, std::string_view key);
std::optional<bool> bool_member(const json::Value& request, std::string_view key);
json::Value state_member(const json::Value& request, std::string_view key);

}  // namespace ortle::plughost
