#include "plugins/slots/slot_table.hpp"

#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/slots/slot_relink.hpp"

namespace ortle::desktop {

namespace {

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string no_plugin_in(std::string_view key) { return base::fill("No plugin is running in slot {}.", key); }

// Whether a request's failure left the host dead: a death reason is set once the host stopped,
// timed out or exited.
bool host_died(plughost::PluginHost& host) { return host.stopped() && host.stopped()->load(); }

}  // namespace

HostLink host_link_of(const plughost::PluginHost& host) {
    HostLink link;
    link.exchange = host.exchange();
    link.next_seq = 0;  // join after the last block another writer published
    link.stopped = host.stopped();
    return link;
}

SlotHostCalls real_host_calls(plughost::HostOptions options) {
    SlotHostCalls calls;
    calls.start = [options](const std::filesystem::path& program, std::uint32_t channels, std::uint32_t frames) {
        return plughost::start_plugin_host(program, channels, frames, options);
    };
    calls.request = [](plughost::PluginHost& host, const json::Value& request) {
        return plughost::host_request(host, request);
    };
    return calls;
}

std::optional<std::string> read_slot_state(const SlotHostCalls& calls, plughost::PluginHost& host) {
    base::Result<json::Object> reply = calls.request(host, json::Object{{"op", "getState"}});
    if (!reply) return std::nullopt;
    const json::Value* state = reply->find("state");
    return json::write_compact(state != nullptr ? *state : json::Value());
}

PluginSlotTable::PluginSlotTable(SlotTableOptions options) : options_(std::move(options)) {
    SlotHostCalls real = real_host_calls();
    if (!options_.calls.start) options_.calls.start = std::move(real.start);
    if (!options_.calls.request) options_.calls.request = std::move(real.request);
}

PluginSlotTable::~PluginSlotTable() = default;

PluginSlotTable::Locked PluginSlotTable::lock() { return Locked{std::unique_lock(mutex_), data_}; }

void PluginSlotTable::set_known_plugins(std::vector<KnownPlugin> plugins) {
    const std::lock_guard hold(mutex_);
    data_.known = std::move(plugins);
}

void PluginSlotTable::set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) {
    const std::lock_guard hold(mutex_);
    data_.shipped = std::move(plugins);
}

void PluginSlotTable::remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) {
    const std::lock_guard hold(mutex_);
    data_.saved_states[std::string(key)] = std::move(state);
}

void PluginSlotTable::reset_slots_for_document(const project::PluginStates& states) {
    std::unordered_map<std::string, RunningSlot> stopped;
    {
        const std::lock_guard hold(mutex_);
        stopped = std::move(data_.running);
        data_.running.clear();
        data_.failed.clear();
        data_.state_crashed.clear();
        data_.saved_states = states;
    }
    // The hosts go when `stopped` does: each is sent its quit and left to the reaper.
}

std::optional<std::string> PluginSlotTable::slot_plugin_name(std::string_view key) {
    const std::lock_guard hold(mutex_);
    const auto it = data_.running.find(std::string(key));
    if (it == data_.running.end()) return std::nullopt;
    return it->second.plugin.name;
}

std::optional<project::PluginRef> PluginSlotTable::slot_plugin_ref(std::string_view key) {
    const std::lock_guard hold(mutex_);
    const auto it = data_.running.find(std::string(key));
    if (it == data_.running.end()) return std::nullopt;
    return it->second.plugin;
}

std::optional<std::string> PluginSlotTable::slot_plugin_path(std::string_view key) {
    const std::lock_guard hold(mutex_);
    const auto it = data_.running.find(std::string(key));
    if (it == data_.running.end()) return std::nullopt;
    return it->second.plugin.path;
}

project::PluginStates PluginSlotTable::plugin_states() {
    const std::lock_guard hold(mutex_);
    project::PluginStates merged = data_.saved_states;
    for (auto& [key, slot] : data_.running)
        if (auto state = read_slot_state(options_.calls, *slot.host)) merged[key] = bytes_of(*state);
    data_.saved_states = merged;
    return merged;
}

void PluginSlotTable::forget_slot(std::string_view key) {
    std::optional<RunningSlot> removed;
    {
        const std::lock_guard hold(mutex_);
        const std::string k(key);
        if (auto it = data_.running.find(k); it != data_.running.end()) {
            if (auto state = read_slot_state(options_.calls, *it->second.host)) data_.saved_states[k] = bytes_of(*state);
            removed = std::move(it->second);
            data_.running.erase(it);
        }
        data_.failed.erase(k);
    }
}

void PluginSlotTable::stop_unused_slots(const std::set<std::string>& keys) {
    std::vector<RunningSlot> removed;
    {
        const std::lock_guard hold(mutex_);
        for (auto it = data_.running.begin(); it != data_.running.end();) {
            if (keys.contains(it->first)) {
                ++it;
                continue;
            }
            if (auto state = read_slot_state(options_.calls, *it->second.host))
                data_.saved_states[it->first] = bytes_of(*state);
            removed.push_back(std::move(it->second));
            it = data_.running.erase(it);
        }
    }
}

base::Result<json::Object> PluginSlotTable::slot_request(std::string_view key, const json::Value& request) {
    const std::lock_guard hold(mutex_);
    const auto it = data_.running.find(std::string(key));
    if (it == data_.running.end()) return base::fail(no_plugin_in(key));
    return options_.calls.request(*it->second.host, request);
}

base::Result<std::vector<std::uint8_t>> PluginSlotTable::plugin_state(std::string_view key) {
    const std::lock_guard hold(mutex_);
    const auto it = data_.running.find(std::string(key));
    if (it == data_.running.end()) return base::fail(no_plugin_in(key));
    auto state = read_slot_state(options_.calls, *it->second.host);
    if (!state) return base::fail(base::fill("{} didn't give its settings.", it->second.plugin.name));
    return bytes_of(*state);
}

base::Result<void> PluginSlotTable::set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) {
    base::Result<json::Value> parsed = json::parse_text(text_of(state));
    if (!parsed) return base::fail(std::move(parsed).error());
    const std::lock_guard hold(mutex_);
    const std::string k(key);
    const auto it = data_.running.find(k);
    if (it == data_.running.end()) return base::fail(no_plugin_in(key));
    base::Result<json::Object> reply =
        options_.calls.request(*it->second.host, json::Object{{"op", "setState"}, {"state", std::move(*parsed)}});
    if (reply) {
        data_.state_crashed.erase(k);
        return {};
    }
    if (host_died(*it->second.host)) data_.state_crashed.insert(k);
    else data_.state_crashed.erase(k);
    return base::fail(std::move(reply).error());
}

bool PluginSlotTable::host_failed_on_state(std::string_view key) const {
    const std::lock_guard hold(mutex_);
    return data_.state_crashed.contains(std::string(key));
}

bool PluginSlotTable::update_plugin_refs(project::Project& project) { return relink_project_plugins(*this, project); }

}  // namespace ortle::desktop
