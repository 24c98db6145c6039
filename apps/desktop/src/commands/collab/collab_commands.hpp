#pragma once
// Commands of shared sessions that are built so far: the history list's words for changes.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// collab_describe: one text per element of `changes` (a change object or null), in order.
void register_collab_commands(CommandSet& commands);

}  // namespace ortle::desktop
