#pragma once
// Grooves: a repeating pattern of timing offsets and accents over a grid of equal steps, where
// one comes from (swing, a MIDI clip, an audio clip, a template), and the groove arithmetic of
// the MIDI note tools. Positions, grids and offsets are in spaces (one space is a sixteenth).
// Grooves live for one request; the project file holds none.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/midi/midi_events.hpp"

namespace ortle::project {

struct Groove {
    double length = 0;               // the pattern's period: a whole number of steps
    double grid = 0;                 // distance between grid lines
    std::vector<double> offsets;     // per step: displacement from the step's line (negative: early)
    std::vector<double> velocities;  // per step: accent factor, 1 leaves a velocity alone
    friend bool operator==(const Groove&, const Groove&) = default;
};

inline auto describe_json(json::Tag<Groove>) {
    return json::record<Groove>("Groove", json::field("length", &Groove::length), json::field("grid", &Groove::grid),
                                json::field("offsets", &Groove::offsets),
                                json::field("velocities", &Groove::velocities));
}

// A two-step swing on `grid` with `amount` percent (50 straight … 75).
struct SwingGroove {
    double grid = 0;
    double amount = 0;
    friend bool operator==(const SwingGroove&, const SwingGroove&) = default;
};
// The groove of a MIDI clip's notes; grid and length default when resolved.
struct ClipGroove {
    std::string clip;
    std::optional<double> grid;
    std::optional<double> length;
    friend bool operator==(const ClipGroove&, const ClipGroove&) = default;
};
// The groove of the hits found in an audio clip.
struct AudioGroove {
    std::string clip;
    std::optional<double> grid;
    std::optional<double> length;
    friend bool operator==(const AudioGroove&, const AudioGroove&) = default;
};
// A groove given whole.
struct TemplateGroove {
    Groove groove;
    friend bool operator==(const TemplateGroove&, const TemplateGroove&) = default;
};

inline auto describe_json(json::Tag<SwingGroove>) {
    return json::record<SwingGroove>("SwingGroove", json::field("grid", &SwingGroove::grid),
                                     json::field("amount", &SwingGroove::amount));
}
inline auto describe_json(json::Tag<ClipGroove>) {
    return json::record<ClipGroove>("ClipGroove", json::field("clip", &ClipGroove::clip),
                                    json::field("grid", &ClipGroove::grid), json::field("length", &ClipGroove::length));
}
inline auto describe_json(json::Tag<AudioGroove>) {
    return json::record<AudioGroove>("AudioGroove", json::field("clip", &AudioGroove::clip),
                                     json::field("grid", &AudioGroove::grid),
                                     json::field("length", &AudioGroove::length));
}
inline auto describe_json(json::Tag<TemplateGroove>) {
    return json::record<TemplateGroove>("TemplateGroove", json::field("groove", &TemplateGroove::groove));
}

// Where a groove comes from; tagged by "kind".
using GrooveSource = std::variant<SwingGroove, ClipGroove, AudioGroove, TemplateGroove>;

inline auto describe_json(json::Tag<GrooveSource>) {
    return json::internally_tagged<GrooveSource>("GrooveSource", "kind", json::fields<SwingGroove>("swing"),
                                                 json::fields<ClipGroove>("clip"), json::fields<AudioGroove>("audio"),
                                                 json::fields<TemplateGroove>("template"));
}

// One entry of the built-in preset list.
struct GroovePreset {
    std::string name;
    GrooveSource source;
    friend bool operator==(const GroovePreset&, const GroovePreset&) = default;
};

inline auto describe_json(json::Tag<GroovePreset>) {
    return json::record<GroovePreset>("GroovePreset", json::field("name", &GroovePreset::name),
                                      json::field("source", &GroovePreset::source));
}

// A note's position on the song (spaces) and its velocity: what a groove is taken from.
struct GrooveHit {
    double position = 0;
    std::uint8_t velocity = 0;
};

// The most steps a groove may have.
inline constexpr std::uint32_t max_groove_steps = 1024;

// The number of steps, length / grid rounded; refuses a grid that is not finite and positive, a
// length below one grid or not finite, more than 1024 steps, or a length off a whole number of steps.
base::Result<std::uint32_t> groove_steps(double length, double grid);

// The two-step swing groove on `grid`; refuses an amount outside 50..75 percent and a bad grid.
base::Result<Groove> swing_groove(double grid, double amount);

// The groove of timed notes: per step the mean offset from the nearest grid line and the mean
// velocity against the mean of all; refuses a bad length or grid, then an empty list.
base::Result<Groove> groove_from_clip(const std::vector<GrooveHit>& notes, double grid, double length);

// Checks the step count, the entry counts, the offsets (within one grid) and the accents (0..4).
base::Result<void> validate_groove(const Groove& groove);

// Moves the chosen notes of a clip toward their grid lines plus the step's offset (timing
// amount 0..1) and scales their velocities by the step's accent (accent amount 0..1), keeping
// each note inside the clip and its end where it was. Takes a groove that passed
// validate_groove and indices into `notes`; no index chosen changes nothing.
void apply_groove(const Groove& groove, std::vector<MidiNote>& notes, const std::vector<std::size_t>& chosen,
                  double clip_start, double clip_length, double timing, double accent);

// Where the song's bars begin, in spaces: the positions of its bar lines (the song's end
// included), with 0 put in front when they do not begin there, each position once.
std::vector<double> bar_starts(const core::Song& song);

// The twelve swing presets: "8ths" then "16ths", each at 54, 58, 62, 66.7, 71 and 75 percent.
std::vector<GroovePreset> groove_presets();

}  // namespace ortle::project
