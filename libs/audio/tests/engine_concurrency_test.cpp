/*
 * Runs engines on real threads, with scripted device bodies in place of audio hardware. One test
 * starts and drops engines in a loop; the other has several threads push into one engine while its
 * body drains the ring. Both bodies answer the start-up handshake first and then stay until the
 * control channel gives a message or closes, which the engine's drop brings about. The draining
 * body hands over what it popped only after that, so the test must drop the engine before it
 * reads.
 */
#include "ortle/audio/engine/engine.hpp"
#include "ortle/base/sanitizers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using namespace std::chrono_literals;

// Blocking on the control channel keeps the device thread alive until the drop.
DeviceBody plain_body() {
    return [](DeviceThreadStart start) {
        if (start.reply.send(DeviceStarted{"Out", 48000, 0, std::string("no input device")})) {
            (void)start.control.receive();
        }
    };
}

#if defined(ORTLE_THREAD_SANITIZER)
// Each start makes and clears 17 MiB of rings, which ThreadSanitizer watches byte by byte.
constexpr int kStarts = 20;
#else
constexpr int kStarts = 200;
#endif

TEST(EngineConcurrency, StartAndDropInALoop) {
    for (int i = 0; i < kStarts; ++i) {
        auto engine = engine_start(nullptr, {}, plain_body());
        ASSERT_TRUE(engine) << engine.error();
        // plain_body never pops, so every drop meets a ring with a command still in it.
        ASSERT_TRUE(push_command(**engine, cmd::Stop{}));
    }
}

// Several desktop threads push while the device thread drains the ring the way the output
// callback does: the command lock keeps each thread's commands whole and in order.
TEST(EngineConcurrency, PushesFromManyThreadsArriveInOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    auto received = base::channel<std::vector<EngineCommand>>();
    DeviceBody draining = [out = received.sender](DeviceThreadStart start) {
        if (!start.reply.send(DeviceStarted{"Out", 48000, 0, std::nullopt})) return;
        std::vector<EngineCommand> commands;
        while (true) {
            while (auto command = start.commands.pop()) commands.push_back(std::move(*command));
            // An empty channel also gives no value, so only a message or `disconnected` ends the
            // loop. Pushes that land after the last pop are caught by the second drain below.
            auto stop = start.control.try_receive();
            if (stop || stop.error() == base::ChannelError::disconnected) break;
            std::this_thread::yield();
        }
        while (auto command = start.commands.pop()) commands.push_back(std::move(*command));
        (void)out.send(std::move(commands));
    };
    auto engine = engine_start(nullptr, {}, draining);
    ASSERT_TRUE(engine) << engine.error();
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                cmd::SetEffectParam param{cmd::ChainIndex::rack(static_cast<std::size_t>(t)),
                                          static_cast<std::uint64_t>(i), kNoParam, static_cast<float>(i)};
                // 20000 commands go through a ring of 256, so refusals are expected. Retrying the
                // same command before the next `i` keeps this thread's order.
                while (true) {
                    auto pushed = push_command(**engine, param);
                    if (pushed) break;
                    ASSERT_EQ(pushed.error(), "audio queue full");
                    std::this_thread::yield();
                }
            }
        });
    }
    for (std::thread& s : senders) s.join();
    engine->reset();
    auto commands = received.receiver.receive_for(10s);
    ASSERT_TRUE(commands);
    ASSERT_EQ(commands->size(), static_cast<std::size_t>(kThreads * kEach));
    // Order is checked per chain, since the threads interleave freely: chain 0 effect 0, chain 2
    // effect 0, chain 0 effect 1 passes.
    std::vector<std::uint64_t> next(kThreads, 0);
    for (const EngineCommand& c : *commands) {
        const auto& p = std::get<cmd::SetEffectParam>(c.payload);
        ASSERT_EQ(p.effect, next[p.chain]);
        ASSERT_EQ(p.value, static_cast<float>(p.effect));
        ++next[p.chain];
    }
}

}  // namespace
}  // namespace ortle::audio
