#include "commands/shell/shell_commands.hpp"

#include "app/arguments.hpp"
#include "app/links.hpp"
#include "app/second_start.hpp"
#include "commands/share/share_commands.hpp"
#include "presets/preset_files.hpp"

namespace ortle::desktop {

void register_shell_commands(App& app, CommandSet& commands) {
    app.states().manage<OpenedFiles>();
    must_add(commands, "startup_path",
             make_handler([](App& a) { return startup_path_body(a, DocumentImports{package_unpacker(), {}}); },
                          app_handle()));
    must_add(commands, "startup_preset",
             make_handler([](App& a) { return startup_preset_body(a, DocumentImports{{}, preset_importer()}); },
                          app_handle()));
    must_add(commands, "open_url",
             make_handler([](App& a, std::string url) { return open_url_body(url, a.environment()); }, app_handle(),
                          arg<std::string>("url")));
}

}  // namespace ortle::desktop
