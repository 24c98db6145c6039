// The segment step of the song player. Audio thread: nothing here allocates, frees, locks or
// waits; lists are walked with forward cursors and binary searches.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "ortle/audio/engine/hold_table.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

// Frames (at least 1) until a distance in ticks is covered; a distance that lands within a
// billionth of a frame of a whole number counts as that number, so rounding in the division
// never adds a frame.
std::uint32_t frames_until(double ticks, double ticks_per_frame) {
    const double frames = std::ceil(ticks / ticks_per_frame - 1e-9);
    // The minimum of 1 keeps the player moving even when the distance is a tiny fraction of a
    // frame.
    return std::max<std::uint32_t>(base::saturate_cast<std::uint32_t>(frames), 1);
}
// Whole frames (at least 1) that stay within a distance in ticks.
std::uint32_t frames_within(double ticks, double ticks_per_frame) {
    const double frames = std::floor(ticks / ticks_per_frame + 1e-9);
    return std::max<std::uint32_t>(base::saturate_cast<std::uint32_t>(frames), 1);
}

// A start that is not a number means there is no start tick, so everything counts as past it. A
// tick equal to the start is not past it.
bool past_start(double tick, double start) { return std::isnan(start) || tick > start; }

std::uint8_t level_of(double value) {
    const double rounded = std::round(value);
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
    // reaches the integer cast.
    if (!(rounded > 0)) return 0;
    return static_cast<std::uint8_t>(std::min(rounded, 127.0));
}

bool session_active(const SongPlayer& player) { return player.session != nullptr && player.session->active(); }

// Whether session track t lets its arrangement material play.
bool plays_arrangement(const SongPlayer& player, std::uint16_t t, bool session) {
    // Tracks beyond the player slots are outside the session's control and play the arrangement
    // regardless.
    return t >= kPlayerSlots || !session || player.session->follows_arrangement(t);
}

std::uint8_t base_level(const TimelinePair& pair, std::uint16_t part) {
    return part < pair.track_base_levels.size() ? pair.track_base_levels[part] : 100;
}
float level_offset(const SongPlayer& player, std::uint16_t part) {
    return part < kPlayerSlots ? player.mixer.level_offset_db[part] : 0.0f;
}

// Sends one controller to each channel the part uses. The part is not checked against
// part_channels here, so callers compare it with part_count first.
void control_on_channels(RackOps& rack, const Timeline& timeline, std::uint16_t part, std::uint8_t controller,
                         std::uint8_t value) {
    const PartChannels& channels = timeline.part_channels[part];
    for (std::uint8_t i = 0; i < channels.count; ++i) {
        rack.rack_setup_midi(part, channels.channels[i], kControlStatus, controller, value);
    }
}

// Whether the main-timeline second of a note lies in one of its track's silenced ranges.
bool silenced_at(const SongPlayer& player, std::uint16_t part, std::uint64_t tick) {
    if (part >= player.silenced.size() || player.silenced[part].empty()) return false;
    const std::optional<double> seconds = main_seconds_at(player.transport, double(tick));
    if (!seconds) return false;
    for (const SecondsRange& range : player.silenced[part]) {
        // The range is half open: a note exactly at its end sounds again.
        if (*seconds >= range.from && *seconds < range.to) return true;
    }
    return false;
}

// Sends one timeline event to the rack. Mute, solo, silenced ranges and the practice subset hold
// back note-ons only. Settings still go out, so the channel is in the right state when the track
// is heard again.
void dispatch(SongPlayer& player, RackOps& rack, const TimelineEvent& event, bool session) {
    const std::uint16_t t = event.part;
    // Note-offs pass even when the session has taken the track over, otherwise a note begun by the
    // arrangement would hang.
    if (!plays_arrangement(player, t, session) && event.kind != kEventNoteOff) return;
    if (event.kind == kEventNoteOff) {
        rack.rack_midi(t, event.channel, kNoteOffStatus, event.data1, 0);
    } else if (event.kind <= kEventController) {
        // This branch depends on the numeric order of the event kinds: the settings must stay at
        // or below kEventController. Pan is the one setting the mixer can replace on the way.
        std::uint8_t data1 = event.data1;
        if (event.kind == kEventPan && t < kPlayerSlots && player.mixer.pan_override[t]) {
            data1 = *player.mixer.pan_override[t];
        }
        send_timeline_setting(rack, t, event.channel, event.kind, data1, event.data2, event.data3);
    } else if (event.kind == kEventNoteOn) {
        if (!player.transport.subset.plays(t) || !slot_audible(player, t) || silenced_at(player, t, event.tick)) return;
        rack.rack_note(t, event.channel, event.data1, event.data2, event.data3);
    }
}

// Value of a lane at a position, or nothing before its first point. The points must be sorted by
// tick. After the last point its value holds.
std::optional<float> lane_value_at(const TrackLane& lane, double position) {
    const std::vector<LanePoint>& points = lane.points;
    const auto after =
        std::partition_point(points.begin(), points.end(), [&](const LanePoint& p) { return p.tick <= position; });
    if (after == points.begin()) return std::nullopt;
    const LanePoint& a = *(after - 1);
    // The ramp flag belongs to the point being approached. From 0.2 at tick 0 to a ramped 0.6 at
    // tick 480, position 120 gives 0.3; without the flag the value stays 0.2 until tick 480.
    if (after != points.end() && after->ramp == 1 && after->tick > a.tick) {
        const LanePoint& b = *after;
        return static_cast<float>(double(a.value) + (position - a.tick) / (b.tick - a.tick) * (double(b.value) - a.value));
    }
    return a.value;
}

// Whether the player has a touch entry for the parameter this lane drives. Lanes without an effect
// are mixer lanes and never match.
bool touched(const SongPlayer& player, std::uint16_t track, const TrackLane& lane) {
    if (!lane.effect) return false;
    for (const TouchEntry& entry : player.touches) {
        if (entry.slot == track && entry.effect == *lane.effect && entry.param_index == lane.param_index) return true;
    }
    return false;
}

const HoldTable* hold_table(const SongPlayer& player) {
    return player.status != nullptr ? player.status->holds.get() : nullptr;
}

bool holds_anything(const HoldTable* holds) { return holds != nullptr && hold_count(*holds) > 0; }

HeldValue hold_of(const HoldTable* holds, std::uint16_t track, bool pan) {
    if (!holds_anything(holds)) return {};
    return held_value(*holds, {HoldKind::TabTrack, track, pan ? kHoldPan : kHoldVolume});
}

// Sends the lane values for this position. Each lane's last value is remembered in
// track_lane_values, and NaN there means that it has to be sent again whatever it is.
void play_lanes(SongPlayer& player, RackOps& rack, const TimelinePair& pair, const Timeline& timeline, double position,
                bool session) {
    const HoldTable* holds = hold_table(player);
    const bool any_hold = holds_anything(holds);
    // lane_first has one entry more than there are tracks, so it must not be empty.
    const std::size_t tracks = std::min(timeline.track_lanes.size(), player.lane_first.size() - 1);
    std::optional<double> seconds;  // of the position, once a lane needs them
    for (std::size_t track = 0; track < tracks; ++track) {
        const std::vector<TrackLane>& lanes = timeline.track_lanes[track];
        if (lanes.empty()) continue;
        const auto t = static_cast<std::uint16_t>(track);
        if (!plays_arrangement(player, t, session)) continue;
        const std::span<float> values = track_lane_values(player, track);
        for (std::size_t j = 0; j < lanes.size() && j < values.size(); ++j) {
            const TrackLane& lane = lanes[j];
            const bool is_pan = lane.param == "pan";
            // A mixer control with any hold state other than None belongs to play_held_values.
            // Skipping here leaves the remembered value alone; play_held_values rearms the lane
            // once the hold is gone.
            if (any_hold && !lane.effect && hold_of(holds, t, is_pan).state != HoldState::None) continue;
            if (touched(player, t, lane)) continue;
            const std::optional<float> value = lane_value_at(lane, position);
            if (!value) continue;
            // An effect's LFO running at the parameter takes its phase from the lane's course.
            if (lane.effect && !lane.course.empty()) {
                // Converted at most once per call and shared by all lanes that need it.
                if (!seconds) seconds = ticks_to_seconds(timeline, position);
                if (const std::optional<LaneCourse> course = lane_course_at(lane, *seconds)) {
                    rack.rack_follow_lane(t, *lane.effect, lane.param_index, course->start, course->integral);
                }
            }
            const float v = *value;
            // Sends a lane that has no remembered value, or one that moved by more than 0.00001. A
            // steady lane therefore costs no messages.
            if (!std::isnan(values[j]) && !(std::abs(values[j] - v) > 0.00001f)) continue;
            if (lane.effect) {
                // Effect parameters are sent for any track with lanes, while volume and pan need a
                // part with channels.
                rack.rack_set_param(t, *lane.effect, lane.param_index, v);
            } else if (track < part_count(timeline)) {
                if (is_pan) {
                    control_on_channels(rack, timeline, t, 10, level_of(v));
                } else if (lane.param == "volume") {
                    control_on_channels(rack, timeline, t, 7, channel_volume(v, base_level(pair, t), level_offset(player, t)));
                }
            }
            values[j] = v;
        }
    }
}

// Forgets what was last sent for the track's volume or pan lanes, so the next play_lanes sends the
// value even if the lane has not moved.
void rearm_mixer_lanes(SongPlayer& player, const Timeline& timeline, std::size_t track, bool pan) {
    if (track >= timeline.track_lanes.size()) return;
    const std::span<float> values = track_lane_values(player, track);
    const std::vector<TrackLane>& lanes = timeline.track_lanes[track];
    for (std::size_t j = 0; j < lanes.size() && j < values.size(); ++j) {
        if (!lanes[j].effect && lanes[j].param == (pan ? "pan" : "volume")) values[j] = std::numeric_limits<float>::quiet_NaN();
    }
}

// Applies changes in the held volume and pan of each track. hold_cache keeps what was last
// applied, so that a message goes out only when the state or the held value differs.
void play_held_values(SongPlayer& player, RackOps& rack, const TimelinePair& pair, const Timeline& timeline) {
    const HoldTable* holds = hold_table(player);
    if (!holds_anything(holds)) {
        // An empty hold table is not enough to return early: a hold that has just ended still has
        // to be undone, and only the cache shows that.
        bool all_clear = true;
        for (const auto& entries : player.hold_cache) {
            all_clear = all_clear && entries[0].state == HoldCacheState::None && entries[1].state == HoldCacheState::None;
        }
        if (all_clear) return;
    }
    const std::size_t tracks = std::min<std::size_t>(kPlayerSlots, part_count(timeline));
    for (std::size_t track = 0; track < tracks; ++track) {
        const auto t = static_cast<std::uint16_t>(track);
        for (int which = 0; which < 2; ++which) {
            const bool pan = which == 1;
            const HeldValue hold = hold_of(holds, t, pan);
            const HoldCacheState state = hold.state == HoldState::Held ? HoldCacheState::Held
                                         : hold.state == HoldState::Off ? HoldCacheState::Off
                                                                        : HoldCacheState::None;
            HoldCacheEntry& cached = player.hold_cache[track][which];
            // The value matters only while held; Off and None are compared by state alone.
            if (state == cached.state && (state != HoldCacheState::Held || hold.value == cached.value)) continue;
            cached = {state, hold.value};
            if (pan) {
                if (state == HoldCacheState::Held) {
                    control_on_channels(rack, timeline, t, 10, level_of(hold.value));
                } else if (player.mixer.pan_override[track]) {
                    // With the hold gone, pan returns to the mixer's override. Without an override
                    // nothing is sent here.
                    control_on_channels(rack, timeline, t, 10, *player.mixer.pan_override[track]);
                }
            } else {
                const float offset = level_offset(player, t);
                // Volume is always sent on a change, taken from the hold, then the mixer's
                // override, then the default. The track's level offset applies to all three.
                std::uint8_t volume = 0;
                if (state == HoldCacheState::Held) {
                    volume = channel_volume(hold.value, base_level(pair, t), offset);
                } else if (player.mixer.volume_override[track]) {
                    volume = channel_volume(*player.mixer.volume_override[track], base_level(pair, t), offset);
                } else {
                    volume = default_channel_volume(offset);
                }
                control_on_channels(rack, timeline, t, 7, volume);
            }
            // Only None hands the control back to its lane, since play_lanes also skips a lane in
            // the Off state. Lanes have already run in this segment, so the rearmed one sounds
            // from the next.
            if (state == HoldCacheState::None) rearm_mixer_lanes(player, timeline, track, pan);
        }
    }
}

// Starts the queued count-in clicks that fall before new_position. The count-in has its own volume
// and uses the metronome's when none is set. It sounds even with the metronome off.
void play_count_in(SongPlayer& player, double position, double new_position, double ticks_per_frame) {
    const Transport& transport = player.transport;
    CountInList& list = player.count_in;
    const std::uint8_t volume = transport.count_in_volume.value_or(transport.metronome_volume);
    // A click exactly on new_position waits for the next segment, so two adjoining segments never
    // both play it.
    while (list.cursor < list.size() && list[list.cursor].tick < new_position) {
        const CountInClick& click = list[list.cursor];
        sound_click(player.click, click.tick, position, ticks_per_frame, volume,
                    click.accent != 0 && transport.accent_on, transport.metronome_sound, transport.sample_rate);
        ++list.cursor;
    }
}

void play_metronome(SongPlayer& player, const Timeline& timeline, double position, double new_position,
                    double ticks_per_frame) {
    const Transport& transport = player.transport;
    const std::vector<MetronomeClick>& clicks = timeline.clicks;
    if (!transport.metronome_on) {
        // While the metronome is off the cursor still follows the position. Otherwise switching it
        // on would leave a backlog of old clicks to walk through.
        player.metronome_cursor = static_cast<std::size_t>(
            std::partition_point(clicks.begin(), clicks.end(),
                                 [&](const MetronomeClick& c) { return double(c.tick) < new_position; }) -
            clicks.begin());
        return;
    }
    while (player.metronome_cursor < clicks.size() && double(clicks[player.metronome_cursor].tick) < new_position) {
        const MetronomeClick& click = clicks[player.metronome_cursor++];
        // A click behind the position is consumed silently; sound_click would play it late, at the
        // start of the segment.
        if (double(click.tick) < position) continue;
        sound_click(player.click, double(click.tick), position, ticks_per_frame, transport.metronome_volume,
                    click.accent != 0 && transport.accent_on, transport.metronome_sound, transport.sample_rate);
    }
}

// The tick of the first event still to come after `position` (events at it, or within a
// rounding error of it, are due now), when it lies past the start tick.
std::optional<double> next_event_tick(const SongPlayer& player, const Timeline& timeline, double position, double start) {
    const std::vector<TimelineEvent>& events = timeline.events;
    for (std::size_t i = player.event_cursor; i < events.size(); ++i) {
        const double tick = double(events[i].tick);
        if (tick < position + 1e-6) continue;
        // An event at or before the start tick does not split the segment, because play_segment
        // already bounds it by the start.
        if (!past_start(tick, start)) return std::nullopt;
        return tick;
    }
    return std::nullopt;
}

ClockInstant segment_instant(const SongPlayer& player, std::uint64_t frames) {
    return instant_after(player.block_instant, double(frames) / player.transport.sample_rate);
}

}  // namespace

// Mute wins over everything, including the slot's own solo. When anything is soloed, here or
// through other_solo, a slot is heard only if it is soloed itself or listed in cue_slots or
// feed_only_slots.
bool slot_audible(const SongPlayer& player, std::uint16_t part) {
    if (part >= kPlayerSlots) return true;
    const PracticeMixer& mixer = player.mixer;
    if (mixer.mute[part] != 0) return false;
    const bool any_solo = player.audibility.other_solo ||
                          std::any_of(mixer.solo.begin(), mixer.solo.end(), [](std::uint8_t s) { return s != 0; });
    if (!any_solo) return true;
    // One bit per slot in a 64-bit mask, so kPlayerSlots must not exceed 64.
    const std::uint64_t bit = std::uint64_t{1} << part;
    if (mixer.solo[part] != 0 || (player.audibility.cue_slots & bit) != 0) return true;
    return (player.audibility.feed_only_slots & bit) != 0;
}

// Plays one stretch in which the tempo is constant and no loop or start boundary is crossed
// unnoticed, and returns its length. For a nonzero request that is between 1 and frames, so the
// caller repeats with the rest until the block is full.
std::uint32_t play_segment(SongPlayer& player, RackOps& rack, std::uint32_t frames) {
    Transport& transport = player.transport;
    if (!transport.playing || !transport.timeline) {
        player.block_frames_done += frames;  // a start later in the block counts its instants from here
        return frames;
    }
    // The pair cannot change during the call (commands apply between blocks), so a plain
    // reference holds it; a counted copy could free it here when it was the last one.
    const TimelinePair& pair = *transport.timeline;
    const Timeline& timeline = transport.written_order ? pair.written : pair.main;
    const double p = transport.position;
    const double s = transport.start_tick;
    const double tpb = ticks_per_beat(timeline);

    double rate = playback_rate(transport);
    double ticks_per_frame = 0;
    // Refreshes ticks_per_frame along with the tempo. At 480 ticks per beat, 120 BPM, 48000 Hz and
    // rate 1 it is 480 * 120 / 60 / 48000 = 0.02. The rack hears the tempo every time, the hooks
    // only after a change of more than 0.01 BPM.
    auto set_tempo = [&] {
        const double bpm = tempo_at(timeline, effective_position(transport));
        const float tempo = static_cast<float>(bpm * rate);
        rack.rack_set_tempo(tempo);
        if (std::abs(tempo - transport.last_tempo) > 0.01f) {
            transport.last_tempo = tempo;
            if (player.hooks != nullptr) player.hooks->set_bus_tempo(tempo);
        }
        ticks_per_frame = tpb * bpm / 60.0 / transport.sample_rate * rate;
    };
    // Must run before before_segment, which is handed ticks_per_frame.
    set_tempo();

    const bool session = session_active(player);
    if (session) {
        player.session->before_segment(player, rack, ticks_per_frame);
        // before_segment may change the playback rate, and every length computed below depends on
        // it.
        const double new_rate = playback_rate(transport);
        if (new_rate != rate) {
            rate = new_rate;
            set_tempo();
        }
    }

    // The segment ends at the loop end, the start tick or the next tempo change when one of them
    // comes first; the boundaries are kept to land on them exactly.
    std::uint32_t h = frames;
    std::array<double, 3> boundaries{};
    std::size_t boundary_count = 0;
    if (transport.loop_active && p < transport.loop_end) {
        // Rounded up, so that the segment reaches the loop end: 10 ticks at 0.03 per frame are
        // 333.3 frames, which gives 334.
        h = std::min(h, frames_until(transport.loop_end - p, ticks_per_frame));
        boundaries[boundary_count++] = transport.loop_end;
    }
    if (p < s) {
        // Rounded down, so that the segment stays short of the start: the same 333.3 frames give
        // 333. The remaining part of a frame becomes a segment of one frame, which crosses the
        // start.
        h = std::min(h, frames_within(s - p, ticks_per_frame));
        boundaries[boundary_count++] = s;
    }
    if (!transport.tempo_override) {
        const std::optional<double> change = next_tempo_change(timeline, effective_position(transport));
        // The search begins at effective_position rather than p, so a change that is not ahead of
        // p is left out.
        if (change && p < *change) {
            h = std::min(h, frames_until(*change - p, ticks_per_frame));
            boundaries[boundary_count++] = *change;
        }
    }
    // Asked again because before_segment may have ended the session. The limit can shorten the
    // segment but never to zero frames.
    if (session && session_active(player)) {
        h = std::max<std::uint32_t>(std::min(h, player.session->limit_segment(player, ticks_per_frame, h)), 1);
    }
    // The segment also ends where the next event falls, so that each event is dispatched at the
    // start of the frame it lies in and every source hears it there, not at the segment's start.
    if (const std::optional<double> tick = next_event_tick(player, timeline, p, s)) {
        // An event 10.5 frames ahead first gives a segment of 10 frames. The next one is a single
        // frame, contains the event and dispatches it at its start.
        h = std::min(h, frames_within(*tick - p, ticks_per_frame));
    }

    double next = p + ticks_per_frame * h;
    for (std::size_t i = 0; i < boundary_count; ++i) {
        // Snapping removes the rounding error of the multiplication, so the next segment begins
        // exactly on the boundary and does not find it a hair ahead again.
        if (std::abs(next - boundaries[i]) < 1e-6) next = boundaries[i];
    }
    // The clock and the count-in run outside the test for the start tick, because the count-in
    // clicks lie before it.
    clock_out_segment(player, next, ticks_per_frame);
    play_count_in(player, p, next, ticks_per_frame);

    if (past_start(next, s)) {
        const bool session_now = session_active(player);
        const std::vector<TimelineEvent>& events = timeline.events;
        // An event on the segment's end belongs to the next segment. The position is a running
        // sum, so the end can lie a rounding error past a tick that is really on it; without the
        // margin such an event would sound a whole segment early.
        const double due_before = next - 1e-6;
        while (player.event_cursor < events.size() && double(events[player.event_cursor].tick) < due_before) {
            dispatch(player, rack, events[player.event_cursor++], session_now);
        }
        // transport.position still holds p here, so the lanes take their value at the start of the
        // segment. It moves to next only after all the sources have played.
        const double position = effective_position(transport);
        play_lanes(player, rack, pair, timeline, position, session_now);
        play_held_values(player, rack, pair, timeline);
        play_metronome(player, timeline, p, next, ticks_per_frame);
        if (session_now) player.session->play_voices(player, rack, next, h, ticks_per_frame);
    }

    transport.position = next;
    // block_frames_done has not been advanced yet, hence the added h.
    const ClockInstant segment_end = segment_instant(player, player.block_frames_done + h);

    if (transport.loop_active && next >= transport.loop_end - 1e-6) {
        // The jump goes to loop_start itself, so the part of a frame by which next may overshoot
        // the loop end is not carried over.
        locate(player, transport.loop_start, rack);
        if (player.status != nullptr) player.status->loop_count.fetch_add(1, std::memory_order_relaxed);
        if (player.midi_clock && player.midi_clock->clock_running) {
            reset_midi_clock(*player.midi_clock, segment_end);
            clock_out_segment(player, transport.loop_start, ticks_per_frame);
        }
    } else {
        // At the end tick playback stops, unless audio in the main order runs on beyond it or an
        // active session is still busy. In those cases the position keeps growing past the end.
        const bool extended = !transport.written_order && transport.audio_extension &&
                              transport.audio_extension_end > ticks_to_seconds(timeline, next);
        if (!extended && next >= double(end_tick(timeline)) && !(session_active(player) && player.session->busy())) {
            if (player.midi_clock && player.midi_clock->clock_running) reset_midi_clock(*player.midi_clock, segment_end);
            transport.playing = false;
            // Drops the overshoot so that a stopped transport rests exactly on the end tick.
            transport.position = double(end_tick(timeline));
        }
    }
    player.block_frames_done += h;
    return h;
}

}  // namespace ortle::audio
