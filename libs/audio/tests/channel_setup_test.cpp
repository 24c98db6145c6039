#include "ortle/audio/engine/channel_setup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

TEST(ChannelSetup, ChannelVolume) {
    struct Case {
        const char* what;
        std::uint8_t base;
        bool override_set;
        std::uint8_t volume;
        float offset_db;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"no override, no offset", 80, false, 0, 0.0f, 100},
        {"override against the song's level", 80, true, 100, 0.0f, 125},
        {"override clamped", 50, true, 127, 0.0f, 127},
        {"override of 0", 90, true, 0, 0.0f, 0},
        {"base 0 takes the volume itself", 0, true, 64, 0.0f, 64},
        {"-6 dB offset", 80, false, 0, -6.0f, 71},   // 100 × 10^(−0.15) = 70.8
        {"+6 dB offset clamped", 80, true, 100, 6.0f, 127},
        {"+3 dB offset", 100, true, 80, 3.0f, 95},   // 80 × 10^(0.075) = 95.1
        {"an offset that is not a number counts as 0", 80, false, 0, std::nanf(""), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PracticeMix mix;
        mix.volume_set = c.override_set;
        mix.volume = c.volume;
        EXPECT_EQ(channel_volume(c.base, mix, c.offset_db), c.expected);
    }
}

TEST(ChannelSetup, MessagesGoChannelByChannelRangeBeforeVolumeBeforePan) {
    auto meters = std::make_shared<RackMeters>();
    auto log = std::make_shared<testing::InstrumentLog>();
    SourceRack rack([] { return testing::test_instrument({}); }, meters);
    Owned<Instrument> source = testing::test_instrument({.log = log});
    rack.rack_set_source(2, source);
    const std::array<std::uint8_t, 2> channels{3, 0};
    send_channel_reset(rack, 2, channels, 90);
    const std::vector<std::string> reset = {
        "midi 3 176 101 0", "midi 3 176 100 0",   "midi 3 176 6 24", "midi 3 176 38 0",
        "midi 3 176 101 127", "midi 3 176 100 127", "midi 3 176 7 90",
        "midi 0 176 101 0", "midi 0 176 100 0",   "midi 0 176 6 24", "midi 0 176 38 0",
        "midi 0 176 101 127", "midi 0 176 100 127", "midi 0 176 7 90",
    };
    EXPECT_EQ(log->calls, reset);
    log->calls.clear();
    send_channel_mix(rack, 2, channels, 70, std::uint8_t{20});
    EXPECT_EQ(log->calls, (std::vector<std::string>{"midi 3 176 7 70", "midi 3 176 10 20", "midi 0 176 7 70",
                                                    "midi 0 176 10 20"}));
    log->calls.clear();
    send_channel_mix(rack, 2, channels, 70, std::nullopt);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"midi 3 176 7 70", "midi 0 176 7 70"}));
}

}  // namespace
}  // namespace ortle::audio
