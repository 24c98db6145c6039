// The engine processors of stored effect records: one effect by its kind, the impulse files of
// the amp and the convolution reverb, and whole chains with plug-ins, sidechains and bypass flags.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/effect_build.hpp"
#include "fake_neighbours.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/gate.hpp"
#include "ortle/audio/dsp/sidechain_tap.hpp"
#include "ortle/audio/graph/hw_insert.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "temp_folder.hpp"
#include "test_effects.hpp"

namespace ortle::desktop::effect_build_test {
namespace {

// Each record gets the same id, so specs in one chain share it. The bypass flag, file, plug-in
// reference and sidechain keep their defaults; a test that needs them sets them on the returned
// record.
project::EffectSpec spec_of(std::string kind, std::map<std::string, float> params = {}) {
    project::EffectSpec spec;
    spec.id = "fx-1";
    spec.kind = std::move(kind);
    spec.params = std::move(params);
    return spec;
}

// The samples are interleaved, one value per channel for each frame. A failed write is only an
// EXPECT, so the test runs on and the load that follows fails too. The path comes back as a string
// because the loader's error sentences begin with exactly that text.
std::string write_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                      const std::vector<float>& samples) {
    EXPECT_TRUE(base::testing::write_file_bytes(path, audio::wav_bytes(rate, channels, samples)));
    return path.string();
}

TEST(BuildEffect, AKindOutsideTheTableIsRefusedAndAPlugInKindPassesThrough) {
    auto unknown = build_effect(spec_of("wah.wah"), 48000);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown effect \"wah.wah\".");
    EXPECT_FALSE(build_effect(spec_of("Dyn.Gate"), 48000));  // compared exactly
    auto plugin = build_effect(spec_of("plugin"), 48000);
    ASSERT_TRUE(plugin);
    // build_effect is given only the record and the rate, with no plug-in host, so for this kind
    // it can only return a pass-through. The real plug-in comes from build_effect_chain, which
    // also takes a context.
    EXPECT_NE(dynamic_cast<NullEffect*>(plugin->get()), nullptr);
    auto gate = build_effect(spec_of("dyn.gate"), 48000);
    ASSERT_TRUE(gate);
    EXPECT_NE(dynamic_cast<audio::NoiseGate*>(gate->get()), nullptr);
}

// Parameters are stored as floats and must become whole numbers in range: fractions are dropped
// (2.9 gives pair 2, 100.7 gives 100 samples), negatives and NaN give 0, and 70000 stops at 65535,
// the largest 16-bit value. The output pair's default of 1 applies only when the key is absent; a
// NaN under that key gives 0 instead.
TEST(BuildEffect, TheHardwareInsertTakesItsPairsAndLatencyFromTheParameters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::map<std::string, float> params;
        std::uint16_t out, in;
        std::uint32_t latency;
        float mix;
    } cases[] = {
        {{}, 1, 0, 0, 1.0f},
        {{{"out", 2.9f}, {"in", 3.0f}, {"latency", 100.7f}, {"mix", 0.5f}}, 2, 3, 100, 0.5f},
        {{{"out", -3.0f}}, 0, 0, 0, 1.0f},
        {{{"out", nan}, {"latency", nan}}, 0, 0, 0, 1.0f},
        {{{"out", 70000.0f}, {"latency", -5.0f}}, 65535, 0, 0, 1.0f},
    };
    for (const auto& c : cases) {
        auto effect = build_effect(spec_of("hw.insert", c.params), 48000);
        ASSERT_TRUE(effect);
        auto* insert = dynamic_cast<audio::HwInsert*>(effect->get());
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(insert->output_pair(), c.out);
        EXPECT_EQ(insert->input_pair(), c.in);
        EXPECT_EQ(insert->latency(), c.latency);
        EXPECT_EQ(insert->mix(), c.mix);
    }
}

TEST(ImpulseResponse, ChannelsRatesAndFailures) {
    base::testing::TempFolder dir("impulse");
    const std::vector<float> mono = {1.0f, 0.5f, 0.25f, 0.0f};
    auto one = load_impulse_response(write_wav(dir.path / "mono.wav", 48000, 1, mono), 48000);
    ASSERT_TRUE(one);
    // A mono file feeds both sides with the same samples. The file's rate equals the requested
    // one, so they come through unchanged and can be compared exactly.
    EXPECT_EQ(one->first, mono);
    EXPECT_EQ(one->second, mono);

    auto two = load_impulse_response(write_wav(dir.path / "stereo.wav", 48000, 2, {1, 2, 3, 4, 5, 6}), 48000);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->first, (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(two->second, (std::vector<float>{2, 4, 6}));

    // Two frames of four channels, 1 2 3 4 and 5 6 7 8: the first two channels become left and
    // right, and 3, 4, 7 and 8 are dropped rather than mixed in.
    auto four = load_impulse_response(write_wav(dir.path / "four.wav", 48000, 4, {1, 2, 3, 4, 5, 6, 7, 8}), 48000);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->first, (std::vector<float>{1, 5}));
    EXPECT_EQ(four->second, (std::vector<float>{2, 6}));

    // 44100 frames at 44.1 kHz are one second: 48000 frames at 48 kHz.
    auto slower = load_impulse_response(write_wav(dir.path / "slow.wav", 44100, 1, std::vector<float>(44100, 0.5f)),
                                        48000);
    ASSERT_TRUE(slower);
    EXPECT_EQ(slower->first.size(), 48000u);
    // A constant signal should keep its level through the rate conversion. The frame checked lies
    // well away from both ends, and the comparison leaves room for rounding.
    EXPECT_FLOAT_EQ(slower->first[1000], 0.5f);

    const std::string empty = write_wav(dir.path / "empty.wav", 48000, 1, {});
    auto nothing = load_impulse_response(empty, 48000);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), empty + ": the file is empty");
    const std::string missing = (dir.path / "missing.wav").string();
    auto gone = load_impulse_response(missing, 48000);
    ASSERT_FALSE(gone);
    // Only the start is compared: rfind with position 0 can match nowhere else, and the reason
    // after the path is left open.
    EXPECT_EQ(gone.error().rfind(missing + ": ", 0), 0u) << gone.error();

    // The effects wrap the loader's sentence.
    project::EffectSpec amp = spec_of("amp.amp");
    amp.file = empty;
    auto refused_amp = build_effect(amp, 48000);
    ASSERT_FALSE(refused_amp);
    EXPECT_EQ(refused_amp.error(), "Cabinet IR " + empty + ": the file is empty");
    project::EffectSpec reverb = spec_of("reverb.convolution");
    reverb.file = missing;
    auto refused_reverb = build_effect(reverb, 48000);
    ASSERT_FALSE(refused_reverb);
    EXPECT_EQ(refused_reverb.error().rfind("Reverb IR " + missing + ": ", 0), 0u);
    amp.file = (dir.path / "mono.wav").string();
    auto cabinet = build_effect(amp, 48000);
    ASSERT_TRUE(cabinet);
    // The count is 4, so the impulse's trailing zero sample is kept as a tap. The cast is to a
    // reference, so an effect of another type throws and fails the test.
    EXPECT_EQ(dynamic_cast<audio::Amp&>(**cabinet).cabinet_impulse_taps()[0], mono.size());
}

// A record that cannot be built still takes its place in the chain, as a pass-through. Effects,
// bypass flags and records therefore share one index, which the checks below rely on.
TEST(BuildEffectChain, OneEntryPerEffectRecordWithItsBypassFlagAndWarnings) {
    testing::FakePlugins plugins;
    plugins.effect_gain = 0.5f;
    EXPECT_EQ(build_effect_chain({}, 48000, live_chain_context(plugins), {}).chain->effects.size(), 0u);

    std::vector<project::EffectSpec> specs = {spec_of("wah.wah"), spec_of("dyn.gate"), spec_of("plugin"),
                                              spec_of("plugin"), spec_of("amp.amp"), spec_of("dyn.compressor"),
                                              spec_of("dyn.gate")};
    specs[0].bypass = true;
    project::PluginRef ref;
    ref.name = "Shimmer";
    specs[3].plugin = ref;  // a plug-in effect
    specs[4].plugin = ref;  // a built-in kind: the reference is not used
    specs[5].sidechain = "b-2";
    specs[6].sidechain = "b-9";
    specs[6].bypass = true;
    const std::vector<std::string> buses = {"b-1", "b-2"};
    BuiltChain built = build_effect_chain(specs, 48000, live_chain_context(plugins), buses);
    ASSERT_EQ(built.chain->effects.size(), specs.size());
    // Warnings follow record order: the first comes from record 0, the second from record 6, whose
    // bus b-9 is not in the list. A bypassed record is still built and still warns, as both of
    // these are.
    EXPECT_EQ(built.warnings, (std::vector<std::string>{
                                  "Unknown effect \"wah.wah\".",
                                  "The sidechain bus b-9 is gone; the effect follows its own signal.",
                              }));
    EXPECT_EQ(built.chain->bypass, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 1}));
    const auto& e = built.chain->effects;
    EXPECT_NE(dynamic_cast<NullEffect*>(e[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<audio::NoiseGate*>(e[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<NullEffect*>(e[2].get()), nullptr);  // no plug-in named: no warning
    EXPECT_NE(dynamic_cast<audio::testing::GainEffect*>(e[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<audio::Amp*>(e[4].get()), nullptr);
    auto* keyed = dynamic_cast<audio::SidechainTap*>(e[5].get());
    ASSERT_NE(keyed, nullptr);
    // The tap holds the bus's position in the list, not its id: b-2 is the second of the two, so
    // 1.
    EXPECT_EQ(keyed->bus(), 1u);
    EXPECT_NE(dynamic_cast<audio::NoiseGate*>(e[6].get()), nullptr);  // unkeyed
    // One build in all: record 3 asked for the plug-in, while record 4 carries the same reference
    // but became the built-in amp.
    EXPECT_EQ(plugins.built, (std::vector<std::string>{"effect Shimmer"}));

    // A plug-in that cannot be had leaves a pass-through and its reason.
    plugins.refused = {"Shimmer"};
    // The span holds record 3 alone, so its effect is at index 0 of the new chain.
    BuiltChain refused = build_effect_chain(std::span(specs).subspan(3, 1), 48000, live_chain_context(plugins), buses);
    EXPECT_EQ(refused.warnings, (std::vector<std::string>{"Shimmer: the host did not start"}));
    EXPECT_NE(dynamic_cast<NullEffect*>(refused.chain->effects[0].get()), nullptr);
}

}  // namespace
}  // namespace ortle::desktop::effect_build_test
