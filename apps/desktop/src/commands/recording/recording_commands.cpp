/*
 * Builds the full set of recording commands by passing one CommandSet through each family's
 * register function in turn.
 */
#include "commands/recording/recording_commands.hpp"

namespace ortle::desktop {

void register_recording_commands(CommandSet& commands) {
    register_training_commands(commands);
    register_unfinished_take_commands(commands);
    register_latency_commands(commands);
    register_arming_commands(commands);
    register_peak_commands(commands);
    register_take_commands(commands);
}

}  // namespace ortle::desktop
