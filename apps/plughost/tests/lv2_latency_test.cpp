// The latency an LV2 plug-in reports on its lv2:reportsLatency output: read after a run(), the
// first moment the port holds a value, at load, after a start's settings and again when it changes
// while blocks run; on our latency probe and on the lookahead limiters of Debian's x42 and LSP packages.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "lv2_rig.hpp"
#include "lv2host/lv2_plugin.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "served_host.hpp"

namespace ortle::plughost {
namespace {

using testing::installed_bundle;
using testing::load_or_throw;
using testing::Lv2Blocks;
using testing::port_of;
using testing::write_control;

#ifdef TUNVALE_TEST_LV2_LATENCY
const std::string probe = TUNVALE_TEST_LV2_LATENCY;
#else
const std::string probe;
#endif

// The frame of the largest sample of the first channel.
std::size_t peak_frame(const std::vector<float>& samples) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > std::fabs(samples[at])) at = i;
    return at;
}

// A click of `level` at frame 100 of a quiet second, run through in blocks of 256.
std::size_t click_lands_at(Lv2Plugin& plugin, float level) {
    Lv2Blocks blocks(2, 2, 48000);
    blocks.in[0][100] = level;
    blocks.in[1][100] = level;
    blocks.run_all(plugin, 256);
    return peak_frame(blocks.out[0]) - 100;
}

TEST(Lv2Latency, TheProbesReportIsReadAfterARunAndFollowsItsChanges) {
    if (probe.empty()) GTEST_SKIP() << "the latency probe is not built in this tree";
    auto plugin = load_or_throw(probe, std::nullopt, 48000, 256);
    // Its output holds the report only after a run(): the load ran one.
    EXPECT_EQ(plugin->latency(), 64u);
    EXPECT_EQ(plugin->reported_latency(), 64u);
    // Settings given before the first block of the stream: asking runs one more silent block.
    write_control(*plugin, port_of(*plugin, "delay"), 200);
    EXPECT_EQ(plugin->latency(), 64u);
    EXPECT_EQ(plugin->current_latency(), 200u);
    EXPECT_EQ(click_lands_at(*plugin, 0.5f), 200u);
    // Once blocks run, each reports, and asking runs none of its own.
    write_control(*plugin, port_of(*plugin, "delay"), 300);
    EXPECT_EQ(plugin->current_latency(), 200u);
    Lv2Blocks one(2, 2, 256);
    one.run_all(*plugin, 256);
    EXPECT_EQ(plugin->reported_latency(), 300u);
    EXPECT_EQ(plugin->current_latency(), 300u);
}

TEST(Lv2Latency, AServedHostReportsItInTheLoadReplyTheLatencyRequestAndTheExchange) {
    if (probe.empty()) GTEST_SKIP() << "the latency probe is not built in this tree";
    testing::Served served(2, 256);
    ASSERT_EQ(served.ask(R"({"op":"hello"})").substr(0, 10), R"({"build":")");
    const std::string loaded = served.ask(R"({"op":"load","kind":"lv2","path":")" + probe + R"("})");
    EXPECT_NE(loaded.find(R"("latency":64,)"), std::string::npos) << loaded;
    EXPECT_EQ(served.ask(R"({"op":"latency"})"), R"({"latency":64,"ok":true})");
    EXPECT_EQ(latency_of_word(served.exchange->reported_latency().load()), std::nullopt);
    // A start's saved settings change the delay before any block.
    EXPECT_EQ(served.ask(R"({"op":"setState","state":{"controls":{"delay":100}}})"), R"({"ok":true})");
    EXPECT_EQ(served.ask(R"({"op":"latency"})"), R"({"latency":100,"ok":true})");
    // The audio thread writes each block's report into the exchange.
    std::vector<std::vector<float>> out;
    ASSERT_EQ(served.block(out, 256, 0.0f, BlockWait::up_to(std::chrono::seconds(30))), BlockStatus::Output);
    EXPECT_EQ(latency_of_word(served.exchange->reported_latency().load()), 100u);
    EXPECT_EQ(served.ask(R"({"op":"set","param":"delay","value":0.5})").find(R"("ok":true)") != std::string::npos, true);
    ASSERT_EQ(served.block(out, 256, 0.0f, BlockWait::up_to(std::chrono::seconds(30))), BlockStatus::Output);
    const std::optional<std::uint32_t> changed = latency_of_word(served.exchange->reported_latency().load());
    ASSERT_TRUE(changed);
    EXPECT_NE(*changed, 100u);
    EXPECT_EQ(served.ask(R"({"op":"latency"})"), R"({"latency":)" + std::to_string(*changed) + R"(,"ok":true})");
    EXPECT_EQ(served.ask(R"({"op":"quit"})"), R"({"ok":true})");
}

// Debian's lookahead limiters (x42-plugins, lsp-plugins-lv2) report their lookahead only from a
// run(): the load reply's latency is where a click comes out.
TEST(Lv2Latency, InstalledLookaheadLimitersReportWhereTheClickLands) {
    struct Limiter {
        const char* bundle;
        const char* uri;
    };
    int tried = 0;
    for (const Limiter& limiter : {Limiter{"dpl.lv2", "http://gareus.org/oss/lv2/dpl#stereo"},
                                   Limiter{"lsp-plugins.lv2", "http://lsp-plug.in/plugins/lv2/limiter_stereo"}}) {
        SCOPED_TRACE(limiter.uri);
        const auto bundle = installed_bundle(limiter.bundle);
        if (!bundle) continue;
        ++tried;
        auto plugin = load_or_throw(*bundle, std::string(limiter.uri), 48000, 256);
        const std::uint32_t reported = plugin->latency();
        EXPECT_GT(reported, 0u);
        EXPECT_EQ(click_lands_at(*plugin, 0.25f), reported);
    }
    if (tried == 0) GTEST_SKIP() << "neither x42-plugins nor lsp-plugins-lv2 is installed";
}

}  // namespace
}  // namespace ortle::plughost
