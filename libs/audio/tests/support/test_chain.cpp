/*
 * Provides an effect whose sound and reported properties come from its options, and which notes
 * the calls it gets in a log shared with the test. The log is held by shared pointer, so the test
 * can still read it once the effect has moved into a chain. Without a log the effect processes
 * sound just the same.
 */
#include "test_chain.hpp"

#include <utility>

namespace ortle::audio {

namespace testing {
namespace {

class TestEffect final : public Effect {
public:
    explicit TestEffect(TestEffectOptions options) : options_(std::move(options)) {}
    void process(std::span<float> left, std::span<float> right) override {
        // Gain comes first, then offset: with gain 0.5 and offset 0.25, a sample of 1 becomes
        // 0.75.
        for (float& v : left) v = v * options_.gain + options_.offset;
        for (float& v : right) v = v * options_.gain + options_.offset;
        if (options_.log) {
            ++options_.log->blocks;
            // Counts the left channel's length only, so a stereo block of 64 adds 64.
            options_.log->frames += left.size();
        }
    }
    std::span<const EffectParam> params() const override { return kTestParams; }
    void set_param(std::size_t index, float value) override {
        // Gain is the one parameter that alters the sound, from the next block on; the others are
        // only logged, and an index past the table is logged under an empty name.
        if (index == test_param("gain")) options_.gain = value;
        if (options_.log) options_.log->params.emplace_back(std::string(test_param_name(index)), value);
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
    bool may_sleep() const override { return options_.may_sleep; }
    void set_wait_for_host(bool wait) override {
        if (options_.log) options_.log->waits.push_back(wait);
    }

private:
    TestEffectOptions options_;
};

}  // namespace

std::unique_ptr<Effect> test_effect(TestEffectOptions options) { return std::make_unique<TestEffect>(std::move(options)); }

Owned<EffectChain> one_effect_chain(TestEffectOptions options) {
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(test_effect(std::move(options)));
    return owned_chain(std::move(effects));
}

}  // namespace testing
}  // namespace ortle::audio
