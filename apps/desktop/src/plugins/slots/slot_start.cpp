/*
 * Starts plug-in hosts for slots and keeps the table in step with what runs. sync_slot_plugins is
 * the main path: under the lock it reuses a fitting host or takes the old one out, then starts a
 * new one without the lock, and locks again to enter the result. The checks before a start run
 * without launching a process, and slot_refusal strings them together for a caller that only wants
 * the reason. start_slot_plugin does the talking to a new host in a fixed order: load, saved
 * state, later parameter values, latency.
 */
#include "plugins/slots/slot_start.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "plugins/builtin_plugins.hpp"
#include "plugins/plugin_host.hpp"
#include "plugins/slots/slot_relink.hpp"

namespace ortle::desktop {

namespace {

constexpr std::array<std::string_view, 5> kFormats{"lv2", "vst3", "vst2", "clap", "fake"};

// "fake" counts as supported, so it passes this test and is then exempted from the file checks by
// name.
bool supported_format(std::string_view format) {
    return std::find(kFormats.begin(), kFormats.end(), format) != kFormats.end();
}

}  // namespace

// With a class id the path is ignored, so a plug-in that moved is still the same: id A1 at
// /a/x.vst3 equals id A1 at /b/x.vst3. Without ids the paths must be equal, and a reference with
// an id never equals one without. Names are not compared.
bool same_plugin(const project::PluginRef& a, const project::PluginRef& b) {
    return a.format == b.format && a.cid == b.cid && (!a.cid.empty() || a.path == b.path);
}

std::optional<std::string> unlisted_plugin(const SlotTableData& data, const project::PluginRef& plugin) {
    // The test plug-in needs no file; an unsupported format and a missing file are refused by
    // the start itself, before any process is started.
    if (plugin.format == "fake" || !supported_format(plugin.format) || !plugin_path_exists(plugin.path))
        return std::nullopt;
    // Both sides are normalized, so two spellings of one path don't make a listed plug-in look
    // unlisted. The format must agree too: a scan as "clap" doesn't admit the same path as "vst3".
    const std::string path = normalize_path(plugin.path);
    const bool scanned = std::any_of(data.known.begin(), data.known.end(), [&](const KnownPlugin& k) {
        return k.format == plugin.format && normalize_path(k.path) == path;
    });
    const bool shipped = plugin.format == "vst3" &&
                         std::any_of(data.shipped.begin(), data.shipped.end(),
                                     [&](const ShippedPluginEntry& e) { return normalize_path(e.path) == path; });
    if (scanned || shipped) return std::nullopt;
    return base::fill("{} isn't in the plug-in list; add its folder and rescan.",
                      plugin.name.empty() ? plugin.path : plugin.name);
}

// Answers with the host program to launch, not with the plug-in's path. A binary that can't run
// here is refused first; a 32-bit one then needs the separate 32-bit host. An architecture that
// can't be told is no refusal and gets the normal host. The program hooks in the options, when
// set, replace the default lookups.
base::Result<std::filesystem::path> check_loadable(const SlotTableOptions& options, const std::string& path) {
    const std::optional<std::string> arch = plughost::plugin_binary_arch(path);
    if (const std::optional<std::string> refusal = plughost::cannot_run_reason(arch))
        return base::fail(base::fill("This plugin can't load here. {}", *refusal));
    if (arch && (*arch == "x86" || *arch == "linux-x86")) {
        std::optional<std::filesystem::path> x86 = options.host_x86 ? options.host_x86() : plugin_host_for();
        if (!x86) return base::fail("This is a 32-bit plugin, and the 32-bit plugin helper is missing.");
        return std::move(*x86);
    }
    return options.host_program ? options.host_program() : plugin_host_path();
}

base::Result<std::filesystem::path> check_loadable_locked(PluginSlotTable& table, const project::PluginRef& plugin) {
    auto locked = table.lock();
    // The checks must see the relinked reference, since the path as given may be the missing one
    // that relinking replaces.
    const project::PluginRef effective = resolve_plugin_ref(locked.data, plugin).value_or(plugin);
    if (auto unlisted = unlisted_plugin(locked.data, effective)) return base::fail(std::move(*unlisted));
    return check_loadable(table.options(), effective.path);
}

json::Value load_request(const project::PluginRef& plugin, std::uint32_t sample_rate) {
    if (plugin.format == "fake") return json::Object{{"op", "load"}, {"kind", "fake"}, {"gain", 0.5}, {"latency", 0}};
    json::Object request{{"op", "load"}, {"kind", plugin.format}, {"path", plugin.path}, {"sampleRate", sample_rate}};
    // "vst2" requests carry no class; the other formats are sent theirs even when it is empty.
    if (plugin.format != "vst2") request.insert("class", plugin.cid);
    return request;
}

// Starts from the defaults of LoadReply and overwrites only what the reply holds in the expected
// type, so an older or sparse reply still reads. "instrumentInput" counts by being an object,
// whatever is in it, and the count of instances is taken only when it is exactly 2.
LoadReply read_load_reply(const json::Object& reply) {
    LoadReply read;
    if (const json::Value* latency = reply.find("latency"))
        if (const std::uint64_t* frames = latency->as_u64()) read.latency = static_cast<std::uint32_t>(*frames);
    if (const json::Value* input = reply.find("instrumentInput")) read.audio_input = input->is_object();
    if (const json::Value* editor = reply.find("editor")) read.editor = editor->as_bool() && *editor->as_bool();
    if (const json::Value* instances = reply.find("instances"))
        if (const std::uint64_t* count = instances->as_u64(); count != nullptr && *count == 2) read.instances = 2;
    return read;
}

std::optional<std::string> unstartable_plugin(const project::PluginRef& plugin) {
    if (!supported_format(plugin.format)) return base::fill("{} plugins aren't supported yet.", plugin.format);
    if (plugin.format != "fake" && !plugin_path_exists(plugin.path))
        return base::fill("Missing: {} isn't installed on this PC (looked for {}).", plugin.name, plugin.path);
    return std::nullopt;
}

std::optional<std::string> slot_refusal(const SlotTableOptions& options, const SlotTableData& data,
                                        const project::PluginRef& plugin) {
    const project::PluginRef effective = resolve_plugin_ref(data, plugin).value_or(plugin);
    // unlisted_plugin stays silent on an unsupported format or a missing file, so those reach the
    // next check, which has the fitting message for them.
    if (auto unlisted = unlisted_plugin(data, effective)) return unlisted;
    if (auto unstartable = unstartable_plugin(effective)) return unstartable;
    // Returns before check_loadable, which would look for a binary that the test plug-in doesn't
    // have.
    if (effective.format == "fake") return std::nullopt;
    base::Result<std::filesystem::path> loadable = check_loadable(options, effective.path);
    if (!loadable) return std::move(loadable).error();
    return std::nullopt;
}

base::Result<StartedPlugin> start_slot_plugin(const SlotHostCalls& calls, const std::filesystem::path& host_program,
                                              const project::PluginRef& plugin, std::uint32_t sample_rate,
                                              const std::optional<std::string>& state, const ParamChanges& params) {
    // Checked again although callers may have done so, because the file can vanish between their
    // check and this start.
    if (auto refusal = unstartable_plugin(plugin)) return base::fail(std::move(*refusal));
    base::Result<plughost::StartedHost> started = calls.start(host_program, kSlotChannels, kSlotFrames);
    if (!started) return base::fail(std::move(started).error());
    // A failure from here on drops the host, which shuts it down.
    base::Result<json::Object> loaded = calls.request(*started->host, load_request(plugin, sample_rate));
    if (!loaded) return base::fail(base::fill("{}: {}", plugin.name, loaded.error()));
    bool settings_given = false;  // a state or a value that took, which may change the delay
    // The state goes in before the single values: they were set after it was taken, and loading it
    // last would overwrite them.
    if (state) {
        // A stored state that is not JSON is passed over: the plug-in starts with its defaults.
        if (base::Result<json::Value> parsed = json::parse_text(*state)) {
            base::Result<json::Object> set =
                calls.request(*started->host, json::Object{{"op", "setState"}, {"state", std::move(*parsed)}});
            if (!set)
                return base::fail(base::fill("{}: its saved settings were refused ({})", plugin.name, set.error()));
            settings_given = true;
        }
    }
    // The values set since that state was taken, so that a restart after a crash loses none. A
    // parameter the plug-in no longer takes is passed over.
    for (const auto& [id, value] : params) {
        base::Result<json::Object> set =
            calls.request(*started->host, json::Object{{"op", "set"}, {"param", id}, {"value", value}});
        // A refusal alone is passed over while the host lives. Once its stopped flag is up the
        // start has failed, and going on would hand out a dead host.
        if (!set && started->host->stopped()->load())
            return base::fail(base::fill("{}: {}", plugin.name, set.error()));
        settings_given = settings_given || static_cast<bool>(set);
    }
    // Read from the load reply even when settings followed, since only that reply is asked for the
    // input, the editor and the instances; the later question updates the latency alone.
    LoadReply reply = read_load_reply(*loaded);
    // The settings given may change the delay (a limiter's lookahead): it is asked for again.
    if (settings_given) {
        base::Result<json::Object> asked = calls.request(*started->host, json::Object{{"op", "latency"}});
        // If the question fails or the answer has no latency, the figure from the load stays. A
        // load that gave 0 and an answer of 256 after the settings end as 256.
        if (asked && asked->find("latency") != nullptr) reply.latency = read_load_reply(*asked).latency;
    }
    return StartedPlugin{std::move(started->host), std::move(started->writer), reply.latency, reply.audio_input,
                         reply.editor, reply.instances};
}

// Several syncs of one slot may overlap, because the table is free while a plug-in loads. What was
// read under the first lock is therefore copied out, and the table is looked at afresh after each
// new lock.
base::Result<SyncedSlot> sync_slot_plugins(PluginSlotTable& table, const project::PluginRef& plugin,
                                           std::uint32_t sample_rate) {
    const std::string key = slot_key_of(plugin);
    const SlotTableOptions& options = table.options();
    project::PluginRef effective;
    std::optional<std::string> state;
    ParamChanges params;
    // A healthy host of the same plug-in at another rate, whose own state goes over.
    std::optional<RunningSlot> rate_changed;
    std::shared_ptr<plughost::PluginHost> old_host;
    std::filesystem::path program;
    {
        auto locked = table.lock();
        SlotTableData& data = locked.data;
        effective = resolve_plugin_ref(data, plugin).value_or(plugin);
        // A recorded failure answers at once, so that a plug-in that can't start isn't launched
        // again on each sync. A record of another plug-in in this slot doesn't block, as the slot
        // has since been given a different one.
        if (const auto failed = data.failed.find(key);
            failed != data.failed.end() && same_plugin(failed->second.plugin, effective))
            return base::fail(failed->second.reason);
        if (auto running = data.running.find(key); running != data.running.end()) {
            RunningSlot& slot = running->second;
            const bool fits = same_plugin(slot.plugin, effective);
            // Healthy while no death reason is set (which raises the host's stopped flag).
            const bool healthy = !slot.host->stopped()->load();
            // The common case: plug-in, health and rate all agree, and the running host is handed
            // out without any exchange with it.
            if (fits && healthy && slot.sample_rate == sample_rate)
                return SyncedSlot{host_link_of(*slot.host), slot.latency};
            if (fits && healthy) rate_changed = std::move(slot);
            else old_host = std::move(slot.host);
            // `slot` refers into this entry, so what is still needed has been moved out before.
            // With the entry gone, no other caller can get hold of a host that is about to be shut
            // down.
            data.running.erase(running);
        }
        if (const auto saved = data.saved_states.find(key); saved != data.saved_states.end())
            state = std::string(saved->second.begin(), saved->second.end());
        if (const auto changes = data.param_changes.find(key); changes != data.param_changes.end())
            params = changes->second;
        std::optional<std::string> refusal = unlisted_plugin(data, effective);
        const bool unlisted = refusal.has_value();
        if (!refusal) {
            base::Result<std::filesystem::path> loadable = check_loadable(options, effective.path);
            if (loadable) program = std::move(*loadable);
            else refusal = std::move(loadable).error();
        }
        if (refusal) {
            // With a live host at another rate the refusal is only recorded here and not yet
            // returned: its state is first read and saved below, and the look at the failure
            // records after that gives the answer.
            data.failed[key] = FailedSlot{effective, *refusal, unlisted};
            if (!rate_changed) return base::fail(std::move(*refusal));
        }
    }
    // Without the table from here to the end of the start: a plug-in that is slow to load holds
    // up only its own slot.
    if (rate_changed) {
        // Only the rate differs: the live plug-in's own state (which holds its parameters) goes
        // over to the new instance.
        std::optional<std::string> live;
        {
            // Keeps this exchange apart from others that hold the slot's lock. The guard's scope
            // ends before the table is locked, so the two are not held together here, and before
            // rate_changed is reset, which may destroy the mutex.
            const std::lock_guard busy(*rate_changed->busy);
            live = read_slot_state(options.calls, *rate_changed->host);
        }
        auto locked = table.lock();
        // When the live state can't be read, the saved state and the values set since remain in
        // use. When it can, those values are cleared, because replaying them would apply what the
        // state already holds.
        if (live) {
            state = std::move(live);
            params.clear();
            locked.data.saved_states[key] = byte_copy(*state);
            locked.data.param_changes.erase(key);
        }
        // Catches the refusal recorded above and also a failure that another sync entered while
        // the table was free.
        if (const auto failed = locked.data.failed.find(key); failed != locked.data.failed.end())
            return base::fail(failed->second.reason);
    }
    // The old host goes before anything new starts.
    rate_changed.reset();
    old_host.reset();

    // `started` is declared before the lock and so destroyed after it: a host that loses to
    // another sync is shut down once the table is free again.
    base::Result<StartedPlugin> started = start_slot_plugin(options.calls, program, effective, sample_rate, state, params);
    auto locked = table.lock();
    SlotTableData& data = locked.data;
    if (!started) {
        // The settings are kept through a failed start, so that a later attempt begins from them.
        if (state) data.saved_states[key] = byte_copy(*state);
        data.failed[key] = FailedSlot{effective, started.error(), false};
        return base::fail(std::move(started).error());
    }
    // Another sync of the same slot finished first: its host stays, this one goes.
    if (auto running = data.running.find(key); running != data.running.end())
        return SyncedSlot{host_link_of(*running->second.host), running->second.latency};
    // A success clears an earlier failure, which may belong to the plug-in that was in this slot
    // before; left in place, it would be listed beside the running one.
    data.failed.erase(key);
    SyncedSlot synced{started->link, started->latency};
    data.running[key] = RunningSlot{std::move(started->host), std::make_shared<std::mutex>(), effective, sample_rate,
                                    started->latency, started->audio_input, started->editor, started->instances};
    return synced;
}

}  // namespace ortle::desktop
