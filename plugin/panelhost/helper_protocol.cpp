/*
 * Turns lines from the editor into commands, checks what the page posts, and builds the JSON lines
 * that go back. A page event passes through three functions here: the script from bridgeScript
 * posts it with the token, readPageMessage compares that token and extracts id and payload, and
 * eventLine wraps them for the editor. The functions keep no state, so the caller must hand the
 * same token to bridgeScript and readPageMessage.
 */
#include "helper_protocol.hpp"

#include <ortle/json/json.hpp>

namespace fernhollow::panelhost {

namespace json = ortle::json;

namespace {

// A missing key and a value that is not a string both give empty text, so an init line without a
// script is still a command, with nothing in it.
std::string field_text(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    const std::string* s = v ? v->as_string() : nullptr;
    return s ? *s : std::string();
}

// A JSON string literal of the text (bytes that are not UTF-8 are the writer's to handle).
std::string quote(std::string_view text) { return json::write_compact(json::Value(std::string(text))); }

}  // namespace

std::optional<HostCommand> readHostCommand(std::string_view line) {
    // The length is checked before parsing, so an overlong line costs no parse.
    if (line.size() > max_line_bytes) return std::nullopt;
    auto parsed = json::parse_text(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Value* t = parsed->get("t");
    const std::string* kind = t ? t->as_string() : nullptr;
    if (kind == nullptr) return std::nullopt;
    if (*kind == "init") return HostCommand{HostCommand::Kind::init, field_text(*parsed, "script")};
    if (*kind == "eval") return HostCommand{HostCommand::Kind::eval, field_text(*parsed, "script")};
    if (*kind == "load") return HostCommand{HostCommand::Kind::load, field_text(*parsed, "path")};
    return std::nullopt;
}

std::optional<PageMessage> readPageMessage(std::string_view text, std::string_view token) {
    // An empty token matches nothing here; otherwise a message carrying "token":"" would pass the
    // comparison below.
    if (text.size() > max_line_bytes || token.empty()) return std::nullopt;
    auto parsed = json::parse_text(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Value* t = parsed->get("token");
    const std::string* given = t ? t->as_string() : nullptr;
    if (given == nullptr || *given != token) return std::nullopt;
    const json::Value* id = parsed->get("id");
    // The id must be a string; the bridge applies String(id), so a page's 7 arrives as "7".
    const std::string* idText = id ? id->as_string() : nullptr;
    if (idText == nullptr) return std::nullopt;
    const json::Value* payload = parsed->get("payload");
    // JSON.stringify leaves out an undefined payload, so an event sent without one is passed on as
    // null.
    return PageMessage{*idText, payload ? json::write_compact(*payload) : std::string("null")};
}

std::string bridgeScript(std::string_view token) {
    // The token is pasted as a quoted literal, so quotes or backslashes in it cannot end the
    // string early.
    const std::string quoted = quote(token);
    return "(function () {\n"
           "  var token = " + quoted + ";\n"
           "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
           "  var channel = handlers && handlers." + std::string(handler_name) + ";\n"
           "  window.__JUCE__ = { backend: { emitEvent: function (id, payload) {\n"
           "    try { channel.postMessage(JSON.stringify({ token: token, id: String(id), payload: payload })); }\n"
           "    catch (e) {}\n"
           "  } } };\n"
           "})();\n";
}

std::string readyLine(std::uint64_t plug, std::string_view webkitVersion) {
    // Quoting escapes line breaks inside the text, so each message stays on one line.
    return "{\"t\":\"ready\",\"plug\":" + std::to_string(plug) + ",\"webkit\":" + quote(webkitVersion) + "}\n";
}

std::string failLine(std::string_view step, int code, std::string_view text) {
    return "{\"t\":\"fail\",\"step\":" + quote(step) + ",\"code\":" + std::to_string(code) +
           ",\"text\":" + quote(text) + "}\n";
}

std::string eventLine(const PageMessage& message) {
    // The payload goes in unquoted because it is JSON already. It must be compact, as
    // readPageMessage makes it, since a line break in it would split the message.
    return "{\"t\":\"event\",\"id\":" + quote(message.id) + ",\"payload\":" + message.payloadJson + "}\n";
}

std::string refusedLine(std::string_view what, std::string_view uri) {
    return "{\"t\":\"refused\",\"what\":" + quote(what) + ",\"uri\":" + quote(uri) + "}\n";
}

bool isPageAddress(std::string_view uri) {
    const std::string prefix = std::string(page_origin) + "/";
    return uri == page_origin || uri.starts_with(prefix);
}

}  // namespace fernhollow::panelhost
