// The effect-parameter preview of automation lanes (resolving the lane in the open document, then
// the engine's command pairs) and the loudness reset, through their bodies and the dispatcher.

#include <gtest/gtest.h>

#include <limits>

#include "commands/audio/audio_commands.hpp"
#include "document_fixture.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::engine_commands_test {
namespace {

using testing::effect;

// An open document and a fake engine that agree on their effect chains: one tab track with two
// boosts, one MIDI track with one, and one audio track with a boost and a plug-in. Tests preview a
// lane and get back the engine's commands as short texts.
struct Rig {
    // Starting the engine here needs fake to be complete already, which holds because it is
    // declared before engine.
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {
        // The only effect in the catalogue, with a single parameter. Its default of 6 is what a
        // release falls back to when the document holds no value.
        f.catalogue = {EffectInfo{"drive.boost", "Boost", "Drive", "", {ParamSpec{"level", "Level", 0, 24, 6.0f}}}};
        core::testing::SongBuilder builder;
        builder.bars(2, 16).guitar();
        project::Project p;
        // One set-up for the one tab track that the builder's guitar makes.
        p.tracks.resize(1);
        p.tracks[0].id = "t-1";
        // Effects are addressed by their place in the chain, so fx-1 is 0 and fx-2 is 1. Only fx-2
        // has a level of its own.
        p.tracks[0].effects = {effect("fx-1", "drive.boost"), effect("fx-2", "drive.boost", {{"level", 2.0f}})};
        project::MidiTrack midi;
        midi.id = "m-1";
        midi.effects = {effect("fx-5", "drive.boost", {{"level", 9.0f}})};
        p.arrangement.midi_tracks = {midi};
        project::AudioTrack guitar;
        guitar.id = "a-1";
        guitar.effects = {effect("fx-7", "drive.boost"), testing::plugin_effect("fx-8")};
        p.arrangement.audio_tracks = {guitar};
        f.open(builder.build(), p);
        // The audio side names chains by what it was given: the set-ups' ids and the arrangement,
        // as the document's install gives them to the program's Audio.
        fake.audio.core.lock()->project_copy = ProjectCopy{p.arrangement, {"t-1"}, {}, {}};
    }
    // A place of the engine's chain table as the rack slot or audio track it is.
    static std::string chain_text(std::uint16_t chain) {
        // The chain table holds the racks first, then the audio tracks, then the buses, so
        // comparing with the first place of the next group tells which group a place is in. The
        // order of these tests matters.
        if (chain < audio::cmd::ChainIndex::audio(0)) return fmt::format("rack {}", chain);
        if (chain < audio::cmd::ChainIndex::bus(0)) return fmt::format("audio {}", chain - audio::cmd::ChainIndex::audio(0));
        return fmt::format("chain {}", chain);
    }
    // The boost's "level" by name, any other index as a number.
    static std::string param_text(audio::ParamIndex index) {
        return index == audio::builtin_param_index("drive.boost", "level") ? "level" : std::to_string(index);
    }
    // The commands sent, with the values of the parameter commands.
    std::vector<std::string> preview(const project::LaneRef& lane, std::optional<float> value) {
        // Resolving a lane must succeed even when there is nothing to drive; such lanes show up as
        // an empty list, not as an error.
        auto done = preview_lane_value(f.docs, fake.audio, lane, value);
        EXPECT_TRUE(done) << (done ? "" : done.error());
        std::vector<std::string> out;
        for (audio::EngineCommand& c : engine.take_commands()) {
            std::string text(audio::engine_command_name(c));
            // get_if gives null for any other kind of command, which is then listed by its name
            // alone.
            if (auto* p = std::get_if<audio::cmd::SetEffectParam>(&c.payload))
                text += fmt::format(" {} {} {} {}", chain_text(p->chain), p->effect, param_text(p->param_index), p->value);
            if (auto* p = std::get_if<audio::cmd::TouchEffectParam>(&c.payload))
                text += fmt::format(" {} {}", chain_text(p->chain), p->touching);
            out.push_back(text);
        }
        return out;
    }
    testing::DocumentFixture f;
    testing::FakeAudio fake;
    // Refers to the engine that fake's opener runs, so it must not outlive fake.
    audio::testing::FakeEngine& engine;
};

// The lists are compared in order. A hold sends the touch before the value; a release sends the
// document's value before the touch ends.
TEST(PreviewEffectParam, HoldsThenReleasesToTheDocumentsValue) {
    Rig rig;
    using V = std::vector<std::string>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rack 0, effect 1 is fx-2 on the first tab track. The release that follows puts back 2, the
    // level stored in the document, and not the 12 that was previewed.
    EXPECT_EQ(rig.preview(project::TrackLaneRef{0, "fx-2", "level"}, 12.0f),
              (V{"TouchEffectParam rack 0 true", "SetEffectParam rack 0 1 level 12"}));
    EXPECT_EQ(rig.preview(project::TrackLaneRef{0, "fx-2", "level"}, std::nullopt),
              (V{"SetEffectParam rack 0 1 level 2", "TouchEffectParam rack 0 false"}));
    // Without a value of its own the catalogue's default is put back; a value that is not finite
    // releases.
    EXPECT_EQ(rig.preview(project::TrackLaneRef{0, "fx-1", "level"}, nan),
              (V{"SetEffectParam rack 0 0 level 6", "TouchEffectParam rack 0 false"}));
    // A MIDI lane is the engine track after the tab tracks.
    EXPECT_EQ(rig.preview(project::MidiLaneRef{"m-1", "fx-5", "level"}, std::nullopt),
              (V{"SetEffectParam rack 1 0 level 9", "TouchEffectParam rack 1 false"}));
    // Audio tracks have their own part of the chain table, counted from 0 again.
    EXPECT_EQ(rig.preview(project::AudioLaneRef{"a-1", "fx-7", "level"}, 3.0f),
              (V{"TouchEffectParam audio 0 true", "SetEffectParam audio 0 0 level 3"}));
    EXPECT_EQ(rig.preview(project::AudioLaneRef{"a-1", "fx-7", "level"}, std::nullopt),
              (V{"SetEffectParam audio 0 0 level 6", "TouchEffectParam audio 0 false"}));
    // A plug-in effect of an audio track gets only the release.
    EXPECT_EQ(rig.preview(project::AudioLaneRef{"a-1", "fx-8", "3"}, std::nullopt), (V{"TouchEffectParam audio 0 false"}));
}

// These lanes are left alone without an error: a mixer volume, an audio gain without an effect,
// ids and a track number that the project does not have, and bus, master and send lanes, none of
// which the rig sets up.
TEST(PreviewEffectParam, LanesWithoutAnEffectToDriveDoNothing) {
    Rig rig;
    const project::LaneRef lanes[] = {
        project::TrackLaneRef{0, "mix", "volume"},     project::TrackLaneRef{4, "fx-1", "level"},
        project::MidiLaneRef{"m-9", "fx-5", "level"},  project::AudioLaneRef{"a-1", std::nullopt, "gain"},
        project::AudioLaneRef{"a-1", "fx-0", "level"}, project::BusLaneRef{"b-1", "fx-1", "level"},
        project::MasterLaneRef{"fx-1", "level"},       project::SendLaneRef{"t-1", "b-1"},
    };
    // The index printed on failure is the lane's kind within the variant, not its row in the
    // table.
    for (const project::LaneRef& lane : lanes) EXPECT_TRUE(rig.preview(lane, 1.0f).empty()) << lane.index();
}

// The arguments are read before the document is looked at. With no song open, a well-formed lane
// gets the sentence about the song, while a malformed one is refused with the name of the argument
// and the command.
TEST(PreviewEffectParam, ThroughTheDispatcher) {
    testing::RecordingRig rig;
    audio::testing::FakeEngine& engine = rig.run_engine();
    EXPECT_EQ(rig.call("preview_effect_param", R"({"lane":{"kind":"track","track":0,"effect":"fx-1","param":"x"}})"),
              testing::refused_outcome("No song is open."));
    EXPECT_EQ(rig.call("preview_effect_param", R"({"lane":{"kind":"track","track":0,"effect":"fx-1"}})"),
              testing::refused_outcome("invalid args `lane` for command `preview_effect_param`: missing field `param`"));
    // Kinds are matched with their case, so "Track" is unknown.
    EXPECT_EQ(rig.call("preview_effect_param", R"({"lane":{"kind":"Track"}})"),
              testing::refused_outcome("invalid args `lane` for command `preview_effect_param`: unknown variant "
                                       "`Track`, expected one of `track`, `midi`, `audio`, `bus`, `master`, `send`"));
    // The value is read before and after the command, so the 1 below is known to come from
    // reset_loudness.
    EXPECT_EQ(engine.engine->player_status->reset_loudness.load(), 0);
    EXPECT_EQ(rig.call("reset_loudness"), testing::ok_outcome("null"));
    EXPECT_EQ(engine.engine->player_status->reset_loudness.load(), 1);
}

TEST(LaneRef, ReadsEveryKindFromObjectsAndArrays) {
    // The kind may stand anywhere in an object, and keys that the kind does not use are ignored.
    // For an audio lane, leaving the effect out and giving null mean the same. In an array the
    // kind comes first and the fields follow in order.
    const struct {
        const char* json;
        project::LaneRef lane;
    } cases[] = {
        {R"({"kind":"track","track":2,"effect":"fx-1","param":"drive"})", project::TrackLaneRef{2, "fx-1", "drive"}},
        {R"({"param":"gain","kind":"audio","track":"a-1"})", project::AudioLaneRef{"a-1", std::nullopt, "gain"}},
        {R"({"kind":"audio","track":"a-1","effect":null,"param":"pan"})", project::AudioLaneRef{"a-1", std::nullopt, "pan"}},
        {R"(["send","t-1","b-2"])", project::SendLaneRef{"t-1", "b-2"}},
        {R"({"kind":"master","effect":"mix","param":"gain","bus":"ignored"})", project::MasterLaneRef{"mix", "gain"}},
    };
    for (const auto& c : cases) {
        auto lane = json::read_text<project::LaneRef>(c.json);
        ASSERT_TRUE(lane) << c.json << ": " << lane.error();
        EXPECT_EQ(*lane, c.lane) << c.json;
    }
    // A tab track's effect is required, so null is refused there although an audio lane accepts
    // it. The length reported for an array leaves out the kind: "send" with one id counts as 1 of
    // 2.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"kind":"track","track":-1,"effect":"fx-1","param":"x"})", "invalid value: integer `-1`, expected usize"},
        {R"({"kind":"track","effect":null,"track":1,"param":"x"})", "invalid type: null, expected a string"},
        {R"(["send","t-1"])", "invalid length 1, expected struct variant LaneRef::Send with 2 elements"},
        {R"({"track":1})", "missing field `kind`"},
    };
    for (const auto& [text, error] : refusals) {
        auto lane = json::read_text<project::LaneRef>(text);
        ASSERT_FALSE(lane) << text;
        // Only the beginning of the error is compared; whatever follows it is left open.
        EXPECT_EQ(lane.error().substr(0, std::string(error).size()), error) << text;
    }
}

}  // namespace
}  // namespace ortle::desktop::engine_commands_test
