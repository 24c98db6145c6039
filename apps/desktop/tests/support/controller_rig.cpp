/*
 * Sets up a ready controller world and drives it. The constructor builds the states in member
 * order, installs a document, marks it saved, gives the audio core its lanes and clears the
 * records, so a test sees what its own calls cause. After that, call() goes through the dispatcher
 * and act() applies an action directly, while mixes() and lane() read the result back from the
 * audio core.
 */
#include "controller_rig.hpp"

#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "controllers/controller_commands.hpp"
#include "controllers/target_actions.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

namespace ortle::desktop::testing {

project::EffectSpec controller_effect(std::string id, std::string kind, std::map<std::string, float> params) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = std::move(kind);
    e.params = std::move(params);
    return e;
}

std::vector<EffectInfo> controller_test_catalogue() {
    EffectInfo eq{"eq.test", "EQ", "Tone", "", {}};
    eq.params = {ParamSpec{"gain", "Gain", -12.0f, 12.0f, 0.0f, "dB", {}, "knob"},
                 ParamSpec{"freq", "Freq", 20.0f, 20020.0f, 1000.0f, "Hz", {}, "knob"}};
    EffectInfo empty{"none.test", "Nothing", "Tone", "", {}};
    return {eq, empty};
}

// The application manages the Audio state and audio only refers to it. The members temp, opener
// and app_ are declared before audio because its initialiser uses them.
ControllerRig::World::World()
    : audio(app_.states().manage<Audio>(fake_audio_services(temp.path, opener, kept_midi_ports(), nullptr))) {}

ControllerRig::ControllerRig()
    : docs(fake.app().states().manage<Docs>(
          DocumentEngine::Parts{fake.audio, slots, crash, [] { return controller_test_catalogue(); }, "/unsaved"})),
      engine(run_fake_engine(*fake.opener, fake.audio)),
      ports(std::make_shared<audio::testing::FakeMidiPorts>(
          audio::testing::FakeMidiPortsSpec{.inputs = {"Pads", "Faders"}})),
      controllers(fake.app().states().manage<Controllers>(ports, folder.path / "data" / "controllers.json")),
      focused(fake.app().states().manage<FocusedDevice>()) {
    send_document_events(fake.app(), docs);
    core::testing::SongBuilder builder;
    builder.bars(2, 16).guitar().bass();
    core::Song song = builder.build();
    song.tracks[0].volume = 80;
    song.tracks[1].volume = 70;
    project::Project p;
    p.tracks.resize(2);
    p.tracks[0].id = "t-1";
    p.tracks[0].effects = {controller_effect("fx-1", "eq.test", {{"gain", 0.0f}}), controller_effect("fx-2", "plugin")};
    p.tracks[1].id = "t-2";
    p.arrangement.audio_tracks.resize(2);
    p.arrangement.audio_tracks[0].id = "a-1";
    p.arrangement.audio_tracks[1].id = "a-2";
    p.arrangement.midi_tracks.resize(2);
    p.arrangement.midi_tracks[0].id = "m-1";
    p.arrangement.midi_tracks[0].mix.volume = 90;
    p.arrangement.midi_tracks[1].id = "m-2";
    p.arrangement.midi_tracks[1].effects = {controller_effect("fx-9", "none.test"),
                                            controller_effect("fx-8", "gone.kind"),
                                            controller_effect("fx-7", "eq.test")};
    p.arrangement.groups.push_back(project::TrackGroup{"g-1", "Group", {}, {"a-2"}, false, false, false, -6.0f});
    OpenDocument record =
        new_document_state(core::edit_session_from_song(std::move(song)), std::string("/s.kve"), {}, std::move(p));
    (void)install_document(docs, std::move(record), {});
    {
        // The document counts as saved when saved_change equals its current change number. The
        // block lets go of the document lock before the audio core is locked below.
        auto guard = docs.lock();
        (*guard)->saved_change = (*guard)->change;
        (*guard)->touched = false;
    }
    // The lanes are set by hand, two like the document's audio tracks, so lane(0) and lane(1)
    // exist and lane(2) throws from at().
    auto lanes = std::make_shared<audio::AudioTrackSet>();
    lanes->tracks.resize(2);
    fake.audio.core.lock()->audio_lanes = lanes;
    // The mixes, the engine's commands and the events are emptied only now, after the document and
    // the lanes are in place, so that nothing from the set-up shows in a test's records.
    fake.audio.core.lock()->track_mixes.clear();
    (void)engine.take_commands();
    fake.events.clear();
    register_controller_commands(fake.app(), commands, ports);
}

ControllerRig::~ControllerRig() {
    // The controllers' threads stop first, then the pool, and both while the application, the
    // document and the dispatcher still exist, since members are destroyed after this body.
    controllers.stop_threads();
    pool.shut_down();
}

Outcome ControllerRig::call(std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    return call_and_wait(dispatcher, name, std::move(*payload));
}

base::Result<void> ControllerRig::act(Target target, std::optional<float> value) {
    return apply_controller_action(fake.app(), ControllerAction{std::move(target), value});
}

// The temporary lock lasts to the end of the full expression, so the copy is made under it and the
// test holds no lock afterwards.
std::vector<MixEntry> ControllerRig::mixes() { return fake.audio.core.lock()->track_mixes; }

audio::AudioTrackEntry ControllerRig::lane(std::size_t j) { return fake.audio.core.lock()->audio_lanes->tracks.at(j); }

}  // namespace ortle::desktop::testing
