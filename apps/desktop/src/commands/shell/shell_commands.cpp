#include "commands/shell/shell_commands.hpp"

#include "app/arguments.hpp"
#include "app/links.hpp"
#include "app/second_start.hpp"

namespace ortle::desktop {

void register_shell_commands(App& app, CommandSet& commands) {
    app.states().manage<OpenedFiles>();
    // Share packages and preset files wait for the package and preset subsystems: until those
    // exist, such arguments are passed over.
    must_add(commands, "startup_path",
             make_handler([](App& a) { return startup_path_body(a, DocumentImports{}); }, app_handle()));
    must_add(commands, "startup_preset",
             make_handler([](App& a) { return startup_preset_body(a, DocumentImports{}); }, app_handle()));
    must_add(commands, "open_url",
             make_handler([](App& a, std::string url) { return open_url_body(url, a.environment()); }, app_handle(),
                          arg<std::string>("url")));
}

}  // namespace ortle::desktop
