// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The engine's metronome: one click voice synthesised in single precision (two decaying sine
// oscillators and a decaying noise burst), and the count-in list that sounds before a start or
// a session launch whatever the metronome setting. Everything here runs on the audio thread and
// allocates nothing: the count-in list's room is reserved when it is made and never grows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

struct ClickVoice {
    float phase1 = 0;
    float increment1 = 0;
    float amplitude1 = 0;
    float decay1 = 0;
    float phase2 = 0;
    float increment2 = 0;
    float amplitude2 = 0;
    float decay2 = 0;
    std::uint64_t delay = 0;      // frames before the click starts
    std::uint64_t remaining = 0;  // frames the click still sounds
    float noise_amplitude = 0;
    float noise_decay = 0;
    std::uint32_t noise_state = 0;
};

inline constexpr std::uint8_t kSoundBeep = 0;
inline constexpr std::uint8_t kSoundSideStick = 1;
inline constexpr std::uint8_t kSoundWoodblock = 2;

// Restarts the voice for a click at `tick`, `position` being the position before the segment and
// `ticks_per_frame` the segment's speed. Accented clicks are 1.33 times louder (and a higher beep).
void sound_click(ClickVoice& voice, double tick, double position, double ticks_per_frame, std::uint8_t volume,
                 bool accented, std::uint8_t sound, double sample_rate);

// Adds the voice to both channels (same length).
void render_click(ClickVoice& voice, std::span<float> left, std::span<float> right);

struct CountInClick {
    double tick = 0;
    std::uint8_t accent = 0;
    friend bool operator==(const CountInClick&, const CountInClick&) = default;
};

// The count-in clicks queued before a start or a launch, sounded in order.
class CountInList {
public:
    static constexpr std::size_t capacity = 64;

    std::size_t size() const { return size_; }
    const CountInClick& operator[](std::size_t i) const { return clicks_[i]; }
    std::span<const CountInClick> clicks() const { return {clicks_.data(), size_}; }
    // Adds a click; false (nothing added) once the list holds `capacity` clicks.
    bool add(CountInClick click);
    // Drops every click from index `from` on.
    void cut(std::size_t from) { size_ = from < size_ ? from : size_; }
    void clear() { size_ = 0; }

    std::size_t cursor = 0;  // the next click to sound

private:
    std::array<CountInClick, capacity> clicks_{};
    std::size_t size_ = 0;
};

// What the last launch count-in queued: its launch tick and bars.
struct LaunchCountInMemory {
    bool set = false;
    double tick = 0;
    std::uint32_t bars = 0;
};

// The bar around a tick on a Timeline's clicks: beats per bar and the beat length in ticks.
struct BeatGrid {
    std::uint32_t beats = 1;
    double beat_ticks = 960;
};
// Without a Timeline, or without a click after the bar start: one beat of 960 ticks.
BeatGrid beat_grid_at(const Timeline* timeline, double tick);

// Fills the emptied list with the count-in of `bars` bars before `start` (at most the list's
// room); returns the tick the count-in starts at.
double fill_count_in(CountInList& list, const Timeline* timeline, double start, std::uint32_t bars);

// Queues the count-in of a session launch at `tick` with `bars` bars and returns the launch tick
// (`bars` bars later). A second call for the same tick with no more bars adds nothing.
double queue_launch_count_in(CountInList& list, LaunchCountInMemory& memory, const Timeline* timeline, double tick,
                             std::uint32_t bars);

}  // namespace ortle::audio
