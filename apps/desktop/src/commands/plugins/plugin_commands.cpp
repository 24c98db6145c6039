/*
 * Registers two groups of commands: those that list plug-ins, set their folders and rescan, and
 * those that work on the running plug-in slots. The first group shares the managed Plugins state
 * and builds its places from the environment and the resource folder on each call. The second
 * takes the slot table from SlotTableState and, in nearly every case, a slot key from the caller,
 * and passes both to a body function. A rescan touches both sides, as it also hands over the slot
 * table when there is one.
 */
#include "commands/plugins/plugin_commands.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "app/window_handles.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/plughost/client/scan_runs.hpp"
#include "plugins/listings/plugin_refresh.hpp"
#include "plugins/listings/preset_cache.hpp"
#include "plugins/plugin_bodies.hpp"
#include "plugins/slots/slot_requests.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

// Each handler copies `resources` and calls it without a test, so it must hold a callable and stay
// usable after this function returns.
void register_plugin_commands(App& app, CommandSet& commands, ResourceFolder resources) {
    app.states().manage<Plugins>();
    declare(commands, {"plugin_list", Async, Family::PluginLink, Plain},
            make_handler(
                [resources](App& a, Plugins& p) {
                    return plugin_list_body(p, PluginPlaces{a.environment(), resources()});
                },
                app_handle(), state<Plugins>("plugins")));
    declare(commands, {"set_plugin_folders", Async, Family::PluginLink, Plain},
            make_handler(
                [resources](App& a, Plugins& p, std::vector<std::string> folders) {
                    return set_plugin_folders_body(p, PluginPlaces{a.environment(), resources()}, folders);
                },
                app_handle(), state<Plugins>("plugins"), arg<std::vector<std::string>>("folders")));
    // The slot table is looked up with find instead of being declared as a state argument, so a
    // rescan also works when none is managed; refresh_plugins then gets a null table. A missing
    // "retrySkipped" counts as false.
    declare(commands, {"rescan_plugins", Async, Family::PluginLink, Plain},
            make_handler(
                [resources](App& a, Plugins& p, std::optional<bool> retry) {
                    auto* slots = a.states().find<SlotTableState>();
                    return refresh_plugins(a, p, slots != nullptr ? slots->table.get() : nullptr,
                                           PluginPlaces{a.environment(), resources()}, retry.value_or(false));
                },
                app_handle(), state<Plugins>("plugins"), opt<bool>("retrySkipped")));
}

namespace {

// The preset cache's listings run in short host children (never in this process).
base::Result<PresetListing> list_in_host(const std::filesystem::path& host, const std::string& format,
                                         const std::string& path, const std::string& cid, std::uint32_t limit_seconds) {
    // The limit comes in as a plain number of seconds and gets its unit here. A failed listing is
    // returned to the caller as it is.
    ORTLE_TAKE(listed,
               plughost::list_plugin_presets(host, format, path, cid, std::chrono::seconds(limit_seconds)));
    // `listed` is a local that is not used again, so its two lists are moved out instead of
    // copied.
    return PresetListing{std::move(listed.presets), std::move(listed.dirs)};
}

}  // namespace

// The handlers dereference slots.table, so the managed state must hold a table before any of these
// commands is called.
void register_plugin_slot_commands(CommandSet& commands) {
    using Text = std::string;
    declare(
        commands, {"plugin_meters", Async, Family::PluginLink, Plain},
        make_handler([](SlotTableState& slots, Text key) { return plugin_meters_body(*slots.table, key); },
                     state<SlotTableState>("audio"), arg<Text>("key")));
    // "refresh" is handed on as an optional, so the body can tell a missing value from false;
    // rescan_plugins treats the two alike. Passing list_in_host makes the indexing list presets
    // through the host program.
    declare(commands, {"plugin_presets", Async, Family::Effects, Plain},
            make_handler(
                [](App& a, SlotTableState& slots, Text key, std::optional<bool> refresh) {
                    return plugin_presets_body(*slots.table, key, refresh,
                                               app_preset_indexing(a, list_in_host));
                },
                app_handle(), state<SlotTableState>("audio"), arg<Text>("key"), opt<bool>("refresh")));
    // The parameter id stays a raw JSON value, so argument reading does not settle its form;
    // slot_set_plugin_param receives it as sent.
    declare(
        commands, {"plugin_set_param", Async, Family::PluginPacks, Plain},
        make_handler([](Docs& docs, SlotTableState& slots, Text key, json::Value id,
                        double value) { return slot_set_plugin_param(docs, *slots.table, key, id, value); },
                     state<Docs>("docs"), state<SlotTableState>("audio"), arg<Text>("key"),
                     arg<json::Value>("id"), arg<double>("value")));
    declare(commands, {"plugin_load_preset", Async, Family::PluginLink, View},
            make_handler([](Docs& docs, SlotTableState& slots, Text key,
                            Text id) { return plugin_load_preset_body(docs, *slots.table, key, id); },
                         state<Docs>("docs"), state<SlotTableState>("audio"), arg<Text>("key"),
                         arg<Text>("id")));
    // Besides the document and the slot table, a reload needs the audio state. Two states here
    // carry the label "audio"; the type given to state<> is what tells them apart.
    declare(commands, {"reload_plugin", Async, Family::PluginLink, View},
            make_handler([](Docs& docs, Audio& audio, SlotTableState& slots,
                            Text key) { return reload_plugin_body(docs, audio, *slots.table, key); },
                         state<Docs>("docs"), state<Audio>("audio"), state<SlotTableState>("audio"),
                         arg<Text>("key")));
    // Takes no key, because it answers for the whole table and not for one slot.
    declare(commands, {"plugin_status", Async, Family::PluginLink, Plain},
            make_handler([](SlotTableState& slots) { return plugin_status_body(*slots.table); },
                         state<SlotTableState>("audio")));
    declare(
        commands, {"plugin_params", Async, Family::PluginLink, Plain},
        make_handler([](SlotTableState& slots, Text key) { return plugin_params_body(*slots.table, key); },
                     state<SlotTableState>("audio"), arg<Text>("key")));
    // Easily mixed up with open_plugin_editor below: this one is given only the table and the key,
    // with no owner window.
    declare(commands, {"plugin_editor_open", Async, Family::PluginLink, Plain},
            make_handler(
                [](SlotTableState& slots, Text key) { return plugin_editor_open_body(*slots.table, key); },
                state<SlotTableState>("audio"), arg<Text>("key")));
    declare(commands, {"close_plugin_editor", Async, Family::PluginLink, Plain},
            make_handler(
                [](SlotTableState& slots, Text key) { return close_plugin_editor_body(*slots.table, key); },
                state<SlotTableState>("audio"), arg<Text>("key")));
    // Needs the App, unlike the close command, because the native handle of the "main" window goes
    // along as the editor's owner.
    declare(commands, {"open_plugin_editor", Async, Family::PluginLink, Plain},
            make_handler(
                [](App& a, SlotTableState& slots, Text key) {
                    // The owner is looked up before the table is locked for the request.
                    const std::uint64_t owner = native_window_handle(a, "main");
                    return open_plugin_editor_body(owner, *slots.table, key);
                },
                app_handle(), state<SlotTableState>("audio"), arg<Text>("key")));
}

}  // namespace ortle::desktop
