/*
 * Holds the tape parameter table and builds an instrument from a tape set and the project's
 * settings. The settings are converted once, at construction, to the units the renderer works in.
 * The set is loaded first, so a folder that fails gives its error and no instrument.
 */
#include "ortle/sampler/tape/tape_instrument.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/base/try.hpp"

namespace ortle::sampler {

namespace {

// The order is part of the contract: the constructor picks its values by index, so moving or
// inserting an entry needs the same change there.
constexpr std::array<InstrumentParamSpec, 8> kTapeParams = {{
    {"wow", "Wow and flutter", 0, 1, 0.35f, "%"},
    {"tone", "Tone", 1500, 16000, 6500, "Hz"},
    {"hiss", "Tape hiss", 0, 1, 0.25f, "%"},
    {"drive", "Tape drive", 0, 1, 0.25f, "%"},
    {"attack", "Pad attack", 5, 300, 35, "ms"},
    {"release", "Release", 10, 1500, 90, "ms"},
    {"velocity", "Velocity", 0, 1, 0, "%"},
    {"volume", "Volume", -24, 6, 0, "dB"},
}};

float setting(const project::SettingsMap& settings, std::size_t index) {
    return param_value(kTapeParams[index], settings);
}

}  // namespace

std::span<const InstrumentParamSpec> tape_param_specs() { return kTapeParams; }

// Milliseconds become seconds and decibels a linear gain: an attack of 35 gives 0.035, a volume of
// -6 about 0.50. Raising the rate to at least 8000 keeps the renderer's divisions by it away from
// zero.
TapeInstrument::TapeInstrument(std::shared_ptr<const TapeSet> set, const project::SettingsMap& settings,
                               std::uint32_t sample_rate)
    : set_(std::move(set)),
      sample_rate_(std::max(static_cast<double>(sample_rate), 8000.0)),
      wow_(setting(settings, 0)),
      tone_(setting(settings, 1)),
      attack_(static_cast<double>(setting(settings, 4)) / 1000.0),
      release_(static_cast<double>(setting(settings, 5)) / 1000.0),
      hiss_(setting(settings, 2)),
      drive_(setting(settings, 3)),
      velocity_(setting(settings, 6)),
      output_gain_(std::pow(10.0f, setting(settings, 7) / 20.0f)) {}

base::Result<std::unique_ptr<TapeInstrument>> load_tape_instrument(const std::filesystem::path& folder,
                                                                  const project::SettingsMap& settings,
                                                                  std::uint32_t sample_rate) {
    ORTLE_TAKE(set, load_tape_set(folder));
    return std::make_unique<TapeInstrument>(std::move(set), settings, sample_rate);
}

}  // namespace ortle::sampler
