#pragma once
// The sampler profile: a small SFZ-style text, one "<region>" line per zone naming a sample file
// and the keys, velocities and string it serves. The instrument builder writes it beside its
// samples; the profile sampler reads it. Text in memory only: callers read and write the files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::sampler {

struct SampleZone {
    std::string sample;                 // file name beside the profile, without whitespace
    float pitch = 60.0f;                // key (with fraction) at which the sample sounds unchanged
    std::optional<std::uint8_t> string;  // the string it was played on
    std::uint8_t lokey = 0;
    std::uint8_t hikey = 127;
    std::uint8_t lovel = 1;
    std::uint8_t hivel = 127;
    std::uint8_t seq_position = 1;  // place in its round-robin group, from 1
    friend bool operator==(const SampleZone&, const SampleZone&) = default;
};

struct SampledInstrument {
    std::string name;
    std::vector<SampleZone> zones;  // in file order
    friend bool operator==(const SampledInstrument&, const SampledInstrument&) = default;
};

// Reads the zones of a profile; only lines beginning "<region>" count, unknown opcodes and
// tokens without "=" are ignored. Fails as a whole with "bad value {token}" or "a region has no
// sample".
base::Result<SampledInstrument> parse_sampler_profile(std::string name, std::string_view text);

// The profile text: a header line naming the instrument, then one region line per zone.
std::string write_sampler_profile(const SampledInstrument& instrument);

// The profile of the instrument `name` inside `folder`: folder/name/name.sfz.
std::filesystem::path child_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace ortle::sampler
