#pragma once
// The rendered song that playback and export take from the tablature, and the song-level
// pieces of rendering: a track's timed effect changes, the song's tempo changes, the MIDI
// channel of each track, and laying a track timed in song ticks along the play order.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ortle/core/song/play_order.hpp"

namespace ortle::core {

struct Song;
struct SongTrack;

// The kind byte of a channel event.
enum class ChannelEventKind : std::uint8_t {
    Program = 0,
    Pan = 1,
    Reverb = 2,
    Chorus = 3,
    Modulation = 4,
    PitchBend = 5,
    Controller = 6,
};

// One channel message of a track. Only the fields of its kind are meaningful (the others
// stay 0): `Program` program, has_bank and bank; `Pan`, `Reverb`, `Chorus`, `Modulation`
// value; `PitchBend` cents (−2400..2400); `Controller` controller and value.
struct ChannelEvent {
    ChannelEventKind kind = ChannelEventKind::Program;
    std::uint8_t program = 0;
    bool has_bank = false;
    std::uint8_t bank = 0;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
    std::int16_t cents = 0;

    static ChannelEvent make_program(std::uint8_t program, bool has_bank, std::uint8_t bank);
    // A Pan, Reverb, Chorus or Modulation event.
    static ChannelEvent make_value(ChannelEventKind kind, std::uint8_t value);
    static ChannelEvent make_pitch_bend(std::int16_t cents);
    static ChannelEvent make_controller(std::uint8_t controller, std::uint8_t value);

    // The key by which events are matched: the kind, or 16 + min(controller, 127) for a
    // Controller event.
    std::uint8_t kind_key() const;

    friend bool operator==(const ChannelEvent&, const ChannelEvent&) = default;
};

// A channel event at a tick (played ticks in a rendered song, song ticks in a track given to
// `unroll_song_events`).
struct TimedChannelEvent {
    std::uint64_t tick = 0;
    ChannelEvent event;
    friend bool operator==(const TimedChannelEvent&, const TimedChannelEvent&) = default;
};

// A tempo in the performance.
struct TempoChange {
    std::uint64_t tick = 0;
    double bpm = 120;
    friend bool operator==(const TempoChange&, const TempoChange&) = default;
};

// One note as heard: from `start` up to `end` (played ticks, start < end), with the index of
// its pitch curve in the track's `bends` when `has_bend` is 1.
struct PlayedNote {
    std::uint32_t has_bend = 0;
    std::uint32_t bend_index = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t muted = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint8_t string = 0;
    friend bool operator==(const PlayedNote&, const PlayedNote&) = default;
};

// A point of a pitch curve; it holds until the next point or the end of the note.
struct BendPoint {
    std::uint64_t tick = 0;
    std::int16_t cents = 0;
    friend bool operator==(const BendPoint&, const BendPoint&) = default;
};

// A note's pitch curve in ascending tick, cents within ±2400.
using BendCurve = std::vector<BendPoint>;

struct RenderedTrack {
    std::string name;
    std::vector<TimedChannelEvent> events;  // ascending tick
    std::vector<PlayedNote> notes;          // ascending start, then key
    std::vector<BendCurve> bends;
    bool drums = false;
    std::uint8_t channel = 0;
    friend bool operator==(const RenderedTrack&, const RenderedTrack&) = default;
};

struct RenderedSong {
    std::string title;
    std::string artist;
    std::vector<TempoChange> tempo_changes;            // ascending tick, no two at one tick
    std::vector<TimeSignatureChange> time_signatures;  // ascending tick
    std::vector<RenderedTrack> tracks;
    PlayOrder play_order;
    std::uint64_t length = 0;
    std::uint32_t ticks_per_quarter = 960;
    friend bool operator==(const RenderedSong&, const RenderedSong&) = default;
};

// One timed effect change of a track, at a song tick.
struct TrackChange {
    struct Tempo {
        double bpm = 120;
        friend bool operator==(const Tempo&, const Tempo&) = default;
    };
    struct Instrument {
        std::uint8_t program = 0;
        bool lets_ring = true;
        bool has_bank = false;
        std::uint8_t bank = 0;
        friend bool operator==(const Instrument&, const Instrument&) = default;
    };
    struct Volume {
        std::uint8_t value = 0;
        friend bool operator==(const Volume&, const Volume&) = default;
    };
    struct Stroke {
        bool down = true;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };
    struct Channel {
        ChannelEvent event;  // of kind Pan, Reverb, Chorus, Modulation or PitchBend
        friend bool operator==(const Channel&, const Channel&) = default;
    };
    using Change = std::variant<Tempo, Instrument, Volume, Stroke, Channel>;

    double time = 0;
    Change change;
    friend bool operator==(const TrackChange&, const TrackChange&) = default;
};

// A tempo of the song at a song tick.
struct SongTempo {
    double time = 0;
    double bpm = 120;
    friend bool operator==(const SongTempo&, const SongTempo&) = default;
};

// The track's effect changes (effect-change entries from format 113 on, the old effect
// letters before) timed by `ticks`, the track's space ticks; a change past the last space
// lands on the track's end. Values are capped where they are read.
std::vector<TrackChange> track_effect_events(const Song& song, const SongTrack& track,
                                             const std::vector<double>& ticks);

// The MIDI channel of each track in song order: 9 for drum tracks, the fixed channel of a
// track that has one, else the lowest free channel from the last one handed out (0 when
// none is left).
std::vector<std::uint8_t> used_midi_channels(const Song& song);

// The song's tempo list: the song tempo at 0 (0 counting as 1), then every track's Tempo
// changes (clamped to 30..500) in time order; changes less than 0.000001 apart merge, the
// later value winning. `track_changes` holds each track's changes sorted by time.
std::vector<SongTempo> song_tempo_changes(const Song& song,
                                          const std::vector<std::vector<TrackChange>>& track_changes);

// The tempo in force at song tick t: the first entry's before every entry, 120 for an
// empty list.
double song_tempo_at(const std::vector<SongTempo>& tempos, double t);

// The tempos of the performance: restated at the start of every segment after the first
// and set wherever a tempo's song tick is heard; one entry per tick, the last set winning.
std::vector<TempoChange> played_tempo_changes(const RealPlayOrder& order, const std::vector<SongTempo>& tempos);

// Most notes and events a rendered song holds once tracks are laid along its play order: the
// song's own tracks stay under kMaxPlayedItems, and a project's MIDI tracks (keyboard parts, a
// few thousand notes each) played through a real song's repeats add fewer than as many again. A
// MIDI track of a small file can be dense where a repeat plays it ten thousand times over; the
// limit keeps what that lays at some 32 MB.
inline constexpr std::uint64_t kMaxRenderedItems = 2 * kMaxPlayedItems;

// Appends `track`, whose ticks are song ticks, to `rendered` laid along its play order:
// notes are cut where a segment ends, curves are not carried over, and the track's
// events at tick 0 are kept as its opening state. The track is laid segment by segment, and
// stops before the segment that would take the notes and events of `rendered` past
// kMaxRenderedItems: it then plays its first passes whole and is silent in the rest, as the
// play order itself stops where its own limits are reached. Answers whether the track was laid
// along the whole play order.
bool unroll_song_events(RenderedSong& rendered, RenderedTrack track);

}  // namespace ortle::core
