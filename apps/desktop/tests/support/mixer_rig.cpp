/*
 * Runs mixer commands on an App with real Audio and document state, and checks tables of them. The
 * constructor puts its Audio state in place before the subsystems are installed; open() then
 * installs a document, and call() sends commands through the dispatcher. The accessors read the
 * document under its lock, which lets run_mixer_cases compare the project before and after a
 * command.
 */
#include "mixer_rig.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "app/document_names.hpp"
#include "document_commands.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "program/program.hpp"

namespace ortle::desktop::testing {

// scripted, midi and app are declared before audio, so they are ready for use in its initializer.
// When a test passes its own opener, Audio gets that one instead of the scripted one.
MixerRig::MixerRig(std::shared_ptr<EngineOpener> opener)
    : audio(app.states().manage<Audio>(
          fake_audio_services(temp.path, opener ? std::move(opener) : scripted, midi, nullptr))) {
    install_subsystems(app, commands);  // keeps the Audio state made above
}

// Shut down first, while the App, commands and dispatcher that are destroyed before the pool still
// exist.
MixerRig::~MixerRig() { pool.shut_down(); }

void MixerRig::open(core::Song song, project::Project project) {
    install_document(docs(), new_document_state(core::edit_session_from_song(std::move(song)), {}, {}, std::move(project)),
                     {});
    // Drops what installing the document emitted, so changed_events() counts from here.
    events.clear();
}

Outcome MixerRig::call(std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    // EXPECT does not stop the function, so a failed parse returns here before the payload is
    // dereferenced.
    if (!payload) return {};
    return call_and_wait(dispatcher, name, std::move(*payload));
}

audio::testing::FakeEngine& MixerRig::run_engine(audio::testing::FakeDevice device) {
    return run_fake_engine(*scripted, audio, std::move(device));
}

Docs& MixerRig::docs() { return *app.states().find<Docs>(); }

// Returns a copy made under the lock, so a test can keep it and compare it after later commands.
project::Project MixerRig::project() {
    auto guard = docs().lock();
    return (*guard)->project;
}

std::size_t MixerRig::undo_steps() {
    auto guard = docs().lock();
    return (*guard)->undo_stack.size();
}

std::size_t MixerRig::changed_events() const { return events.named("document-changed").size(); }



project::Bus test_bus(std::string id, std::string name, project::BusKind kind) {
    project::Bus b;
    b.id = std::move(id);
    b.name = std::move(name);
    b.kind = kind;
    return b;
}

project::AudioTrack test_audio_track(std::string id, std::string name) {
    project::AudioTrack t;
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}

project::MidiTrack test_midi_track(std::string id, std::string name) {
    project::MidiTrack t;
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}

project::BusSend test_send(std::string to, float level, std::vector<project::AudioAutomationPoint> points) {
    project::BusSend s;
    s.bus = std::move(to);
    s.level_db = level;
    s.automation = std::move(points);
    return s;
}

project::TrackGroup test_group(std::string id, std::vector<std::string> members, bool volume, bool mute, bool solo) {
    project::TrackGroup g;
    g.id = std::move(id);
    g.name = "G";
    g.members = std::move(members);
    g.link_volume = volume;
    g.link_mute = mute;
    g.link_solo = solo;
    return g;
}

// The lists are assigned, not appended to, so a-1 is the only audio track and sits at index 0.
project::Project mixer_project() {
    project::Project p = small_project();
    p.arrangement.buses = {test_bus("b-1", "Drums"), test_bus("b-2", "Verb", project::BusKind::Return)};
    p.arrangement.audio_tracks = {test_audio_track("a-1")};
    p.arrangement.midi_tracks = {test_midi_track("m-1")};
    return p;
}

void run_mixer_cases(const std::vector<MixerCase>& cases) {
    for (const MixerCase& c : cases) {
        SCOPED_TRACE(c.name);
        MixerRig rig;
        project::Project p = mixer_project();
        // Applied before the document is opened, so the change belongs to the starting state and
        // adds no undo step.
        if (c.given) c.given(p);
        rig.open(small_song(), p);
        const project::Project before = rig.project();
        const std::size_t undo = rig.undo_steps();
        const Outcome out = rig.call(c.command, c.args);
        EXPECT_EQ(out.ok, c.did != Did::Refused) << out.json;
        if (c.did == Did::Refused) {
            // The reply is JSON text, so the expected sentence is written as JSON too: Not found
            // is compared as "Not found", quotes included.
            EXPECT_EQ(out.json, json::write_compact(json::Value(c.reply)));
            EXPECT_EQ(rig.project(), before) << "a refusal changes nothing";
        }
        // With 0 steps before, a changed case must end at 1, an unchanged or refused one at 0.
        // Both counts are taken before the undo below.
        EXPECT_EQ(rig.undo_steps(), undo + (c.did == Did::Changed ? 1 : 0));
        EXPECT_EQ(rig.changed_events(), c.did == Did::Changed ? 1u : 0u);
        // Runs for unchanged cases too, but not for refusals, which were compared whole above.
        if (c.did != Did::Refused && c.check) c.check(rig.project());
        if (c.did == Did::Changed) {
            // ASSERT returns from the function, so a failed undo also ends the cases that follow.
            ASSERT_TRUE(rig.call("undo").ok);
            EXPECT_EQ(rig.project(), before) << "one undo step takes it all back";
        }
    }
}

}  // namespace ortle::desktop::testing
