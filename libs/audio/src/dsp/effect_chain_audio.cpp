// The effect chain on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/effect_chain.hpp"

#include <algorithm>
#include <utility>

#include "ortle/audio/dsp/denormals.hpp"

namespace ortle::audio {

namespace {

void delay_through(CompensationDelay& delay, std::span<float> left, std::span<float> right) {
    const std::size_t n = delay.left.size();
    for (std::size_t j = 0; j < left.size(); ++j) {
        std::swap(left[j], delay.left[delay.position]);
        std::swap(right[j], delay.right[delay.position]);
        delay.position = (delay.position + 1) % n;
    }
}

// One entry without a fade: the effect runs, or a bypassed effect's latency is kept.
void run_plain(EffectChain& chain, std::size_t i, std::span<float> left, std::span<float> right) {
    if (chain.bypass[i] == 0) {
        chain.effects[i]->process(left, right);
    } else if (chain.compensation[i] && !left.empty()) {
        delay_through(*chain.compensation[i], left, right);
    }
}

void run_fading(EffectChain& chain, std::size_t i, std::span<float> left, std::span<float> right) {
    const std::size_t n = left.size();
    const std::uint32_t f = chain.fade[i];
    std::copy_n(left.begin(), n, chain.scratch_left.begin());
    std::copy_n(right.begin(), n, chain.scratch_right.begin());
    chain.effects[i]->process(left, right);
    if (chain.compensation[i]) {
        delay_through(*chain.compensation[i], std::span(chain.scratch_left).first(n),
                      std::span(chain.scratch_right).first(n));
    }
    const bool bypassed = chain.bypass[i] != 0;
    constexpr float whole = static_cast<float>(EffectChain::kFade);
    for (std::size_t j = 0; j < n; ++j) {
        const float r = j < f ? static_cast<float>(f - j) : 0.0f;
        const float w = bypassed ? r / whole : 1.0f - r / whole;
        left[j] = left[j] * w + chain.scratch_left[j] * (1.0f - w);
        right[j] = right[j] * w + chain.scratch_right[j] * (1.0f - w);
    }
    chain.fade[i] = f > n ? f - static_cast<std::uint32_t>(n) : 0;
}

}  // namespace

void chain_set_bypass(EffectChain& chain, std::size_t index, bool bypassed) {
    if (index >= chain.effects.size()) return;
    const std::uint8_t flag = bypassed ? 1 : 0;
    if (chain.bypass[index] == flag) return;
    chain.bypass[index] = flag;
    chain.fade[index] = EffectChain::kFade - std::min(chain.fade[index], EffectChain::kFade);
}

void chain_process(EffectChain& chain, std::span<float> left, std::span<float> right) {
    const DenormalsOff denormals;
    const std::size_t n = std::min(left.size(), right.size());
    left = left.first(n);
    right = right.first(n);
    const std::size_t count = chain.effects.size();

    const bool fading = std::any_of(chain.fade.begin(), chain.fade.end(), [](std::uint32_t f) { return f != 0; });
    if (!fading) {
        for (std::size_t i = 0; i < count; ++i) run_plain(chain, i, left, right);
        return;
    }
    for (std::size_t at = 0; at < n; at += EffectChain::kFade) {
        const std::size_t length = std::min<std::size_t>(EffectChain::kFade, n - at);
        const auto l = left.subspan(at, length);
        const auto r = right.subspan(at, length);
        for (std::size_t i = 0; i < count; ++i) {
            if (chain.fade[i] == 0) {
                run_plain(chain, i, l, r);
            } else {
                run_fading(chain, i, l, r);
            }
        }
    }
}

void chain_locate(EffectChain& chain, bool running, double seconds, double beats) {
    for (const auto& effect : chain.effects) effect->locate(running, seconds, beats);
}

std::size_t chain_effect_count(const EffectChain& chain) { return chain.effects.size(); }

Effect& chain_effect(EffectChain& chain, std::size_t index) { return *chain.effects[index]; }

bool chain_bypassed(const EffectChain& chain, std::size_t index) { return chain.bypass[index] != 0; }

void chain_set_bypass_at_once(EffectChain& chain, std::size_t index, bool bypassed) {
    if (index >= chain.effects.size()) return;
    chain.bypass[index] = bypassed ? 1 : 0;
    chain.fade[index] = 0;
}

std::uint32_t chain_latency(const EffectChain& chain) {
    std::uint64_t total = 0;
    for (const auto& effect : chain.effects) total += effect->latency();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
}

}  // namespace ortle::audio
