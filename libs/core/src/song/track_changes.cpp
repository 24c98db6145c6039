// Channel events, a track's timed effect changes, the song's tempo list and MIDI channels.

#include <algorithm>
#include <array>
#include <cmath>

#include "ortle/core/song/rendered.hpp"
#include "ortle/core/song/song.hpp"
#include "midi_values.hpp"
#include "segment_lookup.hpp"

namespace ortle::core {

namespace {

// Tempo entries closer together than this many ticks count as simultaneous.
constexpr double tempo_merge_distance = 0.000001;

using song_detail::cap_127;

// The bound of 2400 cents either way is 24 semitones, and it also makes the narrowing to 16 bits
// lossless.
std::int16_t clamp_cents(std::int32_t cents) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(cents, -2400, 2400));
}

// Instrument change from a stored value: program in bits 0-6, bit 7 set turns let ring
// off, bank in bits 8-14 applying when bit 15 is set.
TrackChange::Instrument instrument_from_value(std::uint16_t value) {
    // For example 0x8A9B gives program 27 (0x1B), let ring off because bit 7 is set, and bank 10
    // (0x0A) that applies because bit 15 is set.
    return {static_cast<std::uint8_t>(value & 0x7f), (value & 0x80) == 0, (value & 0x8000) != 0,
            static_cast<std::uint8_t>((value >> 8) & 0x7f)};
}

// Effect-change entries (format 113 on): a running position in spaces, each entry at the
// tick of its space (the track's end past the last space).
std::vector<TrackChange> changes_from_entries(const SongTrack& track, const std::vector<double>& ticks) {
    std::vector<TrackChange> changes;
    changes.reserve(track.effect_changes.size());
    // Held in 64 bits so that a long run of distances cannot wrap back to an early space.
    std::uint64_t position = 0;
    for (const EffectChangeEntry& entry : track.effect_changes) {
        // Distances are relative to the previous entry, so the position must move before the kind
        // is looked at. In a track of 10 spaces, distances 4, 0 and 8 give positions 4, 4 and 12,
        // and the last is held at 10.
        position += entry.distance;
        // Position space_count is a valid index here, so ticks must hold one entry more than there
        // are spaces.
        const double time = ticks[static_cast<std::size_t>(std::min<std::uint64_t>(position, track.space_count))];
        const std::uint16_t value = entry.value;
        switch (entry.kind) {
            case 1: changes.push_back({time, TrackChange::Stroke{true}}); break;
            case 2: changes.push_back({time, TrackChange::Stroke{false}}); break;
            case 3: changes.push_back({time, TrackChange::Tempo{static_cast<double>(value)}}); break;
            case 4: changes.push_back({time, instrument_from_value(value)}); break;
            case 5: changes.push_back({time, TrackChange::Volume{cap_127(value)}}); break;
            case 6:
                changes.push_back({time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Pan, cap_127(value))}});
                break;
            case 7:
                changes.push_back(
                    {time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Chorus, cap_127(value))}});
                break;
            case 8:
                changes.push_back(
                    {time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Reverb, cap_127(value))}});
                break;
            case 9:
                changes.push_back(
                    {time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Modulation, cap_127(value))}});
                break;
            case 10:
                // The stored 16 bits are read as signed before clamping: 65436 becomes -100 cents.
                // Clamping the unsigned value would turn every downward bend into the highest
                // upward one.
                changes.push_back({time, TrackChange::Channel{ChannelEvent::make_pitch_bend(
                                             clamp_cents(static_cast<std::int16_t>(value)))}});
                break;
            default: break;  // unknown kinds still move the position
        }
    }
    return changes;
}

// The effect letters of the old formats: note byte 16 of a space is the letter, byte 19 its
// value.
std::vector<TrackChange> changes_from_letters(const SongTrack& track, const std::vector<double>& ticks) {
    std::vector<TrackChange> changes;
    // Spaces beyond the track's note bytes (a damaged track) hold no letters.
    const std::size_t spaces = std::min<std::size_t>(track.space_count, track.notes.size() / kSpaceBytes);
    for (std::size_t space = 0; space < spaces; ++space) {
        const std::uint8_t letter = track.notes[space * kSpaceBytes + kOldEffectByte];
        const std::uint8_t value = track.notes[space * kSpaceBytes + kOldEffectValueByte];
        const double time = ticks[space];
        // Case matters: T and t are different letters. Any letter not listed is skipped and adds
        // no change.
        switch (letter) {
            case 'C':
                changes.push_back({time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Chorus, cap_127(value))}});
                break;
            case 'P':
                changes.push_back({time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Pan, cap_127(value))}});
                break;
            case 'R':
                changes.push_back({time, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Reverb, cap_127(value))}});
                break;
            case 'V': changes.push_back({time, TrackChange::Volume{cap_127(value)}}); break;
            case 'D': changes.push_back({time, TrackChange::Stroke{true}}); break;
            case 'U': changes.push_back({time, TrackChange::Stroke{false}}); break;
            case 'I':
                // One byte has no room for a bank, so the change is marked as carrying none.
                changes.push_back({time, TrackChange::Instrument{static_cast<std::uint8_t>(value & 0x7f),
                                                                  (value & 0x80) == 0, false, 0}});
                break;
            case 'T': changes.push_back({time, TrackChange::Tempo{static_cast<double>(value)}}); break;
            // The lower-case letter extends the range of a single byte: a value of 50 means 300.
            // The top value gives 505, which song_tempo_changes later limits to 500.
            case 't': changes.push_back({time, TrackChange::Tempo{static_cast<double>(value) + 250.0}}); break;
            default: break;
        }
    }
    return changes;
}

}  // namespace

// Each maker sets only the fields its kind uses; the others keep their defaults, so readers must
// check kind before reading a field.
ChannelEvent ChannelEvent::make_program(std::uint8_t program, bool has_bank, std::uint8_t bank) {
    ChannelEvent event;
    event.kind = ChannelEventKind::Program;
    event.program = program;
    event.has_bank = has_bank;
    event.bank = bank;
    return event;
}

ChannelEvent ChannelEvent::make_value(ChannelEventKind kind, std::uint8_t value) {
    ChannelEvent event;
    event.kind = kind;
    event.value = value;
    return event;
}

ChannelEvent ChannelEvent::make_pitch_bend(std::int16_t cents) {
    ChannelEvent event;
    event.kind = ChannelEventKind::PitchBend;
    event.cents = cents;
    return event;
}

ChannelEvent ChannelEvent::make_controller(std::uint8_t controller, std::uint8_t value) {
    ChannelEvent event;
    event.kind = ChannelEventKind::Controller;
    event.controller = controller;
    event.value = value;
    return event;
}

// Key under which events count as setting the same thing; unroll_song_events compares it at tick 0
// and orders events of equal tick by it. Controllers take 16 to 143, one key per controller
// number, so the other kinds must keep enum values below 16. Controller 7 gives 23.
std::uint8_t ChannelEvent::kind_key() const {
    if (kind == ChannelEventKind::Controller) return static_cast<std::uint8_t>(16 + std::min<int>(controller, 127));
    return static_cast<std::uint8_t>(kind);
}

std::vector<TrackChange> track_effect_events(const Song& song, const SongTrack& track,
                                             const std::vector<double>& ticks) {
    // The format alone decides which source is read; the two are never mixed, so effect letters in
    // a track of format 113 or later have no effect here.
    if (song.format >= 113) return changes_from_entries(track, ticks);
    return changes_from_letters(track, ticks);
}

// Gives one channel per track, in track order. A midi_channel of 128 or more asks for an automatic
// choice; lower values name a channel by their low four bits.
std::vector<std::uint8_t> used_midi_channels(const Song& song) {
    std::array<bool, 16> used{};
    // Channel 9 is kept for drums, so the automatic choice never lands on it.
    used[9] = true;
    // Requested channels are marked for all tracks before any is handed out, so an automatic track
    // cannot take a channel that a later track asks for. Tracks asking for automatic, automatic
    // and 1 get 0, 2 and 1.
    for (const SongTrack& track : song.tracks) {
        if (track.midi_channel < 128) used[track.midi_channel & 15] = true;
    }
    std::vector<std::uint8_t> channels;
    channels.reserve(song.tracks.size());
    std::size_t last_automatic = 0;
    bool none_left = false;
    for (const SongTrack& track : song.tracks) {
        if (track.drums != 0 || track.midi_channel == 9) {
            channels.push_back(9);
        } else if (track.midi_channel < 128) {
            channels.push_back(static_cast<std::uint8_t>(track.midi_channel & 15));
        } else {
            // The search can resume at the last channel handed out, because channels are never
            // released and those below it are all in use.
            std::size_t channel = last_automatic;
            while (!none_left && channel < used.size() && used[channel]) ++channel;
            if (none_left || channel >= used.size()) {
                // Once the free channels run out, this and all later automatic tracks share
                // channel 0. The track still gets an entry, which keeps the result aligned with
                // song.tracks.
                none_left = true;
                channels.push_back(0);
            } else {
                used[channel] = true;
                last_automatic = channel;
                channels.push_back(static_cast<std::uint8_t>(channel));
            }
        }
    }
    return channels;
}

// Merges the song's starting tempo and the tempo changes of all tracks into one ascending list
// that is never empty.
std::vector<SongTempo> song_tempo_changes(const Song& song,
                                          const std::vector<std::vector<TrackChange>>& track_changes) {
    std::vector<SongTempo> list;
    // The starting entry goes in first, so that a track's change at tick 0 sorts after it and
    // replaces it. A stored tempo of 0 becomes 1.
    list.push_back({0, song.tempo == 0 ? 1.0 : static_cast<double>(song.tempo)});
    for (const std::vector<TrackChange>& changes : track_changes) {
        for (const TrackChange& change : changes) {
            if (const auto* tempo = std::get_if<TrackChange::Tempo>(&change.change)) {
                list.push_back({change.time, std::clamp(tempo->bpm, 30.0, 500.0)});
            }
        }
    }
    // The sort must be stable: among changes at the same time the later track's comes last and
    // wins in the merge below.
    std::stable_sort(list.begin(), list.end(), [](const SongTempo& a, const SongTempo& b) { return a.time < b.time; });
    std::vector<SongTempo> merged;
    merged.reserve(list.size());
    for (const SongTempo& entry : list) {
        if (!merged.empty() && std::abs(entry.time - merged.back().time) < tempo_merge_distance) {
            // Only the tempo is replaced; the time stays that of the first entry in the group.
            // Starting at 120 with a change to 140 at tick 0 leaves a single entry of 140.
            merged.back().bpm = entry.bpm;
        } else {
            merged.push_back(entry);
        }
    }
    return merged;
}

// Needs the list in ascending time, as song_tempo_changes returns it. With 120 at tick 0 and 90 at
// 960, tick 959 gives 120 and tick 960 gives 90. A tick before the first entry takes the first
// tempo, and an empty list gives 120.
double song_tempo_at(const std::vector<SongTempo>& tempos, double t) {
    if (tempos.empty()) return 120;
    // The first entry whose time is later than t; the one before it is in force.
    const auto later = std::upper_bound(tempos.begin(), tempos.end(), t,
                                        [](double time, const SongTempo& entry) { return time < entry.time; });
    if (later == tempos.begin()) return tempos.front().bpm;
    return std::prev(later)->bpm;
}

// Maps song tempos onto the played timeline. With ticks 0 to 1920 played twice and tempos of 120
// at 0 and 90 at 960, the result is 120 at 0, 90 at 960, 120 at 1920 and 90 at 2880.
std::vector<TempoChange> played_tempo_changes(const RealPlayOrder& order, const std::vector<SongTempo>& tempos) {
    std::vector<TempoChange> changes;
    // A jump into a later segment can land between tempo changes, so the tempo in force at its
    // first song tick is stated again. Without this the tempo from the end of the previous segment
    // would carry on.
    for (std::size_t i = 1; i < order.size(); ++i) {
        changes.push_back({whole_tick(order[i].played_start), song_tempo_at(tempos, order[i].from)});
    }
    const detail::SegmentLookup lookup(order);
    std::vector<double> times;
    for (const SongTempo& tempo : tempos) {
        times.clear();
        lookup.append_played_times(tempo.time, times);
        for (double played : times) changes.push_back({whole_tick(played), tempo.bpm});
    }
    // Stability keeps the restated segment tempos ahead of the actual changes at the same tick, so
    // in the merge a real change wins.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // Entries of one tick merge into the first of them, which takes the last one's tempo.
    std::vector<TempoChange> merged;
    merged.reserve(changes.size());
    for (const TempoChange& change : changes) {
        if (!merged.empty() && merged.back().tick == change.tick) {
            merged.back().bpm = change.bpm;
        } else {
            merged.push_back(change);
        }
    }
    return merged;
}

}  // namespace ortle::core
