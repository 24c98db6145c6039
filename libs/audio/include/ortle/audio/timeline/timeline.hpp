// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The engine's playback plan of the open song: every timed channel event and note of the
// tablature parts, the tempo map, the metronome clicks, the bar starts, the per-string channel
// plan and the automation lanes of the tablature tracks, in played ticks (960 a quarter note,
// 240 a space). Two plans are built together into a `TimelinePair`: the main one plays the
// repeats as laid out, the written-order one plays every bar once in written order.
//
// A pair is built on the desktop side, never on the audio thread, and is immutable once
// built: it is shared by reference count (`std::shared_ptr<const TimelinePair>`) between the
// desktop side, which keeps its newest pair for position conversions, and the engine. A change
// of the song builds a new pair with the next generation number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/dsp/effect_params.hpp"
#include "ortle/core/song/rendered.hpp"

namespace ortle::core {
struct Song;
}

namespace ortle::audio {

// The kinds of a timeline event. Kinds 0 to 6 come from the parts' channel events.
inline constexpr std::uint8_t kEventProgram = 0;     // data1 program; bit 0 of data2: bank select data3 first
inline constexpr std::uint8_t kEventPan = 1;         // data1 0..127
inline constexpr std::uint8_t kEventReverb = 2;      // data1
inline constexpr std::uint8_t kEventChorus = 3;      // data1
inline constexpr std::uint8_t kEventModulation = 4;  // data1
inline constexpr std::uint8_t kEventPitchBend = 5;   // data2 low and data3 high byte of signed cents
inline constexpr std::uint8_t kEventController = 6;  // data1 controller, data2 value
inline constexpr std::uint8_t kEventNoteOff = 7;     // data1 key
inline constexpr std::uint8_t kEventNoteOn = 9;      // data1 key, data2 velocity 1..127, data3 string

struct TimelineEvent {
    std::uint64_t tick = 0;  // played ticks
    std::uint16_t part = 0;  // index into the render's tracks
    std::uint8_t kind = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t data3 = 0;
    std::uint8_t channel = 0;  // 0..15
    friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};

// The signed cents a pitch-bend event carries.
inline std::int16_t event_cents(const TimelineEvent& event) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(event.data2 | (event.data3 << 8)));
}

// A stretch of constant tempo from `tick` on; `seconds` is when it starts.
struct TempoSegment {
    std::uint64_t tick = 0;
    double bpm = 120;
    double seconds = 0;
    friend bool operator==(const TempoSegment&, const TempoSegment&) = default;
};
// Sorted by tick, never empty, the first segment at tick 0 and second 0.
using TempoMap = std::vector<TempoSegment>;

// The most clicks a timeline lists for the played song (repeats included): 1,048,576 beats,
// over 145 hours at 120 beats a minute.
inline constexpr std::size_t kMaxPlayedClicks = std::size_t{1} << 20;

// The most automation points the lanes of a timeline hold for the played song, over all its
// tracks: a real song's lanes hold some hundreds of points a track, heard a few times over, where
// a small project whose repeats play a dense lane ten thousand times would ask for gigabytes.
// The lanes are laid pass by pass and stop before the pass that would go past 1,048,576 points
// (16 MB): the passes after it keep the values last set.
inline constexpr std::size_t kMaxPlayedLanePoints = std::size_t{1} << 20;

struct MetronomeClick {
    std::uint64_t tick = 0;
    std::uint8_t accent = 0;  // 1 on the first click of a bar or of a meter cycle
    friend bool operator==(const MetronomeClick&, const MetronomeClick&) = default;
};

// A string of a part and the MIDI channel its bent notes play on.
struct StringChannel {
    std::uint8_t string = 0;
    std::uint8_t channel = 0;
    friend bool operator==(const StringChannel&, const StringChannel&) = default;
};
using StringChannels = std::vector<StringChannel>;

struct LanePoint {
    double tick = 0;  // played ticks
    float value = 0;
    std::uint8_t ramp = 0;  // 1: the value moves in a straight line from the point before
    friend bool operator==(const LanePoint&, const LanePoint&) = default;
};

// A stretch of a lane's values over song seconds: from `seconds` on (to the next knot) the value
// runs from `value` at `slope` a second, and `integral` is the integral over song seconds of the
// lane's values from its first point to `seconds`.
struct LaneKnot {
    double seconds = 0;
    double integral = 0;
    double value = 0;
    double slope = 0;
    friend bool operator==(const LaneKnot&, const LaneKnot&) = default;
};

// One automation lane of a tablature track: a parameter of an effect of the track's chain, or,
// without an effect, the track's own "volume" or "pan".
struct TrackLane {
    std::string param;
    std::optional<std::uint64_t> effect;
    std::vector<LanePoint> points;  // sorted by tick
    ParamIndex param_index = kNoParam;  // an effect parameter's index in the effect's table
    // The lane's values over the song seconds of its Timeline, from its first point on: a knot
    // at every point and every tempo change between them, and one at the last point that holds
    // its value on (empty without points). Built with the lanes (set_track_lanes).
    std::vector<LaneKnot> course;
    friend bool operator==(const TrackLane&, const TrackLane&) = default;
};

// A lane paired with the value last sent for it (NaN: nothing sent yet).
struct LaneCursor {
    TrackLane lane;
    float last_value = 0;
};
LaneCursor new_lane_cursor(const TrackLane& lane);

// An automation point of a tablature track as the desktop side hands it over: the space of the
// song grid, the index of the effect in the track's chain (none: the track's own mixer).
struct AutomationPoint {
    std::uint32_t space = 0;
    std::optional<std::uint64_t> effect;
    std::string param;
    float value = 0;
    bool ramp = false;
    ParamIndex param_index = kNoParam;  // an effect parameter's index in the effect's table
};
using TrackAutomation = std::vector<AutomationPoint>;

// A polymeter region of the song grid [start, end) in spaces, with its meters as (accent
// period, step) pairs counted in spaces.
struct PolymeterMeter {
    std::uint32_t accent_period = 0;
    std::uint32_t step = 0;
};
struct PolymeterRegion {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::vector<PolymeterMeter> meters;
};

// A channel setting in force at a place: the latest event of its (part, channel, kind).
struct ControllerState {
    std::uint16_t part = 0;
    std::uint8_t channel = 0;
    std::uint8_t kind = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t data3 = 0;
    friend bool operator==(const ControllerState&, const ControllerState&) = default;
};

// The channels of one part, each once: its default channel first, then the other channels of
// its string pairs in pair order.
struct PartChannels {
    std::array<std::uint8_t, 16> channels{};
    std::uint8_t count = 0;
    friend bool operator==(const PartChannels&, const PartChannels&) = default;
};

// Where the chase finds the events of each (part, channel, kind) key with kind at most 6.
struct ChaseKey {
    std::uint16_t part = 0;
    std::uint8_t channel = 0;
    std::uint8_t kind = 0;
    std::uint32_t first = 0;  // offset of the key's event indices in `ChaseIndex::events`
    std::uint32_t count = 0;
    friend bool operator==(const ChaseKey&, const ChaseKey&) = default;
};
struct ChaseIndex {
    std::vector<ChaseKey> keys;         // in order of the key's first event
    std::vector<std::uint32_t> events;  // event indices, ascending within a key
    friend bool operator==(const ChaseIndex&, const ChaseIndex&) = default;
};

// One rendered part of a Timeline, shared: a tablature track's rendering is the one its share of
// the build holds (TimelineTrack), so that a Timeline built after an edit of one track takes the
// others by reference. Two parts are equal when their renderings are.
struct TimelinePart {
    std::shared_ptr<const core::RenderedTrack> track;
    const core::RenderedTrack& operator*() const { return *track; }
    const core::RenderedTrack* operator->() const { return track.get(); }
    friend bool operator==(const TimelinePart& a, const TimelinePart& b) {
        return a.track == b.track || (a.track != nullptr && b.track != nullptr && *a.track == *b.track);
    }
};

struct Timeline {
    // The song as rendered: the play order, the end tick (`length`), ticks per beat and the tempo
    // changes; its tracks are moved out into `parts` (`render.tracks` stays empty).
    core::RenderedSong render;
    // The parts: the tablature tracks, then the extra parts.
    std::vector<TimelinePart> parts;
    // Sorted by tick; at one tick note offs first, then kinds 0 to 6 in kind order, then note ons.
    std::vector<TimelineEvent> events;
    TempoMap tempo_map;
    std::vector<MetronomeClick> clicks;          // sorted by tick
    std::vector<StringChannels> string_channels;  // one list per part
    std::vector<std::vector<TrackLane>> track_lanes;  // one list per tablature track
    std::vector<std::uint64_t> bar_starts;        // the ticks of the accented bar clicks

    // Built with the fields above so that the players look things up without allocating.
    std::vector<PartChannels> part_channels;  // one per part
    ChaseIndex chase;
    friend bool operator==(const Timeline&, const Timeline&) = default;
};

struct TimelinePair {
    Timeline main;     // repeats laid out
    Timeline written;  // every bar once, in written order
    // One per song track (its volume, at most 127), then 100 for each extra part.
    std::vector<std::uint8_t> track_base_levels;
    std::uint64_t generation = 0;
    friend bool operator==(const TimelinePair&, const TimelinePair&) = default;
};

// One tablature track's share of a Timeline as a build made it: the track rendered, its string
// channels and channel list, and its events in Timeline order. The desktop side keeps these from
// one build to the next and hands back those of the tracks it knows to be as they were, so that
// a build renders and lays out only the tracks that changed.
struct TimelineTrack {
    core::RenderedTrack rendered;
    StringChannels pairs;
    PartChannels channels;
    std::vector<TimelineEvent> events;
};

// What a build may take as it stands: each tablature track's share of the tempo list
// (core::track_tempo_changes, one list per track), and for each track its share of the main and
// of the written-order Timeline, or null to build it. A share handed back must be one a build of
// the same track content made, at the same place in the song, with the song's tempo list, play
// order and the track's channel as they are now.
// `main_before` and `written_before`, when given, are Timelines an earlier build made (they may
// be of another song): where a part of one holds a kept share's rendering at the same place,
// the build takes that part's events from its event list as they lie and merges only the other
// parts' events in, rather than merging every part's anew.
struct TimelineKept {
    std::vector<std::vector<core::TrackChange>> tempo_shares;
    std::vector<std::shared_ptr<const TimelineTrack>> main;
    std::vector<std::shared_ptr<const TimelineTrack>> written;
    const Timeline* main_before = nullptr;
    const Timeline* written_before = nullptr;
};

// Each tablature track's share of the Timelines a build made (those it took, and the new ones).
struct TimelineMade {
    std::vector<std::shared_ptr<const TimelineTrack>> main;
    std::vector<std::shared_ptr<const TimelineTrack>> written;
};

inline std::uint32_t ticks_per_beat(const Timeline& timeline) { return timeline.render.ticks_per_quarter; }
inline std::uint64_t end_tick(const Timeline& timeline) { return timeline.render.length; }
inline const core::PlayOrder& play_order(const Timeline& timeline) { return timeline.render.play_order; }
inline std::size_t part_count(const Timeline& timeline) { return timeline.parts.size(); }

// Both Timelines of the song (extra parts are the rendered parts the desktop side makes of the
// arrangement's MIDI tracks, in song ticks), with the tracks' automation lanes (fewer lists than
// tracks is allowed) and the base levels.
TimelinePair new_timeline(std::uint64_t generation, const core::Song& song,
                          const std::vector<TrackAutomation>& track_automation,
                          const std::vector<core::RenderedTrack>& extra_parts);
// `new_timeline` taking the tracks' shares in `kept` as they stand and building the rest; `made`
// receives every track's share for the next build. The same pair as `new_timeline`.
TimelinePair new_timeline(std::uint64_t generation, const core::Song& song,
                          const std::vector<TrackAutomation>& track_automation,
                          const std::vector<core::RenderedTrack>& extra_parts, const TimelineKept& kept,
                          TimelineMade& made);
// A pair without automation and extra parts, for position conversions on the desktop side.
TimelinePair build_timeline(std::uint64_t generation, const core::Song& song);

// When there are regions, replaces the clicks of both Timelines by the polymeter clicks; the
// bar starts stay. Call it before the pair is published.
void apply_polymeter_clicks(TimelinePair& pair, const core::Song& song, const std::vector<PolymeterRegion>& regions);

// One Timeline of the song, without automation lanes.
Timeline timeline_from_song(const core::Song& song, bool ignore_repeats,
                            const std::vector<core::RenderedTrack>& extra_parts);

// Fills the Timeline's track lanes from the tracks' automation points, laid along the play order
// up to kMaxPlayedLanePoints in all.
void set_track_lanes(Timeline& timeline, const core::Song& song, const std::vector<TrackAutomation>& automation);

// The bar clicks in song ticks: every beat of every bar, the first of a bar accented, up to
// kMaxPlayedClicks.
std::vector<MetronomeClick> bar_clicks(const core::Song& song);
// The bar clicks with those inside the regions replaced by the regions' meter clicks, in song ticks.
std::vector<MetronomeClick> polymeter_clicks(const core::Song& song, const std::vector<PolymeterRegion>& regions);

// For every (part, channel, kind) with kind at most 6, the data of its latest event strictly
// before the tick, in the order in which the keys first appear. Allocates: see
// `visit_controller_state` for the audio thread.
std::vector<ControllerState> controller_state_at(const Timeline& timeline, double tick);

// The number of events strictly before the tick.
std::size_t events_before(const Timeline& timeline, double tick);

// Calls `visit(const ControllerState&)` for every entry `controller_state_at` gives, in the
// same order, without allocating.
template <class Visit>
void visit_controller_state(const Timeline& timeline, double tick, Visit&& visit) {
    const std::size_t before = events_before(timeline, tick);
    for (const ChaseKey& key : timeline.chase.keys) {
        const std::uint32_t* first = timeline.chase.events.data() + key.first;
        std::uint32_t low = 0;
        std::uint32_t high = key.count;
        while (low < high) {  // the number of this key's events below `before`
            const std::uint32_t middle = low + (high - low) / 2;
            if (first[middle] < before) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low == 0) continue;
        const TimelineEvent& event = timeline.events[first[low - 1]];
        visit(ControllerState{event.part, event.channel, event.kind, event.data1, event.data2, event.data3});
    }
}

}  // namespace ortle::audio
