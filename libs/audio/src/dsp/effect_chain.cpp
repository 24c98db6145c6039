#include "ortle/audio/dsp/effect_chain.hpp"

#include <utility>

namespace ortle::audio {

std::unique_ptr<EffectChain> new_effect_chain(std::vector<std::unique_ptr<Effect>> effects) {
    auto chain = std::make_unique<EffectChain>();
    const std::size_t count = effects.size();
    chain->compensation.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::uint32_t latency = effects[i]->latency(); latency > 0) {
            chain->compensation[i] =
                CompensationDelay{std::vector<float>(latency, 0.0f), std::vector<float>(latency, 0.0f), 0};
        }
    }
    chain->effects = std::move(effects);
    chain->bypass.assign(count, 0);
    chain->fade.assign(count, 0);
    return chain;
}

}  // namespace ortle::audio
