/*
 * Works the slot table in short locked steps with the slow host calls between them. An operation
 * that talks to a host copies the shared handles out under `mutex_`, lets it go, waits under the
 * slot's `busy` lock, then locks the table again to record the answer. As the slot may have been
 * removed or restarted during the wait, the second step checks `running` again before it touches
 * saved states or parameter changes. Operations that remove hosts move them into locals that
 * outlive the lock, so that their shutdown also happens with the table free.
 */
#include "plugins/slots/slot_table.hpp"

#include <algorithm>
#include <utility>

#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/slots/slot_relink.hpp"
#include "plugins/slots/slot_start.hpp"

namespace ortle::desktop {

namespace {

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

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
    // Its late blocks count in the slot's status as the first link's do.
    link.late = host.late_counter();
    return link;
}

SlotHostCalls real_host_calls(plughost::HostOptions options) {
    SlotHostCalls calls;
    // `options` is captured by value because the stored call outlives this function.
    calls.start = [options](const std::filesystem::path& program, std::uint32_t channels, std::uint32_t frames) {
        return plughost::start_plugin_host(program, channels, frames, options);
    };
    calls.request = [](plughost::PluginHost& host, const json::Value& request) {
        return plughost::host_request(host, request);
    };
    return calls;
}

// Only a failed request gives none. A reply without `state` gives the text "null", which callers
// then save like any other state.
std::optional<std::string> read_slot_state(const SlotHostCalls& calls, plughost::PluginHost& host) {
    base::Result<json::Object> reply = calls.request(host, json::Object{{"op", "getState"}});
    if (!reply) return std::nullopt;
    const json::Value* state = reply->find("state");
    return json::write_compact(state != nullptr ? *state : json::Value());
}

PluginSlotTable::PluginSlotTable(SlotTableOptions options) : options_(std::move(options)) {
    SlotHostCalls real = real_host_calls();
    // Each call is filled in by itself, so options that replace only `request` still start real
    // processes.
    if (!options_.calls.start) options_.calls.start = std::move(real.start);
    if (!options_.calls.request) options_.calls.request = std::move(real.request);
}

PluginSlotTable::~PluginSlotTable() = default;

// `data` may be used only while `hold` is alive. The mutex is not recursive: a caller that keeps
// the result and then calls a locking method of the table on the same thread deadlocks.
PluginSlotTable::Locked PluginSlotTable::lock() { return Locked{std::unique_lock(mutex_), data_}; }

void PluginSlotTable::set_known_plugins(std::vector<KnownPlugin> plugins) {
    const std::lock_guard hold(mutex_);
    // The new list has to be in place before the loop, since `unlisted_plugin` judges each failure
    // against `data_`. Failures with another cause stay recorded, even when the list now names
    // their plug-in.
    data_.known = std::move(plugins);
    for (auto it = data_.failed.begin(); it != data_.failed.end();) {
        if (it->second.unlisted && !unlisted_plugin(data_, it->second.plugin)) {
            it = data_.failed.erase(it);
            // Only ever raised here, so two scans before the next `take_relisted_failures` are
            // reported once, and a later scan that drops nothing does not hide an earlier one that
            // did.
            data_.relisted = true;
        } else {
            ++it;
        }
    }
}

bool PluginSlotTable::take_relisted_failures() {
    const std::lock_guard hold(mutex_);
    // Read and cleared under one lock, so a flag raised by a scan just after this is left for the
    // next call.
    return std::exchange(data_.relisted, false);
}

std::set<std::string> PluginSlotTable::take_latency_changes() {
    const std::lock_guard hold(mutex_);
    return std::exchange(data_.latency_changed, {});
}

void PluginSlotTable::hold_slot_plugins(std::span<const project::PluginRef> plugins,
                                        const std::optional<std::string>& waiting) {
    const std::lock_guard hold(mutex_);
    // Without an audio device a slot that could not start anyway says why, not that it waits.
    for (const project::PluginRef& plugin : plugins) {
        std::optional<std::string> reason = waiting;
        // The refusal is worked out only for slots that are made to wait; with no `waiting`, the
        // entry is stored without a reason. The table is already locked here, so `slot_refusal` is
        // given the data itself.
        if (waiting)
            if (std::optional<std::string> refusal = slot_refusal(options_, data_, plugin)) reason = std::move(refusal);
        // Adds or overwrites the given keys and leaves others alone. A plug-in named twice under
        // one key keeps the later entry.
        data_.held[slot_key_of(plugin)] = HeldSlot{plugin, std::move(reason)};
    }
}

void PluginSlotTable::set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) {
    const std::lock_guard hold(mutex_);
    data_.shipped = std::move(plugins);
}

void PluginSlotTable::remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) {
    const std::lock_guard hold(mutex_);
    data_.saved_states[std::string(key)] = std::move(state);
    // The changes were made on top of the state just replaced. Left in place, they would be
    // applied over the new state at the next start. A host already running is not told of either.
    data_.param_changes.erase(std::string(key));
}

void PluginSlotTable::reset_slots_for_document(const project::PluginStates& states) {
    // Declared outside the locked block so that the hosts are destroyed after the lock is let go.
    // Their states are not asked for: they belong to the document being left, and `states` takes
    // the place of all saved ones.
    std::unordered_map<std::string, RunningSlot> stopped;
    std::unordered_map<std::string, RetiringSlot> retired;
    {
        const std::lock_guard hold(mutex_);
        stopped = std::move(data_.running);
        // A moved-from map is valid but its contents are unspecified, so it is cleared explicitly.
        data_.running.clear();
        retired = std::move(data_.retiring);
        data_.retiring.clear();
        data_.failed.clear();
        data_.state_crashed.clear();
        data_.saved_states = states;
        data_.param_changes.clear();
        data_.held.clear();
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

namespace {

// Copies the shared pointers, so the host and its lock stay alive for the turn's holder even when
// the slot is removed meanwhile.
SlotTurn turn_of(const std::string& key, const RunningSlot& slot) { return {key, slot.host, slot.busy, slot.plugin.name}; }

// Whether the slot under the key still runs the host of the turn.
bool still_running(const SlotTableData& data, const SlotTurn& turn) {
    // The key alone is not enough: a restarted slot has the same key and another host, and a late
    // answer from the old one must not be recorded for it. Comparing pointers is reliable because
    // the turn keeps the old host alive, so its address cannot be reused.
    const auto it = data.running.find(turn.key);
    return it != data.running.end() && it->second.host == turn.host;
}

// The state of a slot's host, asked with the slot to itself and the table free.
std::optional<std::string> ask_state(const SlotHostCalls& calls, const SlotTurn& turn) {
    // May block for as long as another request to this host takes, so the caller must not hold the
    // table's lock.
    const std::lock_guard hold(*turn.busy);
    return read_slot_state(calls, *turn.host);
}

}  // namespace

void note_param_change(SlotTableData& data, const std::string& key, const std::string& id, double value) {
    // The caller holds the table's lock. Setting a to 0.2, b to 0.5 and then a to 0.9 leaves (a,
    // 0.9), (b, 0.5): the value is replaced in place, so the order of first setting is kept.
    auto& changes = data.param_changes[key];
    for (auto& [known, last] : changes) {
        if (known == id) {
            last = value;
            return;
        }
    }
    changes.emplace_back(id, value);
}

project::PluginStates PluginSlotTable::plugin_states() {
    std::vector<SlotTurn> turns;
    {
        // The first of three steps: the hosts are listed under the lock, asked one after another
        // without it, and their answers merged under it again. A slow host delays this call but
        // not the table.
        const std::lock_guard hold(mutex_);
        for (const auto& [key, slot] : data_.running) turns.push_back(turn_of(key, slot));
    }
    // Points into `turns`, which must not grow or shrink from here on.
    std::vector<std::pair<const SlotTurn*, std::string>> read;
    for (const SlotTurn& turn : turns)
        if (auto state = ask_state(options_.calls, turn)) read.emplace_back(&turn, std::move(*state));
    const std::lock_guard hold(mutex_);
    for (auto& [turn, state] : read) {
        // The slot went or was restarted while its host was asked, so the answer is dropped. A
        // host that gave no state is not in `read` at all and keeps its saved state and parameter
        // changes.
        if (!still_running(data_, *turn)) continue;
        data_.saved_states[turn->key] = byte_copy(state);
        data_.param_changes.erase(turn->key);
    }
    // A copy of everything saved, including keys with no running host.
    return data_.saved_states;
}

// Keeps the state that a slot's host gives before the host goes (a dead host gives none: the
// saved state and the parameter changes since stay).
void PluginSlotTable::keep_states_of(std::vector<std::pair<std::string, RunningSlot>> removed) {
    // These slots have already left `running`, so no new turn can be taken on them. A request that
    // took its turn earlier may still be waiting, and asking for the state queues behind it. Hosts
    // are asked in sequence, and the table's references to them go with `removed` when the
    // function ends.
    for (auto& [key, slot] : removed) {
        const SlotTurn turn = turn_of(key, slot);
        auto state = ask_state(options_.calls, turn);
        if (!state) continue;
        const std::lock_guard hold(mutex_);
        // A host started meanwhile under the key keeps its own.
        if (data_.running.contains(key)) continue;
        data_.saved_states[key] = byte_copy(*state);
        data_.param_changes.erase(key);
    }
}

void PluginSlotTable::forget_slot(std::string_view key) {
    std::vector<std::pair<std::string, RunningSlot>> removed;
    {
        const std::lock_guard hold(mutex_);
        const std::string k(key);
        if (auto it = data_.running.find(k); it != data_.running.end()) {
            removed.emplace_back(k, std::move(it->second));
            data_.running.erase(it);
        }
        // Dropped even when nothing was running, as this record is what keeps the next sync from
        // trying the same plug-in again.
        data_.failed.erase(k);
    }
    keep_states_of(std::move(removed));
}

void PluginSlotTable::retire_slot(std::string_view key) {
    // Takes the table's lock itself, so it has to come before the locked block below.
    drop_retired_hosts();
    const std::string k(key);
    std::optional<RunningSlot> removed;
    {
        const std::lock_guard hold(mutex_);
        if (auto it = data_.running.find(k); it != data_.running.end()) {
            removed = std::move(it->second);
            data_.running.erase(it);
        }
        data_.failed.erase(k);
    }
    // Without a running host there is nothing to fade from: the failure record is gone, and a host
    // retiring from an earlier reload is left as it was.
    if (!removed) return;
    // The state goes over to the next instance, as forget_slot keeps it.
    const std::optional<std::string> state = ask_state(options_.calls, turn_of(k, *removed));
    // Declared before `hold`, so it is destroyed after it: a replaced host is shut down once the
    // lock is free.
    std::optional<RetiringSlot> replaced;
    const std::lock_guard hold(mutex_);
    if (state && !data_.running.contains(k)) {
        data_.saved_states[k] = byte_copy(*state);
        data_.param_changes.erase(k);
    }
    // A fresh entry has its own `done` flag and is not yet `handed`, so nothing signalled for an
    // earlier retiring host ends this one. The time limit counts from here, after the wait for the
    // state.
    RetiringSlot retiring;
    retiring.host = std::move(removed->host);
    retiring.until = std::chrono::steady_clock::now() + kRetireStartLimit;
    if (auto it = data_.retiring.find(k); it != data_.retiring.end()) {
        // A reload again before the last one's fade began: the host before goes now.
        replaced = std::move(it->second);
        it->second = std::move(retiring);
    } else {
        data_.retiring.emplace(k, std::move(retiring));
    }
}

void PluginSlotTable::drop_retired_hosts() {
    std::vector<RetiringSlot> dropped;
    {
        const std::lock_guard hold(mutex_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = data_.retiring.begin(); it != data_.retiring.end();) {
            // The limit is checked only when this runs. A host retired at 0 s with the 60 s limit
            // and no `done` goes at the first call made at 60 s or later, not by itself.
            if (it->second.done->load(std::memory_order_acquire) || now >= it->second.until) {
                dropped.push_back(std::move(it->second));
                it = data_.retiring.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The hosts are sent their quit as `dropped` goes, without the table held.
}

void PluginSlotTable::drop_unhanded_host(std::string_view key) {
    // Declared before the lock so that the host is let go after the lock is.
    std::optional<RetiringSlot> dropped;
    const std::lock_guard hold(mutex_);
    if (auto it = data_.retiring.find(std::string(key)); it != data_.retiring.end() && !it->second.handed) {
        dropped = std::move(it->second);
        data_.retiring.erase(it);
    }
}

std::vector<std::string> PluginSlotTable::retiring_keys() {
    const std::lock_guard hold(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, slot] : data_.retiring) keys.push_back(key);
    // The map has no defined order; sorting gives callers the same list for the same keys.
    std::sort(keys.begin(), keys.end());
    return keys;
}

void PluginSlotTable::stop_unused_slots(const std::set<std::string>& keys) {
    std::vector<std::pair<std::string, RunningSlot>> removed;
    {
        const std::lock_guard hold(mutex_);
        // Held entries are trimmed first and by key alone, whether or not a host runs for them.
        std::erase_if(data_.held, [&](const auto& entry) { return !keys.contains(entry.first); });
        for (auto it = data_.running.begin(); it != data_.running.end();) {
            if (keys.contains(it->first)) {
                ++it;
                continue;
            }
            removed.emplace_back(it->first, std::move(it->second));
            it = data_.running.erase(it);
        }
    }
    // The saved state stays under the unused key, so a slot that comes back under it can start
    // from there.
    keep_states_of(std::move(removed));
}

std::optional<SlotTurn> PluginSlotTable::take_turn(std::string_view key) {
    const std::lock_guard hold(mutex_);
    const auto it = data_.running.find(std::string(key));
    if (it == data_.running.end()) return std::nullopt;
    return turn_of(it->first, it->second);
}

base::Result<json::Object> PluginSlotTable::slot_request(std::string_view key, const json::Value& request) {
    const auto turn = take_turn(key);
    if (!turn) return base::fail(no_plugin_in(key));
    base::Result<json::Object> reply = [&] {
        // The lambda ends the `busy` lock before `mutex_` is taken below, so the two are not
        // nested.
        const std::lock_guard hold(*turn->busy);
        return options_.calls.request(*turn->host, request);
    }();
    // A parameter that took is remembered for an instance that has to start again.
    const json::Value* op = request.get("op");
    // Only a "set" that the host accepted counts, and only with a text `param` and a numeric
    // `value`. Other requests pass through with nothing recorded.
    if (reply && op != nullptr && op->as_string() != nullptr && *op->as_string() == "set") {
        const json::Value* param = request.get("param");
        const json::Value* value = request.get("value");
        double number = 0;
        if (param != nullptr && param->as_string() != nullptr && value != nullptr && value->number_as_f64(number)) {
            const std::lock_guard hold(mutex_);
            if (still_running(data_, *turn))
                note_param_change(data_, std::string(key), *param->as_string(), number);
        }
    }
    return reply;
}

base::Result<std::vector<std::uint8_t>> PluginSlotTable::plugin_state(std::string_view key) {
    const auto turn = take_turn(key);
    if (!turn) return base::fail(no_plugin_in(key));
    const SlotTurn& held = *turn;
    auto state = ask_state(options_.calls, held);
    if (!state) return base::fail(base::fill("{} didn't give its settings.", turn->name));
    // The last state fetched is the one a restart falls back on.
    const std::lock_guard hold(mutex_);
    if (still_running(data_, held)) {
        data_.saved_states[held.key] = byte_copy(*state);
        data_.param_changes.erase(held.key);
    }
    // The caller gets the state even when the slot was removed or restarted meanwhile; only the
    // saving is skipped then.
    return byte_copy(*state);
}

base::Result<void> PluginSlotTable::set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) {
    // Parsed before the slot is looked up, so text that is not JSON neither reaches a host nor
    // changes the crash mark.
    base::Result<json::Value> parsed = json::parse_text(text_of(state));
    if (!parsed) return base::fail(std::move(parsed).error());
    const auto turn = take_turn(key);
    if (!turn) return base::fail(no_plugin_in(key));
    const SlotTurn& held = *turn;
    base::Result<json::Object> reply = [&] {
        const std::lock_guard hold(*turn->busy);
        return options_.calls.request(*turn->host, json::Object{{"op", "setState"}, {"state", std::move(*parsed)}});
    }();
    const std::lock_guard hold(mutex_);
    if (reply) {
        data_.state_crashed.erase(held.key);
        if (still_running(data_, held)) {
            // Saves the bytes as given, not the parsed value written out again. On a failed
            // request this is not reached, and the earlier saved state and parameter changes stay.
            data_.saved_states[held.key] = std::vector<std::uint8_t>(state.begin(), state.end());
            data_.param_changes.erase(held.key);
        }
        return {};
    }
    // Tells a state that ended the host from one the plug-in merely refused: with the host still
    // alive, the failure clears an older mark.
    if (host_died(*turn->host)) data_.state_crashed.insert(held.key);
    else data_.state_crashed.erase(held.key);
    return base::fail(std::move(reply).error());
}

bool PluginSlotTable::host_failed_on_state(std::string_view key) const {
    const std::lock_guard hold(mutex_);
    // The mark outlives the host and also `forget_slot`. It goes with a later state that is
    // accepted or refused by a living host, or when the document is reset.
    return data_.state_crashed.contains(std::string(key));
}

bool PluginSlotTable::update_plugin_refs(project::Project& project) { return relink_project_plugins(*this, project); }

}  // namespace ortle::desktop
