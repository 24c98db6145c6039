#include "app/program.hpp"

#include "commands/project/project_commands.hpp"

namespace ortle::desktop {

Program::Program(EventEmitter& emitter, TaskRuntime& runtime)
    : app_(emitter), commands_(app_), dispatcher_(commands_, runtime) {
    install_subsystems(app_, commands_);
}

void install_subsystems(App& /*app*/, CommandSet& commands) {
    // Managed states come here, each with its subsystem, before the commands that take them.
    register_project_commands(commands);
}

}  // namespace ortle::desktop
