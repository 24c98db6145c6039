/*
 * Adapts the sampler library's loaders to the InstrumentLoaders interface. The methods for a
 * single instrument pass on the sampler's error or move the built object into an audio::Instrument
 * handle; the kit method returns messages beside the kit instead of an error. A zone sample's file
 * goes through song_file before loading, whereas a profile path is taken as given.
 */
#include "audio/sampled_instruments.hpp"

#include "ortle/base/format.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"
#include "ortle/sampler/kit/drum_kit.hpp"
#include "ortle/sampler/profile/profile_sampler.hpp"

namespace ortle::desktop {

namespace {

using Built = base::Result<audio::Owned<audio::Instrument>>;

// Only full paths, which the resolution into the song's audio folder makes, are opened.
base::Result<std::filesystem::path> song_file(const std::string& file) {
    // The empty test comes first because front() on an empty string is undefined. "kick.wav" is
    // refused and "/songs/a/kick.wav" accepted; whether the file exists is not tested here.
    if (file.empty() || file.front() != '/')
        return base::fail(base::fill("\"{}\" isn't a file of this song's audio folder.", file));
    return std::filesystem::path(file);
}

class SampledInstruments final : public InstrumentLoaders {
public:
    Built load_sampler(const std::filesystem::path& profile, std::uint32_t sample_rate) override {
        auto sampler = sampler::load_sampler(profile, static_cast<float>(sample_rate));
        if (!sampler) return base::fail(std::move(sampler).error());
        return audio::Owned<audio::Instrument>(std::move(*sampler));
    }
    Built load_zone_sample(const std::string& file, const project::SettingsMap& settings,
                           std::uint32_t sample_rate) override {
        auto path = song_file(file);
        if (!path) return base::fail(std::move(path).error());
        auto sample = sampler::load_zone_sample(*path, settings, sample_rate);
        if (!sample) return base::fail(std::move(sample).error());
        return audio::Owned<audio::Instrument>(std::move(*sample));
    }
    KitBuild load_instrument(const std::vector<project::KitPad>& pads, std::uint32_t sample_rate) override {
        // song_file is handed on as the step from a pad's file text to a path, giving pads the
        // same full-path rule as zone samples.
        sampler::KitLoad load = sampler::load_instrument(pads, sample_rate, song_file);
        KitBuild kit;
        kit.kit = audio::Owned<audio::Instrument>(std::move(load.kit));
        kit.pad_messages = std::move(load.messages);
        return kit;
    }
    Built make_builtin_instrument(const std::string& kind, const project::SettingsMap& settings,
                                  std::uint32_t sample_rate) override {
        auto made = sampler::make_builtin_instrument(kind, settings, sample_rate);
        if (!made) return base::fail(std::move(made).error());
        return audio::Owned<audio::Instrument>(std::move(*made));
    }
};

}  // namespace

// Makes a new object per call; the class has no fields, so instances share no state through it.
std::shared_ptr<InstrumentLoaders> sampled_instruments() { return std::make_shared<SampledInstruments>(); }

}  // namespace ortle::desktop
