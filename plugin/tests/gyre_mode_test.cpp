// The processor's GYRE mode: the mode switch with its crossfade, latency and tail, the host
// tempo, the settings hand-over, programs 16-26 and the GYRE half of the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "gyre_document.hpp"
#include "gyre_factory.hpp"
#include "gyre_params.hpp"
#include "json_writer.hpp"
#include "layer_samples.hpp"
#include "shell_support.hpp"

namespace gyre_mode_test {

namespace {

using fernhollow::GorseboxProcessor;
using fernhollow_test::HostRecorder;
using namespace std::chrono_literals;

// The transport stands at beat 8 and reports itself as playing on each call; `bpm` is the one
// value a test sets, before the block that should read it.
struct TempoHead : juce::AudioPlayHead {
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(8.0);
        info.setIsPlaying(true);
        return info;
    }
};

// One note at sample 0 with no note-off, so it stays held through the blocks that follow.
juce::MidiBuffer note_on() {
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.9f), 0);
    return midi;
}

TEST(GyreMode, LatencyTailAndModeStamp) {
    GorseboxProcessor p;
    p.prepareToPlay(44100.0, 512);
    HostRecorder recorder;
    p.addListener(&recorder);
    EXPECT_EQ(p.getLatencySamples(), 64);
    EXPECT_EQ(p.getTailLengthSeconds(), 4.0);
    // The second call asks for the mode already set and must change nothing: the stamp below is 1,
    // not 2.
    p.setMode(1);
    p.setMode(1);
    EXPECT_EQ(p.mode.load(), 1);
    EXPECT_EQ(p.modeStamp.load(), 1);
    EXPECT_EQ(p.getLatencySamples(), 272);
    EXPECT_EQ(p.gyreLatency(), 272);
    EXPECT_EQ(p.getTailLengthSeconds(), 8.0);
    EXPECT_NE(p.gyreRuntime.engine, nullptr);
    EXPECT_EQ(p.getCurrentProgram(), 16);
    // The recorder's count is read only after the pending notifications are delivered. Two calls
    // with one real change give one program change.
    fernhollow_test::deliver_notifications(p);
    EXPECT_EQ(recorder.programChanges, 1);
    // A mode number outside the known ones counts as mode 0. Coming from mode 1 that is a real
    // change, so the stamp goes to 2 and the latency returns to 64.
    p.setMode(7);
    EXPECT_EQ(p.mode.load(), 0);
    EXPECT_EQ(p.modeStamp.load(), 2);
    EXPECT_EQ(p.getLatencySamples(), 64);
    // The GYRE latency depends on the sample rate, 272 samples at 44100 Hz and 347 at 48000 Hz,
    // and gyreLatency() answers for GYRE even while the processor is in mode 0.
    p.prepareToPlay(48000.0, 512);
    EXPECT_EQ(p.gyreLatency(), 256 + 91);
    // The recorder is declared after the processor and so is destroyed first; it must be off the
    // listener list by then.
    p.removeListener(&recorder);
}

TEST(GyreMode, BuffersAndFadeLengthFollowPrepare) {
    struct Case {
        double rate;
        int block;
        int fade;
        std::size_t scratch;
        std::size_t sidechain;
    };
    // The fade lasts 30 ms: 44100 * 0.03 = 1323, 48000 * 0.03 = 1440 and 96000 * 0.03 = 2880
    // samples. The scratch buffers hold at least 4096 samples and grow with a larger block, 6000
    // in the last case; the sidechain copy is twice as long as the scratch.
    const Case cases[] = {{44100.0, 512, 1323, 4096, 8192}, {48000.0, 512, 1440, 4096, 8192}, {96000.0, 6000, 2880, 6000, 12000}};
    for (const Case& c : cases) {
        GorseboxProcessor p;
        p.prepareToPlay(c.rate, c.block);
        EXPECT_EQ(p.fadeLength, c.fade);
        EXPECT_EQ(p.fadeScratch[0].size(), c.scratch);
        EXPECT_EQ(p.sidechainCopy[1].size(), c.sidechain);
    }
}

// The outgoing CINDERA note fades by cos(x pi/2) over 1323 samples while GYRE fades in by
// sin(x pi/2); then only GYRE plays and the CINDERA engine has been reset. `staying` plays the
// CINDERA note alone, `gyreOnly` switches at the same moment without a note.
TEST(GyreMode, TheCrossfadeIsEqualPowerOver30Ms) {
    GorseboxProcessor switching;
    GorseboxProcessor staying;
    GorseboxProcessor gyreOnly;
    for (auto* p : {&switching, &staying, &gyreOnly}) {
        p->prepareToPlay(44100.0, 512);
        // The layers are built by a worker. Without this wait one processor could render GYRE with
        // its layers ready and another without them, and the sums below would not agree.
        p->gyreRuntime.waitUntilIdle();
    }
    juce::AudioBuffer<float> a(2, 512), b(2, 512), g(2, 512);
    juce::MidiBuffer empty;
    for (int block = 0; block < 4; ++block) {
        // The note goes to `switching` and `staying` only. Each gets its own copy of the buffer
        // because processBlock takes it by non-const reference.
        auto midiA = block == 0 ? note_on() : empty;
        auto midiB = midiA;
        a.clear();
        b.clear();
        g.clear();
        switching.processBlock(a, midiA);
        staying.processBlock(b, midiB);
        gyreOnly.processBlock(g, empty);
    }
    // Both processors switch after the same four blocks, so their GYRE engines run in step and `g`
    // can stand for the GYRE part of `a`.
    switching.setMode(1);
    gyreOnly.setMode(1);
    int position = 0;
    double cinderaEnergy = 0.0;
    // Four blocks are 2048 samples. The fade ends inside the third one, at index 1323 - 1024 =
    // 299, and the remaining 725 samples check GYRE on its own.
    for (int block = 0; block < 4; ++block) {
        a.clear();
        b.clear();
        g.clear();
        switching.processBlock(a, empty);
        staying.processBlock(b, empty);
        gyreOnly.processBlock(g, empty);
        for (int i = 0; i < 512; ++i, ++position) {
            // x runs from 0 to 1 and then stays there. Near the middle, at position 661, both
            // gains are about 0.707 and their squares add up to 1, which is what keeps the power
            // level.
            const float x = std::min(1.0f, static_cast<float>(position) / 1323.0f);
            const float c = std::cos(x * 1.5707963f);
            const float s = std::sin(x * 1.5707963f);
            // gyreOnly's own fade multiplies its GYRE signal by the same s.
            const float expected = (position < 1323 ? c * b.getSample(0, i) : 0.0f) + g.getSample(0, i);
            // `s` is only printed here; it is already contained in `g`.
            ASSERT_NEAR(a.getSample(0, i), expected, 1e-5f) << position << " " << s;
            if (position < 1323) cinderaEnergy += static_cast<double>(b.getSample(0, i)) * b.getSample(0, i);
        }
    }
    // Had the CINDERA note been silent, the comparison would hold with no outgoing signal to fade,
    // so the note must have carried energy during the fade.
    EXPECT_GT(cinderaEnergy, 0.0);
    EXPECT_EQ(switching.renderedMode, 1);
    // A finished fade puts its position back to 0, which is also the value when no fade is
    // running.
    EXPECT_EQ(switching.fadePosition, 0);
}

// A mono output bus takes the mean of GYRE's two channels; program 16 sounds.
TEST(GyreMode, Program16PlaysANoteAndAMonoOutputTakesTheMean) {
    GorseboxProcessor stereo;
    GorseboxProcessor mono;
    // Only the main output is changed to mono; the other buses keep the layout the processor came
    // with. The layout is set before prepareToPlay so that the buffers are prepared for it.
    auto layout = mono.getBusesLayout();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE(mono.setBusesLayout(layout));
    for (auto* p : {&stereo, &mono}) {
        p->prepareToPlay(48000.0, 1024);
        // The long bound is set before the program change, giving the worker time to build the
        // layers of program 16 before the first block is rendered.
        p->assetWaitLimit = std::chrono::seconds(20);
        p->setCurrentProgram(16);
    }
    juce::AudioBuffer<float> s(2, 1024), m(2, 1024);
    juce::MidiBuffer empty;
    double energy = 0.0;
    for (int block = 0; block < 12; ++block) {
        auto midiS = block == 0 ? note_on() : empty;
        auto midiM = midiS;
        s.clear();
        m.clear();
        stereo.processBlock(s, midiS);
        mono.processBlock(m, midiM);
        for (int i = 0; i < 1024; ++i) {
            ASSERT_TRUE(std::isfinite(s.getSample(0, i)) && std::isfinite(s.getSample(1, i)));
            // Channels of 0.4 and 0.2, for example, must give 0.3 on the mono bus. Both processors
            // get the same note, so they can be compared sample by sample.
            ASSERT_NEAR(m.getSample(0, i), (s.getSample(0, i) + s.getSample(1, i)) * 0.5f, 1e-6f) << block << " " << i;
            energy += static_cast<double>(m.getSample(0, i)) * m.getSample(0, i);
        }
    }
    // Silence would satisfy the mean as well, so the note has to be heard.
    EXPECT_GT(energy, 1e-3);
}

// One block of 256 samples is shorter than the 1323 sample fade, so the switch back arrives while
// both engines are still sounding. The CINDERA engine must have gone on rendering without a reset
// for its next block to match the processor that never switched.
TEST(GyreMode, SwitchingBackWithinAFadePlaysTheStartingMode) {
    GorseboxProcessor switching;
    GorseboxProcessor staying;
    for (auto* p : {&switching, &staying}) p->prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> a(2, 256), b(2, 256);
    auto midiA = note_on();
    auto midiB = note_on();
    switching.processBlock(a, midiA);
    staying.processBlock(b, midiB);
    juce::MidiBuffer empty;
    switching.setMode(1);
    switching.processBlock(a, empty);
    staying.processBlock(b, empty);
    // Shows that the fade is really under way; otherwise the switch back below would test an
    // ordinary mode change.
    EXPECT_GT(switching.fadePosition, 0);
    switching.setMode(0);
    a.clear();
    b.clear();
    switching.processBlock(a, empty);
    staying.processBlock(b, empty);
    EXPECT_EQ(switching.fadePosition, 0);
    EXPECT_EQ(switching.renderedMode, 0);
    // Equality is exact, without a tolerance: once the switch is taken back no fade gain may touch
    // the signal, not even one close to 1.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;
}

TEST(GyreMode, SyncedMotionFollowsTheHostTempo) {
    GorseboxProcessor p;
    p.prepareToPlay(48000.0, 256);
    TempoHead head;
    // A tempo other than the 120 that TempoHead starts with, so the value seen below must have
    // come through the play head.
    head.bpm = 90.0;
    p.setPlayHead(&head);
    p.setMode(1);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // The tempo is followed in two steps, from the host into the runtime as a double and from
    // there into the engine as a float.
    EXPECT_EQ(p.gyreRuntime.tempo, 90.0);
    EXPECT_TRUE(p.gyreRuntime.hostPlaying);
    EXPECT_EQ(p.gyreRuntime.engine->tempo, 90.0f);
    // The processor keeps a plain pointer to the play head, and `head` is destroyed before `p`.
    p.setPlayHead(nullptr);
}

TEST(GyreMode, ApplyingSettingsHandsOverOnlyChangedLayers) {
    GorseboxProcessor p;
    p.gyreRuntime.waitUntilIdle();
    // Reads the hand-over counters under the runtime's mutex, since the worker shares them. The
    // order is source 0, impulse 0, source 1, impulse 1 and so on, so source k is at 2k and
    // impulse k at 2k + 1.
    const auto wanted = [&p] {
        std::lock_guard<std::mutex> guard(p.gyreRuntime.mutex);
        std::vector<std::uint32_t> w;
        for (int k = 0; k < 3; ++k) {
            w.push_back(p.gyreRuntime.sourceWanted[k]);
            w.push_back(p.gyreRuntime.impulseWanted[k]);
        }
        return w;
    };
    const auto start = wanted();
    for (const auto count : start) EXPECT_GE(count, 1u);  // the constructor handed over every layer
    HostRecorder recorder;
    p.addListener(&recorder);
    const int stamp = p.stateStamp.load();
    fernhollow::GyreSettings same = p.gyreSettings;
    // Applying an equal record hands over no layer and begins no host gesture, yet it still raises
    // the state stamp by one.
    p.applyGyreSettings(same);
    EXPECT_EQ(wanted(), start);
    EXPECT_TRUE(recorder.gestureBegins.empty());
    EXPECT_EQ(p.stateStamp.load(), stamp + 1);
    // Names are part of the record but not of the sound of a layer, so changing them must not make
    // the worker build anything.
    same.layerName[0] = "OTHER";
    same.presetName = "ELSEWHERE";
    p.applyGyreSettings(same);
    EXPECT_EQ(wanted(), start);
    fernhollow::GyreSettings printed = same;
    printed.source[1].printNote += 1;
    p.applyGyreSettings(printed);
    auto expected = start;
    // Index 2 is the source of layer 1, the only layer whose printNote changed. The other five
    // counters must stay as they were.
    expected[2] += 1;
    EXPECT_EQ(wanted(), expected);
    p.removeListener(&recorder);
}

TEST(GyreMode, HostValuesMoveOnlyBeyondATenMillionth) {
    GorseboxProcessor p;
    HostRecorder recorder;
    p.addListener(&recorder);
    const float now = p.gyreParams[0]->get();
    // The step of 5e-8 is below the threshold of 1e-7, so the host sees no gesture.
    p.setGyreHostValue(0, now + 5e-8f);
    EXPECT_TRUE(recorder.gestureBegins.empty());
    // Values are limited to 0..1 before they are set: 1.5 becomes 1 and -0.2 becomes 0. Each of
    // these two calls is a real move and begins one gesture.
    p.setGyreHostValue(0, 1.5f);
    EXPECT_EQ(p.gyreParams[0]->get(), 1.0f);
    p.setGyreHostValue(0, -0.2f);
    EXPECT_EQ(p.gyreParams[0]->get(), 0.0f);
    EXPECT_EQ(recorder.gestureBegins.size(), 2u);
    // Rows outside the parameter table are ignored, so the number of gestures stays at 2.
    p.setGyreHostValue(-1, 0.5f);
    p.setGyreHostValue(54, 0.5f);
    EXPECT_EQ(recorder.gestureBegins.size(), 2u);
    p.removeListener(&recorder);
}

TEST(GyreMode, MotionShapePublished) {
    struct Case {
        int path;
        int shape;
        int published;
    };
    // A path other than 0 is published as it is, whatever the shape: path 3 with shape 1 gives 3.
    // With path 0 the shape is published instead, but not below 1, so shape 0 gives 1.
    for (const Case& c : {Case{0, 2, 2}, Case{3, 1, 3}, Case{0, 0, 1}}) {
        GorseboxProcessor p;
        fernhollow::GyreSettings s = p.gyreSettings;
        s.path = c.path;
        s.shape = c.shape;
        p.applyGyreSettings(s);
        EXPECT_EQ(p.gyreRuntime.pathKind.load(), c.published);
    }
}

TEST(GyreMode, Programs16To26) {
    GorseboxProcessor p;
    p.assetWaitLimit = 10ms;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // Left by an earlier load, as it were: a successful program change must clear the list.
        // The lock is taken because it guards `problems`.
        p.problems.add("left over");
    }
    HostRecorder recorder;
    p.addListener(&recorder);
    // GYRE programs start at 16, so program 20 is GYRE preset 4.
    p.setCurrentProgram(20);
    EXPECT_EQ(p.gyreSettings.presetName, "WOOD BOX MARIMBA");
    EXPECT_EQ(p.gyreProgram.load(), 4);
    EXPECT_TRUE(p.problems.isEmpty());
    EXPECT_EQ(p.mode.load(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 20);
    p.setCurrentProgram(20);  // the current one: nothing
    EXPECT_EQ(p.modeStamp.load(), 1);
    // A program below 16 belongs to CINDERA and switches the mode back, which raises the stamp to
    // 2.
    p.setCurrentProgram(2);
    EXPECT_EQ(p.mode.load(), 0);
    EXPECT_EQ(p.modeStamp.load(), 2);
    EXPECT_EQ(p.getCurrentProgram(), 2);
    EXPECT_EQ(p.gyreSettings.presetName, "WOOD BOX MARIMBA");  // a CINDERA program leaves GYRE alone
    fernhollow_test::deliver_notifications(p);
    EXPECT_GE(recorder.programChanges, 1);
    for (int k = 0; k < 11; ++k) {
        p.setCurrentProgram(16 + k);
        // The whole record is compared with a newly built preset, so a field left over from the
        // program loaded before would show.
        EXPECT_EQ(p.gyreSettings, fernhollow::buildGyreFactoryPreset(k)) << k;
        EXPECT_EQ(p.getCurrentProgram(), 16 + k);
    }
    p.removeListener(&recorder);
}

TEST(GyreMode, StateRoundTripWithEmbeddedSamples) {
    GorseboxProcessor first;
    first.assetWaitLimit = 10ms;
    fernhollow::GyreSettings s = fernhollow::buildGyreFactoryPreset(2);
    // Kind 1 with a sample attached makes the state carry the audio itself. The source is stereo
    // and the impulse uses the helper's default channel count.
    s.source[0].kind = 1;
    s.source[0].from = 0;
    s.source[0].sample = fernhollow_test::make_sample("tone.wav", 4800, 48000.0, 2);
    s.impulse[1].kind = 1;
    s.impulse[1].from = 0;
    s.impulse[1].sample = fernhollow_test::make_sample("room.wav", 2400);
    // A letter outside ASCII must survive the way through the saved text and back.
    s.layerName[2] = juce::String::fromUTF8("CAFÉ");
    first.applyGyreSettings(s);
    first.setMode(1);
    const auto block = fernhollow_test::state_of(first);

    GorseboxProcessor second;
    second.assetWaitLimit = 10ms;
    second.setStateInformation(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(second.mode.load(), 1);
    EXPECT_TRUE(second.problems.isEmpty()) << second.problems.joinIntoString("; ");
    ASSERT_NE(second.gyreSettings.source[0].sample, nullptr);
    ASSERT_NE(second.gyreSettings.impulse[1].sample, nullptr);
    EXPECT_EQ(second.gyreSettings.source[0].sample->numChannels, 2);
    EXPECT_EQ(second.gyreSettings.source[0].sample->channel0.size(), 4800u);
    // Every seventh sample is enough to show a shift or a wrong scale; the small tolerance allows
    // for rounding on the way through the state.
    for (std::size_t i = 0; i < 4800; i += 7) {
        EXPECT_NEAR(second.gyreSettings.source[0].sample->channel0[i], s.source[0].sample->channel0[i], 1e-6f);
    }
    const auto text = [](const fernhollow::GyreSettings& x) {
        return fernhollow::toJson(fernhollow::writeGyreSettings(x, fernhollow::PathForm::fileName));
    };
    fernhollow::GyreSettings folded = s;
    // The host parameters hold values beside the record, so the expected record takes them over
    // from `first` before the two texts are compared.
    first.foldGyreHostValues(folded);
    EXPECT_EQ(text(second.gyreSettings), text(folded));
    EXPECT_EQ(second.gyreSettings.layerName[2], juce::String::fromUTF8("CAFÉ"));
}

TEST(GyreMode, ARefusedGyreChildLeavesTheSettingsAndNamesTheProblem) {
    GorseboxProcessor p;
    const auto before = fernhollow::toJson(fernhollow::writeGyreSettings(p.gyreSettings));
    // The GYRE child has a version but no settings, while the CINDERA patch beside it is complete.
    // The patch must be restored to program 1 although the child is refused with one problem.
    const std::string xml = "<GORSEBOX version=\"1\" qzp=\"" + fernhollow_test::qzp_base64(fernhollow_test::factory_patch(1)).toStdString() +
                            "\" program=\"1\"><GYRE version=\"1\"/></GORSEBOX>";
    const auto block = fernhollow_test::state_block(xml);
    p.setStateInformation(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(p.cinderaProgram.load(), 1);
    EXPECT_EQ(fernhollow::toJson(fernhollow::writeGyreSettings(p.gyreSettings)), before);
    ASSERT_EQ(p.problems.size(), 1);
    EXPECT_FALSE(p.problems[0].isEmpty());
    EXPECT_EQ(p.mode.load(), 0);
}

// A restore waits for the worker only on the message thread and only up to its bound.
TEST(GyreMode, ABusyWorkerHoldsARestoreNoLongerThanTheBound) {
    GorseboxProcessor source;
    source.setMode(1);
    source.gyreSettings.source[2].printNote = 70;  // the restore hands a layer to the worker
    const auto block = fernhollow_test::state_of(source);

    GorseboxProcessor p;
    p.gyreRuntime.waitUntilIdle();
    // Holding the build mutex keeps the worker from finishing the restored layer. The restore has
    // to give up after 50 ms and still set the mode.
    std::unique_lock<std::mutex> busy(p.gyreRuntime.buildMutex);
    p.assetWaitLimit = 50ms;
    p.setStateInformation(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(p.mode.load(), 1);
    // Off the message thread nothing waits, whatever the bound.
    p.assetWaitLimit = std::chrono::hours(1);
    GorseboxProcessor other;
    other.assetWaitLimit = std::chrono::hours(1);
    std::unique_lock<std::mutex> busyToo(other.gyreRuntime.buildMutex);
    // The restore runs on a thread that is not the message thread. If it waited for the worker,
    // join() would block for up to the hour set above, as this test holds the mutex until
    // afterwards.
    std::thread host([&] { other.setStateInformation(block.data(), static_cast<int>(block.size())); });
    host.join();
    EXPECT_EQ(other.mode.load(), 1);
    busyToo.unlock();
    busy.unlock();
}

}  // namespace

namespace {

// A host transport that stands, then rolls from beat 0.
struct RollingHead : juce::AudioPlayHead {
    bool playing = false;
    double beat = 0.0;
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(beat);
        info.setIsPlaying(playing);
        return info;
    }
};

// Renders offline (the host's non-real-time processing) as a host exporting a session does:
// `standing` blocks of 512 frames with the transport standing, then `blocks` blocks rolling, with
// two notes at the start, released half way; answers the rolling blocks.
std::vector<float> render_offline(GorseboxProcessor& p, int blocks, int standing = 0) {
    RollingHead head;
    p.setPlayHead(&head);
    // Offline mode is on before the standing blocks, so these count as part of the export; their
    // output is dropped.
    p.setNonRealtime(true);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int b = 0; b < standing; ++b) {
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
    }
    head.playing = true;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        // At 120 BPM and 48000 Hz a beat lasts 24000 samples, so block 50 starts at beat 50 * 512
        // / 24000 = 1.07. The position is right only for a processor prepared at 48000 Hz.
        head.beat = b * 512.0 / 24000.0;
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0) {
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.8f), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.7f), 100);
        } else if (b == blocks / 2) {
            midi.addEvent(juce::MidiMessage::noteOff(1, 57), 0);
            midi.addEvent(juce::MidiMessage::noteOff(1, 64), 0);
        }
        p.processBlock(buffer, midi);
        // Each block adds 512 left samples and then 512 right ones, so 100 blocks give 102400
        // values. The layout does not matter as long as the renders compared share it.
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
        out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + 512);
    }
    p.setNonRealtime(false);
    // `head` ends with this function, so the processor must let go of it before the return.
    p.setPlayHead(nullptr);
    return out;
}

}  // namespace

// Offline renders of one state give the same samples: a render that starts before the worker has
// built the restored layers waits for them, and one that follows real-time blocks, or a number of
// offline blocks with the transport standing (the clock sources and the engine's random walks
// run on meanwhile), starts afresh when the transport rolls.
TEST(GyreMode, OfflineRendersOfOneStateAreAlike) {
    for (const int program : {16, 22}) {
        SCOPED_TRACE(program);
        GorseboxProcessor source;
        source.assetWaitLimit = 0ms;
        source.setCurrentProgram(program);
        // Moves one host parameter away from its program value, so the state carries more than the
        // plain preset.
        source.getParameters()[22]->setValueNotifyingHost(0.8f);  // puck x
        const auto block = fernhollow_test::state_of(source);

        GorseboxProcessor a;
        a.assetWaitLimit = 0ms;  // the restore does not wait for the worker
        a.prepareToPlay(48000.0, 512);
        a.setStateInformation(block.data(), static_cast<int>(block.size()));
        const auto first = render_offline(a, 100, 7);
        juce::AudioBuffer<float> buffer(2, 512);
        // 150 real-time blocks move the engine on. The note at block 10 gets no note-off and is
        // still held when the next render starts, so that render must clear held notes too.
        for (int b = 0; b < 150; ++b) {
            buffer.clear();
            juce::MidiBuffer midi;
            if (b == 10) midi.addEvent(juce::MidiMessage::noteOn(1, 50, 0.5f), 0);
            a.processBlock(buffer, midi);
        }
        // Twelve standing blocks here, seven before and none in the third render: anything carried
        // over from the standing time would make the results differ.
        const auto second = render_offline(a, 100, 12);

        GorseboxProcessor b;
        b.assetWaitLimit = 0ms;
        b.prepareToPlay(48000.0, 512);
        b.setStateInformation(block.data(), static_cast<int>(block.size()));
        const auto third = render_offline(b, 100);

        // Renders that are all silent would be equal as well, so the first one must be audible.
        float peak = 0.0f;
        for (const float x : first) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.001f);
        // The comparison is exact for every sample, because an export has to repeat bit for bit.
        EXPECT_TRUE(first == second) << "a render after real-time blocks differs";
        EXPECT_TRUE(first == third) << "a render of a fresh restore differs";
    }
}

}  // namespace gyre_mode_test
