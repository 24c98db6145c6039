/*
 * Registers one synchronous command, which takes no arguments or state and answers the project
 * library's groove presets.
 */
#include "commands/project/project_commands.hpp"

#include "ortle/project/groove/groove.hpp"

namespace ortle::desktop {

void register_project_commands(CommandSet& commands) {
    declare(commands, {"midi_groove_presets", Sync, Family::ProjectDocument, Plain},
            make_handler([] { return project::groove_presets(); }));
}

}  // namespace ortle::desktop
