#pragma once
// A test effect for the rack, rig and applier tests that scales, offsets and records what it is
// given (its parameters are those of test_effects.hpp, recorded by name), and chains of it (built
// with owned_chain, test_effects.hpp).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "test_effects.hpp"

namespace ortle::audio {

namespace testing {

// What a test effect was told, shared with the test.
struct EffectLog {
    std::vector<std::pair<std::string, float>> params;
    std::vector<float> tempos;
    int resets = 0;
    int blocks = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint8_t> contexts;
    std::vector<bool> waits;  // set_wait_for_host
};

struct TestEffectOptions {
    float gain = 1.0f;         // multiplies the signal
    float offset = 0.0f;       // then added to every sample
    std::uint32_t latency = 0;
    bool ready = true;
    bool may_sleep = true;
    std::shared_ptr<EffectLog> log;  // none: nothing recorded
};

std::unique_ptr<Effect> test_effect(TestEffectOptions options);
// A chain of one test effect.
Owned<EffectChain> one_effect_chain(TestEffectOptions options);

}  // namespace testing
}  // namespace ortle::audio
