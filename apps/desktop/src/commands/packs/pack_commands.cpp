#include "commands/packs/pack_commands.hpp"

#include <string>
#include <utility>

#include "bundled/sound_pack_install.hpp"
#include "dispatch/handler.hpp"
#include "packs/pack_install.hpp"
#include "plugins/shipped_manifest.hpp"

namespace ortle::desktop {

namespace {

base::Result<std::filesystem::path> data_folder(const App& app) {
    auto folder = plugins_data_folder(app.environment());
    if (!folder) return base::fail(std::string(kNoPluginsDataFolderText));
    return std::move(*folder);
}

}  // namespace

void emit_pack_progress(const App& app, const PackProgress& progress) {
    app.emit("plugin-pack-progress", json::write_compact(progress));
}

void register_pack_commands(App& app, CommandSet& commands,
                            std::function<std::optional<std::filesystem::path>()> resources) {
    app.states().manage<Packs>();
    must_add(commands, "plugin_packs", make_handler(
                                           [](App& a, Packs& packs, std::optional<bool> refresh) -> base::Result<PacksStatus> {
                                               auto folder = data_folder(a);
                                               if (!folder) return base::fail(std::move(folder).error());
                                               const PackPlace place{*folder, a.environment(), built_in_packs_host()};
                                               return plugin_packs_body(packs, place, refresh.value_or(false));
                                           },
                                           app_handle(), state<Packs>("packs"), opt<bool>("refresh")));
    must_add(commands, "plugin_pack_install",
             make_handler(
                 [](App& a, Packs& packs, std::string id) -> base::Result<PacksStatus> {
                     auto folder = data_folder(a);
                     if (!folder) return base::fail(std::move(folder).error());
                     const PackPlace place{*folder, a.environment(), built_in_packs_host()};
                     return install_pack(packs, place, id, [&a](const PackProgress& p) { emit_pack_progress(a, p); });
                 },
                 app_handle(), state<Packs>("packs"), arg<std::string>("id")));
    must_add(commands, "plugin_pack_install_file",
             make_handler(
                 [](App& a, Packs& packs, std::string path) -> base::Result<PacksStatus> {
                     auto folder = data_folder(a);
                     if (!folder) return base::fail(std::move(folder).error());
                     const PackPlace place{*folder, a.environment(), built_in_packs_host()};
                     return install_pack_file(packs, place, path);
                 },
                 app_handle(), state<Packs>("packs"), arg<std::string>("path")));
    must_add(commands, "plugin_pack_remove",
             make_handler(
                 [](App& a, Packs& packs, std::string id) -> base::Result<PacksStatus> {
                     auto folder = data_folder(a);
                     if (!folder) return base::fail(std::move(folder).error());
                     const PackPlace place{*folder, a.environment(), built_in_packs_host()};
                     return remove_pack(packs, place, id);
                 },
                 app_handle(), state<Packs>("packs"), arg<std::string>("id")));
    must_add(commands, "plugin_packs_dismiss", make_handler(
                                                   [](App& a) -> base::Result<void> {
                                                       auto folder = data_folder(a);
                                                       if (!folder) return base::fail(std::move(folder).error());
                                                       return dismiss_reinstall(*folder);
                                                   },
                                                   app_handle()));
    must_add(commands, "plugin_pack_cancel", make_handler([](Packs& packs) { packs.cancel.store(true); },
                                                          state<Packs>("packs")));
    must_add(commands, "install_sound_pack",
             make_handler(
                 [resources](App& a, std::string path) -> base::Result<SoundPackResult> {
                     // The folder whose bundled.json is in force, else the plug-ins data folder.
                     auto destination = bundled_plugins_dir(a.environment(), resources ? resources() : std::nullopt);
                     if (!destination) destination = plugins_data_folder(a.environment());
                     return install_sound_pack_into(destination, path);
                 },
                 app_handle(), arg<std::string>("path")));
}

}  // namespace ortle::desktop
