/*
 * Loads a sound file into sample data that cannot be changed afterwards and builds an instrument
 * around it. A file that cannot be read or holds no samples ends in an error before an instrument
 * exists. The data is held by shared pointer, so several instruments can play one copy.
 */
#include "ortle/sampler/instrument/sample_instrument.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "sampler_files.hpp"

namespace ortle::sampler {

base::Result<std::shared_ptr<const ZoneSamples>> load_zone_samples(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path, kSampleFileMaxBytes);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", path.string(), bytes.error()));
    ORTLE_TAKE(audio, audio::read_wav(*bytes));
    if (audio.samples.empty()) return base::fail(base::fill("{} has no sound in it.", path.string()));
    auto out = std::make_shared<ZoneSamples>();
    out->sample_rate = std::max(1.0, static_cast<double>(audio.sample_rate));
    if (audio.channels <= 2) {
        out->channels = audio.channels;
        out->samples = std::move(audio.samples);
    } else {
        out->channels = 2;
        // Keeps the first two channels of each frame and drops the rest: with six channels, frame
        // 1 reads samples 6 and 7 and writes 2 and 3. An incomplete last frame is cut off by the
        // division.
        const std::size_t frames = audio.samples.size() / audio.channels;
        out->samples.resize(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            out->samples[2 * i] = audio.samples[i * audio.channels];
            out->samples[2 * i + 1] = audio.samples[i * audio.channels + 1];
        }
    }
    return std::shared_ptr<const ZoneSamples>(std::move(out));
}

// The samples must not be null. zone_ reads the member samples_, as the parameter has been moved
// from by then, so the class must declare samples_ before zone_.
SampleInstrument::SampleInstrument(std::shared_ptr<const ZoneSamples> samples, const project::SettingsMap& settings,
                                   double output_rate)
    : samples_(std::move(samples)),
      zone_(resolve_zone_settings(settings, samples_->frames())),
      output_rate_(std::max(1.0, output_rate)) {}

base::Result<std::unique_ptr<SampleInstrument>> load_zone_sample(const std::filesystem::path& path,
                                                                const project::SettingsMap& settings,
                                                                double output_rate) {
    ORTLE_TAKE(samples, load_zone_samples(path));
    return std::make_unique<SampleInstrument>(std::move(samples), settings, output_rate);
}

}  // namespace ortle::sampler
