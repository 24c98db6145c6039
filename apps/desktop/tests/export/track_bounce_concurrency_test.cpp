// A bounce whose document is edited while it renders: another thread renames the source audio
// track and then removes it, under Docs, while the render (which holds no lock) is held in its
// first progress report. The bounce still adds its track, named as the source was when it
// started, and finds no source left to mute (the new track, which may take the freed id, is
// not muted).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "commands/export/bounce_commands.hpp"
#include "export/export_cancel.hpp"
#include "fake_neighbours.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "recording_rig.hpp"
#include "scratch_platform.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::track_bounce_concurrency_test {
namespace {

// Lets the editor in at the first progress report and waits until it is done.
class EditingEmitter final : public EventEmitter {
public:
    void emit(std::string_view name, std::string) override {
        if (name != "export-progress" || reached.exchange(true)) return;
        while (!edited.load()) std::this_thread::yield();
    }
    std::atomic<bool> reached{false};
    std::atomic<bool> edited{false};
};

TEST(TrackBounceConcurrency, TheSourceIsEditedDuringTheRender) {
    auto lanes = std::make_shared<testing::FakeLanes>();
    lanes->adjust = [](AudioLanePlan& plan) {
        if (!plan.lanes.empty())
            plan.lanes[0].clips = {EngineLaneClip{std::make_shared<const std::vector<float>>(48000, 0.25f), 0.0, 1.0, 1}};
    };
    testing::RecordingRig rig(lanes);
    Docs& docs = *rig.app.states().find<Docs>();
    project::Project p;
    project::AudioTrack vox;
    vox.id = "a-1";
    vox.name = "Vox";
    p.arrangement.audio_tracks.push_back(vox);
    core::testing::SongBuilder builder;
    builder.bars(1, 16).guitar();
    install_document(docs, new_document_state(core::edit_session_from_song(builder.build()),
                                              (rig.temp.path / "Song.tnv").string(), {}, std::move(p)),
                     {});

    EditingEmitter emitter;
    App side(emitter, testing::scratch_platform(rig.temp.path));
    std::thread editor([&] {
        while (!emitter.reached.load()) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            auto guard = docs.lock();
            (*guard)->project.arrangement.audio_tracks.at(0).name = "Vox " + std::to_string(i);
        }
        {
            auto guard = docs.lock();
            (*guard)->project.arrangement.audio_tracks.clear();
        }
        emitter.edited.store(true);
    });
    ExportCancel& cancel = *rig.app.states().find<ExportCancel>();
    auto bounced = bounce_track(side, docs, rig.audio, cancel, "a-1", true);
    editor.join();
    ASSERT_TRUE(bounced) << bounced.error();
    EXPECT_GT(bounced->seconds, 0.9);
    auto guard = docs.lock();
    const auto& tracks = (*guard)->project.arrangement.audio_tracks;
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].id, bounced->track);
    EXPECT_EQ(tracks[0].name, "Vox (bounced)");
    EXPECT_FALSE(tracks[0].mix.mute);
}

}  // namespace
}  // namespace ortle::desktop::track_bounce_concurrency_test
