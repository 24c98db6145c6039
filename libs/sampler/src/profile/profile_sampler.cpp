/*
 * Loads a profile with its samples and builds the sampler that plays them. load_sampler parses the
 * text, decodes each named sample once and makes one region per zone in file order; the
 * constructor then prepares the counters, voice room and controller state. Any failure on the way
 * ends the load with an error, so no sampler comes out with part of its regions.
 */
#include "ortle/sampler/profile/profile_sampler.hpp"

#include <cmath>
#include <map>
#include <tuple>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"
#include "sampler_files.hpp"

namespace ortle::sampler {

// A rate that is not above zero becomes 1, so the exponents never divide by zero. The two
// multipliers are applied once per sample and bring a level to 1/e in 8 ms and 120 ms: 384 and
// 5760 samples at 48000 Hz. They read sample_rate_, which must therefore be declared before them
// in the class.
ProfileSampler::ProfileSampler(std::vector<SamplerRegion> regions, float sample_rate)
    : regions_(std::move(regions)),
      sample_rate_(sample_rate > 0 ? sample_rate : 1.0f),
      fade_(std::exp(-1.0f / (0.008f * sample_rate_))),
      release_(std::exp(-1.0f / (0.12f * sample_rate_))) {
    // Every group a note can pick is the group of some region: their counters are made here.
    using Key = std::tuple<std::optional<std::uint8_t>, std::uint8_t, std::uint8_t, std::uint8_t>;
    std::map<Key, std::size_t> groups;
    for (const SamplerRegion& r : regions_) {
        // The highest key is not part of the group: regions that differ only in it share a
        // counter, and choose sorts out which of them serve the note.
        const Key key{r.zone.string, r.zone.lokey, r.zone.lovel, r.zone.hivel};
        // emplace keeps an existing group's number and gives a new one the next. The list runs
        // parallel to regions_, one entry per region.
        group_of_.push_back(groups.emplace(key, groups.size()).first->second);
    }
    counters_.assign(groups.size(), 0);
    // Room for every voice is made now, so that start can append on the audio thread without
    // allocating.
    voices_.reserve(kVoices);
    bend_range_.fill(2.0f);
    // 127 and 127 select no parameter, so controller 6 changes nothing until 101 and 100 have both
    // been set to 0.
    for (auto& p : parameter_) p = {127, 127};
}

base::Result<std::unique_ptr<ProfileSampler>> load_sampler(const std::filesystem::path& profile, float sample_rate) {
    auto text = read_file_text(profile, kProfileTextMaxBytes);
    if (!text) return base::fail(base::fill("{}: {}", profile.string(), text.error()));
    ORTLE_TAKE(instrument, parse_sampler_profile(profile.stem().string(), *text));
    // A bare file name has no parent, so its samples are looked for in the current folder.
    const std::filesystem::path folder = profile.has_parent_path() ? profile.parent_path() : ".";
    std::map<std::string, SamplerRegion> loaded;  // by sample name: its samples and rate
    std::vector<SamplerRegion> regions;
    for (const SampleZone& zone : instrument.zones) {
        auto found = loaded.find(zone.sample);
        if (found == loaded.end()) {
            auto bytes = read_file_bytes(folder / zone.sample, kSampleFileMaxBytes);
            if (!bytes) return base::fail(base::fill("{}: {}", zone.sample, bytes.error()));
            auto mono = audio::load_wav_samples(*bytes);
            if (!mono) return base::fail(base::fill("{}: {}", zone.sample, mono.error()));
            SamplerRegion r;
            r.sample_rate = static_cast<float>(mono->sample_rate);
            r.samples = std::make_shared<const std::vector<float>>(std::move(mono->samples));
            found = loaded.emplace(zone.sample, std::move(r)).first;
        }
        // The copy shares the decoded samples through its pointer; only the zone is its own.
        SamplerRegion region = found->second;
        region.zone = zone;
        regions.push_back(std::move(region));
    }
    return std::make_unique<ProfileSampler>(std::move(regions), sample_rate);
}

}  // namespace ortle::sampler
