#pragma once
// `aidi_render` and `aidi_status` (aidi/track_render.hpp), on the blocking lane: a render holds
// its thread for minutes (the DI render, every request to the server and its busy pauses).
// Registered once Docs, Audio and the AI DI commands' state are managed.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

void register_aidi_render_commands(CommandSet& commands);

}  // namespace ortle::desktop
