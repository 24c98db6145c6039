/*
 * Holds the electric piano's parameter table and turns a settings map into the values the
 * instrument keeps. Settings are read once, at construction, so rendering does not look them up.
 */
#include "ortle/sampler/epiano/epiano.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::sampler {

namespace {

// The constructor reads these rows by position, so a row added or moved here means changing the
// indexes there.
constexpr std::array<InstrumentParamSpec, 10> kEpianoParams = {{
    {"bark", "Bark", 0, 1, 0.45f, "%"},
    {"bell", "Bell", 0, 1, 0.5f, "%"},
    {"decay", "Decay", 0.2f, 2, 1, "x"},
    {"release", "Release", 10, 2000, 110, "ms"},
    {"velocity", "Velocity", 0, 1, 0.8f, "%"},
    {"tremRate", "Tremolo rate", 0.5f, 10, 4.5f, "Hz"},
    {"tremDepth", "Tremolo depth", 0, 1, 0, "%"},
    {"stereo", "Stereo pan", 0, 1, 1, "toggle"},
    {"drive", "Drive", 0, 1, 0.15f, "%"},
    {"volume", "Volume", -24, 6, 0, "dB"},
}};

double setting(const project::SettingsMap& settings, std::size_t index) {
    return static_cast<double>(param_value(kEpianoParams[index], settings));
}

}  // namespace

std::span<const InstrumentParamSpec> epiano_param_specs() { return kEpianoParams; }

// Converts to working units: release from ms to seconds, volume from dB to a factor (−6 dB is
// about 0.5), and stereo to on from 0.5 upwards. The lower bound on the rate keeps it usable as a
// divisor.
Epiano::Epiano(const project::SettingsMap& settings, std::uint32_t sample_rate)
    : sample_rate_(std::max(static_cast<double>(sample_rate), 8000.0)),
      bark_(setting(settings, 0)),
      bell_(setting(settings, 1)),
      decay_(setting(settings, 2)),
      release_(setting(settings, 3) / 1000.0),
      velocity_(setting(settings, 4)),
      trem_rate_(setting(settings, 5)),
      trem_depth_(setting(settings, 6)),
      drive_(setting(settings, 8)),
      output_gain_(std::pow(10.0, setting(settings, 9) / 20.0)),
      stereo_(setting(settings, 7) >= 0.5) {}

std::unique_ptr<Epiano> new_epiano(const project::SettingsMap& settings, std::uint32_t sample_rate) {
    return std::make_unique<Epiano>(settings, sample_rate);
}

}  // namespace ortle::sampler
