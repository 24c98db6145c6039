/*
 * Turns MIDI tracks into notes and events on one tick timeline, with the track's MIDI effects
 * already run over the notes. midi_tracks_to_song picks a channel for each track from
 * midi_channel_pool, and midi_track_playback does the conversion. bake_effects_into_clips uses
 * that same conversion, writes the resulting notes back into the clips and empties the effect
 * list, so a later playback does not apply the effects twice.
 */
#include "ortle/project/midi_fx/midi_playback.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ortle/base/numbers.hpp"
#include "ortle/core/song/rendered.hpp"

namespace ortle::project {

namespace {

// A position in spaces as a tick: rounded, held within the 64-bit range (NaN gives 0).
std::uint64_t tick_of(double spaces) {
    return base::round_to<std::uint64_t>(std::max(spaces, 0.0) * static_cast<double>(ticks_per_space));
}

std::uint8_t at_most_127(std::uint8_t v) { return v > 127 ? 127 : v; }

}  // namespace

MidiPlaybackTrack midi_track_playback(const MidiTrack& track, std::uint8_t channel) {
    MidiPlaybackTrack out;
    out.name = track.name;
    out.drums = track.drums;
    out.channel = track.drums ? 9 : channel;
    // Program and pan go in first at tick 0, and the stable sort below keeps them ahead of
    // controllers on that tick.
    out.events.push_back({0, TimedEvent::ProgramChange, at_most_127(track.program), 0});
    if (track.mix.pan) out.events.push_back({0, TimedEvent::Pan, at_most_127(*track.mix.pan), 0});

    std::vector<TimedNote> notes;
    for (const MidiClip& clip : track.clips) {
        if (clip.muted || !(clip.length > 0)) continue;
        for (const MidiNote& n : clip.notes) {
            if (!(n.at >= 0 && n.at < clip.length && n.length > 0 && n.key <= 127)) continue;
            TimedNote t;
            t.start = tick_of(clip.start + n.at);
            // A note is cut at its clip's end: in a clip at 4 with length 8, a note at 6 lasting 5
            // runs from 10 to 12, not to 15.
            t.end = tick_of(clip.start + std::min(clip.length, n.at + n.length));
            t.key = n.key;
            // In MIDI a note-on with velocity 0 means note-off, so 0 is raised to 1.
            t.velocity = n.velocity == 0 ? 1 : at_most_127(n.velocity);
            if (t.end > t.start) notes.push_back(t);
        }
        for (const MidiCc& c : clip.cc) {
            if (!(c.at >= 0 && c.at < clip.length)) continue;
            out.events.push_back(
                {tick_of(clip.start + c.at), TimedEvent::Controller, at_most_127(c.controller), at_most_127(c.value)});
        }
    }
    sort_timed_notes(notes);
    out.notes = run_midi_effects(track.midi_effects, std::move(notes));
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    return out;
}

// Tab channels 0, 1 and 9 leave 2 to 8 and 10 to 15. When no channel is left, all but 9 are
// offered again, so the pool is never empty; the modulo in midi_tracks_to_song depends on that.
std::vector<std::uint8_t> midi_channel_pool(std::span<const std::uint8_t> tab_channels) {
    std::array<bool, 16> taken{};
    for (const std::uint8_t c : tab_channels)
        if (c < taken.size()) taken[c] = true;
    std::vector<std::uint8_t> pool;
    for (std::uint8_t c = 0; c < 16; ++c)
        if (c != 9 && !taken[c]) pool.push_back(c);
    if (pool.empty())
        for (std::uint8_t c = 0; c < 16; ++c)
            if (c != 9) pool.push_back(c);
    return pool;
}

std::vector<MidiPlaybackTrack> midi_tracks_to_song(std::span<const MidiTrack> tracks, const core::Song& song) {
    std::vector<MidiPlaybackTrack> out;
    if (tracks.empty()) return out;
    const std::vector<std::uint8_t> pool = midi_channel_pool(core::used_midi_channels(song));
    out.reserve(tracks.size());
    std::size_t k = 0;
    for (const MidiTrack& track : tracks) {
        const std::uint8_t candidate = pool[k % pool.size()];
        // A drum track plays on channel 9 whatever it is handed, so it does not use up a pool
        // entry.
        if (!track.drums) ++k;
        out.push_back(midi_track_playback(track, candidate));
    }
    return out;
}

// Returns whether there were effects to remove. If all of them are bypassed, the list is emptied
// and the notes stay as they are.
bool bake_effects_into_clips(MidiTrack& track) {
    const bool any = !track.midi_effects.empty();
    const bool active = std::any_of(track.midi_effects.begin(), track.midi_effects.end(),
                                    [](const MidiEffect& e) { return !e.bypass; });
    if (!active) {
        track.midi_effects.clear();
        return any;
    }
    const std::vector<TimedNote> processed = midi_track_playback(track, 0).notes;
    constexpr double slack = 1e-9;
    constexpr double one_tick = 1.0 / static_cast<double>(ticks_per_space);
    for (MidiClip& clip : track.clips) {
        if (clip.muted || !(clip.length > 0)) continue;
        const double s = clip.start;
        const double e = s + clip.length;
        std::vector<MidiNote> notes;
        for (const TimedNote& t : processed) {
            const double p = static_cast<double>(t.start) / static_cast<double>(ticks_per_space);
            // The window is half open, so a note on the border of two adjoining clips goes to the
            // later one; the slack absorbs rounding in the division.
            if (!(p >= s - slack && p < e - slack)) continue;
            const double end = static_cast<double>(t.end) / static_cast<double>(ticks_per_space);
            notes.push_back({p - s, std::max(std::min(end, e) - p, one_tick), t.key, t.velocity});
        }
        std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
            if (base::total_order_less(a.at, b.at)) return true;
            if (base::total_order_less(b.at, a.at)) return false;
            return a.key < b.key;
        });
        clip.notes = std::move(notes);
    }
    track.midi_effects.clear();
    return true;
}

}  // namespace ortle::project
