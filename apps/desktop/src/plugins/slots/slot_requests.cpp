/*
 * Builds the requests sent to a slot's plug-in host, reads the replies, and reports the health of
 * the slots. Requests go through the table's slot_request, and a failed one is answered before any
 * reply is read. Setting a parameter or loading a preset also reaches the open document, but only
 * after the host has accepted the request. A reload works the other way round: it retires the slot
 * first and lets a push to the engine start the plug-in again. The status list combines the
 * table's running, failed and held slots, and updates latencies as it goes.
 */
#include "plugins/slots/slot_requests.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/song_mirror.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/client/host_link.hpp"
#include "plugins/slots/slot_relink.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

namespace {

json::Object request_of(std::string_view op) { return json::Object{{"op", std::string(op)}}; }

// The first entry that matches gives the id, by the same test that relinking uses, so a plug-in at
// an old path is still recognised as built-in.
std::optional<std::string> builtin_of(const std::vector<ShippedPluginEntry>& shipped, const project::PluginRef& plugin) {
    for (const ShippedPluginEntry& entry : shipped)
        if (shipped_entry_matches(entry, plugin)) return entry.id;
    return std::nullopt;
}

}  // namespace

base::Result<void> open_plugin_editor_body(std::uint64_t owner, PluginSlotTable& table, std::string_view key) {
    const std::string title = table.slot_plugin_name(key).value_or("Plugin");
    json::Object request = request_of("openEditor");
    request.insert("owner", owner);
    request.insert("title", title);
    ORTLE_TRY(table.slot_request(key, request));
    return {};
}

base::Result<bool> plugin_editor_open_body(PluginSlotTable& table, std::string_view key) {
    ORTLE_TAKE(reply, table.slot_request(key, request_of("editorOpen")));
    const json::Value* open = reply.find("open");
    // as_bool gives a pointer, so the type is checked before it is followed; a missing or mistyped
    // member reads as closed.
    return open != nullptr && open->is_bool() && *open->as_bool();
}

base::Result<void> close_plugin_editor_body(PluginSlotTable& table, std::string_view key) {
    ORTLE_TRY(table.slot_request(key, request_of("closeEditor")));
    return {};
}

// Reads each member on its own, so one mistyped member costs only itself and not the whole
// parameter. Only an entry without "id" is dropped, since nothing could address it.
std::vector<PluginParam> read_plugin_params(const json::Value& list) {
    std::vector<PluginParam> out;
    const json::Array* entries = list.as_array();
    if (entries == nullptr) return out;
    const auto text = [](const json::Value& entry, std::string_view name) {
        const json::Value* member = entry.get(name);
        const std::string* found = member != nullptr ? member->as_string() : nullptr;
        return found != nullptr ? *found : std::string();
    };
    const auto number = [](const json::Value& entry, std::string_view name) -> std::optional<double> {
        const json::Value* member = entry.get(name);
        double n = 0;
        // NaN and infinity are turned into none here, so the optional values hold finite numbers
        // only.
        if (member == nullptr || !member->number_as_f64(n) || !std::isfinite(n)) return std::nullopt;
        return n;
    };
    for (const json::Value& entry : *entries) {
        const json::Value* id = entry.get("id");
        if (id == nullptr) continue;
        PluginParam param;
        // Kept as the JSON value it came as, so that a number and a text stay distinct until
        // param_id_text writes them for a request.
        param.id = *id;
        param.title = text(entry, "title");
        param.units = text(entry, "units");
        const std::optional<double> steps = number(entry, "steps");
        // The range is checked before the cast because converting a double outside the target's
        // range is undefined. 12 is taken as 12; -1, 2.5 and 4294967296 leave the count at 0,
        // which means continuous.
        if (steps && *steps >= 0 && *steps <= 4294967295.0 && std::floor(*steps) == *steps)
            param.steps = static_cast<std::uint32_t>(*steps);
        param.default_value = number(entry, "default");
        param.value = number(entry, "value");
        param.display = text(entry, "display");
        const json::Value* output = entry.get("output");
        param.output = output != nullptr && output->is_bool() && *output->as_bool();
        out.push_back(std::move(param));
    }
    return out;
}

base::Result<std::vector<PluginParam>> plugin_params_body(PluginSlotTable& table, std::string_view key) {
    ORTLE_TAKE(reply, table.slot_request(key, request_of("params")));
    const json::Value* params = reply.find("params");
    return params != nullptr ? read_plugin_params(*params) : std::vector<PluginParam>{};
}

base::Result<std::vector<MeterReading>> plugin_meters_body(PluginSlotTable& table, std::string_view key) {
    ORTLE_TAKE(reply, table.slot_request(key, request_of("meters")));
    const json::Value* meters = reply.find("meters");
    return meters != nullptr ? read_meter_readings(*meters) : std::vector<MeterReading>{};
}

// The number 7 is sent as 7 and the text cutoff as cutoff; write_compact would put quotation marks
// around the latter, and the id would no longer be the plug-in's own.
std::string param_id_text(const json::Value& id) {
    if (const std::string* text = id.as_string()) return *text;
    return json::write_compact(id);
}

base::Result<std::optional<ParamReading>> slot_set_plugin_param(Docs& docs, PluginSlotTable& table,
                                                                std::string_view key, const json::Value& id,
                                                                double value) {
    // Must come before the clamp: std::clamp hands NaN back unchanged, and an infinity would pass
    // as a plain 0 or 1.
    if (!std::isfinite(value)) return base::fail("Not a value.");
    json::Object request = request_of("set");
    request.insert("param", param_id_text(id));
    // 1.7 is sent as 1 and -0.2 as 0.
    request.insert("value", std::clamp(value, 0.0, 1.0));
    ORTLE_TAKE(reply, table.slot_request(key, request));
    // Reached only when the host took the value, so a refused request leaves the document
    // unmarked. A reply without a usable reading still counts as a change, which is why this comes
    // before the reply is read.
    touch_document(docs);
    const json::Value* param = reply.find("param");
    if (param == nullptr || !param->is_object()) return std::optional<ParamReading>{};
    const json::Value* number = param->get("value");
    ParamReading reading;
    if (number == nullptr || !number->is_number() || !number->number_as_f64(reading.value))
        return std::optional<ParamReading>{};
    if (const json::Value* display = param->get("display"); display != nullptr && display->is_string())
        reading.display = *display->as_string();
    return std::optional<ParamReading>{std::move(reading)};
}

base::Result<DocumentView> plugin_load_preset_body(Docs& docs, PluginSlotTable& table, std::string_view key,
                                                   std::string_view id) {
    // Taken before the preset is loaded, as it is both the undo step's starting point and what the
    // plug-in is given back on failure. If it can't be read, nothing has been changed yet.
    ORTLE_TAKE(before, table.plugin_state(key));
    json::Object request = request_of("loadPreset");
    request.insert("id", std::string(id));
    ORTLE_TRY(table.slot_request(key, request));

    // The lambda gathers the failures of reading the new state and of recording the step into one
    // result, so that a single place below can restore the plug-in for both.
    base::Result<DocumentView> done = [&]() -> base::Result<DocumentView> {
        ORTLE_TAKE(after, table.plugin_state(key));
        // `before` is copied and not moved into the change, because the restore below may still
        // need it.
        return apply_preset_state(docs, {std::string(key), before, std::move(after)});
    }();
    // The plug-in is on the new preset, but no undo step leads back: it is given its settings
    // from before again, so that a failed load changes nothing.
    if (!done) (void)table.set_plugin_state(key, before);
    // The answer is the failure that stopped the load, whether or not the restore itself worked.
    return done;
}

// The order matters. The slot is retired first, so that the push finds no running host and starts
// a new one; the mirror is cleared next, since the push would otherwise take the slot's parts as
// already up to date.
base::Result<DocumentView> reload_plugin_body(Docs& docs, Audio& audio, PluginSlotTable& table, std::string_view key) {
    // The old instance plays on until the new one's bridge has faded from it.
    table.retire_slot(key);
    // Only what holds the slot is built again: every other track plays on untouched.
    forget_engine_mirror_of(audio, key);
    // The song stays as it plays: sent again, it would relocate the transport and cut every note.
    base::Result<DocumentView> pushed = with_open_document(
        docs, [&](OpenDocument& document) { return push_processors_to_engine(document, docs.engine()); });
    // Runs after a failed push too, which is why the result is held and not returned early: a
    // retired host that no new instance took over would otherwise live on.
    table.drop_unhanded_host(key);
    return pushed;
}

void push_open_song_again(Docs& docs, Audio& audio) {
    forget_engine_mirror(audio);
    (void)with_open_document(docs, [&](OpenDocument& document) { return push_song_to_engine(document, docs.engine()); });
}

std::vector<PluginStatus> plugin_status_list(PluginSlotTable& table) {
    auto locked = table.lock();
    const std::vector<ShippedPluginEntry> shipped = locked.data.shipped;
    std::vector<PluginStatus> list;
    // An upper bound, since a held slot that also runs or has failed is listed once.
    list.reserve(locked.data.running.size() + locked.data.failed.size() + locked.data.held.size());
    for (auto& [key, slot] : locked.data.running) {
        PluginStatus status;
        status.key = key;
        status.name = slot.plugin.name;
        // Checked first, as its result decides both the state shown and whether the host's latency
        // report is still read.
        status.reason = plughost::check_plugin_host(*slot.host);
        status.state = status.reason ? "crashed" : "running";
        // A latency the plug-in reported while it runs replaces the one its load gave (the render
        // compensates it from the report itself, at its next block).
        if (!status.reason && slot.host->exchange()) {
            // Relaxed order is enough because the word is used alone and no other memory is read
            // on the strength of it. With 64 frames from the load and 256 reported, the slot takes
            // 256 and its key is noted; the next poll finds them equal and notes nothing.
            const std::optional<std::uint32_t> reported = plughost::latency_of_word(
                slot.host->exchange()->reported_latency().load(std::memory_order_relaxed));
            if (reported && *reported != slot.latency) {
                slot.latency = *reported;
                locked.data.latency_changed.insert(key);
            }
        }
        status.latency = slot.latency;
        status.audio_input = slot.audio_input;
        status.editor = slot.editor;
        status.late_blocks = slot.host->late_blocks();
        status.instances = slot.instances;
        status.builtin = builtin_of(shipped, slot.plugin);
        list.push_back(std::move(status));
    }
    for (const auto& [key, failure] : locked.data.failed) {
        PluginStatus status;
        status.key = key;
        status.name = failure.plugin.name;
        status.state = "failed";
        status.reason = failure.reason;
        status.builtin = builtin_of(shipped, failure.plugin);
        list.push_back(std::move(status));
    }
    // The document's other slots: their start is under way, or waits for the audio engine.
    for (const auto& [key, held] : locked.data.held) {
        // Held slots overlap with the other two tables, so without this a running plug-in would
        // show up a second time as starting.
        if (locked.data.running.contains(key) || locked.data.failed.contains(key)) continue;
        PluginStatus status;
        status.key = key;
        status.name = held.plugin.name;
        // `waiting` holds the reason a start can't go ahead yet. Such a slot is shown as failed
        // with that text, and one without it as starting.
        status.state = held.waiting ? "failed" : "starting";
        status.reason = held.waiting;
        status.builtin = builtin_of(shipped, held.plugin);
        list.push_back(std::move(status));
    }
    std::sort(list.begin(), list.end(), [](const PluginStatus& a, const PluginStatus& b) { return a.key < b.key; });
    return list;
}

std::vector<PluginStatus> plugin_status_body(PluginSlotTable& table) {
    // The list comes first because building it is what notes the changed latencies; the call after
    // it then empties that set.
    std::vector<PluginStatus> list = plugin_status_list(table);
    (void)table.take_latency_changes();
    return list;
}

std::string serialize_plugin_status(const std::vector<PluginStatus>& list) { return json::write_compact(list); }

}  // namespace ortle::desktop
