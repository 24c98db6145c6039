// The desktop's block exchange against the host's audio loop on another thread, block after block.
#include <gtest/gtest.h>

#include "block_rig.hpp"
#include "plugin/fake_plugin.hpp"

namespace ortle::plughost {
namespace {

using testing::BlockRig;
constexpr int blocks = 100000;

float input_of(int block) { return static_cast<float>(block % 1000) / 8.0f; }

TEST(ExchangeConcurrency, WaitingEveryBlockComesBackTimesTheGainAndNeverLate) {
    BlockRig rig(2, 64);
    rig.load(std::make_unique<FakePlugin>(2, 0.5f, 0));
    rig.start();
    std::vector<std::vector<float>> out;
    int wrong = 0;
    for (int b = 0; b < blocks; ++b) {
        const std::size_t frames = 1 + b % 64;
        const BlockStatus status = rig.block(out, frames, input_of(b), BlockWait::up_to(std::chrono::seconds(30)));
        ASSERT_EQ(status, BlockStatus::Output) << b;
        for (const auto& channel : out) {
            for (const float x : channel) wrong += x != input_of(b) * 0.5f;
        }
    }
    EXPECT_EQ(wrong, 0);
    rig.stop();
    EXPECT_EQ(rig.exchange->done_seq().load(), static_cast<std::uint64_t>(blocks));
}

TEST(ExchangeConcurrency, NeverWaitingGivesThePreviousBlockOrSilence) {
    BlockRig rig(2, 64);
    rig.load(std::make_unique<FakePlugin>(2, 0.5f, 0));
    rig.start();
    std::vector<std::vector<float>> out;
    int outputs = 0;
    int wrong = 0;
    int published = 0;  // blocks that got a number (a Late from the reuse guard publishes nothing)
    std::vector<int> numbered;  // block index by sequence number
    numbered.push_back(-1);
    for (int b = 0; b < blocks; ++b) {
        const std::uint64_t before = rig.writer.next_seq;
        const BlockStatus status = rig.block(out, 64, input_of(b), BlockWait::never());
        if (rig.writer.next_seq != before) {
            numbered.push_back(b);
            ++published;
        }
        if (status == BlockStatus::Output) {
            ++outputs;
            // The result is the block published just before this one.
            const float expected = input_of(numbered[numbered.size() - 2]) * 0.5f;
            for (const auto& channel : out) {
                for (const float x : channel) wrong += x != expected;
            }
        } else {
            for (const auto& channel : out) {
                for (const float x : channel) wrong += x != 0.0f;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(outputs, 0);
    rig.stop();
    EXPECT_LE(rig.exchange->done_seq().load(), static_cast<std::uint64_t>(published));
}

}  // namespace
}  // namespace ortle::plughost
