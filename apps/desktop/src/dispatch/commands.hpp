#pragma once
// The handlers of the command table's rows, registered family by family when their bodies
// exist. A row without a handler is not there yet: its name answers like an unknown one.
// Registration refuses a name the table does not list, a second handler for a row, argument
// keys that differ from the row's, and a handler that takes a state the application does not
// manage: a family registers its commands together with the states they need.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

class CommandSet {
public:
    explicit CommandSet(App& app);
    CommandSet(const CommandSet&) = delete;
    CommandSet& operator=(const CommandSet&) = delete;

    // Registers the handler of the listed command `name`; the refusal says why not.
    base::Result<void> add(std::string_view name, Handler handler);

    // The handler of row `index`, or nullptr when none is registered.
    const Handler* handler(std::size_t index) const;
    // The row and handler of a registered command, found by its exact name; none otherwise.
    struct Found {
        const CommandRow* row;
        const Handler* handler;
    };
    std::optional<Found> find(std::string_view name) const noexcept;

    App& app() const { return app_; }

private:
    App& app_;
    std::vector<std::unique_ptr<Handler>> handlers_;  // one slot per row
};

// Registers the handler and stops the program when registration is refused: a refusal is a
// mistake in the program, found by its tests.
void must_add(CommandSet& commands, std::string_view name, Handler handler);

}  // namespace ortle::desktop
