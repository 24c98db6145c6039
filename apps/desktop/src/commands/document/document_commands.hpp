#pragma once
// The commands that create, open, inspect and save the open document, and the demo song.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// demo_song, open_song, current_document, document_status, new_document, open_document,
// project_settings, save, set_view_state.
void register_document_commands(CommandSet& commands);

}  // namespace ortle::desktop
