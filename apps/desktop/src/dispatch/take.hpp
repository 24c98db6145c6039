#pragma once
// Taking one argument of a command out of its call, by key. A required argument must be
// present (null included: the type's reader decides about null); an optional one that is
// absent or null gives no value. A body that is not a JSON object holds no keys; a raw byte
// body holds no argument at all. Every failure is one text that names the key and the command.

#include <optional>
#include <string>
#include <string_view>

#include "dispatch/invocation.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop::args {

// What every extraction receives: the command's name, the argument's key and the call's body.
struct ArgItem {
    std::string_view command;
    std::string_view key;
    const Payload& payload;
};

// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);
// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_text(std::string_view command, std::string_view key);
// "command {command} has an argument with no name with a non-optional value"
std::string unnamed_argument_text(std::string_view command);
// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// How the argument stands in the call: the value under its key, nothing (absent, or a body that
// is no object), or the refusal of a raw byte body.
struct Lookup {
    const json::Value* value = nullptr;
    bool raw_body = false;
};
Lookup look_up(const ArgItem& item);

// Reads a value with the codec C; the reader's sentence on failure.
template <class T, class C = json::Codec<T>>
base::Result<T> read_with(const json::Value& v) {
    json::ReadFailure failure;
    json::ValueReader reader(v, failure);
    T out{};
    if (C::read(reader, out)) return out;
    return base::fail(failure.message);
}

// A required argument: present, and read by its type's reader.
template <class T, class C = json::Codec<T>>
base::Result<T> take_required(const ArgItem& item) {
    if (item.key.empty()) return base::fail(unnamed_argument_text(item.command));
    const Lookup found = look_up(item);
    if (found.raw_body) return base::fail(invalid_args_text(item.key, item.command, bytes_payload_text(item.command, item.key)));
    if (!found.value) return base::fail(invalid_args_text(item.key, item.command, missing_key_text(item.command, item.key)));
    auto read = read_with<T, C>(*found.value);
    if (!read) return base::fail(invalid_args_text(item.key, item.command, read.error()));
    return std::move(*read);
}

// An optional argument: absent or null is no value; anything else must read.
template <class T, class C = json::Codec<T>>
base::Result<std::optional<T>> take_optional(const ArgItem& item) {
    const Lookup found = look_up(item);
    if (found.raw_body) return base::fail(invalid_args_text(item.key, item.command, bytes_payload_text(item.command, item.key)));
    if (!found.value || found.value->is_null()) return std::optional<T>();
    auto read = read_with<T, C>(*found.value);
    if (!read) return base::fail(invalid_args_text(item.key, item.command, read.error()));
    return std::optional<T>(std::move(*read));
}

}  // namespace ortle::desktop::args
