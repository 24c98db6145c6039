// Rendering thread (an audio thread): no lock; no allocation except growing a list past its reserved room.
#include "ortle/audio/engine/apply_command.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ortle/audio/device/realtime.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/engine/channel_setup.hpp"
#include "ortle/audio/engine/preview_notes.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/graph/feed_only.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/player/chain_calls.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {
namespace {

// The chain table's runs are as long as the engine's index spaces.
static_assert(cmd::kChainRackSlots == kRackSlots && cmd::kChainAudioTracks == kAudioTracks &&
              cmd::kChainBuses == kBuses && cmd::kChainRackSlots == kPlayerSlots);

// A chain being installed: its plug-in bridges wait for their hosts' results (within the
// rendering thread's deadline), so that no chunk passes unprocessed while the host keeps up.
void wait_for_hosts(EffectChain* chain) {
    if (chain == nullptr) return;
    for (std::size_t i = 0; i < chain_effect_count(*chain); ++i) chain_effect(*chain, i).set_wait_for_host(true);
}

// A chain that replaced `outgoing`: each of its processors may carry on the sound of one of the
// outgoing chain's (a reloaded plug-in's bridge fading from the instance it replaces).
void hand_over(EffectChain* incoming, EffectChain* outgoing) {
    if (incoming == nullptr || outgoing == nullptr) return;
    for (std::size_t i = 0; i < chain_effect_count(*incoming); ++i) {
        Effect& effect = chain_effect(*incoming, i);
        for (std::size_t j = 0; j < chain_effect_count(*outgoing); ++j) {
            if (effect.continue_from(chain_effect(*outgoing, j))) break;
        }
    }
}

// Adds or ends a touch in a list that never grows; a touch that finds the list full is dropped.
void touch(AudioTouchList& list, bool touching, std::uint64_t owner, std::uint64_t effect, ParamIndex param_index) {
    std::size_t found = list.count;
    for (std::size_t i = 0; i < list.count; ++i) {
        const AudioTouch& t = list.entries[i];
        if (t.track == owner && t.effect == effect && t.param_index == param_index) found = i;
    }
    if (!touching && found < list.count) {
        // The last entry takes the freed place.
        list.entries[found] = list.entries[list.count - 1];
        --list.count;
    } else if (touching && found == list.count && list.count < list.entries.size()) {
        list.entries[list.count++] = AudioTouch{owner, effect, param_index};
    }
}

// The slots (below 64) a listener does not hear: left out of the play subset, muted, or dropped
// by a solo or a cue mix unless they feed a heard instrument. (The audio tracks' own solo flags
// come with the audio-track set, which the block render reads.)
std::uint64_t silenced_slots(RenderState& state) {
    SongPlayer& player = state.player;
    const PlaySubset subset = player.transport.subset;
    std::array<std::uint16_t, kPlayerSlots> listed{};
    std::size_t listed_count = 0;
    for (std::uint16_t i = 0; i < kPlayerSlots && subset.present; ++i) {
        if (subset.plays(i)) listed[listed_count++] = i;
    }
    const BusGraph* graph = state.buses.get();
    FeedOnlyInputs inputs;
    inputs.slot_mute = player.mixer.mute;
    inputs.slot_solo = player.mixer.solo;
    if (subset.present) inputs.play_subset = std::span<const std::uint16_t>(listed.data(), listed_count);
    inputs.graph = graph;
    const FeedOnlyMasks masks = feed_only_masks(inputs);

    SlotAudibility now;
    now.other_solo = graph != nullptr && graph->cue_mask != 0;
    for (std::size_t i = 0; graph != nullptr && i < kPlayerSlots && i < graph->slot_reach.size(); ++i) {
        if ((graph->slot_reach[i] & graph->cue_mask) != 0) now.cue_slots |= std::uint64_t{1} << i;
    }
    now.feed_only_slots = masks.direct_slots | masks.slots_via_buses;
    const SlotAudibility kept = std::exchange(player.audibility, now);
    std::uint64_t silenced = 0;
    for (std::uint16_t i = 0; i < kPlayerSlots; ++i) {
        if (!subset.plays(i) || !slot_audible(player, i)) silenced |= std::uint64_t{1} << i;
    }
    player.audibility = kept;
    return silenced;
}

struct Applier {
    RenderState& state;
    SourceRack& rack;

    SongPlayer& player() const { return state.player; }
    Transport& transport() const { return state.player.transport; }
    const Timeline* timeline() const { return active_timeline(state.player.transport); }

    // Every reset of the MIDI clock output: its beat clock stops (a Stop is queued when it ran)
    // and timecode sends a full frame next.
    static void reset_clock(MidiClock& clock) { reset_midi_clock(clock, instant_from_nanos(monotonic_ns())); }
    void reset_clock() const {
        if (player().midi_clock) reset_clock(*player().midi_clock);
    }

    // ---- the song and the transport ----
    void operator()(cmd::SetTimeline& c) {
        reset_session_for(c.timeline.get());
        state.sources_changed = true;
        rack.rack_notes_off(true);
        rack.rack_resize(c.timeline ? part_count(c.timeline->main) : 0, c.added_sources);
        for (std::size_t slot = 0; slot < kRackSlots; ++slot) state.chains.set_rack(slot, rack.chain(slot) != nullptr);
        player().touches.count = 0;  // the names stay for the next touches
        reset_clock();
        Transport& t = transport();
        t.playing = false;
        t.loop_active = false;
        PracticeMixer& mixer = player().mixer;
        mixer.mute.fill(0);
        mixer.solo.fill(0);
        mixer.volume_override.fill(std::nullopt);
        mixer.pan_override.fill(std::nullopt);
        if (state.shared && c.timeline) {
            state.shared->timeline_generation.store(c.timeline->generation, std::memory_order_relaxed);
        }
        // The replaced pair goes back in the command; the automation values are rebuilt, all unset.
        c.timeline = install_timeline(player(), std::move(c.timeline));
        t.written_order = t.ignore_repeats;
        locate_to(0.0);
    }
    void operator()(cmd::Play& c) {
        state.player_hooks.reset_loudness();
        reset_clock();
        const PlaySubset tracks = PlaySubset::of(c.tracks);
        if (state.link && state.link->start_stop_sync_enabled()) {
            // The start waits for the session's next quantum boundary; a later Play replaces it.
            state.synced_start.position = c.start;
            state.synced_start.tracks = tracks;
            request_link_start_at_next_quantum(state);
            return;
        }
        start_playback(player(), c.start, tracks, rack);
        publish_transport(state);
    }
    void operator()(cmd::Stop&) {
        reset_clock();
        Transport& t = transport();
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
        if (session().active()) {
            silence_session();
            session().status_step(player());
        }
        rack.rack_notes_off(false);
        // A stop during the count-in leaves the position at the start.
        if (t.start_tick > t.position) t.position = t.start_tick;
        publish_transport(state);
    }
    // A new song keeps the launched clips only while playing one with as many parts; otherwise
    // every busy session track stops, and with another part count every track starts afresh.
    void reset_session_for(const TimelinePair* next) {
        const TimelinePair* now = transport().timeline.get();
        if (now != nullptr && next != nullptr && part_count(now->main) == part_count(next->main) &&
            transport().playing) {
            return;
        }
        Session& s = session();
        for (std::uint16_t t = 0; t < kSessionTracks; ++t) {
            if (s.tracks[t].busy()) s.silence_track(player(), t, rack);
        }
        if (now == nullptr || next == nullptr || part_count(now->main) != part_count(next->main)) {
            for (SessionTrack& st : s.tracks) {
                s.release(st.recording.buffer);
                st.recording.state = 2;
                st.recording.clip_id = -1;
                st.arrangement = 1;
                st.held_launch = -1;
                st.needs_reset = true;
            }
            s.value.reset();
            if (state.shared) state.shared->session_status.session_value.store(0.0, std::memory_order_relaxed);
        }
        s.scene.kind = 2;
        s.status_step(player());
    }

    // Puts the player at a tick of the active timeline; without a pair only the sources fall
    // silent and the position goes to the tick.
    void locate_to(double tick) {
        locate(player(), tick, rack);
        if (!transport().timeline) {
            transport().position = tick;
            transport().start_tick = tick;
        }
        publish_transport(state);
    }
    // The play position carried over into the other timeline: the first time it plays the same
    // song place, else that timeline's end (or its start for a position at 0).
    double converted_position(bool to_written) const {
        const TimelinePair& pair = *transport().timeline;
        const Timeline& from = to_written ? pair.main : pair.written;
        const Timeline& to = to_written ? pair.written : pair.main;
        const double song = core::played_to_song_position(play_order(from), std::max(transport().position, 0.0)).tick;
        const std::optional<double> first = core::first_played_time(play_order(to), song);
        if (first) return *first;
        return song > 0 ? double(end_tick(to)) : 0.0;
    }
    void operator()(cmd::SetTransport& c) {
        Transport& t = transport();
        const bool was_active = t.loop_active;
        const double old_start = t.loop_start;
        const double old_end = t.loop_end;
        // A speed that is not a number keeps normal speed.
        t.speed = std::isnan(c.speed) ? 1.0 : std::clamp(c.speed, 0.25, 2.0);
        t.loop_start = c.loop_on ? std::max(c.loop_start, 0.0) : c.loop_start;
        t.loop_end = c.loop_end;
        t.loop_active = c.loop_on && t.loop_start < t.loop_end;
        t.count_in_bars = std::min<std::uint32_t>(c.count_in_bars, 8);
        t.count_in_volume = c.count_in_volume;
        t.metronome_on = c.metronome;
        t.accent_on = c.metronome_accent;
        t.ignore_repeats = c.ignore_repeats;
        t.metronome_sound = c.metronome_sound;
        t.stretch_quality = c.stretch_quality;
        t.metronome_volume = std::min<std::uint8_t>(c.metronome_volume, 127);
        if (state.shared) state.shared->speed.store(static_cast<std::uint32_t>(std::lround(t.speed * 1000.0)),
                                                    std::memory_order_relaxed);
        const bool written = t.loop_active || c.ignore_repeats;
        if (written != t.written_order) {
            const double target = t.timeline ? converted_position(written) : 0.0;
            t.written_order = written;
            locate_to(target);
        } else if (t.loop_active && (!was_active || t.loop_start != old_start || t.loop_end != old_end) &&
                   t.playing && t.position >= t.loop_end) {
            locate_to(t.loop_start);
        }
    }
    void operator()(cmd::SetTrackMix& c) {
        if (c.track >= kPlayerSlots) return;
        const std::uint16_t slot = c.track;
        const std::uint64_t silenced_before = silenced_slots(state);
        PracticeMixer& mixer = player().mixer;
        mixer.mute[slot] = c.mute ? 1 : 0;
        mixer.solo[slot] = c.solo ? 1 : 0;
        mixer.volume_override[slot] = std::min<std::uint8_t>(c.volume, 127);
        std::optional<std::uint8_t>& pan = mixer.pan_override[slot];
        bool pan_changed = false;
        bool pan_cleared = false;
        if (c.pan) {
            const std::uint8_t value = std::min<std::uint8_t>(*c.pan, 127);
            pan_changed = !pan || *pan != value;
            pan = value;
        } else {
            pan_changed = pan_cleared = pan.has_value();
            pan.reset();
        }
        const Timeline* t = timeline();
        if (t != nullptr && slot < part_count(*t)) {
            // The song's own pan comes back when the override goes.
            const std::optional<std::uint8_t> send_pan = pan_cleared ? song_pan_at_position(player(), slot) : pan;
            send_channel_mix(rack, slot, track_channels(player(), slot), track_channel_volume(player(), slot), send_pan);
        }
        rearm_mixer_lane(slot, "volume");
        if (pan_changed) rearm_mixer_lane(slot, "pan");
        // Tracks this change silences stop sounding at once, on every source.
        const std::uint64_t newly = silenced_slots(state) & ~silenced_before;
        for (std::uint16_t i = 0; t != nullptr && i < kPlayerSlots; ++i) {
            if (((newly >> i) & 1u) == 0) continue;
            for (const std::uint8_t channel : track_channels(player(), i)) {
                rack.rack_midi(std::nullopt, channel, kControlStatus, 123, 0);
            }
        }
    }
    void operator()(cmd::SetTrackLevels& c) {
        // The list stays in the command; offsets past it count as none.
        PracticeMixer& mixer = player().mixer;
        for (std::size_t i = 0; i < kPlayerSlots; ++i) {
            mixer.level_offset_db[i] = i < c.level_offsets_db.size() ? c.level_offsets_db[i] : 0.0f;
        }
        const Timeline* t = timeline();
        if (t == nullptr) return;
        for (std::size_t part = 0; part < part_count(*t); ++part) {
            const std::span<const std::uint8_t> channels = track_channels(player(), part);
            if (channels.empty()) continue;
            rack.rack_setup_midi(static_cast<std::uint16_t>(part), channels.front(), kControlStatus, 7,
                                 track_channel_volume(player(), part));
        }
    }
    void operator()(cmd::PreviewNote& c) {
        const Timeline* t = timeline();
        if (t == nullptr || c.track >= part_count(*t)) return;
        const std::span<const std::uint8_t> channels = track_channels(player(), c.track);
        if (channels.empty()) return;
        for (PreviewVoice& voice : state.preview_voices) {
            if (voice.remaining != 0) continue;
            const std::uint8_t note = std::min<std::uint8_t>(c.note, 127);
            rack.rack_note(c.track, channels.front(), note, kPreviewVelocity, c.string_index);
            voice.remaining = preview_samples(state.sample_rate_f);
            voice.track = c.track;
            voice.channel = channels.front();
            voice.note = note;
            return;
        }
        // Every voice sounds: the preview is dropped.
    }

    // ---- automation values of the tablature tracks ----
    // The track's lanes that `matches` names send their value again at the next segment.
    template <class Match>
    void rearm_track_lanes(std::size_t track, Match&& matches) {
        const Timeline* t = timeline();
        if (t == nullptr || track >= t->track_lanes.size()) return;
        const std::vector<TrackLane>& lanes = t->track_lanes[track];
        const std::span<float> values = track_lane_values(player(), track);
        for (std::size_t j = 0; j < lanes.size() && j < values.size(); ++j) {
            if (matches(lanes[j])) values[j] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    void rearm_mixer_lane(std::size_t track, std::string_view name) {
        rearm_track_lanes(track, [&](const TrackLane& lane) { return !lane.effect && lane.param == name; });
    }
    void rearm_effect_lanes(std::size_t track, std::uint64_t effect, ParamIndex param_index) {
        rearm_track_lanes(track, [&](const TrackLane& lane) {
            return lane.effect == effect && lane.param_index == param_index;
        });
    }

    // ---- tablature slots ----
    void operator()(cmd::SetSource& c) {
        state.sources_changed = true;
        rack.rack_set_source(c.slot, c.source);
        reset_track_channels(player(), rack, c.slot);
    }
    void operator()(cmd::SetTrackChain& c) {
        state.sources_changed = true;
        wait_for_hosts(c.chain.get());
        rack.rack_set_chain(c.slot, c.chain);
        hand_over(rack.chain(c.slot), c.chain.get());
        state.chains.set_rack(c.slot, rack.chain(c.slot) != nullptr);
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
        wait_for_hosts(c.chain.get());
        swap(state.audio_chains[track], c.chain);
        hand_over(state.audio_chains[track].get(), c.chain.get());
        state.chains.set_audio(track, static_cast<bool>(state.audio_chains[track]));
        reselect_rigs(c.track);
    }
    void operator()(cmd::SetAudioTracks& c) {
        state.sources_changed = true;
        carry_lane_values(state.audio_tracks.get(), c.tracks.get());
        swap(state.audio_tracks, c.tracks);
    }
    // Of the outgoing set's parameter lanes that sent a value: one that the incoming set still has
    // (same effect and parameter) hands the value on; one that is gone gives its parameter back
    // its base value, and the track's rigs choose again, since the lane may have overridden them.
    void carry_lane_values(const AudioTrackSet* outgoing, const AudioTrackSet* incoming) {
        if (outgoing == nullptr) return;
        for (std::size_t i = 0; i < outgoing->tracks.size(); ++i) {
            const AudioTrackEntry* next = incoming != nullptr && i < incoming->tracks.size() ? &incoming->tracks[i] : nullptr;
            for (const ParamLane& lane : outgoing->tracks[i].param_lanes) {
                const float sent = lane.cache.load();
                if (std::isnan(sent)) continue;
                const ParamLane* kept = nullptr;
                if (next != nullptr) {
                    for (const ParamLane& other : next->param_lanes) {
                        if (other.effect == lane.effect && other.name == lane.name) {
                            kept = &other;
                            break;
                        }
                    }
                }
                if (kept != nullptr) {
                    kept->cache.store(sent);
                    continue;
                }
                if (EffectChain* chain = audio_chain(i); chain != nullptr && lane.has_default &&
                                                         lane.effect < chain_effect_count(*chain)) {
                    chain_effect(*chain, lane.effect).set_param(lane.param_index, lane.default_value);
                }
                reselect_rigs(i);
            }
        }
    }
    void operator()(cmd::SetAudioRigs& c) {
        if (c.track >= kAudioTracks || !c.rigs) return;
        const auto track = static_cast<std::size_t>(c.track);
        if (state.rig_switchers.size() < track + 1) state.rig_switchers.resize(track + 1);
        for (Owned<EffectChain>& rig : c.rigs->rigs) wait_for_hosts(rig.get());
        rig_set_rigs(state.rig_switchers[track], *c.rigs, 0);
        // The command holds the rigs replaced now.
        for (const Owned<EffectChain>& rig : state.rig_switchers[track].rigs)
            for (const Owned<EffectChain>& old : c.rigs->rigs) hand_over(rig.get(), old.get());
    }
    void operator()(cmd::SetAudioRigSections& c) {
        if (c.track < state.rig_switchers.size()) {
            rig_set_sections(state.rig_switchers[static_cast<std::size_t>(c.track)], c.default_entry, c.sections);
        }
    }

    // ---- the master ----
    void operator()(cmd::SetMasterChain& c) {
        state.sources_changed = true;
        wait_for_hosts(c.chain.get());
        swap(state.master_chain, c.chain);
        hand_over(state.master_chain.get(), c.chain.get());
        state.chains.set_master(static_cast<bool>(state.master_chain));
        state.master_chain_changed = true;
    }
    // ---- buses ----
    // The lanes of the parameter send their value again at the next chunk.
    static void rearm(const std::vector<EffectLane>& lanes, std::uint64_t effect, ParamIndex param_index) {
        for (const EffectLane& lane : lanes) {
            if (lane.effect == effect && lane.param_index == param_index) {
                lane.last.store(std::numeric_limits<float>::quiet_NaN());
            }
        }
    }
    void operator()(cmd::SetBuses& c) {
        state.sources_changed = true;
        bus_mixer_fit(state.bus_mixer, c.buses ? c.buses->buses.size() : 0);
        swap(state.buses, c.buses);
    }
    void operator()(cmd::SetBusChain& c) {
        state.sources_changed = true;
        wait_for_hosts(c.chain.get());
        const std::size_t bus = c.bus < kBuses ? static_cast<std::size_t>(c.bus) : kBuses;
        bus_set_chain(state.bus_mixer, bus, c.chain);
        if (bus < state.bus_mixer.bus_chains.size()) {
            hand_over(state.bus_mixer.bus_chains[bus].get(), c.chain.get());
            state.chains.set_bus(bus, static_cast<bool>(state.bus_mixer.bus_chains[bus]));
        }
    }
    // ---- effect parameters and bypass flags, on a chain of any kind ----
    // One lookup in the flat chain table finds where the chain lives and whether one is built
    // there (a parameter or flag for a chain not built is dropped). Rack slots take the change
    // through the rack (which keeps it in order with the chunks it renders ahead, and wakes a
    // sleeping slot); the other chains are changed in place. The automation lanes of the parameter
    // send their value again at the next segment or chunk.
    EffectChain* own_chain(ChainEntry entry) const {
        switch (entry.home) {
            case ChainHome::Audio: return audio_chain(entry.index);
            case ChainHome::Bus: {
                const auto& chains = state.bus_mixer.bus_chains;
                return entry.index < chains.size() ? chains[entry.index].get() : nullptr;
            }
            case ChainHome::Master: return state.master_chain.get();
            case ChainHome::None:
            case ChainHome::Rack: break;
        }
        return nullptr;
    }
    const std::vector<EffectLane>* effect_lanes(ChainEntry entry) const {
        if (!state.buses) return nullptr;
        if (entry.home == ChainHome::Master) return &state.buses->master_effect_lanes;
        if (entry.home == ChainHome::Bus && entry.index < state.buses->buses.size()) {
            return &state.buses->buses[entry.index].effect_lanes;
        }
        return nullptr;
    }
    void operator()(cmd::SetEffectParam& c) {
        const ChainEntry entry = state.chains.at(c.chain);
        if (!entry.built) return;
        if (entry.home == ChainHome::Rack) {
            rack.rack_set_param(entry.index, c.effect, c.param_index, c.value);
            rearm_effect_lanes(entry.index, c.effect, c.param_index);
            return;
        }
        EffectChain* chain = own_chain(entry);
        if (chain == nullptr || c.effect >= chain_effect_count(*chain)) return;
        chain_effect(*chain, c.effect).set_param(c.param_index, c.value);
        if (const std::vector<EffectLane>* lanes = effect_lanes(entry)) rearm(*lanes, c.effect, c.param_index);
    }
    void operator()(cmd::SetEffectBypass& c) {
        const ChainEntry entry = state.chains.at(c.chain);
        if (!entry.built) return;
        if (entry.home == ChainHome::Rack) {
            rack.rack_set_bypass(entry.index, c.effect, c.bypassed);
        } else if (EffectChain* chain = own_chain(entry)) {
            chain_set_bypass(*chain, c.effect, c.bypassed);
        }
    }
    // A touch belongs to the place's automation lanes, not to the chain built there: it is kept
    // while the chain is rebuilt.
    void operator()(cmd::TouchEffectParam& c) {
        const ChainEntry entry = state.chains.at(c.chain);
        if (entry.home == ChainHome::Audio) {
            touch(state.audio_touches, c.touching, entry.index, c.effect, c.param_index);
            return;
        }
        if (entry.home != ChainHome::Rack) return;
        TouchList& touches = player().touches;
        if (!c.touching) {
            // The lanes take the parameter back from the user.
            if (touches.remove(entry.index, c.effect, c.param_index)) {
                rearm_effect_lanes(entry.index, c.effect, c.param_index);
            }
        } else if (!touches.contains(entry.index, c.effect, c.param_index)) {
            (void)touches.add(entry.index, c.effect, c.param_index);  // a full list drops the touch
        }
    }

    // Tags no record takes any more.
    template <std::uint8_t Tag>
    void operator()(cmd::Unused<Tag>&) {}

    // ---- owned players and links ----
    void operator()(cmd::SetMidiClock& c) {
        reset_clock();  // the outgoing clock stops its peers first
        swap(player().midi_clock, c.clock);
    }
    void operator()(cmd::SetMidiInput& c) {
        // An input that played its track's source leaves no note hanging there.
        if (state.midi_input && state.midi_input->thru != 0) rack.rack_notes_off(false);
        swap(state.midi_input, c.input);
    }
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

    // The clip-launcher session's commands: the session keeps its own state and carries them out
    // (the song player reaches it through `player.session`). Until it is there they change
    // nothing; the record goes back whole.
    // ---- the clip-launcher session ----
    Session& session() const { return state.session; }

    void operator()(cmd::SessionCommand& c) {
        std::visit([this](auto& sub) { session_command(sub); }, c.command);
        session().status_step(player());
    }

    static SessionAction play_action(std::shared_ptr<const SessionClip> clip, std::int32_t id, bool repeat) {
        SessionAction action;
        action.kind = ActionKind::Play;
        action.clip = std::move(clip);
        action.clip_id = id;
        action.repeat = repeat;
        return action;
    }
    static SessionAction follow_up(std::shared_ptr<const SessionClip> clip, std::int32_t id, bool switching) {
        SessionAction action;
        action.kind = ActionKind::FollowUp;
        action.mode = switching ? FollowUpMode::Switch : FollowUpMode::KeepPlaying;
        action.clip = std::move(clip);
        action.clip_id = id;
        return action;
    }
    // Whether the track's pending play of `id` has not started yet.
    bool queued_play(std::uint16_t track, std::int32_t id) const {
        const SessionAction& pending = session().tracks[track].pending;
        return pending.kind == ActionKind::Play && pending.clip_id == id;
    }

    void session_command(cmd::LaunchClip& c) {
        const std::optional<std::uint16_t> track = c.track.session_track();
        if (!track || !c.clip) return;
        const std::uint16_t t = *track;
        Session& s = session();
        SessionTrack& st = s.tracks[t];
        const bool pressed = (c.flags & 1u) != 0;
        const std::uint8_t mode = c.clip->launch_mode;
        const std::uint32_t bars = mode == 3 ? 0 : c.clip->head.count_in_bars;
        const std::uint8_t quantise = c.clip->quantise != kUseDefaultQuantise ? c.clip->quantise : s.default_quantise;
        const auto id = static_cast<std::int32_t>(c.launch_id);
        if (pressed) start_for_launch(player(), bars, rack);
        if (st.recording.active()) {
            if (pressed) {
                const bool switching = st.recording.clip_id != id;
                s.schedule(player(), t, quantise, follow_up(std::move(c.clip), id, switching), 0);
            }
            return;
        }
        switch (mode) {
            case 1:
            case 3:
                if (pressed) {
                    st.held_launch = c.launch_id;
                    s.schedule(player(), t, quantise, play_action(std::move(c.clip), id, mode == 3), bars);
                } else if (st.held_launch == std::int64_t{c.launch_id}) {
                    st.held_launch = -1;
                    if (queued_play(t, id)) {
                        s.clear_action(st.pending);
                    } else {
                        s.stop_track(player(), t, false);
                    }
                }
                break;
            case 2:
                if (!pressed) break;
                if (queued_play(t, id)) {
                    s.clear_action(st.pending);
                } else if (st.voice.state == VoiceState::Playing && st.voice.clip_id == id) {
                    s.stop_track(player(), t, false);
                } else {
                    s.schedule(player(), t, quantise, play_action(std::move(c.clip), id, false), bars);
                }
                break;
            default:
                if (pressed) s.schedule(player(), t, quantise, play_action(std::move(c.clip), id, false), bars);
                break;
        }
    }
    void session_command(cmd::StopTrack& c) {
        if (const auto track = c.track.session_track()) session().stop_track(player(), *track, false);
    }
    // Ends every busy session track at once: recordings report, voices and pending actions go.
    void silence_session() {
        Session& s = session();
        for (std::uint16_t t = 0; t < kSessionTracks; ++t) {
            if (!s.tracks[t].busy()) continue;
            s.finish_recording(player(), t);
            s.silence_track(player(), t, rack);
        }
        s.scene.kind = 2;
    }
    void session_command(cmd::StopAll&) { silence_session(); }
    void session_command(cmd::LaunchScene& c) {
        Session& s = session();
        std::uint32_t bars = 0;
        for (const cmd::SceneEntry& entry : c.entries) {
            if (entry.kind == 2) break;
            if (entry.clip) bars = std::max(bars, entry.clip->head.count_in_bars);
        }
        start_for_launch(player(), bars, rack);
        for (cmd::SceneEntry& entry : c.entries) {
            if (entry.kind == 2) break;
            const cmd::TrackRef ref = entry.kind == 0 ? cmd::TrackRef::tab(entry.index) : cmd::TrackRef::audio(entry.index);
            const std::optional<std::uint16_t> track = ref.session_track();
            if (!track) continue;  // the clip goes back with the command
            const auto id = static_cast<std::int32_t>(entry.launch_id);
            SessionTrack& st = s.tracks[*track];
            if (!entry.clip) {
                s.stop_track(player(), *track, false);
            } else {
                const std::uint8_t q = entry.clip->quantise != kUseDefaultQuantise ? entry.clip->quantise : s.default_quantise;
                if (st.recording.active()) {
                    const bool switching = st.recording.clip_id != id;
                    s.schedule(player(), *track, q, follow_up(std::move(entry.clip), id, switching), 0);
                } else {
                    s.schedule(player(), *track, q, play_action(std::move(entry.clip), id, false), bars);
                }
            }
        }
        if (c.meter_change || c.kind != 0) {
            const Transport& t = transport();
            const double from = std::max(t.position, t.start_tick);
            double due = from;
            const Timeline* tl = timeline();
            if (tl != nullptr && (t.playing || t.position >= t.start_tick)) {
                due = next_launch_tick(*tl, t.bar_grid, from, s.default_quantise);
            }
            s.scene = {static_cast<std::uint8_t>(c.kind == 1 ? 1 : 0), c.tempo, due, c.meter_change, c.numerator,
                       c.denominator};
        }
    }
    void session_command(cmd::BackToArrangement&) {
        Session& s = session();
        for (std::uint16_t t = 0; t < kSessionTracks; ++t) {
            SessionTrack& st = s.tracks[t];
            if (st.busy()) {
                s.finish_recording(player(), t);
                s.silence_track(player(), t, rack);
            }
            if (t < kPlayerSlots && st.arrangement == 0) {
                reset_track_channels(player(), rack, t);
                for (float& value : track_lane_values(player(), t)) value = std::numeric_limits<float>::quiet_NaN();
            }
            st.arrangement = 1;
            st.held_launch = -1;
        }
        s.scene.kind = 2;
        s.value.reset();
        if (state.shared) state.shared->session_status.session_value.store(0.0, std::memory_order_relaxed);
        SessionEvent event;
        event.kind = SessionEventKind::BackToArrangement;
        event.tick = std::max(transport().position, transport().start_tick);
        (void)s.push_event(event);  // a full ring drops it
    }
    void session_command(cmd::SetLaunchQuantise& c) { session().default_quantise = c.quantise; }
    void session_command(cmd::RecordSlot& c) {
        const std::optional<std::uint16_t> track = c.track.session_track();
        if (!track) return;
        start_for_launch(player(), 0, rack);
        Session& s = session();
        if (s.tracks[*track].busy()) return;  // the payload goes back with the command
        SessionAction action;
        action.kind = ActionKind::Record;
        action.clip = std::move(c.clip);
        action.clip_id = static_cast<std::int32_t>(c.value);
        action.data_word = std::uint32_t{c.first} | (std::uint32_t{c.second} << 16);
        action.buffer.reset(c.notes.release());
        s.schedule(player(), *track, s.default_quantise, std::move(action), 0);
    }
    // Only the named track's voice takes the new material: launch ids are rows, so other tracks
    // playing the same row keep their own clips.
    void session_command(cmd::UpdateClips& c) {
        const std::optional<std::uint16_t> track = c.track.session_track();
        if (!c.clip || !track) return;  // the clip goes back with the command
        Session& s = session();
        ClipVoice& voice = s.tracks[*track].voice;
        if (voice.state == VoiceState::Idle || voice.clip_id != static_cast<std::int32_t>(c.clip_id)) return;
        voice.length = std::max(c.clip->length, 1.0);
        voice.looping = c.clip->looping;
        if (voice.position >= voice.length) voice.position = std::fmod(voice.position, voice.length);
        if (const EventClipContent* content = c.clip->events()) {
            const auto it = std::upper_bound(content->events.begin(), content->events.end(), voice.position - 1e-6,
                                             [](double t, const ClipEvent& e) { return t < e.time; });
            voice.cursor = static_cast<std::size_t>(it - content->events.begin());
        }
        std::shared_ptr<const SessionClip> replaced = std::exchange(voice.clip, c.clip);
        s.release(replaced);
    }
    void session_command(cmd::SetSessionEvents& c) { std::swap(session().events, c.ring); }

    // The latency ping is armed in the block render's ping state; its answer starts as pending
    // with the ping's id.
    void operator()(cmd::StartLatencyPing& c) {
        if (state.shared) state.shared->ping_result.store(ping_answer(c.ping_id, kPingPending), std::memory_order_relaxed);
        if (state.graph) start_latency_ping(*state.graph, c.track, c.input_pair, c.ping_id);
    }
};

}  // namespace

void apply_engine_command(RenderState& state, EngineCommand& command, SourceRack& rack) {
    std::visit(Applier{state, rack}, command.payload);
}

}  // namespace ortle::audio
