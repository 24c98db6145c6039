// The engine's timeline after each edit of the open document: what the push builds from the
// tracks it kept of the build before equals what a whole build of the same document gives, for
// edits of one track, of the bars, of the track list, of the tempo, of the repeats, and undo;
// and each of its two Timelines equals that order's Timeline built on its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_audio.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "song_builder.hpp"

namespace ortle::desktop {
namespace {

// Docs over a real audio state (no device), as the program has them.
struct Open {
    testing::FakeAudio fake;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs{DocumentEngine::Parts{fake.audio, slots, crash, {}, fake.temp.path / "unsaved"}};

    void install(core::Song song, project::Project project) {
        install_document(docs, new_document_state(core::edit_session_from_song(std::move(song)), {}, {}, std::move(project)),
                         {});
    }
    // The timeline the audio side holds, with the generation left aside.
    audio::TimelinePair timeline() {
        audio::TimelinePair pair = *fake.audio.core.lock()->timeline;
        pair.generation = 0;
        return pair;
    }
};

// Three tracks of four bars with frets, bends, a pan change and a tempo change on track 2.
core::Song start_song() {
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(100).guitar().bass().guitar();
    for (std::uint32_t s = 0; s < 64; s += 2) builder.fret(0, s, s % 6, static_cast<std::uint8_t>(s % 12));
    for (std::uint32_t s = 1; s < 64; s += 4) builder.fret(1, s, s % 4, 3);
    for (std::uint32_t s = 0; s < 64; s += 3) builder.fret(2, s, 2, 5);
    builder.letter(0, 3, 1, 'b').letter(2, 7, 2, 'b').effect(1, 8, core::EffectKind::Pan, 30);
    builder.effect(2, 20, core::EffectKind::Tempo, 140);
    return builder.build();
}

// The document's song and project installed in a document of their own: its timeline is built
// whole.
audio::TimelinePair whole_timeline(Docs& docs) {
    auto guard = docs.lock();
    const OpenDocument& d = **guard;
    Open fresh;
    fresh.install(d.song(), d.project);
    return fresh.timeline();
}

// Each Timeline of the song built on its own, in its order (the set-ups here leave the song as
// the engine gets it, and there is no automation).
audio::Timeline one_timeline(Docs& docs, bool written) {
    auto guard = docs.lock();
    const core::Song& song = (*guard)->song();
    audio::Timeline timeline = audio::timeline_from_song(song, written, {});
    audio::set_track_lanes(timeline, song, {});
    return timeline;
}

TEST(EditTimeline, AfterEveryEditThePushedTimelineIsTheWholeBuildsOne) {
    const struct Step {
        const char* name;
        const char* edits;  // none: an undo
    } steps[] = {
        {"a note", R"([{"op":"setNote","track":1,"space":5,"string":1,"value":{"fret":9}}])"},
        {"a note on another track", R"([{"op":"setNote","track":0,"space":6,"string":0,"value":{"fret":2}}])"},
        {"a bar inserted", R"([{"op":"insertSpaces","tracks":[0,1,2],"at":16,"count":16},)"
                           R"({"op":"shiftBarLines","at":15,"count":16},{"op":"addBarLine","space":16}])"},
        {"a track added", R"([{"op":"addTrack","kind":{"type":"bass","strings":4},"after":0}])"},
        {"a note on the added track", R"([{"op":"setNote","track":1,"space":2,"string":0,"value":{"fret":4}}])"},
        {"the song's tempo", R"([{"op":"setTempo","bpm":132}])"},
        {"a tempo change on a track", R"([{"op":"setTrackEffect","track":0,"space":40,"kind":"tempo","value":90}])"},
        {"undo", nullptr},
        {"a repeat closed", R"([{"op":"setBarLine","space":32,"double":false,"openRepeat":false,"closeRepeat":2}])"},
        {"a note inside the repeat", R"([{"op":"setNote","track":2,"space":20,"string":3,"value":{"fret":7}}])"},
        {"bars added after the repeat", R"([{"op":"addBars","count":2,"spaces":16}])"},
        {"undo", nullptr},
        {"undo", nullptr},
        {"a track moved", R"([{"op":"moveTrack","from":3,"to":0}])"},
        {"a track deleted", R"([{"op":"deleteTrack","track":1}])"},
        {"undo", nullptr},
    };
    Open open;
    open.install(start_song(), {});
    ASSERT_EQ(open.timeline(), whole_timeline(open.docs));
    for (const Step& step : steps) {
        if (step.edits == nullptr) {
            ASSERT_TRUE(undo(open.docs)) << step.name;
        } else {
            auto ops = core::editjson::read_edit_json_list_text(step.edits);
            ASSERT_TRUE(ops) << step.name << ": " << ops.error();
            auto view = apply_edit_json(open.docs, std::move(*ops));
            ASSERT_TRUE(view) << step.name << ": " << view.error();
        }
        const audio::TimelinePair pushed = open.timeline();
        EXPECT_EQ(pushed, whole_timeline(open.docs)) << step.name;
        EXPECT_EQ(pushed.main, one_timeline(open.docs, false)) << step.name;
        EXPECT_EQ(pushed.written, one_timeline(open.docs, true)) << step.name;
    }
}

}  // namespace
}  // namespace ortle::desktop
