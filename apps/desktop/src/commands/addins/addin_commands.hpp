#pragma once
// The add-in store's commands: addins_list, addin_install and addin_remove.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

void register_addin_commands(CommandSet& commands);

}  // namespace ortle::desktop
