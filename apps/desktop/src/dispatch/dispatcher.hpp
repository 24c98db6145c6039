#pragma once
// The command dispatcher: the one place the shell hands every call of the front end to. It
// holds no state of its own: it finds the command by its exact name among the declared ones
// and runs its handler on this thread (sync) or in a detached task on the pool (async).

#include <string>
#include <string_view>

#include "dispatch/commands.hpp"
#include "dispatch/invocation.hpp"
#include "dispatch/task.hpp"

namespace ortle::desktop {

class Dispatcher {
public:
    Dispatcher(const CommandSet& commands, TaskRuntime& runtime) : commands_(commands), runtime_(runtime) {}

    // Takes the call over. True when a handler took it: a sync call has been answered already,
    // an async one will be answered by its task. False when the name is no registered command:
    // the call has been released unanswered, and the shell fails it with not_found_text().
    bool dispatch(Invocation call) const;

    const CommandSet& commands() const { return commands_; }

private:
    const CommandSet& commands_;
    TaskRuntime& runtime_;
};

// "Command {name} not found"
std::string not_found_text(std::string_view name);

}  // namespace ortle::desktop
