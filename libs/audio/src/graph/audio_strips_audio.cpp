// The audio-track strips on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/audio_strips.hpp"

#include <algorithm>
#include <cmath>

#include "graph/block_masks.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/automation.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/graph/inst_input.hpp"

namespace ortle::audio {
namespace {

constexpr double kQuarterPi = 0.78539816339744831;
constexpr double kSqrt2 = 1.4142135623730951;

using graph_detail::peak_of;

// The pan of the track: holds first, then its lane while automated, else its static pan.
float track_pan(const RenderState& r, const AudioTrackEntry& track, std::size_t i, bool automated, double seconds) {
    if (r.shared && r.shared->holds && hold_count(*r.shared->holds) > 0) {
        const HeldValue hold = held_value(*r.shared->holds, HoldTarget{HoldKind::AudioTrack,
                                                                       static_cast<std::uint32_t>(i), kHoldPan});
        // Off returns the static pan at once, so the lane is bypassed even while automated.
        if (hold.state == HoldState::Off) return track.pan;
        if (hold.state == HoldState::Held) return std::clamp(hold.value, -1.0f, 1.0f);
    }
    if (automated) {
        // Before the lane's first point there is no value, and the static pan below applies.
        if (const auto v = ramp_value(track.pan_points, seconds)) return *v;
    }
    return track.pan;
}

// The fader gain of the track: holds first (in dB), then its lane (dB, no silence floor), else
// its static gain.
float track_gain(const RenderState& r, const AudioTrackEntry& track, std::size_t i, bool automated, double seconds) {
    if (r.shared && r.shared->holds && hold_count(*r.shared->holds) > 0) {
        const HeldValue hold = held_value(*r.shared->holds, HoldTarget{HoldKind::AudioTrack,
                                                                       static_cast<std::uint32_t>(i), kHoldVolume});
        if (hold.state == HoldState::Off) return track.gain;
        // A held 6 dB gives a gain of about 1.995, and -20 dB gives 0.1.
        if (hold.state == HoldState::Held) return std::pow(10.0f, hold.value / 20.0f);
    }
    if (automated) {
        // Without a floor, -60 dB still gives 0.001 here, where automation_gain would return 0.
        if (const auto db = ramp_value(track.volume_points, seconds)) return std::pow(10.0f, *db / 20.0f);
    }
    return track.gain;
}

}  // namespace

// Solo is shared between the mixer and the audio tracks: a solo in the mixer alone is enough to
// silence audio tracks that are not soloed themselves.
bool any_solo(const RenderState& state) {
    for (const std::uint8_t solo : state.player.mixer.solo) {
        if (solo != 0) return true;
    }
    if (state.audio_tracks) {
        for (const AudioTrackEntry& track : state.audio_tracks->tracks) {
            if (track.soloed) return true;
        }
        if (state.audio_tracks->solo_group_mask != 0) return true;
    }
    return false;
}

// Moves effect parameters along their lanes and returns true when at least one lane gave up its
// parameter in this call. Each lane's cache holds the value last sent, and NaN means that the lane
// is not driving the parameter.
bool apply_param_automation(std::span<const ParamLane> lanes, const AudioTouchList& touches, std::size_t track,
                            bool playing, double seconds, EffectChain& chain, bool force) {
    bool left_automation = false;
    const std::size_t effects = chain_effect_count(chain);
    for (const ParamLane& lane : lanes) {
        // A lane may name an effect that this chain does not have, and such a lane is skipped.
        if (lane.effect >= effects) continue;
        // A touched parameter is left alone and its cache keeps the old value, so after the
        // release the lane writes again only once its value differs from that cache or force is
        // set.
        if (touches.count > 0 && touches.contains(track, lane.effect, lane.param_index)) continue;
        const auto value = playing ? ramp_value(lane.points, seconds) : std::nullopt;
        const float cached = lane.cache.load();
        if (value) {
            // The course is passed on even when the value has not moved, because its integral
            // grows with time on a flat lane too.
            if (const auto course = ramp_course_at(lane.points, seconds)) {
                chain_effect(chain, lane.effect).follow_lane(lane.param_index, course->start, course->integral);
            }
            // Changes of up to 1e-5 are not sent. With force they are, since a rig switch can have
            // changed the parameter without the cache knowing.
            if (!force && !std::isnan(cached) && std::fabs(cached - *value) <= 1e-5f) continue;
            chain_effect(chain, lane.effect).set_param(lane.param_index, *value);
            lane.cache.store(*value);
        } else if (!std::isnan(cached)) {
            // The lane drove the parameter until now and has no value any more: playback stopped
            // or the position is before its first point.
            left_automation = true;
            if (lane.has_default) chain_effect(chain, lane.effect).set_param(lane.param_index, lane.default_value);
            // NaN makes this release happen once, and also makes the next automated value go out
            // whatever it is.
            lane.cache.store(std::numeric_limits<float>::quiet_NaN());
        }
    }
    return left_automation;
}

// Runs each track through source, live input, effects, pan and fader, then sends it to the master
// or the routing. The track and prefader buffers are reused from track to track, so everything
// that needs a track's signal must take it within its own loop pass.
void render_audio_strips(RenderState& r, GraphState& g, std::size_t offset, std::size_t n) {
    if (!r.audio_tracks || n == 0) return;
    const AudioTrackSet& set = *r.audio_tracks;
    const double rate = g.rate;
    // Rates within 1e-6 of 1 count as normal speed and take the direct path.
    const bool stretching = g.time_valid && std::fabs(rate - 1.0) > 1e-6;
    // When stretching ends, the stretchers are reset so that old material is not heard the next
    // time it starts.
    if (!stretching && g.stretch_was_active) {
        for (const auto& stretcher : set.stretchers) {
            if (stretcher) wsola_reset(*stretcher);
        }
    }
    g.stretch_was_active = stretching;

    const bool session_active = g.session != nullptr && g.session->active();
    const std::optional<double> section = session_active ? g.session->section_position() : std::nullopt;
    const bool not_any_solo = !any_solo(r);
    const bool inst_active = inst_input_active();
    const BusGraph* graph = r.buses.get();
    // The delays are used only if the plan was made for the graph in use now, because its lines
    // are laid out for that graph's routes.
    PdcState* plan = g.plan && g.planned_graph == graph ? &*g.plan : nullptr;
    const auto master_l = std::span(g.master_left).first(n);
    const auto master_r = std::span(g.master_right).first(n);
    const auto track_l = std::span(g.track_left).first(n);
    const auto track_r = std::span(g.track_right).first(n);
    const auto pre_l = std::span(g.prefader_left).first(n);
    const auto pre_r = std::span(g.prefader_right).first(n);
    const std::uint64_t channels = r.graph_input_channels;

    const std::size_t count = std::min(set.tracks.size(), kAudioTracks);
    for (std::size_t i = 0; i < count; ++i) {
        const AudioTrackEntry& track = set.tracks[i];
        // Tracks past index 63 have no mask bit, so they cannot be marked as feeders here.
        const std::uint64_t bit = i < 64 ? std::uint64_t{1} << i : 0;
        const bool source = (g.masks.direct_audio_tracks & bit) != 0;
        const bool bus_feeder = (g.masks.audio_tracks_via_buses & bit) != 0;
        bool audible = false;
        if (source || bus_feeder) {
            // A feeder runs despite mute and solo, since something else needs its signal. The
            // checks near the end of the loop keep it out of the meters and the direct master sum.
            audible = true;
        } else if (track.muted) {
            audible = false;
        } else if (not_any_solo || track.soloed) {
            audible = true;
        } else {
            // With a solo somewhere, a track that is not soloed is still heard when it shares a
            // group with a soloed one.
            audible = (track.group_mask & set.solo_group_mask) != 0;
        }

        // The lane renderer adds to these buffers, so the previous track's signal has to go first.
        std::fill(track_l.begin(), track_l.end(), 0.0f);
        std::fill(track_r.begin(), track_r.end(), 0.0f);
        bool automated = false;
        // A track playing a session clip leaves automated false, so its parameter lanes let go and
        // its pan and gain fall back to hold or static values.
        if (session_active && !g.session->follows_arrangement(i)) {
            WsolaStretcher* stretcher = i < set.clip_stretchers.size() ? set.clip_stretchers[i].get() : nullptr;
            if (audible) (void)g.session->render_clip(i, r.sample_rate_f, stretcher, track_l, track_r);
        } else {
            // This is set for inaudible tracks as well, so their effect parameters keep following
            // the song while the chain runs on silence.
            automated = g.time_valid;
            if (g.time_valid && audible) {
                WsolaStretcher* stretcher = i < set.stretchers.size() ? set.stretchers[i].get() : nullptr;
                if (stretching && stretcher != nullptr) {
                    LaneStretchSource material = lane_render_callback(set.lanes, i, r.sample_rate_f);
                    wsola_stretch(*stretcher, material, g.seconds, rate, r.sample_rate_f, track_l, track_r);
                } else {
                    lane_render(set.lanes, i, g.seconds, r.sample_rate_f, track_l, track_r);
                }
            }
        }
        // The live input is added on top of whatever the lane or clip gave. One input channel
        // feeds both sides: with offset 64, k = 0, 2 channels and input channel 1, it reads sample
        // 129.
        if (audible && track.input_kind == 1 && r.live_input && track.input_channel < channels) {
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t frame = offset + k;
                // The device may have delivered fewer frames than the block needs, and the rest
                // gets no input.
                if (frame >= r.graph_input_frames) break;
                const float v = r.graph_input[frame * channels + track.input_channel];
                track_l[k] += v;
                track_r[k] += v;
            }
        }

        const float gain = track_gain(r, track, i, automated, g.seconds);

        EffectChain* chain = i < r.audio_chains.size() ? r.audio_chains[i].get() : nullptr;
        RigSwitcher* rig = i < r.rig_switchers.size() ? &r.rig_switchers[i] : nullptr;
        const bool rig_active = rig != nullptr && (!rig->rigs.empty() || rig->fading() || rig_needs_select(*rig));
        // Every chain the strip may run hears the song clock, the rigs' too.
        if (chain != nullptr) chain_locate(*chain, g.clock_runs, g.seconds, g.beats);
        // The selection below can change the rig or fade between two, so the clock must reach all
        // of them beforehand.
        if (rig != nullptr) {
            for (const Owned<EffectChain>& rig_chain : rig->rigs) {
                if (rig_chain) chain_locate(*rig_chain, g.clock_runs, g.seconds, g.beats);
            }
        }
        if (rig_active) {
            const bool by_time = automated || section.has_value();
            // A session's section position takes precedence over the song time when choosing the
            // rig.
            const double position = section.value_or(g.seconds);
            bool switched = rig_select(*rig, by_time, position, chain);
            if (chain != nullptr &&
                apply_param_automation(track.param_lanes, r.audio_touches, i, automated, g.seconds, *chain, switched)) {
                // A parameter lane that just let go may have written its default over a value that
                // the rig had set. The rig is therefore selected again, and the automation runs
                // once more so that lanes still active win over it.
                rig->selection = RigSwitcher::Selection::Reselect;
                switched = rig_select(*rig, by_time, position, chain);
                (void)apply_param_automation(track.param_lanes, r.audio_touches, i, automated, g.seconds, *chain,
                                             switched);
            }
            rig_crossfade(*rig, chain, track_l, track_r);
        } else if (chain != nullptr) {
            (void)apply_param_automation(track.param_lanes, r.audio_touches, i, automated, g.seconds, *chain, false);
            // The chain runs on inaudible tracks too, with silence as input, so effect tails can
            // ring out after a mute.
            chain_process(*chain, track_l, track_r);
        }

        // Pan, after the chain as on a mixer's strip (a mono insert then hears both sides of the
        // track, and a panned track keeps its side): centre is unity on both sides. Worked out in
        // double precision so that the centre gives exactly 1 on both sides.
        const double p = std::clamp(track_pan(r, track, i, automated, g.seconds), -1.0f, 1.0f);
        // Maps -1..1 to 0..π/2. At centre both sides get 0.7071·1.4142 = 1, and at full left the
        // left side gets about 1.414 and the right 0.
        const double angle = (p + 1.0) * kQuarterPi;
        const auto pan_l = static_cast<float>(std::cos(angle) * kSqrt2);
        const auto pan_r = static_cast<float>(std::sin(angle) * kSqrt2);
        for (std::size_t k = 0; k < n; ++k) {
            track_l[k] *= pan_l;
            track_r[k] *= pan_r;
        }
        // Taken after the pan but before the fader, so the prefader copy keeps its level when the
        // fader moves.
        std::copy(track_l.begin(), track_l.end(), pre_l.begin());
        std::copy(track_r.begin(), track_r.end(), pre_r.begin());
        if (inst_active) inst_input_capture(InputKind::AudioTrack, static_cast<std::uint32_t>(i), pre_l, pre_r);

        if (source && !bus_feeder) continue;  // runs only to feed an instrument input
        for (std::size_t k = 0; k < n; ++k) {
            track_l[k] *= gain;
            track_r[k] *= gain;
        }
        const TrackRoute* route = graph != nullptr && i < graph->audio_routes.size() ? &graph->audio_routes[i] : nullptr;
        // Monitored inputs get no delay lines, in line with the plan, which counts their chain
        // latency as 0.
        TrackDelays* delays =
            plan != nullptr && track.input_kind == 0 && i < plan->audio_tracks.size() ? &plan->audio_tracks[i] : nullptr;
        if (!bus_feeder) {
            if (r.shared) {
                // Cells are in left and right pairs: track 3 uses 6 and 7. They show the level
                // after the fader.
                r.shared->audio_track_meters.cells[2 * i].raise(peak_of(track_l));
                r.shared->audio_track_meters.cells[2 * i + 1].raise(peak_of(track_r));
            }
            // With no route and no delay plan there is nothing to split or align, so the track
            // goes straight to the master.
            if (route == nullptr && plan == nullptr) {
                for (std::size_t k = 0; k < n; ++k) {
                    master_l[k] += track_l[k];
                    master_r[k] += track_r[k];
                }
                continue;
            }
        }
        // The key tells the bus mixer whose signal comes next, so it must be set before the call
        // below.
        r.bus_mixer.source_key = SourceKey{SourceKey::kAudioTrack, static_cast<std::uint32_t>(i)};
        pdc_process(delays, route, r.bus_mixer, StereoChunk{pre_l, pre_r}, StereoChunk{track_l, track_r}, master_l,
                    master_r, g.scratch, bus_feeder, g.masks.buses);
    }
}

}  // namespace ortle::audio
