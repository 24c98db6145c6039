#pragma once
// The wire between a page and the window shell (PROTOCOL.md in src/shell tells it whole).
// A page posts one JSON text per call,
//     {"v": 1, "token": "…", "kind": "command" | "shell", "name": "…", "args": {…}[, "holds": [key, …]]}
// and the shell answers with the text {"ok": <result>} or {"err": <reason>}. A message that
// cannot be taken (not JSON, another version, a wrong token, an unknown kind, "args" given
// twice) is refused as a whole. Events reach a page by evaluating a call whose arguments are all string literals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/read/repeated_keys.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/pieces.hpp"

namespace ortle::desktop::bridge {

inline constexpr int kProtocolVersion = 1;
// The name of the script message handler pages post to.
inline constexpr std::string_view kHandlerName = "tunvale";
// The longest message a page may post.
inline constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;

enum class MessageKind { Command, Shell };

struct PageMessage {
    MessageKind kind = MessageKind::Command;
    std::string name;
    json::Value args;  // an object unless the page sent something else; {} when absent
    // Keys the text of "args" gives twice (the value above keeps the last of each): the call is
    // refused when one lies within an argument of the command (dispatch/repeated_arguments.hpp).
    std::vector<json::RepeatedKey> repeated;
    // The keys of the view texts the page holds ("holds", a list of at most kMaxHeldKeys
    // numbers), sorted, each once: a reply that carries the view leaves those texts out
    // (view_reply.hpp). Empty when the message lists none.
    std::vector<std::uint64_t> holds;
};

// Reads a page's message and checks its token against the page's own (compared in constant
// time); the sentence says why a message cannot be taken.
base::Result<PageMessage> read_page_message(std::string_view text, std::string_view token);

// The reply texts, around a JSON value's text.
std::string ok_reply(std::string_view value_json);
std::string err_reply(std::string_view value_json);
// The success reply around a value's text in pieces, joined once into the reply.
std::string ok_reply(const json::PiecedText& value_json);
// The success reply of an answer that carries the document view, its hints first:
// {"hints": <hints>, "ok": <value>} (the plain reply when `hints` is empty).
std::string ok_reply(const json::PiecedText& value_json, std::string_view hints);
// The same reply written into `out` in place of what it held, keeping its storage: a buffer
// reused from one reply to the next takes a document view of megabytes without fresh pages.
void write_ok_reply(std::string& out, const json::PiecedText& value_json, std::string_view hints);

// A JavaScript string literal holding `text` (read as UTF-8, bad bytes replaced): the JSON
// string form with U+2028 and U+2029 escaped too, so that it is never anything but a string.
std::string script_string(std::string_view text);

// The script that hands an event to a page: window.__tunvaleDispatch("<event>", "<payload JSON>",
// "<target>" | null), every argument a string literal.
std::string event_script(std::string_view event, std::string_view payload_json,
                         std::optional<std::string_view> target);

// The user script injected at the start of every app page's top frame: defines
// window.__tunvaleShell = {version, label, token[, automation: true]} as a configurable property.
std::string start_script(std::string_view label, std::string_view token, bool automation);

// A fresh secret for one page: 32 hexadecimal digits from the system's random source.
std::string new_page_token();

}  // namespace ortle::desktop::bridge
