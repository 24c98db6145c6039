#pragma once
// The profile sampler: plays a user's sampled instrument, its profile and the mono samples
// beside it. Made for recorded single notes of a guitar or bass: a note played on a known string
// picks the zones of that string and cuts the note still sounding on it. Voices play their
// sample once from the start with linear interpolation and an exponential release; zones of
// equal ranges and string take turns (round robin). The output is the same on both channels.
//
// Playing allocates nothing and takes no lock: room for 48 voices and every round-robin
// counter is made with the sampler.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/sampler/profile/profile.hpp"

namespace ortle::sampler {

struct SamplerRegion {
    SampleZone zone;
    std::shared_ptr<const std::vector<float>> samples;  // mono, shared by the regions of one file
    float sample_rate = 1;
};

class ProfileSampler final : public audio::Instrument {
public:
    static constexpr std::size_t kVoices = 48;

    ProfileSampler(std::vector<SamplerRegion> regions, float sample_rate);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool hard) override;
    // Velocity 0 releases the key; otherwise a voice that knows its string.
    void note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t string) override;
    // No voice left.
    bool is_idle() const override { return voices_.empty(); }

    struct Voice {
        std::size_t region = 0;
        double position = 0;
        double step = 0;
        float gain = 0;
        float level = 1;
        float multiplier = 1;  // exactly 1 while the note is held
        std::uint8_t channel = 0;
        std::uint8_t key = 0;
        std::optional<std::uint8_t> string;
    };
    std::span<const Voice> voices() const { return voices_; }
    std::span<const SamplerRegion> regions() const { return regions_; }

private:
    // The region a new note plays, advancing its group's counter; none without regions.
    std::optional<std::size_t> choose(std::uint8_t key, std::uint8_t velocity, std::uint8_t string);
    void start(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::optional<std::uint8_t> string);
    void release(std::uint8_t channel, std::uint8_t key);

    std::vector<SamplerRegion> regions_;
    std::vector<std::size_t> group_of_;     // per region: its round-robin group
    std::vector<std::uint8_t> counters_;    // per group
    std::vector<Voice> voices_;             // oldest first; room for 48
    std::array<float, 16> bend_{};
    std::array<float, 16> bend_range_{};
    std::array<std::array<std::uint8_t, 2>, 16> parameter_{};  // most and least significant bytes
    float sample_rate_;
    float fade_;     // the 8 ms multiplier of a cut note
    float release_;  // the 120 ms multiplier of a released one
};

// The most bytes of a profile file: a profile is a short text listing its zones.
inline constexpr std::uint64_t kProfileTextMaxBytes = std::uint64_t{16} << 20;

// The sampler of the profile file at the output rate: "{profile path}: {system error}" when
// the profile cannot be read ("{profile path}: the file is larger than 16 MiB" past
// kProfileTextMaxBytes), the profile's parse error unchanged, "{sample}: {system error}" (or
// "{sample}: the file is larger than 512 MiB" past kSampleFileMaxBytes) or "{sample}: {WAV
// error}" for the first sample that cannot be loaded. Files past their cap are refused unread.
// Each distinct sample file is read once.
base::Result<std::unique_ptr<ProfileSampler>> load_sampler(const std::filesystem::path& profile, float sample_rate);

}  // namespace ortle::sampler
