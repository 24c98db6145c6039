/*
 * Sets up the reverb's delay memory for its mode and reports the resulting sizes. Plate and hall
 * get a set of combs and all-passes per channel, while spring gets a tank of its own and leaves
 * those sets empty. The length getters therefore return empty lists, or a stride of 0, for the
 * structure a mode does not use.
 */
#include "ortle/audio/dsp/reverb.hpp"

#include "dsp/reverb_tank.hpp"

namespace ortle::audio {
namespace {

constexpr std::array<double, 8> kCombTunings = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<double, 4> kAllpassTunings = {556, 441, 341, 225};

// The tables by mode.
constexpr std::array<const std::array<EffectParam, 5>*, 3> kReverbTables = {&kPlateParams, &kHallParams, &kSpringParams};

}  // namespace

ReverbEffect::ReverbEffect(ReverbMode mode, std::uint32_t sample_rate)
    : predelay_line_(static_cast<std::size_t>(0.2 * sample_rate) + 1, 0.0f),
      mix_(static_cast<float>(sample_rate)),
      params_(*kReverbTables[static_cast<std::size_t>(mode)]),
      sample_rate_(static_cast<float>(sample_rate)),
      mode_(mode) {
    if (mode == ReverbMode::spring) {
        spring_ = std::make_unique<SpringTank>(sample_rate);
        return;
    }
    // Tunings are in samples at 44.1 kHz. The first comb, 1116, stays 1116 for a plate at that
    // rate, becomes 1674 for a hall, and doubles at 88.2 kHz.
    const double scale = sample_rate / 44100.0 * (mode == ReverbMode::hall ? 1.5 : 1.0);
    for (int c = 0; c < 2; ++c) {
        // The second channel's lines are 23 samples longer before scaling, so the two channels do
        // not ring alike.
        const double spread = c == 0 ? 0.0 : 23.0;
        for (double t : kCombTunings) combs_[c].push_back({std::vector<float>(whole_at_least_one((t + spread) * scale), 0.0f)});
        for (double t : kAllpassTunings) {
            allpasses_[c].push_back({std::vector<float>(whole_at_least_one((t + spread) * scale), 0.0f)});
        }
    }
}

ReverbEffect::~ReverbEffect() = default;

std::vector<std::size_t> ReverbEffect::comb_lengths(int channel) const {
    std::vector<std::size_t> out;
    for (const Comb& comb : combs_[channel != 0]) out.push_back(comb.buffer.size());
    return out;
}
std::vector<std::size_t> ReverbEffect::allpass_lengths(int channel) const {
    std::vector<std::size_t> out;
    for (const Allpass& pass : allpasses_[channel != 0]) out.push_back(pass.buffer.size());
    return out;
}
std::vector<std::size_t> ReverbEffect::spring_line_lengths() const {
    std::vector<std::size_t> out;
    if (spring_) {
        for (const auto& line : spring_->lines) out.push_back(line.main.size());
    }
    return out;
}
std::size_t ReverbEffect::spring_stride() const { return spring_ ? spring_->stride : 0; }

std::unique_ptr<Effect> new_reverb(std::uint8_t mode, std::uint32_t sample_rate) {
    // The constructor indexes its table by mode without a check, so numbers above 2 become plate
    // here.
    const ReverbMode kind = mode <= 2 ? static_cast<ReverbMode>(mode) : ReverbMode::plate;
    return std::make_unique<ReverbEffect>(kind, sample_rate);
}

}  // namespace ortle::audio
