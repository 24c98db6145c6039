#pragma once
// The electric piano: every note two decaying sine partials (the fundamental and a bell partial
// at 6.9 times its frequency) through a pickup whose nonlinearity grows with "bark", then a drive,
// a tremolo that can pan, and a low-pass at 7 kHz. It reads no file; 32 voices in a fixed array,
// so playing allocates nothing and takes no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "ortle/audio/player/instrument.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/sampler/instrument/param_spec.hpp"

namespace ortle::sampler {

// bark, bell, decay, release, velocity, tremRate, tremDepth, stereo, drive, volume: in this order.
std::span<const InstrumentParamSpec> epiano_param_specs();

class Epiano final : public audio::Instrument {
public:
    static constexpr std::size_t kVoices = 32;

    // A rate below 8000 plays as 8000.
    Epiano(const project::SettingsMap& settings, std::uint32_t sample_rate);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool hard) override;
    // All 32 voices free.
    bool is_idle() const override;

private:
    enum class Stage : std::uint8_t { Free, Sounding, Released };
    struct Voice {
        double x1 = 0, y1 = 0, cos1 = 1, sin1 = 0, k1 = 0;
        double x2 = 0, y2 = 0, cos2 = 1, sin2 = 0, k2 = 0;
        double frequency = 0;
        double ramp = 0;
        std::uint64_t stamp = 0;
        double pickup = 0, highpass = 0;
        std::uint8_t key = 0, channel = 0;
        bool held = false, sustained = false;
        Stage stage = Stage::Free;
    };

    void note_on(std::uint8_t ch, std::uint8_t key, std::uint8_t velocity);
    void note_off(std::uint8_t ch, std::uint8_t key);
    void release(Voice& v) const;
    void tune(Voice& v) const;

    std::array<bool, 16> sustain_{};
    std::array<Voice, kVoices> voices_{};
    double sample_rate_;
    double bark_, bell_, decay_, release_, velocity_, trem_rate_, trem_depth_, drive_;
    double output_gain_;
    std::array<double, 16> bend_{};
    std::uint64_t counter_ = 0;
    double trem_phase_ = 0;
    double left_ = 0, right_ = 0;
    bool stereo_;
};

// The electric piano with the settings (missing or non-finite values take the defaults, others
// are limited to their ranges); cannot fail.
std::unique_ptr<Epiano> new_epiano(const project::SettingsMap& settings, std::uint32_t sample_rate);

}  // namespace ortle::sampler
