/*
 * Reads the engine's shared status into one snapshot and decides whether it is worth sending.
 * transport_tick drives it: the session tick, the snapshot under the Audio lock, then, with the
 * lock released, the comparison with the last snapshot sent and the event. Reading the peak meters
 * clears them, so a second caller of transport_snapshot would take peaks away from the event;
 * transport_position gives the place alone and leaves them be. Both give nothing until the engine
 * reports the generation of core.timeline, because a position means something only in the timeline
 * it was counted in.
 */
#include "audio/transport_snapshot.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/app.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop {

namespace {

// The low 32 bits are the first float and the high 32 the second: 0x3F80000000000000 gives {0.0,
// 1.0}.
LevelPair unpack(std::uint64_t packed) {
    return {std::bit_cast<float>(static_cast<std::uint32_t>(packed)),
            std::bit_cast<float>(static_cast<std::uint32_t>(packed >> 32))};
}
LevelPair unpack(std::pair<std::uint32_t, std::uint32_t> bits) {
    return {std::bit_cast<float>(bits.first), std::bit_cast<float>(bits.second)};
}

}  // namespace

std::uint32_t bar_at_space(const std::vector<std::int32_t>& bar_starts, double space) {
    const double x = space + 0.000000001;
    const auto end = std::partition_point(bar_starts.begin(), bar_starts.end(),
                                          [x](std::int32_t start) { return static_cast<double>(start) <= x; });
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(end - bar_starts.begin()));
}

// For example -14.25 becomes -142.5, rounds to -143 and gives -14.3. Dropping non-finite values
// also matters to same_but_cpu: a NaN kept here would make a stopped transport look changed at
// every tick.
std::optional<double> loudness_value(float value) {
    const double v = value;
    if (!std::isfinite(v)) return std::nullopt;
    return std::round(v * 10.0) / 10.0;
}

// Rounded to whole percent first: 437 per mille is 43.7, then 44, then 0.44. There is no upper
// limit, so 1234 gives 1.23.
float cpu_fraction(std::uint32_t load_per_mille) {
    return std::round(static_cast<float>(load_per_mille) / 10.0f) / 100.0f;
}

std::optional<TransportPosition> transport_position(const AudioCore& core) {
    if (!core.engine || !core.timeline) return std::nullopt;
    const audio::PlayerStatus& status = *core.engine->player_status;
    // The acquire load comes first so that the relaxed loads below can't be moved ahead of it.
    if (status.timeline_generation.load(std::memory_order_acquire) != core.timeline->generation) return std::nullopt;
    // The position counts in whichever of the pair the engine plays, so the same one must be used
    // to convert it.
    const audio::Timeline& timeline =
        status.second_timeline.load(std::memory_order_relaxed) != 0 ? core.timeline->written : core.timeline->main;
    const double pos = status.position.load(std::memory_order_relaxed);
    TransportPosition p;
    // The engine's position runs in play order; it is mapped back to the song first, then 240
    // ticks make one space, so tick 3840 is space 16.
    p.space = core::played_to_song_position(audio::play_order(timeline), pos).tick / 240.0;
    p.playing = status.playing.load(std::memory_order_relaxed) != 0;
    p.counting_in = status.counting_in.load(std::memory_order_relaxed) != 0;
    return p;
}

std::optional<TransportSnapshot> transport_snapshot(AudioCore& core, SessionHooks* session) {
    if (!core.engine || !core.timeline) return std::nullopt;
    audio::Engine& engine = *core.engine;
    audio::PlayerStatus& status = *engine.player_status;
    // Returning here, before any meter is read, leaves the peaks in place for the next snapshot.
    if (status.timeline_generation.load(std::memory_order_acquire) != core.timeline->generation) return std::nullopt;
    const audio::Timeline& timeline =
        status.second_timeline.load(std::memory_order_relaxed) != 0 ? core.timeline->written : core.timeline->main;

    TransportSnapshot s;
    // Loaded once and reused, so that space, bar, seconds, tempo and the session state all
    // describe the same moment.
    const double pos = status.position.load(std::memory_order_relaxed);
    const auto song = core::played_to_song_position(audio::play_order(timeline), pos);
    s.pass = song.pass;
    s.space = song.tick / 240.0;
    s.bar = bar_at_space(core.bar_starts, s.space);
    s.playing = status.playing.load(std::memory_order_relaxed) != 0;
    s.counting_in = status.counting_in.load(std::memory_order_relaxed) != 0;
    // Seconds and tempo are looked up at the played position, not at the song tick that space and
    // bar come from.
    s.seconds = audio::ticks_to_seconds(timeline, pos);
    const std::uint32_t speed = status.speed.load(std::memory_order_relaxed);
    // The speed is in per mille: a tempo of 120 at speed 750 shows as 90.
    s.bpm = audio::tempo_at(timeline, pos) * static_cast<double>(speed) / 1000.0;

    // The meters, each read and cleared; tracks beyond the rack's 64 slots read silence.
    const std::size_t tracks = audio::part_count(timeline);
    s.levels.tracks.reserve(tracks);
    s.levels.inputs.reserve(tracks);
    for (std::size_t i = 0; i < tracks; ++i) {
        if (i < audio::RackMeters::slots) {
            s.levels.tracks.push_back(unpack(audio::rack_slot_levels(*engine.rack_meters, i)));
            // Asks for the range of one slot, i up to but not including i + 1, and takes its
            // single pair.
            s.levels.inputs.push_back(unpack(audio::rack_input_levels(*engine.rack_meters, i, i + 1).front()));
        } else {
            s.levels.tracks.emplace_back(0.0f, 0.0f);
            s.levels.inputs.emplace_back(0.0f, 0.0f);
        }
    }
    s.levels.master = unpack(audio::take_rack_counters(*engine.rack_meters));
    for (const auto& pair : audio::take_audio_track_meters(status, 0, core.audio_lane_count))
        s.levels.audio.push_back(unpack(pair));
    // Without a project copy the bus count is 0 and the list stays empty.
    const std::size_t buses = core.project_copy ? core.project_copy->arrangement.buses.size() : 0;
    for (const auto& pair : audio::take_bus_meters(status, 0, buses)) s.levels.buses.push_back(unpack(pair));

    // A meter without a cell reads 0, which keeps its entry in the list. Tablature chains are
    // named by their index, audio chains by the track text that the meter itself carries.
    for (std::size_t t = 0; t < core.chain_meters.size(); ++t)
        for (const auto& m : core.chain_meters[t])
            s.readouts.push_back({t, m.effect, m.cell ? m.cell->load() : 0.0f});
    for (const auto& m : core.master_chain_meters)
        s.master_readouts.push_back({m.effect, m.cell ? m.cell->load() : 0.0f});
    for (const auto& track : core.audio_chain_meters)
        for (const auto& m : track) s.audio_readouts.push_back({m.track, m.effect, m.cell ? m.cell->load() : 0.0f});

    s.recording = audio::engine_recording_active(engine);
    s.loudness.momentary = loudness_value(status.momentary.load(std::memory_order_relaxed));
    s.loudness.short_term = loudness_value(status.short_term.load(std::memory_order_relaxed));
    s.loudness.integrated = loudness_value(status.integrated.load(std::memory_order_relaxed));
    s.loudness.true_peak = loudness_value(status.true_peak.load(std::memory_order_relaxed));
    s.cpu = cpu_fraction(engine.device_status->cpu_permille.load(std::memory_order_relaxed));
    // The session gets the played position and the speed as a factor, 1.0 for 1000 per mille.
    if (session != nullptr)
        s.session = session->session_play_state(core, engine, *core.timeline, pos, static_cast<double>(speed) / 1000.0);
    return s;
}

namespace {

// Passing both ends makes lists of different lengths unequal instead of reading past the shorter
// one. Order counts too.
bool same_readouts(const std::vector<TabReadout>& a, const std::vector<TabReadout>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TabReadout& x, const TabReadout& y) {
        return x.track == y.track && x.effect == y.effect && x.value == y.value;
    });
}
bool same_readouts(const std::vector<MasterReadout>& a, const std::vector<MasterReadout>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MasterReadout& x, const MasterReadout& y) {
        return x.effect == y.effect && x.value == y.value;
    });
}
bool same_readouts(const std::vector<AudioReadout>& a, const std::vector<AudioReadout>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AudioReadout& x, const AudioReadout& y) {
        return x.track == y.track && x.effect == y.effect && x.value == y.value;
    });
}

// Everything but cpu; numbers compare as floating-point values, so NaN differs from itself.
bool same_but_cpu(const TransportSnapshot& a, const TransportSnapshot& b) {
    // A field added to TransportSnapshot has to be compared below as well, or a change to it alone
    // isn't sent while the transport is stopped.
    const auto& la = a.levels;
    const auto& lb = b.levels;
    const auto& ua = a.loudness;
    const auto& ub = b.loudness;
    return a.playing == b.playing && a.counting_in == b.counting_in && a.space == b.space && a.bar == b.bar &&
           a.seconds == b.seconds && a.bpm == b.bpm && a.pass == b.pass && la.tracks == lb.tracks &&
           la.inputs == lb.inputs && la.master == lb.master && la.audio == lb.audio && la.buses == lb.buses &&
           same_readouts(a.readouts, b.readouts) && a.recording == b.recording && ua.momentary == ub.momentary &&
           ua.short_term == ub.short_term && ua.integrated == ub.integrated && ua.true_peak == ub.true_peak &&
           same_readouts(a.master_readouts, b.master_readouts) && same_readouts(a.audio_readouts, b.audio_readouts) &&
           a.session == b.session;
}

}  // namespace

bool transport_changed(const TransportSnapshot& previous, const TransportSnapshot& next,
                       std::uint64_t elapsed_seconds, std::uint32_t elapsed_nanoseconds) {
    if (!same_but_cpu(previous, next)) return true;
    if (previous.cpu == next.cpu) return false;
    // The two parts are one duration, so the seconds are tested too: 1.2 s arrives as 1 and
    // 200,000,000, and the nanoseconds alone would look too short.
    return elapsed_seconds >= 1 || elapsed_nanoseconds >= 500'000'000;
}

std::string serialize_transport(const TransportSnapshot& snapshot) { return json::write_compact(snapshot); }

void transport_tick(App& app, Audio& audio, TransportEmitter& emitter, std::int64_t now_ns) {
    SessionHooks* session = audio.services().session;
    // Runs at each tick, even when no snapshot or event follows.
    if (session != nullptr) session->session_tick(app);
    std::optional<TransportSnapshot> snapshot;
    {
        // The lock ends with this block, so comparing and emitting don't hold it.
        auto core = audio.core.lock();
        snapshot = transport_snapshot(*core, session);
    }
    if (!snapshot) return;
    // While playing, or before anything was sent, the snapshot goes out without a comparison. The
    // first one after a stop differs from the last in its playing flag, so it is sent too.
    if (!snapshot->playing && emitter.previous) {
        // A clock behind the last emit counts as no time passed; cast to unsigned, a negative
        // value would become huge and pass the time limit.
        const std::int64_t elapsed = std::max<std::int64_t>(0, now_ns - emitter.last_emit_ns);
        if (!transport_changed(*emitter.previous, *snapshot, static_cast<std::uint64_t>(elapsed / 1'000'000'000),
                               static_cast<std::uint32_t>(elapsed % 1'000'000'000)))
            return;
    }
    // Emit reads the snapshot, so it must come before the move below. Since previous is set just
    // here, it is the last snapshot sent, and changes and elapsed time are measured from that, not
    // from the last tick.
    app.emit(kTransport, *snapshot);
    emitter.previous = std::move(snapshot);
    emitter.last_emit_ns = now_ns;
}

}  // namespace ortle::desktop
