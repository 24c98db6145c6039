#pragma once
// The play-along commands: play_along_chart, play_along_start, play_along_state and
// play_along_stop.

#include "app/app.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

// Adds the PlayAlong state and registers the four commands.
void register_play_along_commands(App& app, CommandSet& commands);

}  // namespace ortle::desktop
