// The processor: identity, buses, latency and tail, the audio block (MIDI limit, tempo, outputs,
// channels beyond the output), the programs and the patch hand-over.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "alloc_counter.hpp"
#include "gyre_params.hpp"
#include "shell_support.hpp"

namespace processor_test {

namespace {

using fernhollow::GorseboxProcessor;
using fernhollow_test::factory_patch;
using fernhollow_test::HostRecorder;

// A play head that always has a position but may lack a tempo: with bpm empty, the position
// carries none. That is a different case from having no play head at all, which the tempo test
// reaches with setPlayHead(nullptr).
struct FakePlayHead : juce::AudioPlayHead {
    juce::Optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(bpm);
        return info;
    }
};

TEST(Processor, Identity) {
    GorseboxProcessor p;
    EXPECT_EQ(p.getName(), "Fernhollow");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_EQ(p.getTailLengthSeconds(), 4.0);
    // The one input is a side chain, so a VST3 host must not take it for the plug-in's main input.
    EXPECT_FALSE(p.getVST3ClientExtensions()->getPluginHasMainInput());
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Sidechain");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.getBus(true, 0)->isEnabled());
    // 22 CINDERA parameters, then 54 GYRE ones. The loops below rely on that order: parameter 22 +
    // k belongs to row k of the GYRE table.
    ASSERT_EQ(p.getParameters().size(), 76);
    for (int i = 0; i < 22; ++i) {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(p.getParameters()[i]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), fernhollow::cinderaHostParams[static_cast<std::size_t>(i)].id);
        EXPECT_EQ(parameter->getName(100), fernhollow::cinderaHostParams[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_TRUE(parameter->isAutomatable());
    }
    // The 54 GYRE parameters follow, in table order; the later switches carry version hint 3.
    const auto& rows = fernhollow::gyreHostParams();
    ASSERT_EQ(rows.size(), 54u);
    for (int k = 0; k < 54; ++k) {
        const auto& row = rows[static_cast<std::size_t>(k)];
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(p.getParameters()[22 + k]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter, p.gyreParams[static_cast<std::size_t>(k)]);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(100), row.name);
        // The conditional applies to both tests together: hint 3 needs a target of 1013 or more
        // and the special map, and the other rows have 2.
        EXPECT_EQ(parameter->getVersionHint(), row.target >= 1013 && row.map == fernhollow::gyre_map_special ? 3 : 2);
        // AudioParameterFloat does not make getText public, so the call goes through the base
        // class.
        const juce::AudioProcessorParameter& base = *parameter;
        // An interval of 1 snaps a toggle to whole values; 0 leaves the parameter continuous.
        EXPECT_EQ(parameter->range.interval, row.toggle ? 1.0f : 0.0f) << row.id;
        // The text also depends on the published sync state, so the expected text is built from
        // the same state.
        EXPECT_EQ(base.getText(parameter->get(), 100), fernhollow::gyreValueText(row, parameter->get(), p.publishedSync.load()))
            << row.id;
    }
}

TEST(Processor, BusLayouts) {
    using Set = juce::AudioChannelSet;
    struct Case {
        std::vector<Set> inputs, outputs;
        bool accepted;
    };
    // The first output bus decides and must be mono or stereo; the last case passes although its
    // second output is 5.1. The input may be missing, disabled, mono or stereo, but a second input
    // bus is refused.
    const Case cases[] = {
        {{Set::disabled()}, {Set::stereo()}, true},
        {{Set::disabled()}, {Set::mono()}, true},
        {{Set::stereo()}, {Set::stereo()}, true},
        {{Set::mono()}, {Set::mono()}, true},
        {{}, {Set::stereo()}, true},
        {{Set::stereo()}, {Set::create5point1()}, false},
        {{Set::stereo()}, {Set::disabled()}, false},
        {{Set::quadraphonic()}, {Set::stereo()}, false},
        {{Set::stereo(), Set::stereo()}, {Set::stereo()}, false},
        {{Set::stereo()}, {}, false},
        {{Set::stereo()}, {Set::stereo(), Set::create5point1()}, true},
    };
    GorseboxProcessor p;
    for (const Case& c : cases) {
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& s : c.inputs) layout.inputBuses.add(s);
        for (const auto& s : c.outputs) layout.outputBuses.add(s);
        // Asks about the layout without applying it, so one processor serves for the whole table.
        EXPECT_EQ(p.isBusesLayoutSupported(layout), c.accepted)
            << c.inputs.size() << " in, " << c.outputs.size() << " out, first out "
            << (c.outputs.empty() ? "none" : c.outputs[0].getDescription().toStdString());
    }
}

TEST(Processor, LatencyFollowsTheRate) {
    GorseboxProcessor p;
    EXPECT_EQ(p.getLatencySamples(), 64);  // reported before the host prepares
    HostRecorder recorder;
    p.addListener(&recorder);
    p.prepareToPlay(44100.0, 512);
    EXPECT_EQ(p.getLatencySamples(), 64);
    // The latency was already 64, and the host hears of changes, not of each prepare.
    EXPECT_EQ(recorder.latencyChanges, 0);
    p.prepareToPlay(48000.0, 512);
    EXPECT_EQ(p.getLatencySamples(), 104);
    EXPECT_EQ(p.sampleRate, 48000.0);
    // An unusable rate is replaced by 44100 Hz, which also brings the latency back to 64.
    p.prepareToPlay(500.0, 512);
    EXPECT_EQ(p.sampleRate, 44100.0);
    EXPECT_EQ(p.getLatencySamples(), 64);
    // One change from 64 to 104 and one back to 64.
    EXPECT_EQ(recorder.latencyChanges, 2);
    // The recorder is declared after the processor and so destroyed first; it must not stay
    // registered.
    p.removeListener(&recorder);
}

// Note-ons without note-offs, so the notes stay held over later blocks. Keys run from 40 to 79 and
// positions wrap at `samples`: with 512 samples, message 600 is key 40 at sample 88. `samples`
// must not be 0, and 1 puts all the notes at the block's start.
juce::MidiBuffer notes(int count, int samples) {
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i) midi.addEvent(juce::MidiMessage::noteOn(1, 40 + i % 40, 0.5f), i % samples);
    return midi;
}

TEST(Processor, BlockPassesAtMost4096Messages) {
    GorseboxProcessor p;
    p.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi = notes(5000, 512);
    const juce::uint8 sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    juce::MidiBuffer withSysex;
    withSysex.addEvent(sysex, 6, 0);
    withSysex.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 1);
    p.processBlock(buffer, midi);
    // Of the 5000 messages the last 904 are dropped.
    EXPECT_EQ(p.engineHost.midiReceived.load(), 4096);
    p.processBlock(buffer, withSysex);
    // The list holds the latest block's events, with nothing left of the 4096 before. The six-byte
    // system exclusive message is skipped and the three-byte note keeps its own position.
    ASSERT_EQ(p.blockEvents.size(), 1u);
    EXPECT_EQ(p.blockEvents[0].offset, 1);
    EXPECT_EQ(p.blockEvents[0].length, 3);
}

TEST(Processor, TempoFromThePlayHead) {
    GorseboxProcessor p;
    p.prepareToPlay(44100.0, 64);
    FakePlayHead head;
    p.setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    struct Case {
        juce::Optional<double> bpm;
        std::int32_t tempoQ8;
    };
    // Tempo is in 1/256 of a beat per minute: 120.5 * 256 = 30848, and 999.9 * 256 = 255974.4
    // loses its fraction. The order of the cases matters: 1000, 1 and a missing tempo are refused
    // and leave the previous value, so they must follow 120.5. The bounds 1 and 1000 are
    // themselves outside the range.
    const Case cases[] = {{120.5, 30848}, {1000.0, 30848}, {1.0, 30848}, {{}, 30848}, {999.9, 255974}, {1.5, 384}};
    for (const Case& c : cases) {
        head.bpm = c.bpm;
        p.processBlock(buffer, midi);
        EXPECT_EQ(p.engineHost.tempoQ8, c.tempoQ8);
    }
    p.setPlayHead(nullptr);
    p.processBlock(buffer, midi);
    // With no play head the last accepted tempo, 1.5 * 256 = 384, stays.
    EXPECT_EQ(p.engineHost.tempoQ8, 384);
}

TEST(Processor, ChannelsBeyondTheOutputAreZeroed) {
    GorseboxProcessor p;
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(4, 256);
    juce::MidiBuffer midi = notes(3, 1);
    bool sounding = false;
    for (int b = 0; b < 20; ++b) {
        // Refilled before each block, so that zeros in channels 2 and 3 can only have been written
        // by this call.
        for (int c = 0; c < 4; ++c) juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 256);
        p.processBlock(buffer, midi);
        // The notes are sent once and held through the remaining blocks.
        midi.clear();
        for (int c = 2; c < 4; ++c) {
            for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer.getSample(c, i), 0.0f);
        }
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
            // Gathered over all the blocks, because a single block or sample may rightly be
            // silent.
            sounding = sounding || buffer.getSample(0, i) != 0.0f;
        }
    }
    EXPECT_TRUE(sounding);
}

TEST(Processor, MonoOutputGetsTheMix) {
    GorseboxProcessor stereo;
    GorseboxProcessor mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::disabled());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    // The layout has to be set before prepareToPlay.
    ASSERT_TRUE(mono.setBusesLayout(layout));
    stereo.prepareToPlay(44100.0, 128);
    mono.prepareToPlay(44100.0, 128);
    juce::AudioBuffer<float> a(2, 128), b(1, 128);
    for (int block = 0; block < 10; ++block) {
        juce::MidiBuffer m1 = block == 0 ? notes(2, 1) : juce::MidiBuffer();
        // Copied before either call, since processBlock takes the buffer by non-const reference
        // and may change it.
        juce::MidiBuffer m2 = m1;
        stereo.processBlock(a, m1);
        mono.processBlock(b, m2);
        for (int i = 0; i < 128; ++i) {
            // An exact comparison: two processors given the same notes must produce the same
            // samples, and mono is half the sum of left and right.
            ASSERT_EQ(b.getSample(0, i), (a.getSample(0, i) + a.getSample(1, i)) * 0.5f);
        }
    }
}

// In either mode, the crossfade to GYRE included.
TEST(Processor, ProcessBlockAllocatesNothing) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        GorseboxProcessor p;
        p.prepareToPlay(48000.0, 512);
        // Lets the GYRE runtime finish its pending work, so that it does not run on into the
        // counted stretch.
        p.gyreRuntime.waitUntilIdle();
        FakePlayHead head;
        head.bpm = 133.0;
        p.setPlayHead(&head);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi = notes(100, 512);
        juce::MidiBuffer empty;
        // One block runs uncounted, so storage that grows on first use is already in place.
        p.processBlock(buffer, midi);
        // The switch itself is outside the count, but the crossfade it starts falls into the
        // counted blocks.
        p.setMode(mode);
        ortle::base::testing::AllocationCounter counter;
        for (int b = 0; b < 30; ++b) {
            // Parameter changes are part of the counted stretch too. Thirty blocks go round the 22
            // parameters, so the first eight are set twice.
            p.cinderaParams[static_cast<std::size_t>(b % 22)]->setValueNotifyingHost(static_cast<float>(b) / 30.0f);
            p.processBlock(buffer, b % 3 == 0 ? midi : empty);
        }
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.frees(), 0u);
        // The play head is destroyed before the processor at the end of each pass, so the pointer
        // to it is cleared first.
        p.setPlayHead(nullptr);
    }
}

// ---- programs ----

TEST(Programs, Names) {
    GorseboxProcessor p;
    // 16 factory patches, then 11 GYRE programs at 16 to 26; an index outside that range has an
    // empty name.
    EXPECT_EQ(p.getNumPrograms(), 27);
    const char* names[] = {"Walnut Bass",   "Copper Lead",  "Brass Section", "Velvet Pad",    "Glass Pluck",
                           "Acid Line",     "Sync Sweeper", "Wobble Engine", "Step Arpeggio", "Parlour Keys",
                           "Iron Bell",     "Thunder Kick", "Rubber Funk",   "Silk Strings",  "Night Wind",
                           "Hollow Stab"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p.getProgramName(i), names[i]);
        const qze_patch_t patch = factory_patch(i);
        // The name stored in the patch must agree with the one in the program list.
        EXPECT_STREQ(patch.name, names[i]);
    }
    const char* gyreNames[] = {"RUSTED SATELLITE", "BOWED HALO", "BREATHING TAPE CHOIR", "SPRING RAIN",
                               "WOOD BOX MARIMBA", "LIVE CROSS DRONE", "MOTION CHOP", "THREE-BODY GYRE",
                               "INPUT - SPRING THROAT", "INPUT - HALO FOLLOWER", "PARKED - TWIN FIELD"};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(p.getProgramName(16 + k), juce::String("GYRE - ") + gyreNames[k]);
    EXPECT_EQ(p.getProgramName(27), "");
    EXPECT_EQ(p.getProgramName(-1), "");
    EXPECT_EQ(p.getCurrentProgram(), 0);
}

TEST(Programs, StartsOnWalnutBass) {
    GorseboxProcessor p;
    const qze_patch_t walnut = factory_patch(0);
    EXPECT_EQ(std::memcmp(&p.currentPatch, &walnut, sizeof walnut), 0);
    EXPECT_EQ(std::memcmp(&p.panelPatch, &walnut, sizeof walnut), 0);
    EXPECT_EQ(p.uiState, R"({"kind": "F", "name": "Walnut Bass", "dirty": false})");
    // Loading the first program at construction does not count as a patch change.
    EXPECT_EQ(p.patchSerial, 0);
    EXPECT_EQ(p.patchStamp.load(), 0);
    // The parameters' defaults come from the program's patch.
    for (int i = 0; i < 22; ++i) {
        const auto& row = fernhollow::cinderaHostParams[static_cast<std::size_t>(i)];
        // The cast reaches getDefaultValue, which AudioParameterFloat does not make public.
        EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(p.cinderaParams[static_cast<std::size_t>(i)])->getDefaultValue(),
                  fernhollow::cinderaHostValue(row, fernhollow::fieldValue(row, walnut)))
            << row.id;
    }
}

TEST(Programs, ChangingTheProgram) {
    GorseboxProcessor p;
    HostRecorder recorder;
    p.addListener(&recorder);
    p.setCurrentProgram(2);
    EXPECT_EQ(p.getCurrentProgram(), 2);
    EXPECT_EQ(p.cinderaProgram.load(), 2);
    EXPECT_EQ(p.patchSerial, 1);
    EXPECT_EQ(p.patchStamp.load(), 1);
    EXPECT_EQ(p.uiState, R"({"kind": "F", "name": "Brass Section", "dirty": false})");
    const qze_patch_t brass = factory_patch(2);
    EXPECT_EQ(std::memcmp(&p.currentPatch, &brass, sizeof brass), 0);
    // Each host parameter that differs moves once, inside its own gesture.
    int differing = 0;
    const qze_patch_t walnut = factory_patch(0);
    for (const auto& row : fernhollow::cinderaHostParams) {
        // Counted in patch units, before conversion to host values, so fields that are equal in
        // both programs must cause no gesture.
        differing += fernhollow::fieldValue(row, walnut) != fernhollow::fieldValue(row, brass) ? 1 : 0;
    }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(static_cast<int>(recorder.gestureBegins.size()), differing);
    // Gestures must end for the same parameters and in the same order as they began.
    EXPECT_EQ(recorder.gestureBegins, recorder.gestureEnds);
    for (int i = 0; i < 22; ++i) {
        const auto& row = fernhollow::cinderaHostParams[static_cast<std::size_t>(i)];
        // Converted back to patch units, so a rounding difference in the host's float does not
        // matter.
        EXPECT_EQ(fernhollow::patchValueFromHost(row, p.cinderaParams[static_cast<std::size_t>(i)]->get()),
                  fernhollow::fieldValue(row, brass));
    }
    // The same program, or one out of range, changes nothing; the host asked, so it is not told.
    recorder.clear();
    // The current program, the index one past the last, and a negative one.
    for (const int index : {2, 27, -3}) p.setCurrentProgram(index);
    EXPECT_EQ(p.patchStamp.load(), 1);
    EXPECT_EQ(p.patchSerial, 1);
    EXPECT_TRUE(recorder.changes.empty());
    // Pending notifications are delivered first; otherwise the count could be 0 merely because a
    // message was still waiting.
    fernhollow_test::deliver_notifications(p);
    EXPECT_EQ(recorder.programChanges, 0);
    p.removeListener(&recorder);
}

TEST(Programs, ApplyingAMatchingPatchMovesNoParameter) {
    GorseboxProcessor p;
    HostRecorder recorder;
    p.addListener(&recorder);
    p.applyPatch(factory_patch(0), "{}");
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_TRUE(recorder.gestureBegins.empty());
    // The stamp counts patches applied, even identical ones, whereas choosing the current program
    // again returns without applying anything.
    EXPECT_EQ(p.patchStamp.load(), 1);
    p.removeListener(&recorder);
}

TEST(Programs, PatchFromBase64) {
    const qze_patch_t walnut = factory_patch(0);
    auto image = fernhollow_test::qzp_image(walnut);
    qze_patch_t out;
    // A recognisable fill, so that a failed read that wrote into the patch would show up against
    // `untouched`.
    std::memset(&out, 0x5A, sizeof out);
    const qze_patch_t untouched = out;
    // Starts at a value other than 0, so success has to write the 0 itself.
    int code = 1;
    EXPECT_TRUE(GorseboxProcessor::patchFromBase64(fernhollow_test::qzp_base64(walnut), out, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::memcmp(&out, &walnut, sizeof out), 0);

    // One flipped bit in the last byte still decodes as base64, but the image is refused with -4
    // and the patch stays as it was.
    image.back() ^= 1;
    qze_patch_t other = untouched;
    EXPECT_FALSE(GorseboxProcessor::patchFromBase64(juce::Base64::toBase64(image.data(), image.size()), other, code));
    EXPECT_EQ(code, -4);
    EXPECT_EQ(std::memcmp(&other, &untouched, sizeof other), 0);

    // 8193 characters of valid base64 fail before decoding.
    const juce::String longText = juce::String::repeatedString("AAAA", 2048) + "A";
    EXPECT_FALSE(GorseboxProcessor::patchFromBase64(longText, other, code));
    EXPECT_EQ(code, -100);
    // Text that cannot be decoded gives the same -100 as text that is too long.
    EXPECT_FALSE(GorseboxProcessor::patchFromBase64("abc", other, code));
    EXPECT_EQ(code, -100);
    // Valid base64 for three zero bytes: decoding succeeds, so the code is now the image's own -1
    // and not -100.
    EXPECT_FALSE(GorseboxProcessor::patchFromBase64("AAAA", other, code));
    EXPECT_EQ(code, -1);
}

}  // namespace

}  // namespace processor_test
