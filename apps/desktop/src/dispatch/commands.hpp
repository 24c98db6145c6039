#pragma once
// The front end's commands: each declared once beside its body, with its handler (declare()).
// The set is the dispatch table: found by exact name without allocating, in a list sorted by
// name that registration keeps. Registration refuses a name that is no command name, a second
// declaration of a name, a sync command whose body runs on a blocking-work thread, and a
// handler that takes a state the application does not manage: a family registers its commands
// together with the states they need.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "dispatch/declaration.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

class CommandSet {
public:
    explicit CommandSet(App& app);
    CommandSet(const CommandSet&) = delete;
    CommandSet& operator=(const CommandSet&) = delete;

    // Registers a command with its handler; the refusal says why not.
    base::Result<void> add(Declaration declaration, Handler handler);

    struct Command {
        Declaration declaration;
        Handler handler;
    };
    // The command of that exact name, or none. Allocates nothing.
    const Command* find(std::string_view name) const noexcept;
    // Every registered command, by name in ascending byte order.
    std::size_t size() const { return by_name_.size(); }
    const Command& at(std::size_t i) const { return *by_name_[i]; }

    App& app() const { return app_; }

private:
    App& app_;
    // Each command stays where it was made: a running call holds its declaration and handler.
    std::vector<std::unique_ptr<const Command>> by_name_;
};

// Registers the command and stops the program when registration is refused: a refusal is a
// mistake in the program, found by its tests.
void declare(CommandSet& commands, Declaration declaration, Handler handler);

}  // namespace ortle::desktop
