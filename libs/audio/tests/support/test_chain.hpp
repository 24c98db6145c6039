#pragma once
// A small effect chain for the rack, rig and applier tests until the mixing code's chain is in
// the library: the entries run in order, a bypassed entry is skipped, and a changed bypass flag
// turns its 480-sample fade counter round (the counter is kept, not mixed). Test effects that
// add, scale or record what they are given.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/chain_calls.hpp"

namespace ortle::audio {

struct EffectChain {
    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<std::uint8_t> bypass;
    std::vector<std::uint32_t> fade;
};

namespace testing {

// What a test effect was told, shared with the test.
struct EffectLog {
    std::vector<std::pair<std::string, float>> params;
    std::vector<float> tempos;
    int resets = 0;
    int blocks = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint8_t> contexts;
};

struct TestEffectOptions {
    float gain = 1.0f;         // multiplies the signal
    float offset = 0.0f;       // then added to every sample
    std::uint32_t latency = 0;
    bool ready = true;
    std::shared_ptr<EffectLog> log;  // none: nothing recorded
};

std::unique_ptr<Effect> test_effect(TestEffectOptions options);
Owned<EffectChain> test_chain(std::vector<std::unique_ptr<Effect>> effects);
// A chain of one test effect.
Owned<EffectChain> one_effect_chain(TestEffectOptions options);

}  // namespace testing
}  // namespace ortle::audio
