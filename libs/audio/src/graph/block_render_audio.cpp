// The block render on the audio thread: nothing here allocates, locks or does I/O (the plan's rebuild aside).
#include "ortle/audio/graph/block_render.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/block_masks.hpp"
#include "graph/pdc_rebuild.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/preview_notes.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/audio_strips.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/automation.hpp"
#include "ortle/audio/graph/hw_io.hpp"
#include "ortle/audio/graph/inst_input.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/audio/player/live_midi_input.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/metronome.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {
namespace {

// Renders an audio block as a row of sub-blocks of at most kSubBlock frames. For each one a
// control step moves the transport and records what it saw in a SubBlockControl, and a mix step
// turns that record into sound. render_graph normally alternates the two, while AheadBlocks takes
// all control steps first, lets the rack render, and then mixes from the records. block_entry has
// to come before the first sub-block, because it settles the tempo link, the delay plan, the
// instrument inputs and the masks. RenderState and GraphState are shared by both halves, so the
// mix restores their clock fields from the record.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// n may not exceed kSubBlock; the render loops keep to this by asking for min(frames - offset,
// kSubBlock) and clamping what the step covered to that.
std::span<float> first(std::array<float, kSubBlock>& buffer, std::size_t n) { return std::span(buffer).first(n); }

using graph_detail::peak_of;

// The length comes from `to`, so `from` must be at least as long.
void add_into(std::span<float> to, std::span<const float> from) {
    for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
}

// Microseconds of `frames` at the rate, truncated; NaN gives 0, beyond the signed range the largest.
std::int64_t frames_to_micros(std::size_t frames, double sample_rate) {
    // For example, 512 frames at 48000 Hz give 10666.67, cut to 10666. A rate of zero gives
    // infinity for a non-empty block and NaN for an empty one, which is why both cases are caught
    // before the cast.
    const double us = static_cast<double>(frames) * 1e6 / sample_rate;
    if (std::isnan(us)) return 0;
    // The bound is 2^63; converting a double that large to a signed 64-bit integer is undefined.
    if (us >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(us);
}

// The song tempo at the later of the position and the start tick (120 without a song).
double song_tempo(const Transport& t) {
    const Timeline* timeline = active_timeline(t);
    return timeline != nullptr ? tempo_at(*timeline, effective_position(t)) : 120.0;
}

// The MIDI channel of a tablature track of the active song (its default channel), if it has one.
std::optional<std::uint8_t> track_channel(const Transport& t, std::size_t track) {
    const Timeline* timeline = active_timeline(t);
    if (timeline == nullptr || track >= timeline->part_channels.size()) return std::nullopt;
    const PartChannels& channels = timeline->part_channels[track];
    // A known track that lists no channels still answers channel 0; only an absent song or an
    // index past the list gives no value.
    return channels.count > 0 ? channels.channels[0] : std::uint8_t{0};
}

// Takes tempo, start and stop from the link session once per block. `frames` must be the whole
// block, since the bar wrap is found by comparing the phase at the block's start and end.
void follow_link(RenderState& r, GraphState& g, SourceRack& rack, std::size_t frames) {
    if (!r.link) return;
    LinkSession& link = *r.link;
    Transport& t = r.player.transport;
    link.capture_audio_state();
    const double q = link.quantum();
    const auto now = static_cast<std::int64_t>(r.link_output_time);
    const std::int64_t span = frames_to_micros(frames, r.sample_rate_f);
    // The sum saturates, because span can already be the largest value and signed overflow is
    // undefined.
    const std::int64_t end = now > std::numeric_limits<std::int64_t>::max() - span
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : now + span;
    const double phase_start = std::fmod(link.beat_at_time(now, q), q);
    const double phase_end = std::fmod(link.beat_at_time(end, q), q);
    const bool link_playing = link.is_playing();
    const bool sync = link.start_stop_sync_enabled();

    // A start request the session did not confirm within 250 ms is dropped.
    bool request_pending = false;
    if (r.link_start) {
        if (link_playing || now - r.synced_start.request_time > 250000) {
            r.link_start = false;
        } else {
            request_pending = true;
        }
    }

    if (active_timeline(t) != nullptr) {
        // With the session at 120 and the song at 100 the rate is 1.2; a session at 300 would give
        // 3.0 and is held at 2.0. Taking at least 1.0 as the divisor keeps a song tempo of zero
        // from dividing by zero.
        t.link_rate = std::clamp(link.tempo() / std::max(song_tempo(t), 1.0), 0.25, 2.0);
    }

    // While our own start request is pending, neither branch runs and link_was_playing keeps its
    // value. Otherwise a session that still reports stopped could stop the transport that has just
    // asked it to start.
    if (sync && !request_pending) {
        const bool waiting = r.synced_start.state == SyncedStart::State::Waiting;
        // Acts on the change from stopped to playing, not on the playing state, so a transport
        // stopped locally is not started again on each block while the session plays on.
        if (link_playing && !t.playing && !g.link_was_playing && !waiting) {
            r.synced_start.state = SyncedStart::State::Waiting;
            const Timeline* timeline = active_timeline(t);
            const double played = std::max(t.position, 0.0);
            // The transport counts played ticks, with repeats unrolled, while the waiting start
            // keeps a song tick; without a song the played value is kept as it is.
            r.synced_start.position =
                timeline != nullptr ? core::played_to_song_position(play_order(*timeline), played).tick : played;
            r.synced_start.tracks = t.subset;
            r.synced_start.request_time = now;
        } else if (!link_playing && t.playing && g.link_was_playing) {
            if (r.player.midi_clock) reset_midi_clock(*r.player.midi_clock, r.player.block_instant);
            t.playing = false;
            rack.rack_notes_off(false);
        }
        g.link_was_playing = link_playing;
    }

    // A falling phase means a quantum boundary lies in this block: with a quantum of 4, beats 7.99
    // to 8.01 give phases 3.99 and 0.01. Playback is started at block entry, so up to one block
    // ahead of the boundary itself.
    if (phase_end < phase_start && r.synced_start.state == SyncedStart::State::Waiting) {
        r.synced_start.state = SyncedStart::State::None;
        start_playback(r.player, r.synced_start.position, r.synced_start.tracks, rack);
    }
}

// Which tablature slots and audio tracks are heard or kept for instrument inputs this block.
void compute_masks(RenderState& r, GraphState& g) {
    SongPlayer& p = r.player;
    const BusGraph* graph = r.buses.get();
    const AudioTrackSet* tracks = r.audio_tracks.get();
    std::array<AudioTrackMixFlags, kAudioTracks> flags{};
    std::size_t track_count = 0;
    bool audio_solo = false;
    if (tracks != nullptr) {
        // Tracks past kAudioTracks are left out, as the flags array has no room for them; their
        // solo flags do not count either.
        track_count = std::min(tracks->tracks.size(), kAudioTracks);
        for (std::size_t i = 0; i < track_count; ++i) {
            flags[i] = {tracks->tracks[i].muted, tracks->tracks[i].soloed};
            audio_solo = audio_solo || tracks->tracks[i].soloed;
        }
    }
    std::size_t listed = 0;
    if (p.transport.subset.present) {
        // Turns the 64-bit subset into an ascending list of slot numbers: bits 0 and 2 set give 0,
        // 2. The list lives in GraphState because the inputs below only hold a span over it.
        for (std::uint16_t s = 0; s < 64; ++s) {
            if (((p.transport.subset.slots >> s) & 1u) != 0) g.play_list[listed++] = s;
        }
    }
    FeedOnlyInputs inputs;
    inputs.slot_mute = p.mixer.mute;
    inputs.slot_solo = p.mixer.solo;
    if (p.transport.subset.present) inputs.play_subset = std::span<const std::uint16_t>(g.play_list.data(), listed);
    inputs.audio_tracks = std::span<const AudioTrackMixFlags>(flags.data(), track_count);
    inputs.graph = graph;
    // The feed-only masks matter only to instrument inputs, so with none active they stay empty
    // and muted slots are not kept running for them.
    g.masks = inst_input_active() ? feed_only_masks(inputs) : FeedOnlyMasks{};

    const std::uint64_t cue = graph != nullptr ? graph->cue_mask : 0;
    std::uint64_t cue_slots = 0;
    if (graph != nullptr && cue != 0) {
        for (std::size_t s = 0; s < graph->slot_reach.size() && s < 64; ++s) {
            // A slot counts as cued when it reaches at least one cued bus: reach 0b0110 and cue
            // 0b0100 share a bit, reach 0b0010 does not.
            if ((graph->slot_reach[s] & cue) != 0) cue_slots |= std::uint64_t{1} << s;
        }
    }
    // Solos outside the slot mixer are gathered here: a soloed audio track, a cued bus or a solo
    // group. The slots cannot see these from their own solo flags.
    p.audibility.other_solo = audio_solo || cue != 0 || (tracks != nullptr && tracks->solo_group_mask != 0);
    p.audibility.cue_slots = cue_slots;
    p.audibility.feed_only_slots = g.masks.direct_slots | g.masks.slots_via_buses;
    if (tracks != nullptr) {
        p.silenced = tracks->silenced;
    } else {
        p.silenced = {};
    }
}

// Keeps a mark only where the song clock leaves the straight line from the previous mark, so a
// block of steady playback needs one. `value` is song seconds, or NaN where no clock applies at
// normal speed.
void add_clock_mark(RenderState& r, std::size_t offset, double value) {
    auto& marks = r.clock_ticks;
    if (!marks.empty()) {
        const ClockTick& last = marks.back();
        const bool last_nan = std::isnan(last.seconds);
        const bool now_nan = std::isnan(value);
        if (last_nan && now_nan) return;
        if (last_nan == now_nan) {
            // With a last mark of 10.0 s at offset 0 and 48000 Hz, offset 480 is expected at 10.01
            // s; a value less than 0.1 ms away adds nothing. The negated comparison also returns
            // when the difference is NaN.
            const double expected = last.seconds + double(offset - last.offset) / r.sample_rate_f;
            if (!(std::fabs(value - expected) >= 0.0001)) return;
        }
    }
    // Testing the capacity first keeps push_back from allocating on the audio thread; marks beyond
    // it are dropped.
    if (marks.size() < marks.capacity() && marks.size() < kClockTicks) marks.push_back({offset, value});
}

// Live MIDI input of one sub-block: played on the target track (through the live MIDI player when
// one is installed), recorded for MIDI recording, step entry and play-along, and appended to the
// target track's session recording.
void midi_input_step(RenderState& r, GraphState& g, SourceRack& rack, std::size_t want) {
    if (!r.midi_input) return;
    MidiInputState& input = *r.midi_input;
    const Transport& t = r.player.transport;
    const bool forwards = input.thru != 0;
    const std::uint8_t channel = forwards ? track_channel(t, input.track).value_or(0) : 0;
    // Events are recorded with the song tick of the position while the song plays past its start.
    const Timeline* timeline = active_timeline(t);
    // During a count-in the position lies before start_tick, so events then carry no song position
    // and are not recorded into the session.
    const bool transport = t.playing && t.position >= t.start_tick;
    LiveMidiPosition position;
    position.has_position = transport && timeline != nullptr;
    if (position.has_position) {
        position.song_tick = core::played_to_song_position(play_order(*timeline), t.position).tick;
        position.played_tick = t.position;
    }
    // Both buffers are reused for each sub-block, so their counts must be back at zero before the
    // thru call fills them.
    g.capture.count = 0;
    g.effects.count = 0;
    const bool to_player = forwards && r.live_player;
    if (to_player) {
        live_midi_thru_effects(input, position, rack, channel, g.capture, g.effects);
    } else {
        live_midi_thru(input, position, rack, channel, g.capture);
    }
    if (transport && forwards && g.session != nullptr && g.session->active()) {
        g.session->record_live_input(input.track, t.position, g.capture);
    }
    if (!to_player) return;
    for (std::size_t i = 0; i < g.effects.count; ++i) {
        const auto& entry = g.effects.entries[i];
        g.collected[i] = LiveMidiMessage{entry[0], entry[1], entry[2]};
    }
    // Ticks per frame: at normal speed, 120 beats per minute, 960 ticks per beat and 48000 Hz,
    // this is 120 * 960 / 60 / 48000 = 0.04. Without a song a fixed 1920 ticks per second is used.
    const double tpf = timeline != nullptr
                           ? playback_rate(t) * song_tempo(t) * ticks_per_beat(*timeline) / 60.0 / r.sample_rate_f
                           : 1920.0 / r.sample_rate_f;
    // Called even when no message arrived, with an empty span, so the player is still told of each
    // sub-block's length and position.
    live_midi_block(*r.live_player, std::span<const LiveMidiMessage>(g.collected.data(), g.effects.count),
                    static_cast<std::uint32_t>(want), transport, t.position, tpf, LiveMidiTarget{&rack, input.track, channel});
}

// Copies one input channel into the capture ring, with a mark that ties the running frame count to
// the song time. A sub-block is written whole or not at all.
void play_along_step(RenderState& r, std::size_t offset, std::size_t n) {
    if (!r.play_along || n == 0) return;
    PlayAlongLink& link = *r.play_along;
    const std::uint64_t channels = r.graph_input_channels;
    if (!r.live_input || channels == 0 || link.channel >= channels) return;
    if (link.samples.free_space() < n) return;  // a full ring drops the whole sub-block
    const Transport& t = r.player.transport;
    // The mark goes in ahead of the samples and carries the count of the first one; a stopped
    // transport or an unknown time is marked as NaN.
    const auto seconds = t.playing ? main_seconds_at(t, t.position) : std::nullopt;
    (void)link.marks.push(CaptureMark{link.frames_written, seconds.value_or(kNaN)});
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t frame = offset + k;
        // The input is interleaved, so frame 3 of channel 1 in a stereo input is at index 3 * 2 +
        // 1 = 7. Frames past the end of the input become silence, which keeps the ring in step
        // with the sub-block.
        const float v = frame < r.graph_input_frames ? r.graph_input[frame * channels + link.channel] : 0.0f;
        (void)link.samples.push(v);
    }
    // Counts only frames that were written; the early returns leave it alone, so a later mark
    // still matches the samples in the ring.
    link.frames_written += n;
}

void publish_ping(RenderState& r, std::uint32_t id, std::uint32_t answer) {
    if (r.shared) r.shared->ping_result.store(ping_answer(id, answer), std::memory_order_relaxed);
}

// Runs in two phases. For a tenth of a second it measures the input's noise peak, then it plays a
// note and counts frames until the input rises above a threshold drawn from that peak. It reads
// the hardware input set by hw_io_begin_chunk, so it must follow that call in the sub-block.
void ping_step(RenderState& r, GraphState& g, SourceRack& rack, std::size_t n) {
    if (!g.ping) return;
    LatencyPing& ping = *g.ping;
    const auto left = std::span(ping.left).first(n);
    const auto right = std::span(ping.right).first(n);
    if (!hw_input_pair_read(ping.input_pair, left, right)) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }
    const double clamped = std::clamp(r.sample_rate_f, 0.0, 4294967295.0);
    const auto rate = static_cast<std::uint32_t>(clamped);
    if (ping.measuring_floor) {
        for (std::size_t i = 0; i < n; ++i) ping.peak = std::max({ping.peak, std::fabs(left[i]), std::fabs(right[i])});
        ping.counter += static_cast<std::uint32_t>(n);
        if (ping.counter >= rate / 10) {
            ping.measuring_floor = false;
            // The note is sent before the rack renders this same sub-block, so these n frames
            // already count. With 64-frame sub-blocks, a crossing at frame 10 of the next one is
            // published as 64 + 10 + 2 = 76.
            ping.counter = static_cast<std::uint32_t>(n);
            // A quiet floor of 0.001 would give 0.004 and is raised to 0.02; a floor of 0.01 gives
            // 0.04.
            ping.threshold = std::max(4.0f * ping.peak, 0.02f);
            if (const auto channel = track_channel(r.player.transport, ping.track)) {
                rack.rack_note(ping.track, *channel, 60, 100, 0);
                for (NoteOffSlot& slot : g.note_offs) {
                    // A slot with frames_left at zero is free. The note's length of 0.75 s, 36000
                    // frames at 48000 Hz, is counted down by count_note_offs at block ends.
                    if (slot.frames_left != 0) continue;
                    slot = {static_cast<std::uint64_t>(0.75 * r.sample_rate_f), ping.track, *channel, 60};
                    break;
                }
            }
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::max(std::fabs(left[i]), std::fabs(right[i])) > ping.threshold) {
            // Publish first, then reset: `ping` refers into g.ping, so it must not be read after
            // the reset.
            publish_ping(r, ping.id, ping.counter + static_cast<std::uint32_t>(i) + 2);
            g.ping.reset();
            return;
        }
    }
    ping.counter += static_cast<std::uint32_t>(n);
    // Gives up after two seconds of listening, 96000 frames at 48000 Hz. The 64-bit factor keeps
    // the product from wrapping at high rates.
    if (ping.counter > 2ull * rate) {
        publish_ping(r, ping.id, kPingNothingHeard);
        g.ping.reset();
    }
}

// The master chain's automated parameters: sent when they differ from the last value sent, when
// either is not a number or when a resend is due. Without a valid song clock nothing is sent.
void master_lanes(RenderState& r, GraphState& g) {
    const bool resend = g.master_param_resend;
    g.master_param_resend = false;
    if (!r.master_chain || !r.buses || !g.time_valid) return;
    EffectChain& chain = *r.master_chain;
    for (const EffectLane& lane : r.buses->master_effect_lanes) {
        if (lane.points.empty() || lane.effect >= chain_effect_count(chain)) continue;
        const auto value = ramp_value(lane.points, g.seconds);
        if (!value) continue;
        // The ramp's course is passed on only while the clock runs at normal speed, since it is
        // given against song seconds; at another speed the effect gets just the plain values
        // below.
        if (g.clock_runs) {
            if (const auto course = ramp_course_at(lane.points, g.seconds)) {
                chain_effect(chain, lane.effect).follow_lane(lane.param_index, course->start, course->integral);
            }
        }
        const float last = lane.last.load();
        if (*value != last || std::isnan(*value) || std::isnan(last) || resend) {
            chain_effect(chain, lane.effect).set_param(lane.param_index, *value);
            lane.last.store(*value);
        }
    }
}

// The master volume in dB (holds first), or none when nothing applies.
std::optional<float> master_volume_db(const RenderState& r, const GraphState& g) {
    if (r.shared && r.shared->holds && hold_count(*r.shared->holds) > 0) {
        // A hold that is Off silences the automation too and leaves the mix at its own level, Held
        // wins with its value, and another state falls through to the gain lane.
        const HeldValue hold = held_value(*r.shared->holds, HoldTarget{HoldKind::Master, 0, kHoldVolume});
        if (hold.state == HoldState::Off) return std::nullopt;
        if (hold.state == HoldState::Held) return hold.value;
    }
    if (!g.time_valid || !r.buses || r.buses->master_gain_points.empty()) return std::nullopt;
    return ramp_value(r.buses->master_gain_points, g.seconds);
}

// Runs once per block with the full block length, so a note ends at a block boundary: 36000 frames
// in blocks of 512 run out in the 71st block. Stopping at zero matters, as the unsigned count
// would otherwise wrap.
void count_note_offs(GraphState& g, SourceRack& rack, std::size_t frames) {
    for (NoteOffSlot& slot : g.note_offs) {
        if (slot.frames_left == 0) continue;
        slot.frames_left = slot.frames_left > frames ? slot.frames_left - frames : 0;
        if (slot.frames_left == 0) rack.rack_midi(slot.track, slot.channel, kNoteOffStatus, slot.key, 0);
    }
}

// The control half of a sub-block: the clock mark, the song clock, live MIDI input, the transport
// step and the preview notes' end. Its outcome is what the mix of the sub-block reads of the
// transport; 0 frames when the step covered nothing.
SubBlockControl control_step(RenderState& r, GraphState& g, SourceRack& rack, std::size_t offset, std::size_t want) {
    SongPlayer& player = r.player;
    Transport& t = player.transport;
    SubBlockControl c;
    // The sub-block mixes through the graph as it is before its step.
    c.graph = r.buses.get();
    // The speed is read before the step, because the clock values describe the sub-block's start.
    // It is read again after the step for c.rate, which the step may have changed.
    const double rate = playback_rate(t);
    const bool normal_speed = std::fabs(rate - 1.0) <= 1e-6;
    const auto song = t.playing ? main_seconds_at(t, t.position) : std::nullopt;
    g.time_valid = song.has_value();
    g.seconds = song.value_or(0.0);
    g.beats = g.time_valid ? main_beats_at(t, t.position).value_or(0.0) : 0.0;
    add_clock_mark(r, offset, g.time_valid && normal_speed ? g.seconds : kNaN);
    rack.rack_locate(g.time_valid && normal_speed, g.seconds, g.beats);

    // Must come before the step below, which moves the transport on: the live events belong to the
    // position at the start of the sub-block.
    midi_input_step(r, g, rack, want);
    if (g.session != nullptr) g.session->begin_sub_block();

    // An installed step function takes the place of the plain song segment; either may cover fewer
    // frames than asked, and the result is clamped so it cannot pass the sub-block.
    const std::uint32_t covered = g.step != nullptr
                                      ? g.step(g.step_context, r, rack, static_cast<std::uint32_t>(want))
                                      : play_segment(player, rack, static_cast<std::uint32_t>(want));
    const std::size_t n = std::min<std::size_t>(covered, want);
    // Session audio capture: a step that covered nothing still ends recordings whose fixed
    // length has run out.
    if (g.session != nullptr && g.session->active()) {
        g.session->capture_input(player, t.position, r.graph_input, r.graph_input_channels,
                                 r.live_input ? r.graph_input_frames : 0, offset, n);
    }
    c.offset = offset;
    c.frames = n;
    c.time_valid = g.time_valid;
    c.clock_runs = g.time_valid && normal_speed;
    c.seconds = g.seconds;
    c.beats = g.beats;
    // With no frames the record's rate and playing flag stay at their defaults; the callers never
    // mix such a record.
    if (n == 0) return c;
    end_preview_notes(r, rack, n);
    c.rate = playback_rate(t);
    c.playing = t.playing;
    return c;
}

// The largest size_t, which cannot be a real sub-block index, marks a mix whose slots are rendered
// on the spot.
constexpr std::size_t kNotAhead = ~std::size_t{0};

// The mix half of a sub-block, after its control step: hardware input, play-along capture, the
// latency ping, the tablature slots (rendered now, or sub-block `ahead` of the rack's run `run`
// rendered ahead), the audio-track strips, the buses, the master chain and volume, the loudness
// meter, the metronome from `click`, the main output and the hardware output pairs.
void mix_sub_block(RenderState& r, GraphState& g, SourceRack& rack, const SubBlockControl& c, ClickVoice& click,
                   std::size_t run, std::size_t ahead, bool inst_active, bool pairs_fit, std::span<float> left,
                   std::span<float> right) {
    SongPlayer& player = r.player;
    const Transport& t = player.transport;
    const std::size_t offset = c.offset;
    const std::size_t n = c.frames;
    // Restores the clock of this sub-block. When mixing ahead, later control steps have already
    // overwritten these fields, and the lanes and strips would otherwise read the end of the
    // recording.
    g.time_valid = c.time_valid;
    g.clock_runs = c.clock_runs;
    g.seconds = c.seconds;
    g.beats = c.beats;
    g.rate = c.rate;
    // The plan holds only for the graph it was made for.
    const BusGraph* graph = c.graph;
    PdcState* plan = g.plan && g.planned_graph == graph ? &*g.plan : nullptr;
    const std::size_t bus_count = graph != nullptr ? graph->buses.size() : 0;
    const std::uint64_t channels = r.graph_input_channels;

    // All or nothing: an input shorter than the end of this sub-block is passed on as no input, so
    // the subspan never runs past the captured frames.
    const bool input_here = r.live_input && channels > 0 && r.graph_input_frames >= offset + n;
    hw_io_begin_chunk(n,
                      input_here ? std::span<const float>(r.graph_input).subspan(offset * channels, n * channels)
                                 : std::span<const float>{},
                      input_here ? channels : 0);
    play_along_step(r, offset, n);
    ping_step(r, g, rack, n);

    const auto master_l = first(g.master_left, n);
    const auto master_r = first(g.master_right, n);
    std::fill(master_l.begin(), master_l.end(), 0.0f);
    std::fill(master_r.begin(), master_r.end(), 0.0f);

    if (inst_active) {
        inst_input_begin();
        // The enable test shifts 64-bit slot masks by i, so sources past 64 are not considered.
        const std::size_t listed = graph != nullptr ? std::min<std::size_t>(graph->input_sources.size(), 64) : 0;
        const bool solo = any_solo(r);
        for (std::size_t i = 0; i < listed; ++i) {
            if (!graph->input_sources[i]) continue;
            bool audible = false;
            // A slot outside the play subset is off even if something feeds on it. Otherwise a
            // muted or unsoloed slot still stays enabled when the masks say an instrument input
            // needs it.
            if (t.subset.present && !t.subset.plays(static_cast<std::uint16_t>(i))) {
                audible = false;
            } else if (player.mixer.mute[i] == 0 && (!solo || player.mixer.solo[i] != 0)) {
                audible = true;
            } else {
                audible = (((g.masks.direct_slots | g.masks.slots_via_buses) >> i) & 1u) != 0;
            }
            inst_input_set_enabled(i, audible);
        }
    }

    r.bus_mixer.automation_on = g.time_valid;
    r.bus_mixer.position = g.seconds;
    r.bus_mixer.beats = g.beats;
    r.bus_mixer.clock_runs = g.clock_runs;
    r.bus_mixer.feed_only_buses = g.masks.buses;
    rack.rack_set_meter_mask(g.masks.direct_slots | g.masks.slots_via_buses);
    rack.rack_meter_total_outside(true);
    // The buses collect from the slots and then the audio strips, so they are cleared before both
    // and processed after both.
    if (bus_count > 0) clear_bus_buffers(r.bus_mixer, bus_count, n);

    // Tablature and MIDI tracks.
    if (graph == nullptr && plan == nullptr && g.masks.direct_slots == 0) {
        if (ahead != kNotAhead) {
            rack.rack_ahead_mix(run, ahead, master_l, master_r, nullptr, nullptr);
        } else {
            rack.rack_render(master_l, master_r);
        }
    } else {
        const auto aux_l = first(g.aux_left, n);
        const auto aux_r = first(g.aux_right, n);
        std::fill(aux_l.begin(), aux_l.end(), 0.0f);
        std::fill(aux_r.begin(), aux_r.end(), 0.0f);
        RackRouting routing{graph, plan, &r.bus_mixer, aux_l, aux_r, &g.scratch, g.masks.slots_via_buses,
                            g.masks.direct_slots};
        if (ahead != kNotAhead) {
            rack.rack_ahead_mix(run, ahead, master_l, master_r, route_rack_slot_thunk, &routing);
        } else {
            rack.rack_render_with_hook(master_l, master_r, route_rack_slot_thunk, &routing);
        }
        add_into(master_l, aux_l);
        add_into(master_r, aux_r);
    }

    render_audio_strips(r, g, offset, n);

    if (graph != nullptr && bus_count > 0) buses_process(r.bus_mixer, *graph, master_l, master_r, n);

    master_lanes(r, g);
    if (r.master_chain && chain_effect_count(*r.master_chain) > 0) {
        // The chain is told the song position before it processes, so tempo- or position-bound
        // effects work on this sub-block's time.
        chain_locate(*r.master_chain, g.clock_runs, g.seconds, g.beats);
        chain_process(*r.master_chain, master_l, master_r);
    }

    if (const auto db = master_volume_db(r, g)) {
        const float gain = automation_gain(*db);
        if (gain != 1.0f) {
            for (std::size_t i = 0; i < n; ++i) {
                master_l[i] *= gain;
                master_r[i] *= gain;
            }
        }
    }
    // Uses the recorded playing flag, not the transport's, which is already further on when mixing
    // ahead. The push sits after the master volume and before the click, so the click is not
    // measured.
    if (c.playing && r.live_meters) loudness_meter_push(g.loudness, master_l, master_r);
    // The master strip's meter reads what the loudness meter reads: the mix without the click.
    rack.rack_raise_total(peak_of(master_l), peak_of(master_r));

    // The metronome, lined up with delayed tracks when a plan delays them.
    if (plan == nullptr) {
        render_click(click, master_l, master_r);
    } else {
        // The aux buffers are shared with the slot routing above and still hold its sound, so they
        // are cleared before the click goes in.
        const auto aux_l = first(g.aux_left, n);
        const auto aux_r = first(g.aux_right, n);
        std::fill(aux_l.begin(), aux_l.end(), 0.0f);
        std::fill(aux_r.begin(), aux_r.end(), 0.0f);
        render_click(click, aux_l, aux_r);
        metronome_through_plan(*plan, StereoChunk{aux_l, aux_r}, master_l, master_r, g.scratch);
    }

    std::copy(master_l.begin(), master_l.end(), left.begin() + offset);
    std::copy(master_r.begin(), master_r.end(), right.begin() + offset);

    if (pairs_fit) {
        for (std::size_t u = 0; u < kHwOutputPairs; ++u) {
            auto& pl = r.hw_out_left[u];
            auto& pr = r.hw_out_right[u];
            if (route_hw_outputs(u, pl, offset, n, pr)) {
                // A pair first routed in mid-block has stale frames ahead of it: when routing
                // begins at offset 128, frames 0 to 127 are zeroed. Once marked, the pair must be
                // filled for the rest of the block, hence the silence below when it is not routed.
                if (r.hw_out_routed[u] == 0) {
                    std::fill(pl.begin(), pl.begin() + offset, 0.0f);
                    std::fill(pr.begin(), pr.begin() + offset, 0.0f);
                    r.hw_out_routed[u] = 1;
                }
            } else if (r.hw_out_routed[u] != 0) {
                std::fill(pl.begin() + offset, pl.begin() + offset + n, 0.0f);
                std::fill(pr.begin() + offset, pr.begin() + offset + n, 0.0f);
            }
        }
    }
}

// Whether the tablature slots may render ahead of the mix: nothing in the control steps listens
// to what the mix makes (live MIDI input, the latency ping, play-along capture, the clip-launcher
// session).
bool may_render_ahead(const RenderState& r, const GraphState& g) {
    return !r.midi_input && !g.ping && !r.play_along && (g.session == nullptr || !g.session->active());
}

// The plan is tied to the very graph and track set it was made from, compared by pointer, and to
// the sources and master chain through their change flags.
bool plan_stale(const RenderState& r, const GraphState& g) {
    return g.pdc_stale || r.sources_changed || r.master_chain_changed || g.planned_graph != r.buses.get() ||
           g.planned_tracks != r.audio_tracks.get();
}

// The instrument inputs set up for the current bus graph.
void set_up_inst_inputs(RenderState& r, GraphState& g) {
    const BusGraph* graph = r.buses.get();
    // Stage 2 means the inputs are set up for inst_graph; the setup is repeated only when the
    // graph changes or the stage was lowered.
    if (g.inst_input_stage < 2 || g.inst_graph != graph) {
        inst_input_reset();
        if (graph != nullptr) inst_input_setup(graph->input_sources);
        g.inst_graph = graph;
        g.inst_input_stage = 2;
    }
}

// The block entry: tempo sync, the delay-compensation plan, the instrument inputs, the masks.
// True when instrument inputs are active.
bool block_entry(RenderState& r, GraphState& g, SourceRack& rack, std::size_t frames) {
    // The order matters: the link may start playback first, the plan reads the change flags before
    // they are cleared, and compute_masks asks whether inputs are active, which only holds after
    // their setup.
    follow_link(r, g, rack, frames);
    if (r.master_chain_changed) g.master_param_resend = true;
    if (g.planner != nullptr) follow_pdc_plan(r, g, rack);
    else if (plan_stale(r, g) || pdc_latencies_moved(r, g, rack)) rebuild_pdc_plan(r, g, rack);
    r.sources_changed = false;
    r.master_chain_changed = false;
    set_up_inst_inputs(r, g);
    const bool inst_active = inst_input_active();
    compute_masks(r, g);
    r.clock_ticks.clear();
    return inst_active;
}

// Two steps in a row covered nothing: the block stays silent from `offset`.
void silence_rest(RenderState& r, std::size_t offset, std::size_t frames, bool pairs_fit, std::span<float> left,
                  std::span<float> right) {
    std::fill(left.begin() + offset, left.begin() + frames, 0.0f);
    std::fill(right.begin() + offset, right.begin() + frames, 0.0f);
    if (!pairs_fit) return;
    for (std::size_t u = 0; u < kHwOutputPairs; ++u) {
        if (r.hw_out_routed[u] == 0) continue;
        std::fill(r.hw_out_left[u].begin() + offset, r.hw_out_left[u].begin() + frames, 0.0f);
        std::fill(r.hw_out_right[u].begin() + offset, r.hw_out_right[u].begin() + frames, 0.0f);
    }
}

bool pairs_fit_for(const RenderState& r, std::size_t frames) {
    // Pair 0 stands for all of them, so the buffers of every output pair must have the same size.
    return frames <= r.hw_out_left[0].size() && frames <= r.hw_out_right[0].size();
}

}  // namespace

// Replaces a ping under way, which then publishes no answer of its own.
void start_latency_ping(GraphState& graph, std::uint16_t track, std::uint16_t input_pair, std::uint32_t id) {
    LatencyPing ping;
    ping.track = track;
    ping.input_pair = input_pair;
    ping.id = id;
    graph.ping = ping;
}

// Keeps references only, so state and rack must outlive the object. The order of calls is begin,
// control for each block, start and finish (or render for both), then mix for each block.
AheadBlocks::AheadBlocks(RenderState& state, SourceRack& rack) : r_(state), rack_(rack) {}

AheadBlocks::~AheadBlocks() {
    // Never rendered or never joined: the recorded messages still reach the sources.
    if (recording_) render();
    finish();
}

// Refuses, and leaves the caller to render directly, whenever a control step would depend on mixed
// sound. rack_ahead_begin is asked last, so no run is opened in the rack when another condition
// already fails.
bool AheadBlocks::begin() {
    if (!r_.graph || recording_ || started_) return false;
    GraphState& g = *r_.graph;
    const RenderThreadScope scope(*g.thread);
    set_up_inst_inputs(r_, g);
    if (inst_input_active() || !may_render_ahead(r_, g) || !rack_.rack_ahead_begin()) return false;
    run_ = rack_.rack_ahead_run() % kRackAheadRuns;
    AheadRecords& records = g.ahead[run_];
    records.blocks.clear();
    records.subs.clear();
    records.hooks.clear();
    played_ = 0;
    real_ = r_.player.hooks;
    // Takes the player's hooks so that their effects on the mix can be held back until the
    // matching sub-block is mixed.
    if (real_ != nullptr) r_.player.hooks = this;
    recording_ = true;
    done_ = false;
    return true;
}

// True only when block_entry would leave the plan and instrument inputs as they are and no link
// session has to be followed.
bool AheadBlocks::may_join() const {
    if (!r_.graph) return false;
    const GraphState& g = *r_.graph;
    return !r_.link && !plan_stale(r_, g) && g.inst_graph == r_.buses.get() && may_render_ahead(r_, g);
}

void AheadBlocks::control(std::size_t frames) {
    if (!recording_) return;
    GraphState& g = *r_.graph;
    const RenderThreadScope scope(*g.thread);
    SongPlayer& player = r_.player;
    AheadRecords& records = g.ahead[run_];
    AheadBlock block;
    block.frames = frames;
    block.first = records.subs.size();
    block.inst_active = block_entry(r_, g, rack_, frames);
    block.masks = g.masks;
    std::size_t offset = 0;
    bool zero_before = false;
    while (offset < frames) {
        SubBlockControl c = control_step(r_, g, rack_, offset, std::min(frames - offset, kSubBlock));
        if (c.frames == 0) {
            if (zero_before) break;
            zero_before = true;
            continue;
        }
        zero_before = false;
        // One rack chunk for each record: mix hands the record's index to the rack as the chunk
        // index, so an empty step must add neither.
        rack_.rack_ahead_chunk(c.frames);
        // The sub-block's click sounds from the voice as the step left it; the voice itself moves
        // on as the mix would have moved it.
        c.click = player.click;
        // The sound is thrown away; rendering into the scratch only moves the voice on, so the
        // next step finds it where a direct render would have left it.
        render_click(player.click, first(g.aux_left, c.frames), first(g.aux_right, c.frames));
        records.subs.push_back(c);
        offset += c.frames;
    }
    block.count = records.subs.size() - block.first;
    block.covered = offset;
    // Block end: the note-offs due.
    count_note_offs(g, rack_, frames);
    records.blocks.push_back(block);
}

void AheadBlocks::start() {
    if (!recording_) return;
    recording_ = false;
    // Restored only if this object is still installed, so hooks set by someone else in the
    // meantime stay.
    if (r_.player.hooks == this) r_.player.hooks = real_;
    const RenderThreadScope scope(*r_.graph->thread);
    rack_.rack_ahead_start();
    started_ = true;
}

void AheadBlocks::finish() {
    if (!started_) return;
    started_ = false;
    const RenderThreadScope scope(*r_.graph->thread);
    rack_.rack_ahead_finish();
    done_ = true;
}

void AheadBlocks::render() {
    start();
    finish();
}

std::size_t AheadBlocks::blocks() const { return r_.graph ? r_.graph->ahead[run_].blocks.size() : 0; }

// Blocks must be mixed in rising order, once each, because the deferred hooks are played by a
// cursor that only moves forward.
void AheadBlocks::mix(std::size_t index, std::span<float> left, std::span<float> right) {
    if (!done_ || !r_.graph || index >= r_.graph->ahead[run_].blocks.size()) return;
    GraphState& g = *r_.graph;
    const RenderThreadScope scope(*g.thread);
    const AheadRecords& records = g.ahead[run_];
    const AheadBlock& block = records.blocks[index];
    const std::size_t frames = std::min({left.size(), right.size(), block.frames});
    // Each recorded block has its own masks; g.masks still holds those of the last one recorded.
    g.masks = block.masks;
    r_.hw_out_routed.fill(0);
    const bool pairs_fit = pairs_fit_for(r_, frames);
    r_.hw_out_frames = frames;
    for (std::size_t k = block.first; k < block.first + block.count; ++k) {
        play_hooks(k);
        // A copy, because rendering moves the voice on and the records are read-only here; the
        // player's own voice has already moved during control.
        ClickVoice click = records.subs[k].click;
        mix_sub_block(r_, g, rack_, records.subs[k], click, run_, k, block.inst_active, pairs_fit, left, right);
    }
    if (block.covered < frames) silence_rest(r_, block.covered, frames, pairs_fit, left, right);
    if (index + 1 == records.blocks.size()) {
        // Hooks raised after the last record carry an index one past it: with five records, 0 to
        // 4, they hold 5. They are played here before the run is given back to the rack.
        play_hooks(records.subs.size());
        rack_.rack_ahead_mixed(run_);
    }
    // Block end.
    r_.graph_input_frames = 0;
    publish_player_status(r_);
}

void AheadBlocks::clear_delay_lines() { keep(DeferredHook::Kind::ClearDelayLines, 0.0f); }
void AheadBlocks::set_bus_tempo(float bpm) { keep(DeferredHook::Kind::BusTempo, bpm); }
void AheadBlocks::reset_loudness() { keep(DeferredHook::Kind::ResetLoudness, 0.0f); }
// Not deferred, as the caller needs the answer at once.
bool AheadBlocks::synced_start(double song_tick, PlaySubset subset) {
    return real_ != nullptr && real_->synced_start(song_tick, subset);
}

void AheadBlocks::keep(DeferredHook::Kind kind, float bpm) {
    AheadRecords& records = r_.graph->ahead[run_];
    // The record of a step is added after the step, so the current size is the index of the
    // sub-block being controlled. Its hooks thus play just before that sub-block is mixed, as in a
    // direct render.
    records.hooks.push_back({records.subs.size(), kind, bpm});
}

void AheadBlocks::play_hooks(std::size_t chunk) {
    const auto& kept = r_.graph->ahead[run_].hooks;
    for (; played_ < kept.size() && kept[played_].chunk <= chunk; ++played_) {
        if (real_ == nullptr) continue;
        switch (kept[played_].kind) {
            case DeferredHook::Kind::ClearDelayLines: real_->clear_delay_lines(); break;
            case DeferredHook::Kind::BusTempo: real_->set_bus_tempo(kept[played_].bpm); break;
            case DeferredHook::Kind::ResetLoudness: real_->reset_loudness(); break;
        }
    }
}

void render_graph(RenderState& r, SourceRack& rack, std::span<float> left, std::span<float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    if (!r.graph) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        r.clock_ticks.clear();
        r.hw_out_routed.fill(0);
        return;
    }
    {
        // With an offline render's pool the rack renders the block ahead of its mix.
        AheadBlocks ahead(r, rack);
        if (ahead.begin()) {
            ahead.control(frames);
            ahead.render();
            ahead.mix(0, left, right);
            return;
        }
    }
    GraphState& g = *r.graph;
    RenderThreadScope scope(*g.thread);
    SongPlayer& player = r.player;

    const bool inst_active = block_entry(r, g, rack, frames);
    r.hw_out_routed.fill(0);
    const bool pairs_fit = pairs_fit_for(r, frames);
    r.hw_out_frames = frames;

    std::size_t offset = 0;
    bool zero_before = false;
    while (offset < frames) {
        const SubBlockControl c = control_step(r, g, rack, offset, std::min(frames - offset, kSubBlock));
        if (c.frames == 0) {
            // One empty step is tried again at the same offset. The second in a row ends the loop,
            // which could otherwise run forever because the offset does not move.
            if (zero_before) {
                silence_rest(r, offset, frames, pairs_fit, left, right);
                break;
            }
            zero_before = true;
            continue;
        }
        zero_before = false;
        mix_sub_block(r, g, rack, c, player.click, 0, kNotAhead, inst_active, pairs_fit, left, right);
        offset += c.frames;
    }

    // Block end.
    r.graph_input_frames = 0;
    count_note_offs(g, rack, frames);
    publish_player_status(r);
}

}  // namespace ortle::audio
