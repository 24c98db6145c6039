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

void emit_quietly(App& app, std::string_view name, std::string payload) {
    try {
        app.emit(name, std::move(payload));
    } catch (const std::exception&) {
        // A window that cannot be told misses this one event.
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

std::string practice_payload(const Target& target) {
    const TargetKind kind = target_kind(target);
    std::string payload = "{\"action\":\"" + std::string(target_type_name(kind)) + "\"";
    if (const auto* block = std::get_if<RigBlockTarget>(&target)) payload += ",\"block\":" + std::to_string(block->block);
    return payload + "}";
}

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

}  // namespace

std::vector<ControllerAction> drain_controller_rings(App& app, Controllers& controllers, ControllerRings& rings,
                                                     LastValues& last) {
    std::vector<ControllerAction> batch;
    // A level replaces the earlier level of its target and takes the place of its last arrival.
    // The earlier one is only marked (`merged`) and the batch closed up once at the end, and the
    // targets with a level are looked up among themselves, so a long run of presses between
    // levels costs nothing per level.
    std::vector<bool> merged;
    std::vector<std::size_t> levels;  // where each target's latest level stands in the batch
    while (std::optional<audio::LiveMidiMessage> message = next_message(rings)) {
        std::optional<ControllerAction> action;
        {
            auto lock = controllers.lock();
            ControllersCore& core = controllers.core();
            const std::optional<DecodedMessage> decoded =
                decode_controller_message(message->status, message->data1, message->data2);
            if (core.learn && decoded && (!decoded->key.note || decoded->value > 0)) {
                const Binding learned{control_of(decoded->key), *core.learn};
                bind_control(core.map, learned.control, learned.target);
                core.learn.reset();
                save_controller_map(controllers, core.map);
                emit_quietly(app, "controller-learned", serialize_binding(learned));
                continue;
            }
            action = match_controller_message(core.map, message->status, message->data1, message->data2, last);
        }
        if (!action) continue;
        if (action->value) {
            const auto earlier = std::find_if(levels.begin(), levels.end(), [&](std::size_t at) {
                return target_equals(batch[at].target, action->target);
            });
            if (earlier != levels.end()) {
                merged[*earlier] = true;
                *earlier = batch.size();
            } else {
                levels.push_back(batch.size());
            }
        }
        batch.push_back(std::move(*action));
        merged.push_back(false);
    }
    std::size_t kept = 0;
    for (std::size_t at = 0; at < batch.size(); ++at)
        if (!merged[at]) {
            if (kept != at) batch[kept] = std::move(batch[at]);
            ++kept;
        }
    batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(kept), batch.end());
    return batch;
}

void run_controller_batch(App& app, const std::vector<ControllerAction>& batch) {
    bool applied = false;
    for (const ControllerAction& action : batch) {
        const TargetKind kind = target_kind(action.target);
        if (!action.value && kind == TargetKind::Record) {
            emit_quietly(app, "controller-record", "null");
            continue;
        }
        if (!action.value && is_practice(kind)) {
            emit_quietly(app, "controller-practice", practice_payload(action.target));
            continue;
        }
        applied = true;
        if (auto done = apply_controller_action(app, action); !done)
            emit_quietly(app, "controller-error", json::write_compact(done.error()));
    }
    if (applied) emit_quietly(app, "controller-moved", "null");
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
