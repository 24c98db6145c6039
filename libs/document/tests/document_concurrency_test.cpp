// Installations and edits from several threads: the audio side always ends on the document that
// Docs holds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "document_rig.hpp"
#include "ortle/base/format.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

// Neighbouring rounds differ in track count, from 1 to 3: thread 1 in round 4 gives 1 + 5 % 3 = 3.
// The title names thread and round, so a song left over from another installation cannot pass for
// the expected one.
core::Song song_of_round(int thread, int round) {
    core::Song song = core::testing::guitar_song(1 + static_cast<std::size_t>((thread + round) % 3), 2);
    song.title = base::fill("song {} {}", thread, round);
    return song;
}

// Makes one set-up per track of the song, which must have at least one track because the first
// set-up gets the capo and the plug-in effect.
project::Project project_of_round(const core::Song& song, int round) {
    project::Project p;
    p.tracks.resize(song.tracks.size());
    p.tracks[0].capo = static_cast<std::uint8_t>(round % 4);
    p.tracks[0].effects = {plugin_effect("fx-1")};
    return p;
}

}  // namespace

TEST(DocumentConcurrency, TheEngineEndsOnTheOpenDocument) {
    constexpr int kRounds = 60;
    constexpr int kInstallers = 2;
    constexpr int kEditors = 3;
    for (int round = 0; round < kRounds; ++round) {
        DocumentRig f;
        f.open(core::testing::guitar_song(1, 2));
        // Widens the window between an installation's engine steps and its swap.
        f.audio.on_load_new_song([] {
            for (int i = 0; i < 20; ++i) std::this_thread::yield();
        });
        // The threads spin on this flag until all of them have been created, so that installations
        // and edits overlap.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kInstallers; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 3; ++i) {
                    core::Song song = song_of_round(t, round * 3 + i);
                    // The project is sized from the song, so it has to be built before the song is
                    // moved into the session.
                    project::Project p = project_of_round(song, round + i);
                    install_document(f.docs,
                                     new_document_state(core::edit_session_from_song(std::move(song)), {}, {},
                                                        std::move(p)),
                                     {i % 2 == 0, i == 1});
                }
            });
        }
        for (int t = 0; t < kEditors; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 6; ++i) {
                    // Steps 2 and 5 undo, the others edit. Results are dropped because an undo may
                    // find nothing to take back once an installation has replaced the document.
                    if (i % 3 == 2) (void)undo(f.docs);
                    else (void)f.edit({fret_edit(static_cast<std::uint64_t>(i), static_cast<std::uint8_t>(t + 1))});
                }
            });
        }
        go.store(true);
        for (std::thread& th : threads) th.join();

        // Read after the joins, when nothing changes the document any more. The engine is compared
        // with the copy made from song and set-ups, not with the bare song.
        const core::Song expected = f.with([](OpenDocument& d) { return engine_song_copy(d.song(), d.project.tracks); });
        ASSERT_EQ(f.audio.last_song(), expected) << "round " << round;
        const std::size_t midi_and_tabs = f.with([](OpenDocument& d) { return d.song().tracks.size(); });
        EXPECT_EQ(f.audio.last_automation().size(), midi_and_tabs) << "round " << round;
        // The slots last released were released for the open document's keys.
        const std::vector<std::string> slot_calls = f.slots.calls();
        // Reading the first effect's plug-in relies on the last installed project having one, as
        // each project from project_of_round does.
        const std::string key = f.with([](OpenDocument& d) {
            return d.project.tracks[0].effects[0].plugin->state.value_or("");
        });
        // Walks back from the newest call. If saved states were handed over after the last
        // release, there is no release for the open document to compare, so the search stops.
        for (auto it = slot_calls.rbegin(); it != slot_calls.rend(); ++it) {
            if (it->starts_with("hand_over_saved_states")) break;
            if (it->starts_with("release_unused_slots")) {
                EXPECT_EQ(*it, "release_unused_slots(" + key + ")") << "round " << round;
                break;
            }
        }
    }
}
