/*
 * Gives a benchmark a steady tone and an effect chain to run it through, with no files or notes to
 * load. The source sounds from its first render call, since its MIDI and note handlers do nothing.
 * Source and chain each take the sample rate from the caller, so one rate has to be passed to
 * both.
 */
#pragma once
// What the engine benchmarks put in a rack: a quiet sine source per slot and effect chains built
// from the built-in kinds.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"

namespace bench {

// The phase carries over between render calls, so consecutive blocks join without a jump.
class SineSource final : public ortle::audio::Instrument {
public:
    SineSource(double hz, std::uint32_t rate) : step_(2.0 * std::numbers::pi * hz / rate) {}
    void handle_midi(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void render(std::span<float> left, std::span<float> right) override {
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float v = 0.05f * static_cast<float>(std::sin(phase_));
            phase_ += step_;
            // One subtraction is enough while hz stays below the rate: 440 Hz at 48000 advances
            // about 0.058 radians per sample.
            if (phase_ > 2.0 * std::numbers::pi) phase_ -= 2.0 * std::numbers::pi;
            left[i] = v;
            // The left span sets the block length; a shorter right span just misses the tail.
            if (i < right.size()) right[i] = v;
        }
    }
    void all_notes_off(bool) override {}
    void note(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}

private:
    double phase_ = 0.0;
    double step_;
};

inline ortle::audio::Owned<ortle::audio::EffectChain> chain_of(std::initializer_list<std::string_view> kinds,
                                                               std::uint32_t rate) {
    std::vector<std::unique_ptr<ortle::audio::Effect>> effects;
    // Effects enter the chain in the order the kinds are listed.
    for (const std::string_view kind : kinds) effects.push_back(ortle::audio::new_builtin_effect(kind, rate));
    return ortle::audio::Owned<ortle::audio::EffectChain>(ortle::audio::new_effect_chain(std::move(effects)));
}

}  // namespace bench
