/*
 * Registers the shell commands and creates the OpenedFiles state that the startup bodies read.
 * Each startup handler fills only the DocumentImports member its body uses and leaves the other
 * empty.
 */
#include "commands/shell/shell_commands.hpp"

#include "app/arguments.hpp"
#include "app/links.hpp"
#include "commands/shell/second_start.hpp"
#include "presets/preset_files.hpp"
#include "share/package.hpp"

namespace ortle::desktop {

void register_shell_commands(App& app, CommandSet& commands) {
    app.states().manage<OpenedFiles>();
    declare(commands, {"startup_path", Async, Family::Shell, Plain},
            make_handler(
                [](App& a) {
                    return startup_path_body(a, DocumentImports{package_unpacker(), {}});
                },
                app_handle()));
    declare(commands, {"startup_preset", Async, Family::Shell, Plain},
            make_handler(
                [](App& a) {
                    // The importer is fetched on each call; while it is empty, startup_preset_body
                    // answers none without reading the arguments.
                    return startup_preset_body(a, DocumentImports{{}, preset_importer()});
                },
                app_handle()));
    declare(commands, {"open_url", Sync, Family::Shell, Plain},
            make_handler([](App& a, std::string url) { return open_url_body(url, a.environment()); },
                         app_handle(), arg<std::string>("url")));
}

}  // namespace ortle::desktop
