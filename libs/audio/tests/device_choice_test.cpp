/*
 * Checks how stream configurations are picked from the ranges a device offers, and how devices are
 * listed for the user. Fake devices and hosts stand in for hardware, each answer being either a
 * value or a failure, so refusals can be tested one at a time. The list functions find their host
 * through a HostLookup, which is how the fakes get in. A failure of the whole device list is
 * returned as an error, while trouble with one device affects just its own row.
 */
#include "ortle/audio/engine/device_choice.hpp"

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "ortle/audio/engine/engine.hpp"

namespace ortle::audio {
namespace {

using testing::FakeAudioDevice;
using testing::FakeDeviceSpec;
using testing::FakeHost;
using testing::FakeHostSpec;

// Leaving out the buffers describes a range that reports no block sizes.
ConfigRange range(std::uint16_t channels, std::uint32_t low, std::uint32_t high, SampleFormat format,
                  std::optional<std::pair<std::uint32_t, std::uint32_t>> buffers = std::nullopt) {
    return ConfigRange{channels, low, high, format, buffers};
}

// One list of ranges with the answer for both directions, since output and input rank the same
// ranges differently. An empty optional means that nothing fits.
struct ChoiceCase {
    const char* what;
    std::vector<ConfigRange> ranges;
    std::uint32_t rate;
    std::optional<StreamConfig> output;  // what choose_output_config picks
    std::optional<StreamConfig> input;   // what choose_input_config picks
};

// Output ranks f32 above other formats, then two or more channels above mono; input looks at the
// channel count alone. Ties go to the later range. Four channels gain nothing over two for output:
// the 4-channel range wins its case by being listed last.
TEST(DeviceChoice, PicksTheConfigurationEachDirectionPrefers) {
    const std::vector<ChoiceCase> cases = {
        {"f32 mono beats i16 stereo for output; input takes the most channels",
         {range(2, 44100, 48000, SampleFormat::i16), range(1, 44100, 48000, SampleFormat::f32)},
         48000,
         StreamConfig{1, 48000, SampleFormat::f32, std::nullopt},
         StreamConfig{2, 48000, SampleFormat::i16, std::nullopt}},
        {"of two f32 stereo ranges the later wins",
         {range(2, 8000, 192000, SampleFormat::f32), range(4, 44100, 96000, SampleFormat::f32)},
         96000,
         StreamConfig{4, 96000, SampleFormat::f32, std::nullopt},
         StreamConfig{4, 96000, SampleFormat::f32, std::nullopt}},
        {"f32 stereo beats f32 mono, wherever it is listed",
         {range(2, 48000, 48000, SampleFormat::f32), range(1, 48000, 48000, SampleFormat::f32)},
         48000,
         StreamConfig{2, 48000, SampleFormat::f32, std::nullopt},
         StreamConfig{2, 48000, SampleFormat::f32, std::nullopt}},
        {"all 16-bit gives a 16-bit stream",
         {range(2, 44100, 48000, SampleFormat::i16), range(1, 44100, 48000, SampleFormat::i16)},
         44100,
         StreamConfig{2, 44100, SampleFormat::i16, std::nullopt},
         StreamConfig{2, 44100, SampleFormat::i16, std::nullopt}},
        {"two 8-channel inputs: the later one",
         {range(8, 48000, 48000, SampleFormat::i32), range(8, 48000, 48000, SampleFormat::i16)},
         48000,
         StreamConfig{8, 48000, SampleFormat::i16, std::nullopt},
         StreamConfig{8, 48000, SampleFormat::i16, std::nullopt}},
        {"a range that does not hold the rate is never taken",
         {range(2, 44100, 44100, SampleFormat::f32), range(1, 48000, 48000, SampleFormat::i16)},
         48000,
         StreamConfig{1, 48000, SampleFormat::i16, std::nullopt},
         StreamConfig{1, 48000, SampleFormat::i16, std::nullopt}},
        {"rate bounds are inclusive", {range(2, 48000, 96000, SampleFormat::f32)}, 96000,
         StreamConfig{2, 96000, SampleFormat::f32, std::nullopt}, StreamConfig{2, 96000, SampleFormat::f32, std::nullopt}},
        {"no range holds the rate", {range(2, 22050, 32000, SampleFormat::f32)}, 48000, std::nullopt, std::nullopt},
        {"no ranges at all", {}, 48000, std::nullopt, std::nullopt},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(choose_output_config(c.ranges, c.rate), c.output) << c.what;
        EXPECT_EQ(choose_input_config(c.ranges, c.rate), c.input) << c.what;
    }
}

// Uses the real host lookup, not a fake. ASIO must be refused with a sentence and also be absent
// from the driver list, so that the list does not offer a driver which cannot be opened.
TEST(DeviceChoice, TheSystemsDriversAndTheirRefusals) {
    auto asio = host_for_driver(kDriverAsio);
    ASSERT_FALSE(asio);
    EXPECT_EQ(asio.error(), "ASIO: This system has no ASIO drivers.");
    EXPECT_TRUE(host_for_driver(kDriverDefault));
    const std::vector<std::uint8_t> drivers = available_drivers();
    ASSERT_FALSE(drivers.empty());
    EXPECT_EQ(drivers.front(), kDriverDefault);
    EXPECT_EQ(std::count(drivers.begin(), drivers.end(), kDriverAsio), 0);
}

// The two functions differ only in the text used when the name cannot be read.
TEST(DeviceChoice, UnreadableNamesHaveTheirStandInTexts) {
    FakeAudioDevice nameless(FakeDeviceSpec{.name = base::fail("gone")}, nullptr);
    EXPECT_EQ(device_display_name(nameless), "Unknown device");
    EXPECT_EQ(input_display_name(nameless), "Unknown input");
    FakeAudioDevice named(FakeDeviceSpec{.name = std::string("Card")}, nullptr);
    EXPECT_EQ(device_display_name(named), "Card");
    EXPECT_EQ(input_display_name(named), "Card");
}

// Returns a shared pointer, so one fake can be in a host's list and be its default device too.
std::shared_ptr<FakeAudioDevice> device(FakeDeviceSpec spec) {
    return std::make_shared<FakeAudioDevice>(std::move(spec), nullptr);
}

TEST(DeviceChoice, DeviceEntriesDescribeEachOutputDevice) {
    const auto full = range(2, 44100, 96000, SampleFormat::f32, std::pair{16u, 8192u});
    // The widest range decides the channel counts: 8 out and 6 in. The rates are gathered over
    // both output ranges, 44100 and 48000 coming only from the second.
    auto wide = device({.name = std::string("Wide"),
                        .output_ranges = std::vector{range(8, 88200, 96000, SampleFormat::i32), full},
                        .input_ranges = std::vector{range(4, 44100, 48000, SampleFormat::i16),
                                                    range(6, 44100, 48000, SampleFormat::i16)}});
    // 22050 to 32000 holds none of the rates that get listed, so the row's rates are empty. The
    // failed input query counts as 0 input channels.
    auto narrow = device({.name = std::string("Narrow"),
                          .output_ranges = std::vector{range(2, 22050, 32000, SampleFormat::i16)},
                          .input_ranges = base::fail("no inputs")});
    // A failed output query still leaves a row, with 0 channels and no rates.
    auto broken = device({.name = std::string("Broken"), .output_ranges = base::fail("busy")});
    // Without a readable name the device is left out of the output list altogether.
    auto nameless = device({.name = base::fail("gone"), .output_ranges = std::vector{full}});
    // Shares its name with the default device and is therefore marked as default as well: the
    // match is by name, not by object.
    auto twin = device({.name = std::string("Wide"), .output_ranges = std::vector<ConfigRange>{}});
    auto host = std::make_shared<FakeHost>(FakeHostSpec{std::vector<DevicePtr>{wide, narrow, broken, nameless, twin},
                                                        std::vector<DevicePtr>{}, wide, nullptr});
    // The same host serves both drivers, so any difference between the two lists comes from the
    // driver asked for.
    const HostLookup hosts = testing::fake_hosts({{kDriverDefault, HostPtr(host)}, {kDriverJack, HostPtr(host)}});

    const std::vector<DeviceEntry> wasapi = {
        {"Wide", true, 8, 6, {44100, 48000, 88200, 96000}, std::nullopt},
        {"Narrow", false, 2, 0, {}, std::nullopt},
        {"Broken", false, 0, 0, {}, std::nullopt},
        {"Wide", true, 0, 0, {}, std::nullopt},
    };
    auto listed = list_devices(kDriverDefault, hosts);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, wasapi);

    // Only JACK reports the block sizes it can be set to.
    auto jack = list_devices(kDriverJack, hosts);
    ASSERT_TRUE(jack);
    // The sizes come from Wide's second range, as its first reports none. Narrow reports none at
    // all and stays empty even under JACK.
    EXPECT_EQ(jack->front().buffer_range, (std::pair{16u, 8192u}));
    EXPECT_EQ((*jack)[1].buffer_range, std::nullopt);

    auto asio = list_devices(kDriverAsio, hosts);
    ASSERT_FALSE(asio);
    EXPECT_EQ(asio.error(), "No such driver 1.");

    // Here the list itself cannot be read, and the host's own message comes back unchanged.
    auto unlisted = std::make_shared<FakeHost>(FakeHostSpec{base::fail("the card list is unreadable"), {}, nullptr, nullptr});
    auto failed = list_devices(kDriverDefault, testing::fake_hosts({{kDriverDefault, HostPtr(unlisted)}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the card list is unreadable");
}

// Rate and channel count are taken from the default input configuration, not from the ranges as in
// the output list.
TEST(DeviceChoice, TheInputListTakesEachInputsDefaultConfiguration) {
    auto mic = device({.name = std::string("Mic"),
                       .default_input = StreamConfig{1, 44100, SampleFormat::i16, std::nullopt}});
    auto mic_again = device({.name = std::string("Mic"),
                             .default_input = StreamConfig{2, 48000, SampleFormat::f32, std::nullopt}});
    // Unlike in the output list, an unreadable name does not drop the device; it appears as
    // "Unknown input".
    auto nameless = device({.name = base::fail("gone"),
                            .default_input = StreamConfig{8, 96000, SampleFormat::i32, std::nullopt}});
    // With no default configuration there is no rate or channel count to show, so this device gets
    // no row.
    auto unreadable = device({.name = std::string("Busy"), .default_input = base::fail("busy")});
    auto host = std::make_shared<FakeHost>(
        FakeHostSpec{{}, std::vector<DevicePtr>{mic, nameless, unreadable, mic_again}, nullptr, mic});
    auto listed = list_input_devices(testing::fake_hosts({{kDriverDefault, HostPtr(host)}}));
    ASSERT_TRUE(listed) << listed.error();
    const std::vector<InputEntry> expected = {
        {"Mic", 44100, 1, true},
        {"Unknown input", 96000, 8, false},
        {"Mic", 48000, 2, true},
    };
    // Order follows the host. Both devices called Mic are marked default, again because names are
    // compared.
    EXPECT_EQ(*listed, expected);

    auto unlisted = std::make_shared<FakeHost>(FakeHostSpec{{}, base::fail("no inputs to list"), nullptr, nullptr});
    auto failed = list_input_devices(testing::fake_hosts({{kDriverDefault, HostPtr(unlisted)}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no inputs to list");
}

// The result is either empty or exactly count names long. Names are trimmed, missing ones become
// empty strings and surplus ones are cut off.
TEST(DeviceChoice, InputChannelNamesComeOnlyFromJackAndOnlyWhenOneIsNotBlank) {
    struct Case {
        std::vector<std::string> given;
        bool jack;
        std::uint16_t count;
        std::vector<std::string> expected;
    };
    // In the first case one usable name is enough to keep all four places, so a name's index still
    // matches its channel. In the second all are blank, and the list is empty.
    const std::vector<Case> cases = {
        {{"", "  Guitar DI \t", " ", ""}, true, 4, {"", "Guitar DI", "", ""}},
        {{" ", "\t", ""}, true, 3, {}},
        {{"Left", "Right"}, false, 2, {}},
        {{"Only one"}, true, 3, {"Only one", "", ""}},
        {{"A", "B", "C"}, true, 2, {"A", "B"}},
    };
    for (const Case& c : cases) {
        FakeAudioDevice card(FakeDeviceSpec{.input_channel_names = c.given}, nullptr);
        EXPECT_EQ(input_channel_names(card, c.jack, c.count), c.expected);
    }
}

// The value has to lie between two readings of the same clock. Both bounds are inclusive, as all
// three may fall in one millisecond.
TEST(DeviceChoice, NowMillisIsTheSystemClockInMilliseconds) {
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const std::uint64_t now = now_millis();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_GE(now, static_cast<std::uint64_t>(before));
    EXPECT_LE(now, static_cast<std::uint64_t>(after));
}

}  // namespace
}  // namespace ortle::audio
