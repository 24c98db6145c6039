#include "commands/plugins/plugin_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include "plugins/plugin_bodies.hpp"

namespace ortle::desktop {

void register_plugin_commands(App& app, CommandSet& commands, ResourceFolder resources) {
    app.states().manage<Plugins>();
    must_add(commands, "plugin_list",
             make_handler(
                 [resources](App& a, Plugins& p) { return plugin_list_body(p, PluginPlaces{a.environment(), resources()}); },
                 app_handle(), state<Plugins>("plugins")));
    must_add(commands, "set_plugin_folders",
             make_handler(
                 [resources](App& a, Plugins& p, std::vector<std::string> folders) {
                     return set_plugin_folders_body(p, PluginPlaces{a.environment(), resources()}, folders);
                 },
                 app_handle(), state<Plugins>("plugins"), arg<std::vector<std::string>>("folders")));
}

}  // namespace ortle::desktop
