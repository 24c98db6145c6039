// The stopped flag between the link and the audio side: a writer thread exchanges blocks with
// an in-process host loop (the real host frozen, so that only this process touches the
// exchange) while the link is quit on another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ortle/plughost/client/host_link.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

using namespace std::chrono_literals;

// What the host's audio thread does with published blocks: outputs = inputs, then done_seq.
void serve(const Exchange& exchange, const std::atomic<bool>& done) {
    std::uint64_t finished = exchange.done_seq().load(std::memory_order_acquire);
    while (!done.load(std::memory_order_acquire)) {
        const std::uint64_t published = exchange.request_seq().load(std::memory_order_acquire);
        for (std::uint64_t s = finished + 1; s <= published; ++s) {
            const unsigned half = static_cast<unsigned>(s & 1);
            const std::uint32_t frames = std::min(exchange.frames(half).load(std::memory_order_relaxed), exchange.max_frames());
            for (std::uint32_t c = 0; c < exchange.channels(); ++c) {
                std::memcpy(exchange.output(half, c), exchange.input(half, c), frames * sizeof(float));
            }
            exchange.done_seq().store(s, std::memory_order_release);
            finished = s;
        }
        exchange.heartbeat().fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
    }
}

TEST(HostLinkConcurrency, QuittingRaisesStoppedUnderARunningWriter) {
    base::testing::TempFolder temp("host_link_concurrency");
    auto started = start_plugin_host(TUNVALE_PLUGHOST, 4, 4096, HostOptions{.temp_folder = temp.path});
    ASSERT_TRUE(started) << started.error();
    PluginHost& host = *started->host;
    ASSERT_TRUE(host_request(host, json::Object{{"op", "freeze"}}));
    std::this_thread::sleep_for(50ms);  // the frozen host's audio thread has finished its last block

    std::atomic<bool> loop_done{false};
    std::thread loop([exchange = host.exchange(), &loop_done] { serve(*exchange, loop_done); });

    std::atomic<int> outputs{0}, stopped_blocks{0};
    std::thread writer([w = started->writer, &outputs, &stopped_blocks]() mutable {
        std::array<float, 256> left{}, right{};
        const std::array<std::span<const float>, 2> inputs{left, right};
        const std::array<std::span<float>, 2> outs{left, right};
        while (stopped_blocks.load() < 50) {
            left.fill(0.5f);
            right.fill(0.5f);
            const BlockStatus status = exchange_block(w, inputs, outs, BlockWait::never(), {}, {});
            if (status == BlockStatus::Output) outputs.fetch_add(1);
            if (status == BlockStatus::Stopped) stopped_blocks.fetch_add(1);
        }
    });
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (outputs.load() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    quit_plugin_host(host);
    writer.join();
    loop_done.store(true);
    loop.join();
    EXPECT_GE(outputs.load(), 20);
    EXPECT_EQ(stopped_blocks.load(), 50);
    EXPECT_EQ(check_plugin_host(host), "Closed.");
}

}  // namespace
}  // namespace ortle::plughost
