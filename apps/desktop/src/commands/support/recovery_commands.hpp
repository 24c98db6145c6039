#pragma once
// The recovery and training commands: recovery_list, recovery_discard and recovery_restore over
// the autosaved snapshots of earlier runs; training_exercises, training_open_exercise,
// training_examples and training_keep_take over the exercises and the kept training takes.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

void register_recovery_commands(CommandSet& commands);
void register_training_data_commands(CommandSet& commands);

}  // namespace ortle::desktop
