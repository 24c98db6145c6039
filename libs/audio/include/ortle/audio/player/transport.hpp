// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The song player's transport: its settings, the installed TimelinePair, the play position and
// the rate overrides; and the two readings that depend on the Timeline lookups (the seconds of
// a position on the main Timeline and the playback rate). Part of the render state; only the
// rendering thread (or an offline render) changes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

struct PlayerStatus;

// The tablature tracks a start plays (slots 0..63); not present: every track plays. Held as a
// mask so that taking a start's list over never allocates or frees on the audio thread.
struct PlaySubset {
    bool present = false;
    std::uint64_t slots = 0;

    // The subset of a start's track list (indices of 64 and more name no slot).
    static PlaySubset of(const std::optional<std::vector<std::uint16_t>>& tracks);
    // Whether the slot plays (slots of 64 and more always do).
    bool plays(std::uint16_t slot) const { return !present || slot >= 64 || ((slots >> slot) & 1u) != 0; }
    friend bool operator==(const PlaySubset&, const PlaySubset&) = default;
};

struct Transport {
    // Settings.
    bool loop_active = false;
    double loop_start = 0;  // ticks of the active Timeline
    double loop_end = 0;
    double speed = 1.0;  // 0.25..2
    std::uint32_t count_in_bars = 0;  // at most 8
    std::optional<std::uint8_t> count_in_volume;
    bool metronome_on = false;
    bool accent_on = true;
    bool ignore_repeats = false;
    std::uint8_t metronome_sound = 0;  // 0 "beep", 1 "sideStick", 2 "woodblock"
    std::uint8_t stretch_quality = 1;
    std::uint8_t metronome_volume = 96;  // 0..127

    // While the main Timeline is active and this is set, playback goes on past the song's end
    // until the position's main-timeline second reaches the end time (offline renders).
    bool audio_extension = false;
    double audio_extension_end = 0;  // seconds

    std::shared_ptr<const TimelinePair> timeline;  // may be none
    bool written_order = false;  // the written-order Timeline is active
    double sample_rate = 48000;

    double position = 0;    // ticks of the active Timeline
    double start_tick = 0;  // events and lanes play only past it; the count-in lies before it
    bool playing = false;

    float last_tempo = 0;  // the tempo last given to the bus effects
    std::optional<double> link_rate;       // set by the block renderer from the tempo-sync session
    std::optional<double> tempo_override;  // target BPM set by a scene
    std::optional<double> fixed_rate;      // set by the session status step
    std::optional<BarGrid> bar_grid;       // set by a scene's meter change

    PlaySubset subset;
};

// The Timeline the players walk: the written-order one while a loop is active or repeats are
// ignored (the written-order flag), the main one otherwise; none without a pair.
inline const Timeline* active_timeline(const Transport& transport) {
    if (!transport.timeline) return nullptr;
    return transport.written_order ? &transport.timeline->written : &transport.timeline->main;
}

// The later of the position and the start tick (the position when the start tick is NaN).
double effective_position(const Transport& transport);

// Seconds of the tick on the main Timeline (mapped through the song position when the
// written-order Timeline is active); none without a pair, before the start tick, or for a
// song place the main Timeline never plays. Allocates nothing.
std::optional<double> main_seconds_at(const Transport& transport, double tick);
// Beats of the tick on the main Timeline, mapped and refused as `main_seconds_at` does.
std::optional<double> main_beats_at(const Transport& transport, double tick);

// The link rate when set; with a tempo override, the override over the tempo at the effective
// position, within 0.25..4; else the fixed rate when set; else the speed.
double playback_rate(const Transport& transport);

// The play position the render side last published.
double play_position(const PlayerStatus& status);

}  // namespace ortle::audio
