/*
 * Holds the table of zone parameters and turns a settings map into the resolved values of a zone.
 * Each value is looked up by its row in the table, falls back to the row's default and is limited
 * to its range. Start, end and loop start arrive as fractions of the file and leave as frame
 * numbers, ordered so that there is at least one frame to play and to loop.
 */
#include "ortle/sampler/instrument/zone_params.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ortle::sampler {

namespace {

// The order of the rows is fixed by resolve_zone_settings, which reads them by number: 3 is the
// start, 4 the end, 6 the loop start. A row moved or inserted shifts the values into other fields.
constexpr std::array<InstrumentParamSpec, 15> kZoneParams = {{
    {"root", "Root key", 0, 127, 60, "key"},
    {"transpose", "Transpose", -24, 24, 0, "st"},
    {"fine", "Fine tune", -100, 100, 0, "ct"},
    {"start", "Start", 0, 1, 0, "%"},
    {"end", "End", 0, 1, 1, "%"},
    {"loop", "Loop", 0, 1, 0, "toggle"},
    {"loopStart", "Loop start", 0, 1, 0, "%"},
    {"oneShot", "One shot", 0, 1, 0, "toggle"},
    {"attack", "Attack", 0, 5000, 1, "ms"},
    {"decay", "Decay", 1, 10000, 300, "ms"},
    {"sustain", "Sustain", 0, 1, 1, "%"},
    {"release", "Release", 1, 10000, 150, "ms"},
    {"velocity", "Velocity", 0, 1, 0.7f, "%"},
    {"cutoff", "Filter", 20, 20000, 20000, "Hz"},
    {"resonance", "Resonance", 0, 1, 0.1f, "%"},
}};

float read(const project::SettingsMap& settings, std::size_t index) { return param_value(kZoneParams[index], settings); }

// ⌊fraction × frames⌋ for a fraction of 0 to 1.
std::int64_t frame_at(float fraction, std::uint64_t frames) {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(fraction) * static_cast<double>(frames)));
}

}  // namespace

float param_value(const InstrumentParamSpec& spec, const project::SettingsMap& settings) {
    const auto found = settings.find(std::string(spec.id));
    // A missing, NaN or infinite setting gives the default; a finite one out of range moves to the
    // nearer limit.
    const float value = found != settings.end() && std::isfinite(found->second) ? found->second : spec.default_value;
    return std::clamp(value, spec.min, spec.max);
}

std::span<const InstrumentParamSpec> zone_param_specs() { return kZoneParams; }

ZoneSettings resolve_zone_settings(const project::SettingsMap& settings, std::uint64_t frames) {
    ZoneSettings z;
    // Frames are worked out signed: with F = 0, "F − 1" is −1.
    const std::int64_t f = static_cast<std::int64_t>(frames);
    // A start of 1 would lie past the last frame, so it is held at F − 1: frame 999 of 1000.
    const std::int64_t start = f == 0 ? 0 : std::min(f - 1, frame_at(read(settings, 3), frames));
    std::int64_t c = std::min(f - 1, frame_at(read(settings, 4), frames));
    if (c <= 0) c = 1;
    // An end at or before the start leaves one frame. With 1000 frames, a start of 0.5 and an end
    // of 0.25, the end becomes 501.
    const std::int64_t end = start < c ? c : std::min(f, start + 1);
    // With F = 0 the end above is 0; the frame after the start keeps the end past the start.
    const std::int64_t end_frame = std::max(end, start + 1);
    std::int64_t loop_start = std::min(frame_at(read(settings, 6), frames), f - 1);
    // Keeps the loop start inside the played range and before its end, so the loop is never empty.
    loop_start = std::clamp(loop_start, start, end_frame - 1);
    z.start_frame = static_cast<std::uint64_t>(start);
    z.end_frame = static_cast<std::uint64_t>(end_frame);
    z.loop_start = static_cast<std::uint64_t>(loop_start);
    z.root = read(settings, 0);
    // Semitones plus hundredths: transpose −1 with fine 50 gives −0.5.
    z.tune = read(settings, 1) + read(settings, 2) / 100.0f;
    // Toggles are stored as floats and count as on from one half.
    z.loop = read(settings, 5) >= 0.5f;
    z.one_shot = read(settings, 7) >= 0.5f;
    z.attack = read(settings, 8);
    z.decay = read(settings, 9);
    z.sustain = read(settings, 10);
    z.release = read(settings, 11);
    z.velocity = read(settings, 12);
    z.cutoff = read(settings, 13);
    z.resonance = read(settings, 14);
    return z;
}

}  // namespace ortle::sampler
