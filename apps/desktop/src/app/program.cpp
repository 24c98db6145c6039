#include "app/program.hpp"

#include "commands/project/project_commands.hpp"
#include "commands/shell/shell_commands.hpp"

namespace ortle::desktop {

Program::Program(EventEmitter& emitter, TaskRuntime& runtime, AppPlatform platform)
    : app_(emitter, std::move(platform)), commands_(app_), dispatcher_(commands_, runtime) {
    install_subsystems(app_, commands_);
}

void install_subsystems(App& app, CommandSet& commands) {
    // Managed states come here, each with its subsystem, before the commands that take them,
    // in the order of the program's table of states: OpenedFiles first.
    register_shell_commands(app, commands);
    register_project_commands(commands);
}

}  // namespace ortle::desktop
