/*
 * Checks how a part's channel volume is worked out from song level, override and offset, and which
 * MIDI messages then carry it. The first test sets up a SongPlayer per case; the second sends
 * through a SourceRack into a logging instrument.
 */
#include "ortle/audio/engine/channel_setup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

// An override is scaled by 100 / base, so 100 over a base of 80 gives 125. The offset multiplies
// by 10^(dB/40), and the result is held to 127.
TEST(ChannelSetup, TrackChannelVolume) {
    struct Case {
        const char* what;
        std::size_t part;
        std::uint8_t base;
        std::optional<std::uint8_t> volume;
        float offset_db;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"no override, no offset", 0, 80, std::nullopt, 0.0f, 100},
        {"override against the song's level", 0, 80, 100, 0.0f, 125},
        {"override clamped", 0, 50, 127, 0.0f, 127},
        {"override of 0", 0, 90, 0, 0.0f, 0},
        {"base 0 takes the volume itself", 0, 0, 64, 0.0f, 64},
        {"-6 dB offset", 0, 80, std::nullopt, -6.0f, 71},  // 100 × 10^(−0.15) = 70.8
        {"+6 dB offset clamped", 0, 80, 100, 6.0f, 127},
        {"+3 dB offset", 0, 100, 80, 3.0f, 95},  // 80 × 10^(0.075) = 95.1
        {"an offset that is not a number counts as 0", 0, 80, std::nullopt, std::nanf(""), 100},
        {"a part past the practice mixer plays at 100", 64, 80, 20, -6.0f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongPlayer player = new_song_player(48000);
        auto pair = std::make_shared<TimelinePair>();
        // 65 levels, so that part 64 has one too.
        pair->track_base_levels.assign(65, c.base);
        player.transport.timeline = pair;
        // Parts beyond the mixer's slots have nowhere to store an override or offset.
        if (c.part < kPlayerSlots) {
            player.mixer.volume_override[c.part] = c.volume;
            player.mixer.level_offset_db[c.part] = c.offset_db;
        }
        EXPECT_EQ(track_channel_volume(player, c.part), c.expected);
    }
}

TEST(ChannelSetup, MessagesGoChannelByChannelRangeBeforeVolumeBeforePan) {
    auto meters = std::make_shared<RackMeters>();
    auto log = std::make_shared<testing::InstrumentLog>();
    SourceRack rack([] { return testing::test_instrument({}); }, meters);
    // Only this source has the log; those the rack's factory makes do not.
    Owned<Instrument> source = testing::test_instrument({.log = log});
    rack.rack_set_source(2, source);
    const std::array<std::uint8_t, 2> channels{3, 0};
    // Status 176 is a control change. Controllers 101 and 100 select the bend range, 6 and 38 set
    // it to 24 semitones, and 127/127 deselects it, so later data entry cannot alter it. Channels
    // keep the given order.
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
    // Without a pan, controller 10 is not sent at all.
    send_channel_mix(rack, 2, channels, 70, std::nullopt);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"midi 3 176 7 70", "midi 0 176 7 70"}));
}

}  // namespace
}  // namespace ortle::audio
