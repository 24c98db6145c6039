/*
 * Decodes and checks the JSON a page posts, and builds the texts that go back: replies, event
 * scripts and the start script. new_page_token makes a secret, start_script puts a token into the
 * page, and read_page_message compares the one in a message with the one its caller expects. Every
 * text placed in a script passes through script_string, whereas the reply builders insert JSON
 * that is already written.
 */
#include "bridge/message.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "bridge/view_reply.hpp"
#include "dispatch/invocation.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::bridge {

namespace {

// Collects the differences of all bytes before answering, so the time taken does not tell where
// the first wrong byte is. Only a different length ends it early.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

base::Result<PageMessage> read_page_message(std::string_view text, std::string_view token) {
    if (text.size() > kMaxMessageBytes) return base::fail("The message is too long.");
    auto parsed = json::parse_text(text);
    if (!parsed) return base::fail("The message is not JSON: " + parsed.error());
    const json::Value& message = *parsed;
    if (!message.is_object()) return base::fail("The message is not a JSON object.");

    const json::Value* version = message.get("v");
    const std::uint64_t* v = version ? version->as_u64() : nullptr;
    if (!v || *v != static_cast<std::uint64_t>(kProtocolVersion))
        return base::fail("The message is not of protocol version 1.");

    const json::Value* given_token = message.get("token");
    // An expected token that is empty refuses every message; without that test a message with an
    // empty token would match it, as two empty texts compare equal.
    if (!given_token || !given_token->is_string() || token.empty() ||
        !same_secret(*given_token->as_string(), token))
        return base::fail("The message does not come from this window's page.");

    PageMessage out;
    const json::Value* kind = message.get("kind");
    const std::string* kind_text = kind ? kind->as_string() : nullptr;
    if (kind_text && *kind_text == "command") out.kind = MessageKind::Command;
    else if (kind_text && *kind_text == "shell") out.kind = MessageKind::Shell;
    else return base::fail("The message's kind is neither \"command\" nor \"shell\".");

    const json::Value* name = message.get("name");
    if (!name || !name->is_string()) return base::fail("The message names no command or operation.");
    out.name = *name->as_string();

    const json::Value* args = message.get("args");
    out.args = (args && !args->is_null()) ? *args : json::Value(json::Object{});
    // The raw text is scanned again because the parsed value keeps one entry per key and can no
    // longer show a repeat.
    json::RepeatsUnder repeats = json::repeated_keys_under(text, "args");
    if (repeats.member_twice) return base::fail("The message gives \"args\" twice.");
    out.repeated = std::move(repeats.within);

    if (const json::Value* holds = message.get("holds"); holds && !holds->is_null()) {
        const json::Array* keys = holds->as_array();
        if (!keys || keys->size() > kMaxHeldKeys)
            return base::fail("The message's held texts are not a list of at most 65536 keys.");
        out.holds.reserve(keys->size());
        for (const json::Value& key : *keys) {
            const std::uint64_t* serial = key.as_u64();
            if (!serial) return base::fail("The message's held texts are not a list of at most 65536 keys.");
            out.holds.push_back(*serial);
        }
        // write_view_reply looks keys up by binary search, which would miss some in an unsorted
        // list. A page's [7, 3, 7] becomes [3, 7].
        out.holds = sorted_keys(std::move(out.holds));
    }
    return out;
}

// The value goes in unescaped, so it must already be one complete JSON text: 5 gives {"ok":5}.
std::string ok_reply(std::string_view value_json) {
    std::string out = "{\"ok\":";
    out.append(value_json);
    out.push_back('}');
    return out;
}

std::string ok_reply(const json::PiecedText& value_json) {
    std::string out;
    // The 7 is the six bytes of {"ok": and the closing brace.
    out.reserve(value_json.size() + 7);
    out.append("{\"ok\":");
    value_json.append_to(out);
    out.push_back('}');
    return out;
}

std::string ok_reply(const json::PiecedText& value_json, std::string_view hints) {
    std::string out;
    write_ok_reply(out, value_json, hints);
    return out;
}

void write_ok_reply(std::string& out, const json::PiecedText& value_json, std::string_view hints) {
    // The old content goes first, so hints must not be a view into out.
    out.clear();
    if (hints.empty()) {
        out.reserve(value_json.size() + 7);
        out.append("{\"ok\":");
    } else {
        // The fixed text takes 9 + 6 + 1 = 16 bytes, so this room covers the whole reply.
        out.reserve(value_json.size() + hints.size() + 17);
        out.append("{\"hints\":");
        out.append(hints);
        out.append(",\"ok\":");
    }
    value_json.append_to(out);
    out.push_back('}');
}

std::string err_reply(std::string_view value_json) {
    std::string out = "{\"err\":";
    out.append(value_json);
    out.push_back('}');
    return out;
}

std::string script_string(std::string_view text) {
    // Bad UTF-8 is replaced before quoting, so the loop below sees whole sequences only. The
    // result includes the surrounding quotes.
    const std::string quoted = json_string(base::is_valid_utf8(text) ? std::string(text) : base::decode_utf8_lossy(text));
    std::string out;
    out.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
        if (i + 2 < quoted.size() && static_cast<unsigned char>(quoted[i]) == 0xE2 &&
            static_cast<unsigned char>(quoted[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(quoted[i + 2]) == 0xA8 || static_cast<unsigned char>(quoted[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(quoted[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips two bytes of the sequence; the loop's own step passes the third.
            i += 2;
            continue;
        }
        out.push_back(quoted[i]);
    }
    return out;
}

std::string event_script(std::string_view event, std::string_view payload_json,
                         std::optional<std::string_view> target) {
    // The guard makes the script do nothing in a page that has not defined the function. The
    // payload arrives as a string of JSON, which the page has to parse itself.
    std::string out = "window.__tunvaleDispatch && window.__tunvaleDispatch(";
    out += script_string(event);
    out += ',';
    out += script_string(payload_json);
    out += ',';
    // No target gives the bare word null, which a page can tell from an empty label, sent as "".
    out += target ? script_string(*target) : std::string("null");
    out += ");";
    return out;
}

std::string start_script(std::string_view label, std::string_view token, bool automation) {
    std::string out = "Object.defineProperty(window,\"__tunvaleShell\",{value:Object.freeze({version:1,label:";
    out += script_string(label);
    out += ",token:";
    out += script_string(token);
    // When automation is off the member is absent, not false.
    if (automation) out += ",automation:true";
    out += "}),configurable:true,writable:false,enumerable:false});";
    return out;
}

std::string new_page_token() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal. After 10 bytes,
    // the next call asks for the remaining 6 at offset 10. Any other error throws, so no token is
    // made from a partly filled array.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes for a page secret");
        }
        got += static_cast<std::size_t>(n);
    }
    return base::hex_string(bytes);
}

}  // namespace ortle::desktop::bridge
