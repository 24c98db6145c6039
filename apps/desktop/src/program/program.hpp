#pragma once
// The program's command side as one object: the application handle with the managed states of
// the subsystems that exist, their commands registered, and the dispatcher over them. The shell
// and the command driver build it alike, so that a command runs the same in both.

#include <memory>

#include "app/app.hpp"
#include "app/events.hpp"
#include "app/lifecycle.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task.hpp"

namespace ortle::desktop {

class Program {
public:
    // Events go to `emitter`, async commands to `runtime`; both outlive the program.
    Program(EventEmitter& emitter, TaskRuntime& runtime, AppPlatform platform = {});
    // Stops the controller threads before the states they use go.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    App& app() { return app_; }
    CommandSet& commands() { return commands_; }
    const Dispatcher& dispatcher() const { return dispatcher_; }
    // The set-up hook and exit steps of the subsystems that exist.
    const Lifecycle& lifecycle() const { return lifecycle_; }

private:
    App app_;
    Lifecycle lifecycle_;
    CommandSet commands_;
    Dispatcher dispatcher_;
};

// Adds the managed states of the subsystems that exist, then registers their commands, family
// by family, each with the states it takes.
void install_subsystems(App& app, CommandSet& commands);

}  // namespace ortle::desktop
