/*
 * Words the refusals and does the key lookup that the argument templates share. invalid_args_text
 * is the outer wrapper: the reason it takes is a missing-key text, a bytes-payload text or the
 * reader's own sentence.
 */
#include "dispatch/take.hpp"

#include "ortle/base/format.hpp"

namespace ortle::desktop::args {

std::string missing_key_text(std::string_view command, std::string_view key) {
    return base::fill("command {} missing required key {}", command, key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return base::fill("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string unnamed_argument_text(std::string_view command) {
    return base::fill("command {} has an argument with no name with a non-optional value", command);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return base::fill("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Lookup look_up(const ArgItem& item) {
    // The raw body is ruled out first, since std::get would throw on a payload that holds the
    // other alternative.
    if (std::holds_alternative<RawBody>(item.payload)) return {nullptr, true};
    const json::Value& body = std::get<json::Value>(item.payload);
    return {body.get(item.key), false};
}

}  // namespace ortle::desktop::args
