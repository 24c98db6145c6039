/*
 * Turns a plug-in reference into an audio processor, for live playing or for an offline render.
 * Live requests sync the slot and wrap the resulting link in a realtime bridge. Offline requests
 * start a separate instance from the slot's live or saved state, hand its host to the watcher on
 * the render's keep-alive list and wrap its link in an offline bridge. Locks are held one step at
 * a time: the slot's busy lock is released before the table is locked, and the table is free again
 * before the offline instance starts.
 */
#include "plugins/slots/slot_processors.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "ortle/base/thread.hpp"
#include "ortle/plughost/engine/bridges.hpp"
#include "plugins/slots/slot_relink.hpp"

namespace ortle::desktop {

namespace {

// The hosts of one offline render, checked on a thread of their own until the render drops its
// keep-alive list: a host found dead gets its death reason, which stops its exchange, so the
// render's waiting bridge passes its blocks through at once.
class OfflineHostWatch final : public OfflineProcessor {
public:
    // The thread starts in the constructor's body, when the mutex, the flag and the host list that
    // run() uses are already built.
    OfflineHostWatch() {
        auto thread = base::start_thread("plughost-watch", [this] { run(); });
        if (!thread) std::abort();  // the program cannot go on without threads
        thread_ = std::move(*thread);
    }
    ~OfflineHostWatch() override {
        {
            // The flag changes under the mutex: otherwise the watcher could test it, miss the
            // notification and sleep out a whole period before the join returns. The join must
            // come before the members go, as run() walks `hosts_`.
            const std::lock_guard hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        (void)thread_.join();
        // The hosts are shut down as `hosts_` goes.
    }

    // Waits for a running pass of checks to end, since run() holds the mutex throughout it.
    // Nothing is notified, so a new host gets its first check when the current wait runs out.
    void add(std::unique_ptr<plughost::PluginHost> host) {
        const std::lock_guard hold(mutex_);
        hosts_.push_back(std::move(host));
    }

private:
    void run() {
        std::unique_lock hold(mutex_);
        while (!stop_) {
            for (const auto& host : hosts_) (void)plughost::check_plugin_host(*host);
            // The wait releases the mutex, which is when add() and the destructor get in. The
            // predicate sends a spurious wake back to sleep, so a pass starts after the full
            // period or the loop ends.
            wake_.wait_for(hold, kOfflineCheckPeriod, [this] { return stop_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::unique_ptr<plughost::PluginHost>> hosts_;
    base::Thread thread_;
};

}  // namespace

// One watcher serves the whole list: three plug-ins in a render give one entry and one thread with
// three hosts.
void keep_offline_host(OfflineProcessors& keep_alive, std::unique_ptr<plughost::PluginHost> host) {
    for (const std::unique_ptr<OfflineProcessor>& kept : keep_alive) {
        if (auto* watch = dynamic_cast<OfflineHostWatch*>(kept.get())) {
            watch->add(std::move(host));
            return;
        }
    }
    auto watch = std::make_unique<OfflineHostWatch>();
    watch->add(std::move(host));
    keep_alive.push_back(std::move(watch));
}

base::Result<OfflineInstance> start_offline_instance(PluginSlotTable& table, const project::PluginRef& plugin,
                                                     std::uint32_t sample_rate) {
    const std::string key = slot_key_of(plugin);
    std::optional<std::string> state;
    ParamChanges params;
    project::PluginRef effective;
    std::filesystem::path program;
    // The live instance's state, asked without the table held; else the saved one and the
    // parameters set since.
    if (const auto turn = table.take_turn(key)) {
        // Only this slot's busy lock is held while the plug-in answers, so a slow answer does not
        // keep the table locked.
        const std::lock_guard busy(*turn->busy);
        state = read_slot_state(table.options().calls, *turn->host);
    }
    {
        auto locked = table.lock();
        SlotTableData& data = locked.data;
        // Reached when no live instance gave a state. Parameter changes are collected only here,
        // because they go on top of the saved state; with a live state `params` stays empty.
        if (!state) {
            if (const auto saved = data.saved_states.find(key); saved != data.saved_states.end())
                state = std::string(saved->second.begin(), saved->second.end());
            if (const auto changes = data.param_changes.find(key); changes != data.param_changes.end())
                params = changes->second;
        }
        // Both checks below and the start use the resolved reference; the caller's own stands in
        // when nothing resolves. It is kept as a copy because it is needed after the table is
        // unlocked.
        effective = resolve_plugin_ref(data, plugin).value_or(plugin);
        if (auto unlisted = unlisted_plugin(data, effective)) return base::fail(std::move(*unlisted));
        base::Result<std::filesystem::path> loadable = check_loadable(table.options(), effective.path);
        if (!loadable) return base::fail(std::move(loadable).error());
        program = std::move(*loadable);
    }
    // Without the table: a plug-in that hangs while loading holds up only this render.
    base::Result<StartedPlugin> started =
        start_slot_plugin(table.options().calls, program, effective, sample_rate, state, params);
    if (!started) return base::fail(std::move(started).error());
    return OfflineInstance{std::move(started->host), std::move(started->link), started->latency};
}

// The body needs the `desktop::` prefix: inside the class, this member's name hides the free
// function that does the work.
void PluginSlotTable::sync_slot_plugins(const project::PluginRef& plugin, std::uint32_t sample_rate) {
    // What comes of it shows again when the processor is asked for.
    (void)desktop::sync_slot_plugins(*this, plugin, sample_rate);
}

base::Result<audio::Owned<audio::Instrument>> PluginSlotTable::realtime_instrument_processor(
    const project::PluginRef& plugin, std::uint32_t sample_rate) {
    base::Result<SyncedSlot> synced = desktop::sync_slot_plugins(*this, plugin, sample_rate);
    if (!synced) return base::fail(std::move(synced).error());
    return audio::Owned<audio::Instrument>(plughost::new_realtime_instrument_bridge(std::move(synced->link), synced->latency));
}

base::Result<std::unique_ptr<audio::Effect>> PluginSlotTable::realtime_effect_processor(const project::PluginRef& plugin,
                                                                                        std::uint32_t sample_rate) {
    base::Result<SyncedSlot> synced = desktop::sync_slot_plugins(*this, plugin, sample_rate);
    if (!synced) return base::fail(std::move(synced).error());
    // A reloaded slot's bridge fades from the instance it replaces, which runs on until then.
    plughost::Handover handover;
    {
        auto locked = lock();
        const auto retiring = locked.data.retiring.find(slot_key_of(plugin));
        // The handover goes to one bridge only: `handed` is tested and set under the same lock, so
        // a second request for the slot gets an empty handover.
        if (retiring != locked.data.retiring.end() && !retiring->second.handed && retiring->second.host->exchange()) {
            handover = {retiring->second.host->exchange().get(), retiring->second.done};
            retiring->second.handed = true;
            // The bridge holds a bare pointer to the old exchange, which does not keep it alive;
            // the limit is counted from this moment, not from the reload.
            retiring->second.until = std::chrono::steady_clock::now() + kRetireFadeLimit;
        }
    }
    return std::unique_ptr<audio::Effect>(plughost::new_realtime_effect_bridge(std::move(synced->link), synced->latency,
                                                                               sample_rate, std::move(handover)));
}

// The bridge receives the link but not the host, which the keep-alive list now owns. Dropping the
// list shuts the host down, so the caller keeps it for as long as the processor is in use.
base::Result<audio::Owned<audio::Instrument>> PluginSlotTable::offline_instrument_processor(
    const project::PluginRef& plugin, std::uint32_t sample_rate, OfflineProcessors& keep_alive) {
    base::Result<OfflineInstance> instance = start_offline_instance(*this, plugin, sample_rate);
    if (!instance) return base::fail(std::move(instance).error());
    keep_offline_host(keep_alive, std::move(instance->host));
    return audio::Owned<audio::Instrument>(
        plughost::new_offline_instrument_bridge(std::move(instance->link), instance->latency));
}

// Ownership is split as for the offline instrument. No handover is passed, since each call starts
// a fresh instance that replaces none.
base::Result<std::unique_ptr<audio::Effect>> PluginSlotTable::offline_effect_processor(const project::PluginRef& plugin,
                                                                                       std::uint32_t sample_rate,
                                                                                       OfflineProcessors& keep_alive) {
    base::Result<OfflineInstance> instance = start_offline_instance(*this, plugin, sample_rate);
    if (!instance) return base::fail(std::move(instance).error());
    keep_offline_host(keep_alive, std::move(instance->host));
    return std::unique_ptr<audio::Effect>(plughost::new_offline_effect_bridge(std::move(instance->link), instance->latency));
}

}  // namespace ortle::desktop
