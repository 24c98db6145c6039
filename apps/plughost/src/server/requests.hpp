#pragma once
// What the host does with one parsed request line, on the main thread, one request at a time.
// Every failure becomes an error reply; "crash" and "fault" end the process instead of
// answering. Operations that use the plug-in take PluginCell's lock for the one request; a
// broken cell ends the process (end_for_broken_cell) at the moment such a request takes it.

#include <cstdint>

#include "audio/host_shared.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

// The reply object to `request` (any JSON value) for an exchange of `channels` channels and
// blocks of `max_frames` frames.
json::Value handle_request(const json::Value& request, std::uint64_t channels, std::uint64_t max_frames,
                           PluginCell& cell, HostShared& shared);

// The reply to one request line: "bad request: " with the reader's text when it is no JSON value,
// else handle_request's.
json::Value answer_line(std::string_view line, std::uint64_t channels, std::uint64_t max_frames, PluginCell& cell,
                        HostShared& shared);

}  // namespace ortle::plughost
