// Locate and start of the song player. Audio thread: nothing here allocates, frees, locks or waits.

#include "ortle/audio/player/locate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {

namespace {

void reset_channels(RackOps& rack) {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        // Pitch-bend range of 24 semitones, then the null parameter number, then the bend centred.
        rack.rack_midi(std::nullopt, channel, kControlStatus, 101, 0);
        rack.rack_midi(std::nullopt, channel, kControlStatus, 100, 0);
        rack.rack_midi(std::nullopt, channel, kControlStatus, 6, 24);
        rack.rack_midi(std::nullopt, channel, kControlStatus, 38, 0);
        // With the null parameter selected, a later data entry can't change the bend range by
        // accident.
        rack.rack_midi(std::nullopt, channel, kControlStatus, 101, 127);
        rack.rack_midi(std::nullopt, channel, kControlStatus, 100, 127);
        // The bend's low byte comes first: 0 and 64 make 64 * 128 = 8192, the middle of the 14-bit
        // range.
        rack.rack_midi(std::nullopt, channel, kPitchBendStatus, 0, 64);
    }
}

}  // namespace

// Silences the rack, then rebuilds channel state, volumes and cursors for the new position. The
// order matters: the channel reset comes before the restored settings, so it can't undo them.
// Without a timeline, only the silencing and the clearing of delay lines happen.
void locate(SongPlayer& player, double tick, RackOps& rack) {
    rack.rack_notes_off(true);
    if (player.hooks != nullptr) player.hooks->clear_delay_lines();
    Transport& transport = player.transport;
    if (!transport.timeline) return;
    const TimelinePair& pair = *transport.timeline;
    const Timeline& timeline = transport.written_order ? pair.written : pair.main;
    const double end = double(end_tick(timeline));
    // Keeps the target within 0 and the end of the timeline; a NaN fails the comparison and
    // becomes 0.
    const double v = tick > 0 ? std::min(tick, end) : 0.0;

    reset_channels(rack);
    visit_controller_state(timeline, v + 1e-9, [&](const ControllerState& state) {
        std::uint8_t data1 = state.data1;
        // A pan set in the mixer replaces the one from the timeline.
        if (state.kind == kEventPan && state.part < kPlayerSlots && player.mixer.pan_override[state.part]) {
            data1 = *player.mixer.pan_override[state.part];
        }
        send_timeline_setting(rack, state.part, state.channel, state.kind, data1, state.data2, state.data3);
    });
    for (std::size_t part = 0; part < part_count(timeline); ++part) {
        const auto p = static_cast<std::uint16_t>(part);
        std::uint8_t volume = 0;
        // A volume set in the mixer is combined with the track's base level, or with 100 if the
        // track has none. Parts beyond kPlayerSlots have no mixer entry and get the default at 0
        // dB.
        if (part < kPlayerSlots && player.mixer.volume_override[part]) {
            const std::uint8_t base = part < pair.track_base_levels.size() ? pair.track_base_levels[part] : 100;
            volume = channel_volume(*player.mixer.volume_override[part], base, player.mixer.level_offset_db[part]);
        } else {
            volume = default_channel_volume(part < kPlayerSlots ? player.mixer.level_offset_db[part] : 0.0f);
        }
        const PartChannels& channels = timeline.part_channels[part];
        for (std::uint8_t i = 0; i < channels.count; ++i) {
            rack.rack_setup_midi(p, channels.channels[i], kControlStatus, 7, volume);
        }
    }

    transport.position = v;
    transport.start_tick = v;
    const std::vector<TimelineEvent>& events = timeline.events;
    // Events at v with a kind below kEventNoteOff are skipped, because the state restored above
    // stands in for them. The skip stops at the first event of another kind, so a note exactly at
    // v still plays.
    std::size_t cursor = events_before(timeline, v);
    while (cursor < events.size() && double(events[cursor].tick) <= v && events[cursor].kind < kEventNoteOff) ++cursor;
    player.event_cursor = cursor;
    // The first click at or after v, so a click exactly at v is heard.
    player.metronome_cursor = static_cast<std::size_t>(
        std::partition_point(timeline.clicks.begin(), timeline.clicks.end(),
                             [&](const MetronomeClick& c) { return double(c.tick) < v; }) -
        timeline.clicks.begin());
    // NaN equals no number, so no old lane value can pass for the current one after the jump.
    std::fill(player.lane_values.begin(), player.lane_values.end(), std::numeric_limits<float>::quiet_NaN());
    for (auto& entries : player.hold_cache) entries.fill({});

    // Comes last, so that the session finds the position and the cursors already set.
    if (player.session != nullptr && player.session->active()) player.session->after_locate(player, rack, v);
}

// Takes a song tick, not a played position, and converts it through the play order.
void start_playback(SongPlayer& player, double song_tick, PlaySubset subset, RackOps& rack) {
    Transport& transport = player.transport;
    if (!transport.timeline) return;
    transport.subset = subset;
    const Timeline& timeline = *active_timeline(transport);
    const double x = song_tick > 0 ? song_tick : 0.0;
    const std::optional<double> first = core::first_played_time(play_order(timeline), x);
    // A place that is never played, and has nothing played after it, starts at the end of the
    // timeline; at or below tick 0 it starts at 0.
    double c = first ? *first : (song_tick <= 0 ? 0.0 : double(end_tick(timeline)));
    // A start outside the active loop moves to its beginning. The loop's end counts as outside:
    // with a loop from 1920 to 3840, a start at 3840 becomes 1920.
    if (transport.loop_active && (c >= transport.loop_end || c < transport.loop_start)) c = transport.loop_start;

    locate(player, c, rack);
    transport.start_tick = c;
    if (player.status != nullptr) player.status->loop_count.store(0, std::memory_order_relaxed);
    player.count_in.clear();
    player.count_in.cursor = 0;

    std::uint32_t bars = transport.count_in_bars;
    // Replaces the usual count-in for this start only; it is cleared once read.
    if (player.one_shot_count_in) {
        bars = *player.one_shot_count_in;
        player.one_shot_count_in.reset();
    }
    // Only the position changes for the count-in. start_tick stays at c, which is how
    // clock_out_segment knows to stay silent until the music begins.
    if (bars > 0) transport.position = fill_count_in(player.count_in, &timeline, c, bars);
    transport.playing = true;
}

// Starts from the current position for a launch, and does nothing if playback is already running.
void start_for_launch(SongPlayer& player, std::uint32_t count_in_bars, RackOps& rack) {
    Transport& transport = player.transport;
    if (transport.playing || !transport.timeline) return;
    const double x =
        core::played_to_song_position(play_order(*active_timeline(transport)), std::max(transport.position, 0.0)).tick;
    // When the hook returns true, it has taken over the start, and nothing more is done here.
    if (player.hooks != nullptr && player.hooks->synced_start(x, transport.subset)) return;
    if (player.hooks != nullptr) player.hooks->reset_loudness();
    // Zero sets no override, so the transport's own count-in setting still applies.
    if (count_in_bars > 0) player.one_shot_count_in = count_in_bars;
    start_playback(player, x, transport.subset, rack);
}

}  // namespace ortle::audio
