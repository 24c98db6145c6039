#pragma once
// A tape instrument: one recorded note per key from a shared tape set, repitched to the played
// key and run once through its recording, with wow, flutter and a random drift of the pitch, a
// pitch scoop at each start, a soft attack, hiss that follows the playing level, a drive, a tone
// low-pass and a DC blocker. 35 voices in a fixed array: playing allocates nothing and takes no
// lock; the set is shared, never copied or written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/sampler/instrument/param_spec.hpp"
#include "ortle/sampler/tape/tape_set.hpp"

namespace ortle::sampler {

// wow, tone, hiss, drive, attack, release, velocity, volume: in this order.
std::span<const InstrumentParamSpec> tape_param_specs();

class TapeInstrument final : public audio::Instrument {
public:
    static constexpr std::size_t kVoices = 35;

    // A rate below 8000 plays as 8000.
    TapeInstrument(std::shared_ptr<const TapeSet> set, const project::SettingsMap& settings, std::uint32_t sample_rate);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool hard) override;
    // All 35 voices free.
    bool is_idle() const override;

private:
    struct Voice {
        std::uint16_t sample = 0;
        double position = 0, step = 0, age = 0;
        std::uint64_t stamp = 0;
        float gain = 0, release_level = 1;
        std::uint8_t key = 0, channel = 0;
        bool held = false, sustained = false;
        bool free = true;
    };

    double step_for(std::uint16_t sample, std::uint8_t key, std::uint8_t channel) const;
    void note_on(std::uint8_t ch, std::uint8_t key, std::uint8_t velocity);
    float noise();

    std::array<bool, 16> sustain_{};
    std::array<Voice, kVoices> voices_{};
    std::shared_ptr<const TapeSet> set_;
    double sample_rate_;
    double wow_, tone_, attack_, release_;
    std::array<double, 16> bend_{};
    std::uint64_t counter_ = 0;
    double wow_phase_ = 0, flutter_phase_ = 0, drift_ = 0;
    float hiss_, drive_, velocity_, output_gain_;
    std::uint32_t noise_ = 0x2468ACE1u;
    float tone_state_ = 0, dc_in_ = 0, dc_out_ = 0;
};

// The instrument of the folder's tape set with the settings, or load_tape_set's sentence.
base::Result<std::unique_ptr<TapeInstrument>> load_tape_instrument(const std::filesystem::path& folder,
                                                                  const project::SettingsMap& settings,
                                                                  std::uint32_t sample_rate);

}  // namespace ortle::sampler
