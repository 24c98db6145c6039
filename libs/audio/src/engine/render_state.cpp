// Partly audio-thread code: what the audio thread calls here never locks or does I/O, and allocates
// only for a block longer than any before.
#include "ortle/audio/engine/render_state.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/audio/device/realtime.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/player/chain_calls.hpp"

namespace ortle::audio {

// Looks only at the first count entries, and all three keys must match.
bool AudioTouchList::contains(std::uint64_t track, std::uint64_t effect, ParamIndex param_index) const {
    for (std::size_t i = 0; i < count; ++i) {
        const AudioTouch& t = entries[i];
        if (t.track == track && t.effect == effect && t.param_index == param_index) return true;
    }
    return false;
}

// Builds the state on the heap and then wires it up: the player, the session and the graph receive
// raw pointers to other members of the same object. The state must therefore stay at one address;
// hand over the owning pointer, never the contents. A null status is accepted, and the bus mixer
// is then built without holds or meters.
std::unique_ptr<RenderState> new_render_state(std::uint32_t sample_rate, std::shared_ptr<PlayerStatus> shared) {
    auto state = std::make_unique<RenderState>();
    state->sample_rate = sample_rate;
    state->sample_rate_f = static_cast<double>(sample_rate);
    state->start_instant_ns = monotonic_ns();
    state->shared = std::move(shared);
    state->player = new_song_player(state->sample_rate_f);
    state->player.status = state->shared.get();
    state->player.hooks = &state->player_hooks;
    state->session.set_sample_rate(state->sample_rate_f);
    state->session.releaser = &state->session_releaser;
    state->player.session = &state->session;
    state->bus_mixer = state->shared ? new_bus_mixer(state->shared->holds, state->shared->bus_meters)
                                     : new_bus_mixer(nullptr, nullptr);
    state->graph_input.assign(kGraphInputSamples, 0.0f);
    // Capacity is taken here so that these lists can later grow up to the reserved counts without
    // allocating.
    state->clock_ticks.reserve(kClockTicks);
    state->audio_chains.reserve(kAudioTracks);
    state->rig_switchers.reserve(kAudioTracks);
    state->graph = Owned<GraphState>(new_graph_state(sample_rate));
    state->graph->session = &state->session_graph;
    return state;
}

// Besides setting the size, this fills each buffer with silence, so earlier content is lost. It
// can allocate when frames exceeds the present capacity.
void resize_hw_outputs(RenderState& state, bool live_input, std::size_t frames) {
    state.live_input = live_input;
    for (std::size_t k = 0; k < kHwOutputPairs; ++k) {
        state.hw_out_left[k].assign(frames, 0.0f);
        state.hw_out_right[k].assign(frames, 0.0f);
    }
}

void set_play_position(RenderState& state, double position) noexcept {
    state.player.transport.position = position;
    publish_transport(state);
}

// Each value is atomic on its own but the stores are relaxed, so a reader may briefly pair a new
// playing flag with an old position.
void publish_transport(RenderState& state) noexcept {
    if (!state.shared) return;
    const Transport& t = state.player.transport;
    state.shared->playing.store(t.playing ? 1 : 0, std::memory_order_relaxed);
    state.shared->second_timeline.store(t.written_order ? 1 : 0, std::memory_order_relaxed);
    state.shared->position.store(effective_position(t), std::memory_order_relaxed);
}

void request_link_start_at_next_quantum(RenderState& state) noexcept {
    if (!state.link) return;
    LinkSession& link = *state.link;
    if (!link.start_stop_sync_enabled()) return;
    // The changes to the link are made between this capture and the commit below; the beat and the
    // start time both come from the captured state.
    link.capture_audio_state();
    const double q = link.quantum();
    const auto t = static_cast<std::int64_t>(state.link_output_time);
    const double beat = link.beat_at_time(t, q);
    // Picks the next quantum boundary strictly after the current beat. With a quantum of 4, beat
    // 5.3 gives floor(1.325) * 4 + 4 = 8, and beat 8 gives 12, so a request made exactly on a
    // boundary waits a full quantum.
    const double target = std::floor(beat / q) * q + q;
    link.set_playing(true, link.time_at_beat(target, q));
    link.commit_audio_state();
    state.link_start = true;
    state.synced_start.state = SyncedStart::State::Waiting;
    state.synced_start.request_time = t;
}

void RenderPlayerHooks::set_bus_tempo(float bpm) {
    for (const Owned<EffectChain>& chain : state_.bus_mixer.bus_chains) {
        if (!chain) continue;
        for (std::size_t i = 0; i < chain_effect_count(*chain); ++i) chain_effect(*chain, i).set_tempo(bpm);
    }
}

// Overwrites the delay lines with zeros but keeps their lengths, so the compensation stays the
// same and only the old audio goes. Without a graph or a plan there is nothing to clear.
void RenderPlayerHooks::clear_delay_lines() {
    if (!state_.graph || !state_.graph->plan) return;
    PdcState& plan = *state_.graph->plan;
    const auto silence = [](DelayLine& line) {
        std::fill(line.left.begin(), line.left.end(), 0.0f);
        std::fill(line.right.begin(), line.right.end(), 0.0f);
    };
    for (auto* list : {&plan.slots, &plan.audio_tracks}) {
        for (TrackDelays& delays : *list) {
            silence(delays.main);
            for (DelayLine& send : delays.sends) silence(send);
        }
    }
    silence(plan.metronome);
}

void RenderPlayerHooks::reset_loudness() {
    if (state_.graph) loudness_meter_restart(state_.graph->loudness, state_.sample_rate);
}

// Returns true when the start is left to the link and false, with nothing changed, when there is
// no link or start-stop sync is off. The position and tracks are stored before the request marks
// the start as waiting.
bool RenderPlayerHooks::synced_start(double song_tick, PlaySubset subset) {
    if (!state_.link || !state_.link->start_stop_sync_enabled()) return false;
    // A start already waiting keeps its place and tracks.
    if (state_.synced_start.state == SyncedStart::State::Waiting) return true;
    state_.synced_start.position = song_tick;
    state_.synced_start.tracks = subset;
    request_link_start_at_next_quantum(state_);
    return true;
}

// Ownership passes to the sink when there is one; otherwise this reference ends with the call.
void RenderSessionReleaser::release_clip(std::shared_ptr<const SessionClip> clip) noexcept {
    if (sink != nullptr) sink->release(Released(std::move(clip)));
}

void RenderSessionReleaser::release_buffer(std::unique_ptr<RecordingBuffer> buffer) noexcept {
    if (sink != nullptr) sink->release(Released(Owned<RecordingBuffer>(std::move(buffer))));
}

void publish_session(RenderState& state) noexcept {
    if (!state.shared) return;
    SessionStatusTable& table = state.shared->session_status;
    // The session writes its own cells first; the two stores below add what it is not asked for
    // here. One flag is 1 as soon as a single track has arrangement 0, and a missing tempo
    // override is published as 0.0.
    state.session.publish(table, state.player.transport.start_tick);
    const bool off = std::any_of(state.session.tracks.begin(), state.session.tracks.end(),
                                 [](const SessionTrack& t) { return t.arrangement == 0; });
    table.off_arrangement_any.store(off ? 1 : 0, std::memory_order_relaxed);
    state.shared->tempo_override.store(state.player.transport.tempo_override.value_or(0.0), std::memory_order_relaxed);
}

}  // namespace ortle::audio
