#include "plugin/dual_mono.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugin/fake_plugin.hpp"

namespace ortle::plughost {
namespace {

// One block of a constant left and right channel (and a key pair) through a plug-in.
std::vector<float> first_samples(HostedPlugin& plugin, std::size_t channels, float left, float right) {
    std::vector<std::vector<float>> in(channels, std::vector<float>(64, 0.0f)), out(channels, std::vector<float>(64, 9.0f));
    std::fill(in[0].begin(), in[0].end(), left);
    if (channels > 1) std::fill(in[1].begin(), in[1].end(), right);
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (auto& b : in) ins.push_back(b.data());
    for (auto& b : out) outs.push_back(b.data());
    plugin.process(ins, outs, 64, {});
    std::vector<float> firsts;
    for (const auto& b : out) firsts.push_back(b[63]);
    return firsts;
}

TEST(DualMono, AMonoPluginOnAStereoExchangeRunsOncePerChannelAndKeepsTheImage) {
    struct Case {
        std::uint64_t channels;
        bool mono;
        std::vector<float> out;  // from left 1.0 and right -0.5 at a gain of 0.5
    };
    for (const Case& c : {Case{2, false, {0.5f, -0.25f}}, Case{2, true, {0.5f, -0.25f}},
                          Case{4, true, {0.5f, -0.25f, 0.0f, 0.0f}}, Case{1, true, {0.5f}}}) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.mono ? " mono" : " stereo"));
        auto made = new_fake_for_exchange(c.channels, 256, 0.5f, 0, c.mono);
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(dynamic_cast<DualMonoPlugin*>(made->get()) != nullptr, c.mono && c.channels >= 2);
        EXPECT_EQ(first_samples(**made, c.channels, 1.0f, -0.5f), c.out);
    }
    // One mono instance alone would have summed the pair: both sides get their mean.
    FakePlugin alone(2, 0.5f, 0, 256);
    EXPECT_EQ(first_samples(alone, 2, 1.0f, -0.5f), (std::vector<float>{0.125f, 0.125f}));
}

TEST(DualMono, ParametersPresetsAndStateReachBothInstancesAndTheStateIsTheLeftOnes) {
    auto made = new_fake_for_exchange(4, 256, 1.0f, 0, true);
    ASSERT_TRUE(made) << made.error();
    auto& pair = dynamic_cast<DualMonoPlugin&>(**made);
    const auto gains = [&] {
        return std::pair(dynamic_cast<const FakePlugin&>(pair.left()).gain(), dynamic_cast<const FakePlugin&>(pair.right()).gain());
    };
    ASSERT_TRUE(pair.set_param("gain", 0.25));
    EXPECT_EQ(gains(), std::pair(0.25f, 0.25f));
    pair.set_param_index(0, 0.5);
    EXPECT_EQ(gains(), std::pair(0.5f, 0.5f));
    EXPECT_FALSE(pair.set_param("nothing", 1.0)) << "the left instance's refusal is the pair's";
    ASSERT_TRUE(pair.set_state(json::Object{{"gain", 0.75}}));
    EXPECT_EQ(gains(), std::pair(0.75f, 0.75f));
    EXPECT_EQ(json::write_compact(pair.get_state()), R"({"gain":0.75})");
    EXPECT_FALSE(pair.set_state(json::Value("bad")));
    EXPECT_EQ(gains(), std::pair(0.75f, 0.75f));
    EXPECT_EQ(pair.name(), "Fake gain");
    EXPECT_EQ(first_samples(pair, 4, 0.4f, -0.8f), (std::vector<float>{0.3f, -0.6f, 0.0f, 0.0f}));
}

TEST(DualMono, ProcessingAllocatesNothing) {
    auto made = new_fake_for_exchange(4, 256, 0.5f, 16, true);
    ASSERT_TRUE(made);
    std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.5f)), out(4, std::vector<float>(256, 0.0f));
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (auto& b : in) ins.push_back(b.data());
    for (auto& b : out) outs.push_back(b.data());
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 10; ++i) (*made)->process(ins, outs, 256, {});
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace ortle::plughost
