// What controller actions do to the open document, the Audio state and the engine, on a document
// with two tab tracks, two audio tracks and two MIDI tracks.

#include <gtest/gtest.h>

#include <cmath>

#include "controller_rig.hpp"
#include "controllers/target_actions.hpp"
#include "ortle/audio/engine/engine_command.hpp"

namespace ortle::desktop::target_actions_test {
namespace {

using Rig = testing::ControllerRig;

// Audio and MIDI tracks keep the volume in the project, in decibels and as 0 to 127, while a tab
// track keeps it in a mix entry. Each part checks the stored value and what is passed on from it.
TEST(TargetActions, VolumeGoesWhereEachTrackKindKeepsIt) {
    struct Case {
        const char* track;
        float value;
        float gain_db;  // audio tracks: the stored fader gain
    };
    // The fader follows 40 * log10(value) + 6 and stops at -60 dB. A value of 1 gives 6 dB and 0.5
    // about -6.04 dB. 0.002 would give about -102 dB and is held at -60, as is 0, which has no
    // logarithm.
    const Case audio_cases[] = {{"a-1", 0.0f, -60.0f}, {"a-1", 0.001f, -60.0f}, {"a-1", 1.0f, 6.0f},
                                {"a-1", 0.5f, 40.0f * std::log10(0.5f) + 6.0f}, {"a-1", 0.002f, -60.0f}};
    for (const Case& c : audio_cases) {
        Rig rig;
        ASSERT_TRUE(rig.act(VolumeTarget{c.track}, c.value));
        EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.arrangement.audio_tracks[0].mix.gain_db; }),
                        c.gain_db)
            << c.value;
        // The lane holds a linear factor, not decibels: 6 dB is about 1.995, and the floor of -60
        // dB is 0.001, so the lowest fader position is not a gain of zero.
        EXPECT_FLOAT_EQ(rig.lane(0).gain, std::pow(10.0f, c.gain_db / 20.0f)) << c.value;
        EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetAudioTracks"}));
    }
    // One rig serves the rest of the test, so mix entries pile up: the entry made for t-2 is still
    // in the list when the MIDI entries are checked.
    Rig rig;
    // The group's gain is added to what the engine gets, not to what is stored.
    ASSERT_TRUE(rig.act(VolumeTarget{"a-2"}, 1.0f));
    EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.arrangement.audio_tracks[1].mix.gain_db; }), 6.0f);
    // Stored 6 dB and a lane gain of 1.0, which is 0 dB, mean the group takes off 6 dB on the way
    // to the engine.
    EXPECT_FLOAT_EQ(rig.lane(1).gain, 1.0f);
    // A tab track's first move makes its entry: mute and solo off, no pan.
    ASSERT_TRUE(rig.act(VolumeTarget{"t-2"}, 0.5f));
    // Entry 1 is the second tab track, and 0.5 * 127 = 63.5 is rounded up to 64.
    EXPECT_EQ(rig.mixes(), (std::vector<MixEntry>{{1, false, false, 64, std::nullopt}}));
    // A MIDI track's volume is stored and every MIDI track's entry goes.
    ASSERT_TRUE(rig.act(VolumeTarget{"m-2"}, 1.0f));
    EXPECT_EQ(rig.with([](OpenDocument& d) { return d.project.arrangement.midi_tracks[1].mix.volume; }),
              std::optional<std::uint8_t>(127));
    // MIDI entries follow the two song tracks, so m-1 is entry 2 and m-2 entry 3. Only m-2 was
    // moved, yet m-1 is there too with its own volume of 90.
    EXPECT_EQ(rig.mixes(), (std::vector<MixEntry>{{1, false, false, 64, std::nullopt},
                                                  {2, false, false, 90, std::nullopt},
                                                  {3, false, false, 127, std::nullopt}}));
    EXPECT_EQ(rig.act(VolumeTarget{"x-1"}, 1.0f).error(), "No track x-1.");
}

// A press carries no value, so each one turns the stored flag over, and pressing twice brings it
// back.
TEST(TargetActions, MuteAndSoloFlipByTrackKind) {
    Rig rig;
    // A tab track's first press makes its entry with the song track's volume.
    ASSERT_TRUE(rig.act(MuteTarget{"t-1"}));
    EXPECT_EQ(rig.mixes(), (std::vector<MixEntry>{{0, true, false, 80, std::nullopt}}));
    ASSERT_TRUE(rig.act(SoloTarget{"t-1"}));
    ASSERT_TRUE(rig.act(MuteTarget{"t-1"}));
    // The same entry was changed three times: muted, then soloed as well, then unmuted with the
    // solo kept. No second entry appears for the track.
    EXPECT_EQ(rig.mixes(), (std::vector<MixEntry>{{0, false, true, 80, std::nullopt}}));
    // Audio tracks: the document and the lane.
    ASSERT_TRUE(rig.act(SoloTarget{"a-2"}));
    EXPECT_TRUE(rig.with([](OpenDocument& d) { return d.project.arrangement.audio_tracks[1].mix.solo; }));
    EXPECT_TRUE(rig.lane(1).soloed);
    // Solo must leave the mute flag of the same lane alone.
    EXPECT_FALSE(rig.lane(1).muted);
    // MIDI mute sends every MIDI track's entry, index = song track count + position.
    (void)rig.engine.take_commands();
    ASSERT_TRUE(rig.act(MuteTarget{"m-1"}));
    // Kept in a variable because the two references below point into it.
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 2u);
    // std::get throws when the command is of another type, so this also checks what kind of
    // command was sent.
    const auto& first = std::get<audio::cmd::SetTrackMix>(sent[0].payload);
    const auto& second = std::get<audio::cmd::SetTrackMix>(sent[1].payload);
    EXPECT_EQ(first.track, 2);
    EXPECT_TRUE(first.mute);
    EXPECT_EQ(first.volume, 90);
    EXPECT_EQ(second.track, 3);
    // m-2 was not pressed. Its entry goes along with its own state, unmuted and at 100.
    EXPECT_FALSE(second.mute);
    EXPECT_EQ(second.volume, 100);
    // Track ids are matched by exact case, so T-1 is not t-1.
    EXPECT_EQ(rig.act(SoloTarget{"T-1"}).error(), "No track T-1.");
}

TEST(TargetActions, PanIsForAudioTracksOnly) {
    Rig rig;
    ASSERT_TRUE(rig.act(PanTarget{"a-1"}, 0.25f));
    // The controller's 0 to 1 is spread over -1 to 1: 0.25 * 2 - 1 = -0.5.
    EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.arrangement.audio_tracks[0].mix.pan; }), -0.5f);
    EXPECT_FLOAT_EQ(rig.lane(0).pan, -0.5f);
    // Even an id that no track has gets this sentence and not "No track x.". The queue is emptied
    // before each action so that the check for no commands sees this action alone.
    for (const char* track : {"t-1", "m-1", "x"}) {
        (void)rig.engine.take_commands();
        EXPECT_EQ(rig.act(PanTarget{track}, 1.0f).error(), "Pan from a controller is for audio tracks.");
        EXPECT_TRUE(rig.engine.take_commands().empty());
    }
}

// The value of 0 to 1 is mapped onto the range of the parameter, stored in the effect and sent to
// the engine by position: which rack, and which effect within it.
TEST(TargetActions, EffectParametersAndTheirSentences) {
    Rig rig;
    ASSERT_TRUE(rig.act(EffectParamTarget{"t-1", "fx-1", "gain"}, 0.25f));
    EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.tracks[0].effects[0].params.at("gain"); }), -6.0f);
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    const auto& param = std::get<audio::cmd::SetEffectParam>(sent[0].payload);
    EXPECT_EQ(param.chain, audio::cmd::ChainIndex::rack(0));
    EXPECT_EQ(param.effect, 0u);
    EXPECT_FLOAT_EQ(param.value, -6.0f);
    // Unsnapped, and a plug-in takes the value as it is.
    ASSERT_TRUE(rig.act(EffectParamTarget{"m-2", "fx-7", "freq"}, 1.0f / 3.0f));
    // 20 + 20000 / 3 is about 6686.67. The fraction has to survive, since rounding to a step would
    // fail the comparison.
    EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.arrangement.midi_tracks[1].effects[2].params.at("freq"); }),
                    20.0f + 20000.0f / 3.0f);
    // Assigning here replaces the vector that `param` refers into, so `param` must not be read
    // from this point on.
    sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    // 2 song tracks + position 1
    EXPECT_EQ(std::get<audio::cmd::SetEffectParam>(sent[0].payload).chain, audio::cmd::ChainIndex::rack(3));
    // Effects are counted from 0 in the order of the track's list, so fx-7, the third on m-2, is
    // 2.
    EXPECT_EQ(std::get<audio::cmd::SetEffectParam>(sent[0].payload).effect, 2u);
    ASSERT_TRUE(rig.act(EffectParamTarget{"t-1", "fx-2", "p7"}, 0.3f));
    EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.tracks[0].effects[1].params.at("p7"); }), 0.3f);

    struct Case {
        EffectParamTarget target;
        const char* sentence;
    };
    // The sentences follow the lookup: first the kind of track, then whether the effect is on it,
    // then whether its kind is known, then the parameter. A missing track falls under the first,
    // and fx-7 is on m-2 but not on t-1.
    const Case cases[] = {
        {{"a-1", "fx-1", "gain"}, "Effect knobs from a controller are for tab and MIDI tracks."},
        {{"x", "fx-1", "gain"}, "Effect knobs from a controller are for tab and MIDI tracks."},
        {{"t-1", "fx-7", "gain"}, "That effect isn't on the track."},
        {{"m-2", "fx-8", "gain"}, "Unknown effect."},
        {{"m-2", "fx-7", "Gain"}, "No such setting."},
        {{"m-2", "fx-9", "gain"}, "No such setting."},
    };
    for (const Case& c : cases) {
        (void)rig.engine.take_commands();
        // The rig already carries the successful changes from above, so a failure is measured
        // against a snapshot taken just before it.
        const auto before = rig.with([](OpenDocument& d) { return d.project; });
        EXPECT_EQ(rig.act(c.target, 0.5f).error(), c.sentence) << c.target.track << " " << c.target.effect;
        EXPECT_EQ(rig.with([](OpenDocument& d) { return d.project; }), before);
        EXPECT_TRUE(rig.engine.take_commands().empty());
    }
}

TEST(TargetActions, DeviceKnobsResolveByCataloguePosition) {
    struct Case {
        const char* name;
        std::optional<std::pair<std::string, std::string>> focus;
        std::uint8_t knob;
        std::optional<std::string> error;
        bool changes;
    };
    // Knobs count from 1. A knob that leads nowhere is quietly ignored and reported as success,
    // since a device may have more knobs than the effect has parameters. Only a focus on an audio
    // track is answered with an error.
    const Case cases[] = {
        {"knob 2 is the second parameter", std::pair<std::string, std::string>{"t-1", "fx-1"}, 2, {}, true},
        {"nothing focused", std::nullopt, 1, {}, false},
        {"knob 0", std::pair<std::string, std::string>{"t-1", "fx-1"}, 0, {}, false},
        {"a plug-in", std::pair<std::string, std::string>{"t-1", "fx-2"}, 1, {}, false},
        {"beyond the kind's parameters", std::pair<std::string, std::string>{"t-1", "fx-1"}, 3, {}, false},
        {"a kind the catalogue lacks", std::pair<std::string, std::string>{"m-2", "fx-8"}, 1, {}, false},
        {"an effect not on the track", std::pair<std::string, std::string>{"t-1", "fx-7"}, 1, {}, false},
        {"an audio track", std::pair<std::string, std::string>{"a-1", "fx-1"}, 1, "Not a tab or MIDI track.", false},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto* focused = rig.fake.app().states().find<FocusedDevice>();
        // Without this call nothing is focused, which is the second case.
        if (c.focus) set_focused_device(*focused, c.focus->first, c.focus->second);
        const auto before = rig.with([](OpenDocument& d) { return d.project; });
        const auto done = rig.act(DeviceKnobTarget{c.knob}, 0.5f);
        // Turns the result into an optional sentence, so success and a given error can be compared
        // in one line.
        EXPECT_EQ(done ? std::nullopt : std::optional<std::string>(done.error()), c.error) << c.name;
        EXPECT_EQ(rig.with([](OpenDocument& d) { return d.project; }) != before, c.changes) << c.name;
        // A knob that did nothing must not mark the document as unsaved either.
        EXPECT_EQ(rig.fake.events.named("document-changed").size(), c.changes ? 1u : 0u) << c.name;
        if (c.changes) {
            // Halfway through the range: 20 + 0.5 * 20000 = 10020.
            EXPECT_FLOAT_EQ(rig.with([](OpenDocument& d) { return d.project.tracks[0].effects[0].params.at("freq"); }),
                            10020.0f);
        }
    }
}

// Three changes of two kinds give one event, because the document is already unsaved when the
// second arrives.
TEST(TargetActions, TheFirstChangeAfterASaveMakesTheDocumentUnsavedOnce) {
    Rig rig;
    ASSERT_TRUE(rig.act(VolumeTarget{"a-1"}, 0.5f));
    ASSERT_TRUE(rig.act(VolumeTarget{"a-1"}, 0.6f));
    ASSERT_TRUE(rig.act(MuteTarget{"t-1"}));
    EXPECT_EQ(rig.fake.events.named("document-changed").size(), 1u);
    // Controller moves mark the document as touched but put no step on the undo stack.
    EXPECT_TRUE(rig.with([](OpenDocument& d) { return d.touched && d.undo_stack.empty(); }));
    // A failure changes nothing, the saved state included.
    Rig other;
    EXPECT_FALSE(other.act(PanTarget{"t-1"}, 0.5f));
    EXPECT_TRUE(other.fake.events.named("document-changed").empty());
    EXPECT_FALSE(other.with([](OpenDocument& d) { return d.touched; }));
}

TEST(TargetActions, TransportPressesGoToTheEngineAndValuesOfPressTargetsDoNothing) {
    Rig rig;
    ASSERT_TRUE(rig.act(MetronomeTarget{}));
    ASSERT_TRUE(rig.act(StopTarget{}));
    ASSERT_TRUE(rig.act(PlayTarget{}));
    ASSERT_TRUE(rig.act(PlayStopTarget{}));
    ASSERT_TRUE(rig.act(ToStartTarget{}));
    ASSERT_TRUE(rig.act(RecordTarget{}));
    // A press target given a value, and below it a level target given none, both succeed without
    // doing anything, so no mix entry is made for t-1.
    ASSERT_TRUE(rig.act(MuteTarget{"t-1"}, 1.0f));
    ASSERT_TRUE(rig.act(VolumeTarget{"t-1"}));
    // In order: the metronome sends SetTransport, stop and play their own commands, play/stop a
    // Play and to-start a Stop. Record sends nothing to the engine.
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetTransport", "Stop", "Play", "Play", "Stop"}));
    EXPECT_TRUE(rig.mixes().empty());
}

TEST(TargetActions, WithoutASongTheDocumentOperationsSaySo) {
    testing::ControllerRig::World fake;
    testing::RecordingSlots slots;
    testing::RecordingCrashContext crash;
    // The document engine is registered but nothing is opened in it, so the action gets as far as
    // asking for the document and brings back its sentence.
    fake.app().states().manage<Docs>(DocumentEngine::Parts{fake.audio, slots, crash, {}, "/unsaved"});
    for (Target t : {Target{MuteTarget{"t-1"}}, Target{VolumeTarget{"t-1"}}}) {
        // The value has to fit the target: 0.5 for the volume, none for the mute. A mismatch would
        // succeed without doing anything, and the sentence would not be reached.
        auto done = apply_controller_action(fake.app(), ControllerAction{t, is_continuous(t) ? std::optional(0.5f) : std::nullopt});
        EXPECT_EQ(done.error(), "No song is open.");
    }
}

}  // namespace
}  // namespace ortle::desktop::target_actions_test
