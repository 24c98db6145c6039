#include "controllers/controller_thread.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <thread>

#include "controllers/target_actions.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

namespace {

// Sends an event; a window that cannot be told misses this one event.
template <class... Payload>
void emit_quietly(App& app, const auto& event, const Payload&... payload) {
    try {
        app.emit(event, payload...);
    } catch (const std::exception&) {
    }
}

bool is_practice(TargetKind kind) {
    switch (kind) {
        case TargetKind::Loop:
        case TargetKind::SpeedDown:
        case TargetKind::SpeedUp:
        case TargetKind::PrevSection:
        case TargetKind::NextSection:
        case TargetKind::RestartSection:
        case TargetKind::RigBlock: return true;
        default: return false;
    }
}


}  // namespace

PracticeRequest practice_request(const Target& target) {
    PracticeRequest request{std::string(target_type_name(target_kind(target))), std::nullopt};
    if (const auto* block = std::get_if<RigBlockTarget>(&target)) request.block = block->block;
    return request;
}

namespace {

// The next message, from the first ring that has one.
std::optional<audio::LiveMidiMessage> next_message(ControllerRings& rings) {
    for (auto& ring : rings)
        if (auto message = ring.pop()) return message;
    return std::nullopt;
}

Control control_of(const ControlKey& key) {
    if (key.note) return NoteControl{key.channel, key.number};
    return CcControl{key.channel, key.number};
}

// The batch while the rings are drained. Each distinct target is copied once, into a slot, found
// through its group in the map's index; the entries name slots. A level marks the earlier level
// of its slot as merged and takes the place of its own arrival; the batch is closed up once, at
// the end.
class Gathering {
public:
    void add(const IndexedControllerMap& map, const BindingMatch& match) {
        const std::vector<Binding>& bindings = map.current().bindings;
        if (slot_of_group_.size() != bindings.size()) slot_of_group_.assign(bindings.size(), kNone);  // first use
        std::uint32_t& slot = slot_of_group_[map.index().group_of(match.binding)];
        if (slot == kNone) {
            slot = static_cast<std::uint32_t>(targets_.size());
            targets_.push_back(bindings[match.binding].target);
            latest_level_.push_back(kNone);
        }
        if (match.value) {
            if (latest_level_[slot] != kNone) entries_[latest_level_[slot]].merged = true;
            latest_level_[slot] = static_cast<std::uint32_t>(entries_.size());
        }
        entries_.push_back(Entry{slot, match.value.value_or(0.0f), match.value.has_value(), false});
    }

    // After the map changed: the slots are found again through the new map's groups (a target
    // seen before keeps its slot, so its levels still merge).
    void regroup(const IndexedControllerMap& map) {
        const std::vector<Binding>& bindings = map.current().bindings;
        slot_of_group_.assign(bindings.size(), kNone);
        for (std::size_t slot = 0; slot < targets_.size(); ++slot) {
            const auto first = std::find_if(bindings.begin(), bindings.end(),
                                            [&](const Binding& b) { return target_equals(b.target, targets_[slot]); });
            if (first != bindings.end())
                slot_of_group_[static_cast<std::size_t>(first - bindings.begin())] = static_cast<std::uint32_t>(slot);
        }
    }

    std::vector<ControllerAction> take() const {
        std::vector<ControllerAction> batch;
        batch.reserve(static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.merged; })));
        for (const Entry& entry : entries_)
            if (!entry.merged)
                batch.push_back(ControllerAction{targets_[entry.slot],
                                                 entry.level ? std::optional<float>(entry.value) : std::nullopt});
        return batch;
    }

private:
    static constexpr std::uint32_t kNone = BindingIndex::kNone;
    struct Entry {
        std::uint32_t slot;
        float value;
        bool level;
        bool merged;
    };
    std::vector<Target> targets_;              // by slot
    std::vector<std::uint32_t> latest_level_;  // by slot: the entry of its latest level
    std::vector<std::uint32_t> slot_of_group_; // by group of the current map
    std::vector<Entry> entries_;
};

}  // namespace

std::vector<ControllerAction> drain_controller_rings(App& app, Controllers& controllers, ControllerRings& rings,
                                                     LastValues& last) {
    Gathering gathering;
    // The lock is held for a ring's worth of messages at a time, not taken again for each one: a
    // command waits for at most that many, also while an input floods the rings. Between two
    // holds the map may have changed.
    auto lock = controllers.lock();
    ControllersCore& core = controllers.core();
    std::uint64_t held = 0;
    while (std::optional<audio::LiveMidiMessage> message = next_message(rings)) {
        if (++held > audio::kLiveMidiRingEntries) {
            lock.unlock();
            lock.lock();
            gathering.regroup(core.map);
            held = 1;
        }
        const std::optional<DecodedMessage> decoded =
            decode_controller_message(message->status, message->data1, message->data2);
        if (!decoded) continue;
        if (core.learn && (!decoded->key.note || decoded->value > 0)) {
            const Binding learned{control_of(decoded->key), *core.learn};
            core.map.bind(learned.control, learned.target);
            gathering.regroup(core.map);
            core.learn.reset();
            save_controller_map(controllers, core.map.current());
            emit_quietly(app, kControllerLearned, learned);
            continue;
        }
        if (const std::optional<BindingMatch> match = match_decoded_message(core.map, *decoded, last))
            gathering.add(core.map, *match);
    }
    return gathering.take();
}

void run_controller_batch(App& app, const std::vector<ControllerAction>& batch) {
    bool applied = false;
    for (const ControllerAction& action : batch) {
        const TargetKind kind = target_kind(action.target);
        if (!action.value && kind == TargetKind::Record) {
            emit_quietly(app, kControllerRecord);
            continue;
        }
        if (!action.value && is_practice(kind)) {
            emit_quietly(app, kControllerPractice, practice_request(action.target));
            continue;
        }
        applied = true;
        if (auto done = apply_controller_action(app, action); !done)
            emit_quietly(app, kControllerError, done.error());
    }
    if (applied) emit_quietly(app, kControllerMoved);
}

void controller_cycle(App& app, Controllers& controllers, ControllerRings& rings, LastValues& last) {
    run_controller_batch(app, drain_controller_rings(app, controllers, rings, last));
}

void controller_thread(App& app, Controllers& controllers, std::shared_ptr<std::atomic<bool>> stop,
                       ControllerRings rings) {
    LastValues last;
    while (!stop->load()) {
        std::this_thread::sleep_for(kControllerCycle);
        controller_cycle(app, controllers, rings, last);
    }
}

}  // namespace ortle::desktop
