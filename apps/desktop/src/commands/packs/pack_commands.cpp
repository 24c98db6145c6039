/*
 * Registers the commands for plug-in packs, sound packs and the plug-ins shipped with the program.
 * Each handler gathers the folders, environment and state its call needs and leaves the work to
 * another function. Handlers that answer a PacksStatus go through in_pack_place, which works out
 * the data folder and the host afresh for each call. The list, install and remove handlers share
 * one managed Packs state with the cancel command, which signals through a flag in it.
 */
#include "commands/packs/pack_commands.hpp"

#include <string>
#include <utility>

#include "dispatch/answer.hpp"
#include "bundled/builtin_list.hpp"
#include "bundled/credits.hpp"
#include "bundled/panel_spec.hpp"
#include "bundled/sound_pack_install.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/try.hpp"
#include "packs/pack_install.hpp"
#include "plugins/shipped_manifest.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

namespace {

// Turns a missing data folder into a failure with a fixed text, so callers can pass it on without
// a test of their own.
base::Result<std::filesystem::path> data_folder(const App& app) {
    auto folder = plugins_data_folder(app.environment());
    if (!folder) return base::fail(std::string(kNoPluginsDataFolderText));
    return std::move(*folder);
}

// The packs' host. Builds with the test-key setting (every build but a plain release, and the
// release programs CI tests) take the key that signs the pack list from TUNVALE_PACKS_TEST_KEY
// when it is set, so that the end-to-end tests can install packs from a list of their own; a
// release build as users get it trusts only the key it was built with.
PacksHost packs_host([[maybe_unused]] const Environment& env) {
    // The environment is read only inside the conditional block below, which is why the parameter
    // is marked maybe_unused for builds without that setting.
    PacksHost host = built_in_packs_host();
#ifdef TUNVALE_PACKS_TEST_KEY_SETTING
    if (auto key = env.non_empty("TUNVALE_PACKS_TEST_KEY")) host.public_key = std::move(*key);
#endif
    return host;
}

// Runs `use` with the packs' place in the program's data folder, or answers the folder's failure.
template <class Use>
base::Result<PacksStatus> in_pack_place(App& app, Use use) {
    // Without a data folder the call ends here with the failure, and `use` is not run.
    ORTLE_TAKE(folder, data_folder(app));
    const PacksHost host = packs_host(app.environment());
    // The folder and the host are locals of this call, so `use` has to finish with the place
    // before it returns and must not keep a reference to it.
    const PackPlace place{folder, app.environment(), host};
    return use(place);
}

}  // namespace

void emit_pack_progress(const App& app, const PackProgress& progress) {
    app.emit(kPluginPackProgress, progress);
}

void register_pack_commands(App& app, CommandSet& commands,
                            std::function<std::optional<std::filesystem::path>()> resources) {
    // The handlers below fetch Packs as managed state, so it is put in place before they are
    // declared.
    app.states().manage<Packs>();
    // A call without "refresh" counts as refresh = false.
    declare(commands, {"plugin_packs", Async, Family::PluginPacks, Plain},
            make_handler(
                [](App& a, Packs& packs, std::optional<bool> refresh) -> base::Result<PacksStatus> {
                    return in_pack_place(a, [&](const PackPlace& place) {
                        return plugin_packs_body(packs, place, refresh.value_or(false));
                    });
                },
                app_handle(), state<Packs>("packs"), opt<bool>("refresh")));
    // The progress callback refers to the handler's App, so it is meant for use only while
    // install_pack is running.
    declare(commands, {"plugin_pack_install", Async, Family::PluginPacks, Plain},
            make_handler(
                [](App& a, Packs& packs, std::string id) -> base::Result<PacksStatus> {
                    return in_pack_place(a, [&](const PackPlace& place) {
                        return install_pack(packs, place, id,
                                            [&a](const PackProgress& p) { emit_pack_progress(a, p); });
                    });
                },
                app_handle(), state<Packs>("packs"), arg<std::string>("id")));
    // Takes a path instead of a pack id and, unlike plugin_pack_install, hands over no progress
    // callback.
    declare(commands, {"plugin_pack_install_file", Async, Family::PluginPacks, Plain},
            make_handler(
                [](App& a, Packs& packs, std::string path) -> base::Result<PacksStatus> {
                    return in_pack_place(a,
                                         [&](const PackPlace& place) { return install_pack_file(packs, place, path); });
                },
                app_handle(), state<Packs>("packs"), arg<std::string>("path")));
    declare(commands, {"plugin_pack_remove", Async, Family::PluginPacks, Plain},
            make_handler(
                [](App& a, Packs& packs, std::string id) -> base::Result<PacksStatus> {
                    return in_pack_place(a, [&](const PackPlace& place) { return remove_pack(packs, place, id); });
                },
                app_handle(), state<Packs>("packs"), arg<std::string>("id")));
    // Needs the data folder alone and answers no status, so it calls data_folder directly instead
    // of going through in_pack_place.
    declare(commands, {"plugin_packs_dismiss", Async, Family::PluginPacks, Plain},
            make_handler(
                [](App& a) -> base::Result<void> {
                    ORTLE_TAKE(folder, data_folder(a));
                    return dismiss_reinstall(folder);
                },
                app_handle()));
    // Only raises the flag: it does not wait for a download to stop, nor tell whether one was
    // running. The flag is not lowered here.
    declare(commands, {"plugin_pack_cancel", Sync, Family::PluginPacks, Plain},
            make_handler([](Packs& packs) { packs.cancel.store(true); }, state<Packs>("packs")));
    // The lambda keeps its own copy of `resources`, because it runs after this function has
    // returned. An empty `resources` is read as "no resource folder", since calling an empty
    // std::function would throw std::bad_function_call.
    declare(commands, {"install_sound_pack", Async, Family::PluginPacks, Plain},
            make_handler(
                [resources](App& a, std::string path) -> base::Result<SoundPackResult> {
                    // The folder whose bundled.json is in force, else the plug-ins data folder.
                    auto destination =
                        bundled_plugins_dir(a.environment(), resources ? resources() : std::nullopt);
                    // The second lookup can come back empty too; the empty optional is then handed
                    // on, so it is install_sound_pack_into that has to answer for having no
                    // destination.
                    if (!destination)
                        destination = plugins_data_folder(a.environment());
                    return install_sound_pack_into(destination, path);
                },
                app_handle(), arg<std::string>("path")));
}

void register_shipped_plugin_commands(CommandSet& commands,
                                      std::function<std::optional<std::filesystem::path>()> resources) {
    // Wraps `resources` so that an empty function gives no folder instead of throwing, which
    // spares the handlers below the test. Each of them holds its own copy of the wrapper and calls
    // it anew per command.
    const auto resource_folder = [resources] { return resources ? resources() : std::nullopt; };
    declare(commands, {"builtin_plugins", Async, Family::PluginPacks, Plain},
            make_handler([resource_folder] { return builtin_plugins_body(resource_folder()); }));
    declare(commands, {"open_builtin_guide", Async, Family::PluginPacks, Plain},
            make_handler(
                [resource_folder](App& a, std::string id) {
                    return open_builtin_guide_body(resource_folder(), id, a.environment());
                },
                app_handle(), arg<std::string>("id")));
    // The credits and the panel look in the folder bundled_plugins_dir picks from the environment
    // and the resource folder, while the built-in list, the guide and the notices are given the
    // resource folder itself.
    declare(commands, {"bundled_credits", Async, Family::PluginPacks, Plain},
            make_handler(
                [resource_folder](App& a) {
                    return bundled_credits_body(bundled_plugins_dir(a.environment(), resource_folder()));
                },
                app_handle()));
    declare(commands, {"third_party_notices", Async, Family::PluginPacks, Plain},
            make_handler([resource_folder] { return third_party_notices_body(resource_folder()); }));
    // The handler dereferences slots.table, so the managed SlotTableState must hold a table by the
    // time this command is called.
    declare(
        commands, {"plugin_panel", Async, Family::PluginLink, Plain},
        make_handler(
            [resource_folder](App& a, SlotTableState& slots, std::string key) {
                return plugin_panel_spec(*slots.table, key, bundled_plugins_dir(a.environment(), resource_folder()));
            },
            app_handle(), state<SlotTableState>("audio"), arg<std::string>("key")));
}

}  // namespace ortle::desktop
