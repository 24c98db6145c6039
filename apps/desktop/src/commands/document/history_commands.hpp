#pragma once
// The history commands of the open document.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// undo, redo: the document view after taking one step back or forward, or a refusal.
void register_history_commands(CommandSet& commands);

}  // namespace ortle::desktop
