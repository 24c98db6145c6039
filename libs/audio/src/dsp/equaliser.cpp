#include "ortle/audio/dsp/equaliser.hpp"

#include <algorithm>

namespace ortle::audio {

namespace {

// The band number (1..8) of "b<digits>..." and the rest of the name; 0 when there is none.
std::size_t band_number(std::string_view& name) {
    if (name.size() < 2 || name[0] != 'b') return 0;
    std::size_t i = 1;
    unsigned number = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        number = std::min(number * 10 + static_cast<unsigned>(name[i] - '0'), 9u);
        ++i;
    }
    if (i == 1 || number == 0 || number > 8) return 0;
    name.remove_prefix(i);
    return number;
}

}  // namespace

std::optional<std::size_t> eq_param_index(std::string_view name) {
    if (const auto index = find_param(kEqParams, name)) return index;
    // "b", the band number without its leading zeros, and the suffix.
    std::string_view rest = name;
    const std::size_t number = band_number(rest);
    if (number == 0 || rest.size() > 8) return std::nullopt;
    std::array<char, 10> plain{'b', static_cast<char>('0' + number)};
    std::copy(rest.begin(), rest.end(), plain.begin() + 2);
    return find_param(kEqParams, std::string_view(plain.data(), 2 + rest.size()));
}

ParametricEq::ParametricEq(std::uint32_t sample_rate)
    : sample_rate_(static_cast<float>(sample_rate)), output_ramp_(sample_rate_) {
    for (std::size_t b = 0; b < bands_.size(); ++b) compute_band(b);
}

std::vector<float> ParametricEq::eq_response_points(std::span<const float> frequencies) const {
    EqCurveState state;
    state.sample_rate = sample_rate_;
    state.bands = coefficients_;
    for (std::size_t b = 0; b < bands_.size(); ++b) state.on[b] = bands_[b].on;
    state.offset_db = output_db();
    return eq_response_curve(state, frequencies);
}

}  // namespace ortle::audio
