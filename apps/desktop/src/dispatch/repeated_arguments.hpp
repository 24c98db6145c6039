#pragma once
// Calls whose arguments' JSON text gives a key twice. The value tree that reaches the command's
// argument decoding keeps only the last of the two, so the refusal is decided from the text when
// the call's message is read: a key given twice within an argument that the command takes fails
// that argument as its decoding would, "invalid args `{key}` for command `{command}`: duplicate
// field `{repeated}`". Keys the command does not take may repeat, as they may in any record.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/invocation.hpp"
#include "ortle/json/read/repeated_keys.hpp"

namespace ortle::desktop {

// The refusal of a call of `command` with these repeats (the entries of
// json::repeated_keys_under(text, "args")): for the first of the command's arguments, in the
// order of its row, that has one. None for an unknown command (the dispatcher says so) and for a
// call whose repeats lie outside its arguments.
std::optional<std::string> repeated_argument_text(std::string_view command, std::span<const json::RepeatedKey> repeats);

// Hands a call read from JSON text to the dispatcher, or answers it with the refusal above
// (true then too). False as Dispatcher::dispatch gives it: no command has the name.
bool dispatch_checked(const Dispatcher& dispatcher, Invocation call, std::span<const json::RepeatedKey> repeats);

// The same, waiting for the answer, as the command driver calls.
Outcome call_checked_and_wait(const Dispatcher& dispatcher, std::string_view name, Payload payload,
                              std::span<const json::RepeatedKey> repeats, std::string_view window = "main");

}  // namespace ortle::desktop
