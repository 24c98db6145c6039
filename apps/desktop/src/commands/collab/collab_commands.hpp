#pragma once
// The commands of shared sessions: the thirteen commands through which the front end's
// collaboration client drives the open document's shared session, and the plug-in state gate
// they keep.

#include "app/app.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

// Manages the plug-in state gate and registers the collaboration commands (Docs and Hub must
// be managed already).
void register_collab_commands(App& app, CommandSet& commands);

}  // namespace ortle::desktop
