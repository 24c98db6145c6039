// Rendering thread: no lock; no allocation except growing a list past its reserved room.
#include "ortle/audio/engine/apply_command.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/player/chain_calls.hpp"

namespace ortle::audio {
namespace {

// Adds or ends a touch in a list that never grows: a new touch takes the command's name, an ended
// one gives its name back to the command; a touch that finds the list full is dropped.
void touch(AudioTouchList& list, bool touching, std::uint64_t owner, std::uint64_t effect, std::string& name) {
    std::size_t found = list.count;
    for (std::size_t i = 0; i < list.count; ++i) {
        const AudioTouch& t = list.entries[i];
        if (t.track == owner && t.effect == effect && t.name == name) found = i;
    }
    if (!touching && found < list.count) {
        // The last entry takes the freed place.
        std::swap(list.entries[found], list.entries[list.count - 1]);
        std::swap(list.entries[list.count - 1].name, name);
        --list.count;
    } else if (touching && found == list.count && list.count < list.entries.size()) {
        AudioTouch& entry = list.entries[list.count++];
        entry.track = owner;
        entry.effect = effect;
        std::swap(entry.name, name);
    }
}

struct Applier {
    RenderState& state;
    SourceRack& rack;

    void publish_playing() const {
        if (state.shared) state.shared->playing.store(state.transport.playing ? 1 : 0, std::memory_order_relaxed);
    }

    // ---- the song and the transport ----
    void operator()(cmd::SetTimeline& c) {
        swap(state.timeline, c.timeline);
        state.sources_changed = true;
        rack.rack_notes_off(true);
        state.track_touches.count = 0;  // the names stay for the next touches
        Transport& t = state.transport;
        t.playing = false;
        t.loop_active = false;
        for (PracticeMix& mix : state.practice_mix) mix = PracticeMix{};
        t.written_order = t.settings.ignore_repeats;
        if (state.shared) state.shared->second_timeline.store(t.written_order ? 1 : 0, std::memory_order_relaxed);
        publish_playing();
        set_play_position(state, 0.0);
    }
    void operator()(cmd::Play& c) {
        const StartTracks tracks = StartTracks::of(c.tracks);
        if (state.link && state.link->start_stop_sync_enabled()) {
            // The start waits for the session's next quantum boundary; a later Play replaces it.
            state.synced_start.position = c.start;
            state.synced_start.tracks = tracks;
            request_link_start_at_next_quantum(state);
            return;
        }
        Transport& t = state.transport;
        t.playing = true;
        t.tracks = tracks;
        t.start_tick = c.start;
        publish_playing();
        set_play_position(state, c.start);
    }
    void operator()(cmd::Stop&) {
        Transport& t = state.transport;
        // Stopped with no start waiting: the session has nothing to hear.
        const bool waiting = state.synced_start.state == SyncedStart::State::Waiting;
        if (!t.playing) state.synced_start.state = SyncedStart::State::None;
        if ((t.playing || waiting) && state.link && state.link->start_stop_sync_enabled()) {
            LinkSession& link = *state.link;
            link.capture_audio_state();
            link.set_playing(false, link.clock_micros());
            link.commit_audio_state();
        }
        state.link_start = false;
        t.playing = false;
        publish_playing();
        rack.rack_notes_off(false);
        // A stop during the count-in leaves the position at the start.
        if (t.start_tick > t.position) set_play_position(state, t.start_tick);
    }
    void operator()(cmd::SetTransport& c) {
        Transport& t = state.transport;
        const bool was_active = t.loop_active;
        const double old_start = t.loop_start;
        const double old_end = t.loop_end;
        // A speed that is not a number keeps normal speed.
        t.speed = std::isnan(c.speed) ? 1.0 : std::clamp(c.speed, 0.25, 2.0);
        t.loop_start = c.loop_on ? std::max(c.loop_start, 0.0) : c.loop_start;
        t.loop_end = c.loop_end;
        t.loop_active = c.loop_on && t.loop_start < t.loop_end;
        t.settings = c;
        if (state.shared) state.shared->speed.store(static_cast<std::uint32_t>(std::lround(t.speed * 1000.0)),
                                                    std::memory_order_relaxed);
        const bool written = t.loop_active || c.ignore_repeats;
        if (written != t.written_order) {
            // The other timeline is played from its start.
            t.written_order = written;
            if (state.shared) state.shared->second_timeline.store(written ? 1 : 0, std::memory_order_relaxed);
            set_play_position(state, 0.0);
        } else if (t.loop_active && (!was_active || t.loop_start != old_start || t.loop_end != old_end) &&
                   t.playing && t.position >= t.loop_end) {
            set_play_position(state, t.loop_start);
        }
    }
    void operator()(cmd::SetTrackMix& c) {
        if (c.track >= kTabSlots) return;
        PracticeMix& mix = state.practice_mix[c.track];
        mix.mute = c.mute;
        mix.solo = c.solo;
        mix.volume_set = true;
        mix.volume = std::min<std::uint8_t>(c.volume, 127);
        mix.pan_set = c.pan.has_value();
        mix.pan = c.pan ? std::min<std::uint8_t>(*c.pan, 127) : 0;
    }
    void operator()(cmd::SetTrackLevels& c) { swap(state.level_offsets_db, c.level_offsets_db); }

    // ---- tablature slots ----
    void operator()(cmd::SetSource& c) {
        state.sources_changed = true;
        rack.rack_set_source(c.slot, c.source);
    }
    void operator()(cmd::SetTrackChain& c) {
        state.sources_changed = true;
        rack.rack_set_chain(c.slot, c.chain);
    }
    void operator()(cmd::SetTrackEffectParam& c) { rack.rack_set_param(c.slot, c.effect, c.name, c.value); }
    void operator()(cmd::SetTrackEffectBypass& c) { rack.rack_set_bypass(c.slot, c.effect, c.bypassed); }
    void operator()(cmd::TouchTrackEffectParam& c) {
        if (c.slot < kTabSlots) touch(state.track_touches, c.touching, c.slot, c.effect, c.name);
    }

    // ---- audio tracks ----
    EffectChain* audio_chain(std::uint64_t track) const {
        return track < state.audio_chains.size() ? state.audio_chains[track].get() : nullptr;
    }
    void reselect_rigs(std::uint64_t track) {
        if (track < state.rig_switchers.size()) state.rig_switchers[track].selection = RigSwitcher::Selection::Reselect;
    }
    void operator()(cmd::SetAudioChain& c) {
        if (c.track >= kAudioTracks) return;
        state.sources_changed = true;
        const auto track = static_cast<std::size_t>(c.track);
        if (state.audio_chains.size() < track + 1) state.audio_chains.resize(track + 1);
        swap(state.audio_chains[track], c.chain);
        reselect_rigs(c.track);
    }
    void operator()(cmd::SetAudioEffectParam& c) {
        if (EffectChain* chain = audio_chain(c.track); chain != nullptr && c.effect < chain_effect_count(*chain)) {
            chain_effect(*chain, c.effect).set_param(c.name, c.value);
        }
    }
    void operator()(cmd::SetAudioEffectBypass& c) {
        if (EffectChain* chain = audio_chain(c.track)) chain_set_bypass(*chain, c.effect, c.bypassed);
    }
    void operator()(cmd::TouchAudioEffectParam& c) {
        if (c.track < kAudioTracks) touch(state.audio_touches, c.touching, c.track, c.effect, c.name);
    }
    void operator()(cmd::SetAudioTracks& c) {
        state.sources_changed = true;
        swap(state.audio_tracks, c.tracks);
    }
    void operator()(cmd::SetAudioRigs& c) {
        if (c.track >= kAudioTracks || !c.rigs) return;
        const auto track = static_cast<std::size_t>(c.track);
        if (state.rig_switchers.size() < track + 1) state.rig_switchers.resize(track + 1);
        rig_set_rigs(state.rig_switchers[track], *c.rigs, 0);
    }
    void operator()(cmd::SetAudioRigSections& c) {
        if (c.track < state.rig_switchers.size()) {
            rig_set_sections(state.rig_switchers[static_cast<std::size_t>(c.track)], c.default_entry, c.sections);
        }
    }

    // ---- the master ----
    void operator()(cmd::SetMasterChain& c) {
        state.sources_changed = true;
        swap(state.master_chain, c.chain);
        state.master_chain_changed = true;
    }
    void operator()(cmd::SetMasterEffectParam& c) {
        if (state.master_chain && c.effect < chain_effect_count(*state.master_chain)) {
            chain_effect(*state.master_chain, c.effect).set_param(c.name, c.value);
            if (state.buses) rearm(state.buses->master_effect_lanes, c.effect, c.name);
        }
    }

    // ---- buses ----
    // The lanes of the parameter send their value again at the next chunk.
    static void rearm(const std::vector<EffectLane>& lanes, std::uint64_t effect, std::string_view name) {
        for (const EffectLane& lane : lanes) {
            if (lane.effect == effect && lane.param == name) lane.last.store(std::numeric_limits<float>::quiet_NaN());
        }
    }
    void operator()(cmd::SetBuses& c) {
        state.sources_changed = true;
        bus_mixer_fit(state.bus_mixer, c.buses ? c.buses->buses.size() : 0);
        swap(state.buses, c.buses);
    }
    void operator()(cmd::SetBusChain& c) {
        state.sources_changed = true;
        bus_set_chain(state.bus_mixer, c.bus < kBuses ? static_cast<std::size_t>(c.bus) : kBuses, c.chain);
    }
    void operator()(cmd::SetBusEffectParam& c) {
        auto& chains = state.bus_mixer.bus_chains;
        if (c.bus >= chains.size() || !chains[c.bus] || c.effect >= chain_effect_count(*chains[c.bus])) return;
        chain_effect(*chains[c.bus], c.effect).set_param(c.name, c.value);
        if (state.buses && c.bus < state.buses->buses.size()) rearm(state.buses->buses[c.bus].effect_lanes, c.effect, c.name);
    }

    // ---- owned players and links ----
    void operator()(cmd::SetMidiClock& c) { swap(state.midi_clock, c.clock); }
    void operator()(cmd::SetMidiInput& c) { swap(state.midi_input, c.input); }
    void operator()(cmd::SetLiveMidiEffects& c) {
        rack.rack_notes_off(false);
        swap(state.live_player, c.player);
    }
    void operator()(cmd::SetPlayAlong& c) { swap(state.play_along, c.link); }
    void operator()(cmd::SetLink& c) {
        swap(state.link, c.session);
        state.synced_start.state = SyncedStart::State::None;
        state.link_start = false;
    }

    // Commands whose state belongs to parts of the engine not wired here yet change nothing.
    template <class Other>
    void operator()(Other&) {}
};

}  // namespace

void apply_engine_command(RenderState& state, EngineCommand& command, SourceRack& rack) {
    std::visit(Applier{state, rack}, command.payload);
}

}  // namespace ortle::audio
