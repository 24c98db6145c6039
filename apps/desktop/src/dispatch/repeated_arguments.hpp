#pragma once
// Calls whose arguments' JSON text gives a key twice. The value tree that reaches the command's
// argument decoding keeps only the last of the two, so the refusal is decided from the text when
// the call's message is read: a key given twice anywhere in the arguments fails the argument it
// stands in as its decoding would, "invalid args `{key}` for command `{command}`: duplicate
// field `{repeated}"; a top-level key given twice names itself twice (Handler::repeated_key_text).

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
// json::repeated_keys_under(text, "args")). None for an unknown command (the dispatcher says so)
// and for a call without repeats.
std::optional<std::string> repeated_argument_text(const CommandSet& commands, std::string_view command,
                                                  std::span<const json::RepeatedKey> repeats);

// Hands a call read from JSON text to the dispatcher, or answers it with the refusal above
// (true then too). False as Dispatcher::dispatch gives it: no command has the name.
bool dispatch_checked(const Dispatcher& dispatcher, Invocation call, std::span<const json::RepeatedKey> repeats);

// The same, waiting for the answer, as the command driver calls.
Outcome call_checked_and_wait(const Dispatcher& dispatcher, std::string_view name, Payload payload,
                              std::span<const json::RepeatedKey> repeats, std::string_view window = "main");

}  // namespace ortle::desktop
