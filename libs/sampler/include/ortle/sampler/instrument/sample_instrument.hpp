#pragma once
// The sample instrument: one WAV file played across the keyboard, its root key sounding the file
// at its recorded pitch, with 32 voices, four-point interpolation, start, end and loop points,
// one-shot, an ADSR envelope, velocity response and a resonant low-pass filter. The source of a
// "sample" track and of every kit pad.
//
// The samples are decoded once and shared read-only (every pad or source made from one file in
// a load holds the same buffer). Playing allocates nothing and takes no lock: the voices are a
// fixed array.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/sampler/instrument/zone_params.hpp"

namespace ortle::sampler {

// The most bytes a sample file (of a sample instrument, a kit pad or a profile's zone) may hold:
// about 50 minutes of 16-bit stereo at 44.1 kHz, read whole and then decoded.
inline constexpr std::uint64_t kSampleFileMaxBytes = std::uint64_t{512} << 20;

// A decoded file: interleaved samples of one or two channels (a file of more keeps its first two).
struct ZoneSamples {
    std::vector<float> samples;
    std::uint16_t channels = 1;
    double sample_rate = 1;  // at least 1
    std::uint64_t frames() const { return samples.size() / channels; }
};

// The file decoded: "Could not read {path}: {system error}" ("Could not read {path}: the file is
// larger than 512 MiB" past kSampleFileMaxBytes, refused unread), read_wav's sentence unchanged,
// or "{path} has no sound in it.".
base::Result<std::shared_ptr<const ZoneSamples>> load_zone_samples(const std::filesystem::path& path);

class SampleInstrument final : public audio::Instrument {
public:
    static constexpr std::size_t kVoices = 32;

    SampleInstrument(std::shared_ptr<const ZoneSamples> samples, const project::SettingsMap& settings,
                     double output_rate);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool hard) override;
    // All 32 voices free.
    bool is_idle() const override;

    // Every voice freed at once (a kit's choke).
    void silence();
    const ZoneSettings& settings() const { return zone_; }
    const std::shared_ptr<const ZoneSamples>& samples() const { return samples_; }

private:
    enum class Stage : std::uint8_t { Attack, Decay, Sustain, Release, Done, Free };
    struct Voice {
        double position = 0;
        double step = 0;
        std::uint64_t age = 0;
        std::array<float, 2> low{}, band{};
        float gain = 0;
        float level = 0;
        std::uint8_t key = 0;
        std::uint8_t channel = 0;
        Stage stage = Stage::Free;
    };

    void note_on(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);

    std::shared_ptr<const ZoneSamples> samples_;
    ZoneSettings zone_;
    double output_rate_;
    std::array<Voice, kVoices> voices_{};
    std::array<float, 16> bend_{};  // semitones per channel
    std::uint64_t counter_ = 0;
};

// A sample instrument of the file at `path` with the settings at the output rate, or
// load_zone_samples's sentence.
base::Result<std::unique_ptr<SampleInstrument>> load_zone_sample(const std::filesystem::path& path,
                                                                const project::SettingsMap& settings,
                                                                double output_rate);

}  // namespace ortle::sampler
