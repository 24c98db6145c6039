// Bus mixing on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/bus_mixer.hpp"

#include <algorithm>
#include <cmath>

#include "graph/block_masks.hpp"
#include "ortle/audio/graph/automation.hpp"
#include "ortle/audio/graph/hw_io.hpp"
#include "ortle/audio/graph/inst_input.hpp"
#include "ortle/audio/graph/sidechain.hpp"

namespace ortle::audio {

namespace {

constexpr float kPanQuarterPi = 0.7853982f;
// Together with the quarter pi this gives unity gain in the centre: cos(pi/4) times the root of
// two is 1.
constexpr float kPanSqrt2 = 1.4142135f;

using graph_detail::in_mask;
using graph_detail::peak_of;

HeldValue hold_of(const BusMixer& mixer, HoldTarget target) {
    if (!mixer.holds) return {};
    return held_value(*mixer.holds, target);
}

// Sends the bus's automated effect parameters and runs its chain.
void run_chain(BusMixer& mixer, const BusEntry& bus, std::size_t n, std::span<float> left, std::span<float> right) {
    EffectChain& chain = *mixer.bus_chains[n];
    // Read before the bit is cleared below. A newly installed chain has not received the lane's
    // value, so it is sent even when it equals the last one.
    const bool dirty = in_mask(mixer.chain_dirty, n);
    if (mixer.automation_on) {
        for (const EffectLane& lane : bus.effect_lanes) {
            const std::optional<float> value = ramp_value(lane.points, mixer.position);
            if (!value) continue;
            const std::optional<LaneCourse> course = mixer.clock_runs ? ramp_course_at(lane.points, mixer.position)
                                                                      : std::nullopt;
            if (course && lane.effect < chain.effects.size()) {
                chain.effects[lane.effect]->follow_lane(lane.param_index, course->start, course->integral);
            }
            if (*value != lane.last.load() || dirty) {
                if (lane.effect < chain.effects.size()) chain.effects[lane.effect]->set_param(lane.param_index, *value);
                lane.last.store(*value);
            }
        }
    }
    // Shifting a 64-bit value by 64 or more is undefined, so a bus past the mask has no bit to
    // clear.
    if (n < 64) mixer.chain_dirty &= ~(std::uint64_t{1} << n);
    chain_locate(chain, mixer.clock_runs, mixer.position, mixer.beats);
    chain_process(chain, left, right);
}

}  // namespace

// Only grows the lists and keeps existing buffers and chains. Up to kBuses entries fit the space
// new_bus_mixer reserved, so growth here does not reallocate.
void bus_mixer_fit(BusMixer& mixer, std::size_t bus_count) {
    const std::size_t n = std::min(bus_count, kBuses);
    if (mixer.bus_left.size() < n) {
        mixer.bus_left.resize(n, BusMixer::Buffer{});
        mixer.bus_right.resize(n, BusMixer::Buffer{});
    }
    if (mixer.bus_chains.size() < n) resize_track_slots(mixer.bus_chains, n);
}

// Has to run before sources are added for a chunk: bus_add and buses_process both sum into these
// buffers, so old audio would be heard again.
void clear_bus_buffers(BusMixer& mixer, std::size_t bus_count, std::size_t frames) {
    const std::size_t buses = std::min(bus_count, mixer.bus_left.size());
    const std::size_t n = std::min(frames, BusMixer::kChunk);
    for (std::size_t b = 0; b < buses; ++b) {
        std::fill_n(mixer.bus_left[b].begin(), n, 0.0f);
        std::fill_n(mixer.bus_right[b].begin(), n, 0.0f);
    }
}

void bus_add(BusMixer& mixer, std::size_t bus, float gain, std::span<const float> left, std::span<const float> right) {
    if (bus >= mixer.bus_left.size()) return;
    BusMixer::Buffer& l = mixer.bus_left[bus];
    BusMixer::Buffer& r = mixer.bus_right[bus];
    const std::size_t nl = std::min(l.size(), left.size());
    const std::size_t nr = std::min(r.size(), right.size());
    for (std::size_t i = 0; i < nl; ++i) l[i] += gain * left[i];
    for (std::size_t i = 0; i < nr; ++i) r[i] += gain * right[i];
}

// Swaps the new chain in and hands the old one back through the same argument, so the caller
// decides where it is freed. An empty chain removes the bus's effects; a bus at or past kBuses
// leaves the argument as it was.
void bus_set_chain(BusMixer& mixer, std::size_t bus, Owned<EffectChain>& chain) {
    if (bus >= kBuses) return;
    if (mixer.bus_chains.size() <= bus) resize_track_slots(mixer.bus_chains, bus + 1);
    if (chain && mixer.tempo > 0.0f) {
        for (const auto& effect : chain->effects) effect->set_tempo(mixer.tempo);
    }
    swap(mixer.bus_chains[bus], chain);
    mixer.chain_dirty |= std::uint64_t{1} << bus;
}

// Follows bus_order, so a bus has received the output of the buses before it by the time it is
// processed and added onwards. Tracks must have been added for the chunk beforehand. Pan and gain
// are worked out once per call, at mixer.position, and stay the same for the whole chunk.
void buses_process(BusMixer& mixer, const BusGraph& graph, std::span<float> master_left,
                   std::span<float> master_right, std::size_t frames) {
    const std::size_t n_frames = std::min({frames, BusMixer::kChunk, master_left.size(), master_right.size()});
    const std::size_t buffers = mixer.bus_left.size();
    const bool captures = !graph.input_sources.empty();
    for (const std::uint32_t n : graph.bus_order) {
        if (n >= graph.buses.size() || n >= buffers) continue;
        const BusEntry& bus = graph.buses[n];
        const std::span<float> left = std::span(mixer.bus_left[n]).first(n_frames);
        const std::span<float> right = std::span(mixer.bus_right[n]).first(n_frames);

        // The key tap hears the bus's input, before its chain and fader.
        if (in_mask(mixer.feed_only_buses, n)) {
            sidechain_tap_clear(n, n_frames);
        } else {
            sidechain_tap_write(n, left, right, n_frames);
        }
        if (n < mixer.bus_chains.size() && mixer.bus_chains[n]) run_chain(mixer, bus, n, left, right);
        // Captured after the chain but before mute, pan and gain, so a muted bus can still serve
        // as an input source.
        if (captures) inst_input_capture(InputKind::Bus, n, left, right);

        const bool feeds_feed_only_bus =
            !bus.hardware_output && bus.output && in_mask(mixer.feed_only_buses, *bus.output);
        // A feed-only bus passes sound on only into another feed-only bus, not to the master or to
        // hardware. Skipped buses leave their meters untouched too.
        if (bus.muted || (in_mask(mixer.feed_only_buses, n) && !feeds_feed_only_bus)) continue;

        float pan = bus.pan;
        // A held value wins over automation. In a state other than Held or None, such as Off,
        // automation is skipped as well and the bus's fixed pan applies; the volume below follows
        // the same rule.
        if (const HeldValue held = hold_of(mixer, {HoldKind::Bus, n, kHoldPan}); held.state == HoldState::Held) {
            pan = std::clamp(held.value, -1.0f, 1.0f);
        } else if (held.state == HoldState::None && mixer.automation_on) {
            pan = ramp_value(bus.pan_points, mixer.position).value_or(bus.pan);
        }
        float gain = bus.gain;
        if (const HeldValue held = hold_of(mixer, {HoldKind::Bus, n, kHoldVolume}); held.state == HoldState::Held) {
            gain = automation_gain(held.value);
        } else if (held.state == HoldState::None && mixer.automation_on) {
            if (const auto db = ramp_value(bus.gain_points, mixer.position)) gain = automation_gain(*db);
        }
        if (std::isnan(pan)) pan = 0.0f;  // a pan that is no number plays in the centre
        // Maps pan from -1..1 to an angle from 0 to half pi. Pan 0 gives a factor of 1 on both
        // sides; pan 1 gives 0 on the left and about 1.414 on the right.
        const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * kPanQuarterPi;
        const float gain_left = std::cos(angle) * kPanSqrt2 * gain;
        const float gain_right = std::sin(angle) * kPanSqrt2 * gain;

        // Meters show the level after pan and gain, in two cells per bus: bus 3 uses cells 6 and
        // 7.
        if (mixer.bus_meters && n <= 127) {
            mixer.bus_meters->cells[2 * n].raise(std::fabs(peak_of(left) * gain_left));
            mixer.bus_meters->cells[2 * n + 1].raise(std::fabs(peak_of(right) * gain_right));
        }

        if (bus.hardware_output) {
            for (float& s : left) s *= gain_left;
            for (float& s : right) s *= gain_right;
            hw_output_pair_add(*bus.hardware_output, 1.0f, left, right);
            continue;
        }
        float* to_left = master_left.data();
        float* to_right = master_right.data();
        // An output that has no buffer in the mixer falls back to the master instead of being
        // dropped.
        if (bus.output && *bus.output < buffers) {
            to_left = mixer.bus_left[*bus.output].data();
            to_right = mixer.bus_right[*bus.output].data();
        }
        for (std::size_t i = 0; i < n_frames; ++i) {
            to_left[i] += left[i] * gain_left;
            to_right[i] += right[i] * gain_right;
        }
    }
}

// Looks for a hold on the source track first, then automation, then the fixed level. The caller
// sets source_key beforehand; without it holds are not consulted.
float send_gain(const BusMixer& mixer, const SendRoute& send) {
    if (mixer.source_key.kind != SourceKey::kNone) {
        const HoldKind kind = mixer.source_key.kind == SourceKey::kSlot ? HoldKind::TrackSend : HoldKind::AudioSend;
        const HeldValue held =
            hold_of(mixer, {kind, mixer.source_key.index, static_cast<std::uint16_t>(std::min<std::uint32_t>(send.bus, 0xFFFF))});
        if (held.state == HoldState::Off) return send.level;
        if (held.state == HoldState::Held) {
            // A send with level zero and no automation points stays silent even while a value is
            // held for it.
            if (send.level == 0.0f && send.level_points.empty()) return 0.0f;
            return automation_gain(held.value);
        }
    }
    if (mixer.automation_on) {
        if (const auto db = ramp_value(send.level_points, mixer.position)) return automation_gain(*db);
    }
    return send.level;
}

// Added places are empty, which buses_process takes as a bus without a chain; shrinking destroys
// the chains at the end.
void resize_track_slots(std::vector<Owned<EffectChain>>& chains, std::size_t n) {
    while (chains.size() > n) chains.pop_back();
    while (chains.size() < n) chains.emplace_back();
}

}  // namespace ortle::audio
