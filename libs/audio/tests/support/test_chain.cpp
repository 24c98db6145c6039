#include "test_chain.hpp"

#include <algorithm>

namespace ortle::audio {

void chain_process(EffectChain& chain, std::span<float> left, std::span<float> right) {
    for (std::size_t i = 0; i < chain.effects.size(); ++i) {
        if (chain.bypass[i] == 0) chain.effects[i]->process(left, right);
        chain.fade[i] = chain.fade[i] > left.size() ? chain.fade[i] - static_cast<std::uint32_t>(left.size()) : 0;
    }
}

void chain_set_bypass(EffectChain& chain, std::size_t index, bool bypassed) {
    if (index >= chain.effects.size() || chain.bypass[index] == (bypassed ? 1 : 0)) return;
    chain.bypass[index] = bypassed ? 1 : 0;
    chain.fade[index] = 480 - std::min<std::uint32_t>(chain.fade[index], 480);
}

std::uint32_t chain_latency(const EffectChain& chain) {
    std::uint32_t total = 0;
    for (const auto& effect : chain.effects) total += effect->latency();
    return total;
}

std::size_t chain_effect_count(const EffectChain& chain) { return chain.effects.size(); }
Effect& chain_effect(EffectChain& chain, std::size_t index) { return *chain.effects[index]; }
bool chain_bypassed(const EffectChain& chain, std::size_t index) { return chain.bypass[index] != 0; }
void chain_set_bypass_at_once(EffectChain& chain, std::size_t index, bool bypassed) {
    if (index >= chain.effects.size()) return;
    chain.bypass[index] = bypassed ? 1 : 0;
    chain.fade[index] = 0;
}

namespace testing {
namespace {

class TestEffect final : public Effect {
public:
    explicit TestEffect(TestEffectOptions options) : options_(std::move(options)) {}
    void process(std::span<float> left, std::span<float> right) override {
        for (float& v : left) v = v * options_.gain + options_.offset;
        for (float& v : right) v = v * options_.gain + options_.offset;
        if (options_.log) {
            ++options_.log->blocks;
            options_.log->frames += left.size();
        }
    }
    void set_param(std::string_view name, float value) override {
        if (name == "gain") options_.gain = value;
        if (options_.log) options_.log->params.emplace_back(std::string(name), value);
    }
    void set_tempo(float bpm) override {
        if (options_.log) options_.log->tempos.push_back(bpm);
    }
    void reset() override {
        if (options_.log) ++options_.log->resets;
    }
    std::uint32_t latency() const override { return options_.latency; }
    void set_context(std::uint8_t context) override {
        if (options_.log) options_.log->contexts.push_back(context);
    }
    bool ready() const override { return options_.ready; }

private:
    TestEffectOptions options_;
};

}  // namespace

std::unique_ptr<Effect> test_effect(TestEffectOptions options) { return std::make_unique<TestEffect>(std::move(options)); }

Owned<EffectChain> test_chain(std::vector<std::unique_ptr<Effect>> effects) {
    auto chain = std::make_unique<EffectChain>();
    chain->bypass.assign(effects.size(), 0);
    chain->fade.assign(effects.size(), 0);
    chain->effects = std::move(effects);
    return Owned<EffectChain>(std::move(chain));
}

Owned<EffectChain> one_effect_chain(TestEffectOptions options) {
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(test_effect(std::move(options)));
    return test_chain(std::move(effects));
}

}  // namespace testing
}  // namespace ortle::audio
