// The routing grid's hardware destinations on real JACK streams: a JACK server on the dummy
// backend with 2, 4, 5 and 16 playback ports gives the real Audio state's engine that many output
// channels, and the grid 0, 1, 1 and 7 extra output pairs.

#include <gtest/gtest.h>

#include <unistd.h>

#include "audio/engine_opener.hpp"
#include "document_commands.hpp"
#include "jack_server.hpp"
#include "mixer_rig.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::routing_grid_jack_test {
namespace {

// Whether the running engine's device told its output channels within a few seconds.
bool wait_for_channels(Audio& audio) {
    for (int i = 0; i < 500; ++i) {
        if (auto engine = audio.core.lock()->engine; engine && engine->device_status->output_channels.load() != 0)
            return true;
        usleep(10'000);
    }
    return false;
}

TEST(RoutingGridOnJack, ExtraOutputPairsFollowThePlaybackPorts) {
    for (const auto& [ports, pairs] : {std::pair<std::uint16_t, std::size_t>{2, 0}, {4, 1}, {5, 1}, {16, 7}}) {
        SCOPED_TRACE(ports);
        audio::testing::JackServerOptions options;
        options.playback_ports = ports;
        auto server = audio::testing::jack_server_for_test(options);
        if (!server) return;
        testing::MixerRig rig(system_engine_opener());
        rig.audio.core.lock()->settings_path = rig.temp.path / "audio-settings.json";
        rig.open(testing::small_song(), testing::small_project());
        const Outcome chosen = rig.call("set_audio_setup", R"({"setup": {"driver": "jack"}})");
        ASSERT_TRUE(chosen.ok) << chosen.json;
        ASSERT_TRUE(wait_for_channels(rig.audio)) << "the stream never told its channels";
        const Outcome out = rig.call("get_routing_grid");
        ASSERT_TRUE(out.ok) << out.json;
        const auto grid = json::parse_text(out.json);
        ASSERT_TRUE(grid);
        const auto& destinations = *grid->as_object()->find("destinations")->as_array();
        EXPECT_EQ(destinations.size(), 1 + pairs) << out.json;
    }
}

}  // namespace
}  // namespace ortle::desktop::routing_grid_jack_test
