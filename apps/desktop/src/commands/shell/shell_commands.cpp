#include "commands/shell/shell_commands.hpp"

#include "app/arguments.hpp"
#include "app/links.hpp"
#include "app/second_start.hpp"
#include "commands/share/share_commands.hpp"

namespace ortle::desktop {

void register_shell_commands(App& app, CommandSet& commands) {
    app.states().manage<OpenedFiles>();
    // Preset files wait for the preset subsystem: until it exists, such arguments are passed over.
    must_add(commands, "startup_path",
             make_handler([](App& a) { return startup_path_body(a, DocumentImports{package_unpacker(), {}}); },
                          app_handle()));
    must_add(commands, "startup_preset",
             make_handler([](App& a) { return startup_preset_body(a, DocumentImports{}); }, app_handle()));
    must_add(commands, "open_url",
             make_handler([](App& a, std::string url) { return open_url_body(url, a.environment()); }, app_handle(),
                          arg<std::string>("url")));
}

}  // namespace ortle::desktop
