// The built bundle through the plug-in host's VST3 hosting (ortle-plughost's vst3host) against
// the same processor driven directly: one MIDI sequence (notes, a CC 1 sweep, pitch bend) at
// 48 kHz in 512-frame blocks renders the same samples, whichever program is chosen.
// Built where the bundle is (the plain builds): the sanitizer builds make none and do not link the
// plug-in host.
#ifdef TUNVALE_FERNHOLLOW_VST3

#include "plugin/state_encoding.hpp"
#include "processor.hpp"
#include "support/render_sequence.hpp"
#include "vst3host/vst3_plugin.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plughost_vst3_test {

namespace {

const std::string bundle = TUNVALE_FERNHOLLOW_VST3;

using fernhollow::testing::largest_difference;
using fernhollow::testing::peak;
using Note = fernhollow::testing::SequenceEvent;

constexpr int block_frames = fernhollow::testing::render_block_frames;
// Real-time blocks of silence, 10 ms apart (three seconds and more), for GYRE's worker to build
// its layers first.
constexpr int settle_blocks = 300;

std::vector<std::vector<Note>> sequence() { return fernhollow::testing::render_sequence(); }

// The host's fixed context: 120 BPM in 4/4, not playing.
struct FixedPlayHead : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        info.setIsPlaying(false);
        return info;
    }
};

// The left channel of the sequence through the processor itself, with a program chosen or a
// state restored first.
std::vector<float> render_direct(int program, const juce::MemoryBlock* state = nullptr, bool settle = false) {
    fernhollow::GorseboxProcessor processor;
    FixedPlayHead head;
    processor.setPlayHead(&head);
    processor.setRateAndBufferSizeDetails(48000.0, block_frames);
    processor.prepareToPlay(48000.0, block_frames);
    if (program >= 0)
        processor.setCurrentProgram(program);
    if (state != nullptr)
        processor.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
    std::vector<float> heard;
    juce::AudioBuffer<float> buffer(
        std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), block_frames);
    for (int i = 0; settle && i < settle_blocks; ++i) {
        buffer.clear();
        juce::MidiBuffer none;
        processor.processBlock(buffer, none);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto& events : sequence()) {
        buffer.clear();
        juce::MidiBuffer midi;
        for (const Note& n : events) {
            const int channel = (n.status & 0x0F) + 1;
            const int at = static_cast<int>(n.frame);
            switch (n.status & 0xF0) {
            case 0x90:
                if (n.data2 > 0) {
                    midi.addEvent(
                        juce::MidiMessage::noteOn(channel, n.data1, static_cast<juce::uint8>(n.data2)), at);
                } else {
                    midi.addEvent(juce::MidiMessage::noteOff(channel, n.data1, static_cast<juce::uint8>(0)),
                                  at);
                }
                break;
            case 0x80:
                midi.addEvent(juce::MidiMessage::noteOff(channel, n.data1, static_cast<juce::uint8>(n.data2)),
                              at);
                break;
            case 0xB0:
                midi.addEvent(juce::MidiMessage::controllerEvent(channel, n.data1, n.data2), at);
                break;
            case 0xE0:
                midi.addEvent(juce::MidiMessage::pitchWheel(channel, n.data2 * 128 + n.data1), at);
                break;
            default:
                break;
            }
        }
        processor.processBlock(buffer, midi);
        heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block_frames);
    }
    processor.releaseResources();
    return heard;
}

// The same through the host.
std::vector<float> render_hosted(int program, const ortle::json::Value* state = nullptr, bool settle = false) {
    auto loaded = ortle::plughost::load_vst3(bundle, "", 2, 48000.0, block_frames);
    if (!loaded)
        throw std::runtime_error(loaded.error());
    ortle::plughost::Vst3Plugin& plugin = **loaded;
    if (state != nullptr) {
        const auto done = plugin.set_state(*state);
        if (!done)
            throw std::runtime_error(done.error());
    }
    if (program >= 0) {
        const auto presets = plugin.preset_list();
        const auto done = plugin.load_preset(
            *(*presets.as_array()).at(static_cast<std::size_t>(program)).get("id")->as_string());
        if (!done)
            throw std::runtime_error(done.error());
    }
    return fernhollow::testing::play_through_host(plugin, sequence(), settle ? settle_blocks : 0,
                                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

TEST(PlughostVst3, TheHostedBundlePlaysAsTheProcessorItself) {
    if (bundle.empty())
        GTEST_SKIP() << "the bundle is not built in this tree";
    // The default program and each of the 16 CINDERA factory programs chosen through the preset list.
    for (int program = -1; program < 16; ++program) {
        SCOPED_TRACE(program);
        const auto direct = render_direct(program);
        const auto hosted = render_hosted(program);
        EXPECT_GT(peak(direct), 0.01);
        EXPECT_LE(largest_difference(direct, hosted), 1e-6);
    }
}

TEST(PlughostVst3, ThePresetListIsTheProcessorsPrograms) {
    if (bundle.empty()) GTEST_SKIP() << "the bundle is not built in this tree";
    fernhollow::GorseboxProcessor processor;
    auto loaded = ortle::plughost::load_vst3(bundle, "", 2, 48000.0, block_frames);
    ASSERT_TRUE(loaded) << loaded.error();
    const auto presets = (*loaded)->preset_list();
    const auto& entries = *presets.as_array();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(processor.getNumPrograms()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(*entries[i].get("name")->as_string(), processor.getProgramName(static_cast<int>(i)).toStdString()) << i;
        EXPECT_EQ(*entries[i].get("bank")->as_string(), "");
    }
}

// GYRE (program 16) builds its layers on a worker of its own while real-time blocks run, so two
// renders agree closely rather than exactly, the processor's own as well as the host's.
TEST(PlughostVst3, GyrePlaysAsTheProcessorItselfOnceItsLayersAreBuilt) {
    if (bundle.empty()) GTEST_SKIP() << "the bundle is not built in this tree";
    const auto direct = render_direct(16, nullptr, true);
    const auto hosted = render_hosted(16, nullptr, true);
    EXPECT_GT(peak(direct), 0.01);
    EXPECT_GT(largest_difference(direct, render_direct(0)), 1e-3) << "GYRE sounds as CINDERA";
    EXPECT_LT(largest_difference(direct, hosted), 2e-3);
}

TEST(PlughostVst3, AStateTheProcessorSavedPlaysTheSameThroughTheHost) {
    if (bundle.empty())
        GTEST_SKIP() << "the bundle is not built in this tree";
    // Saved by the processor itself: a program, then moved parameters.
    juce::MemoryBlock saved;
    {
        fernhollow::GorseboxProcessor source;
        source.prepareToPlay(48000.0, block_frames);
        source.setCurrentProgram(9);
        auto& parameters = source.getParameters();
        for (const char* title : {"Filter 1 Cutoff", "Glide", "Reverb Amount", "Tape Drive"}) {
            for (auto* parameter : parameters) {
                if (parameter->getName(100) == title)
                    parameter->setValueNotifyingHost(0.3f + 0.1f * parameter->getValue());
            }
        }
        source.getStateInformation(saved);
    }
    const std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(saved.getData()),
                                          static_cast<const std::uint8_t*>(saved.getData()) +
                                              saved.getSize());
    const ortle::json::Value state(ortle::json::Object{{"component", ortle::plughost::base64_encode(bytes)}});
    const auto direct = render_direct(-1, &saved);
    const auto hosted = render_hosted(-1, &state);
    EXPECT_GT(peak(direct), 0.01);
    EXPECT_LE(largest_difference(direct, hosted), 1e-6);
    EXPECT_GT(largest_difference(hosted, render_hosted(-1)), 1e-3) << "the state changed nothing";
}

} // namespace

}  // namespace plughost_vst3_test

#endif
