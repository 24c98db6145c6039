#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "test_chain.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

using namespace std::chrono_literals;

// A playing engine on the simulated device: 10,000 commands pushed from another thread are
// applied in the order they were pushed, and what they replace comes back to be freed there.
TEST(OutputCallbackConcurrency, CommandsFromAnotherThreadApplyInOrder) {
    DeviceEnvironment environment;
    environment.output = engine_output_factory([](RenderState& r, SourceRack& rack, std::span<float> left,
                                                   std::span<float> right) {
        rack.rack_render(left, right);
        r.clock_ticks.clear();
    });
    environment.simulated = SimulatedDevice{.block_frames = 64, .sample_rate = 48000, .input_channels = 2};
    auto engine = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
    ASSERT_TRUE(engine) << engine.error();

    auto log = std::make_shared<testing::EffectLog>();
    log->params.reserve(10000);
    constexpr int kCommands = 10000;
    std::thread sender([&] {
        // Waits for room in the ring rather than lose a command to "audio queue full".
        auto push = [&](EngineCommand command) {
            while (true) {
                {
                    auto producer = (*engine)->command_producer.lock();
                    if (producer->free_space() > 0) break;
                }
                std::this_thread::sleep_for(200us);
            }
            EXPECT_TRUE(push_command(**engine, std::move(command)));
        };
        push(cmd::SetSource{0, testing::test_instrument({.level = 0.001f})});
        push(cmd::SetTrackChain{0, testing::one_effect_chain({.log = log})});
        for (int i = 0; i < kCommands; ++i) {
            push(cmd::SetEffectParam{cmd::ChainIndex::rack(0), 0, testing::test_param("step"), static_cast<float>(i)});
            if (i % 100 == 0) push(cmd::SetSource{0, testing::test_instrument({.level = 0.001f})});
        }
    });
    sender.join();
    // Let the device take what is still queued.
    for (int i = 0; i < 500; ++i) {
        {
            auto producer = (*engine)->command_producer.lock();
            if (producer->free_space() == kCommandRingCapacity) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    engine->reset();
    ASSERT_EQ(log->params.size(), static_cast<std::size_t>(kCommands));
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_EQ(log->params[i].second, static_cast<float>(i)) << i;
    }
}

}  // namespace
}  // namespace ortle::audio
