// Which exchange channels feed a plug-in's inputs: the track's pair (0, 1) for the main inputs,
// the key's (2, 3) for a side chain, the mean of the pair for a group of one.
#include "plugin/input_channels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace ortle::plughost {
namespace {

TEST(InputChannels, GroupsTakeTheirPairAndAMonoInputItsMean) {
    const std::array<float, 4> levels{0.5f, -0.25f, 0.125f, 1.0f};  // left, right, key left, key right
    struct Case {
        const char* what;
        std::size_t given;  // exchange channels sent
        std::size_t first, index, count;
        float want;
    };
    const Case cases[] = {
        {"mono main input: the track's mean", 4, main_input_channel, 0, 1, 0.125f},
        {"stereo main, left", 4, main_input_channel, 0, 2, 0.5f},
        {"stereo main, right", 4, main_input_channel, 1, 2, -0.25f},
        {"a third main input is silent", 4, main_input_channel, 2, 3, 0.0f},
        {"mono side chain: the key's mean", 4, side_chain_input_channel, 0, 1, 0.5625f},
        {"stereo side chain, right", 4, side_chain_input_channel, 1, 2, 1.0f},
        {"no key channels: a silent side chain", 2, side_chain_input_channel, 0, 1, 0.0f},
        {"a mono source feeds both inputs", 1, main_input_channel, 1, 2, 0.5f},
        {"a mono source into a mono input", 1, main_input_channel, 0, 1, 0.5f},
        {"nothing sent", 0, main_input_channel, 0, 1, 0.0f},
    };
    std::array<std::vector<float>, 4> planes;
    std::array<const float*, 4> pointers{};
    for (std::size_t c = 0; c < 4; ++c) {
        planes[c].assign(16, levels[c]);
        pointers[c] = planes[c].data();
    }
    for (const Case& c : cases) {
        std::vector<float> out(16, 9.0f);
        feed_input(std::span<const float* const>(pointers.data(), c.given), c.first, c.index, c.count, out.data(), 12);
        EXPECT_FLOAT_EQ(out[0], c.want) << c.what;
        EXPECT_FLOAT_EQ(out[11], c.want) << c.what;
        EXPECT_EQ(out[12], 9.0f) << c.what << ": only the block's frames are written";
    }
}

}  // namespace
}  // namespace ortle::plughost
