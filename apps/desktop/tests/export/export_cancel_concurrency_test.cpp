// Renders on several threads at once: one cancel_export stops an export and a bounce that both
// run, and two exports into one folder at the same moment each get a file of their own.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "app/document_names.hpp"
#include "export/bounce_job.hpp"
#include "export/export_cancel.hpp"
#include "export/export_job.hpp"
#include "export/export_render.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/json.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::export_cancel_concurrency_test {
namespace {

namespace fs = std::filesystem;

// Fixture that each test here builds once on its own thread and then shares by reference with its
// render threads. The constructor installs the song and the SoundFont before a render can start,
// and cancel() and job() read from the same app states as the installed document.
struct Rig {
    Rig() {
        core::testing::SongBuilder builder;
        builder.bars(2, 16).tempo(120).guitar();
        for (std::uint32_t space = 0; space < 32; space += 2) builder.fret(0, space, 0, 3);
        // The expected names in the second test begin with "Song", the stem of this path.
        install_document(*rig.app.states().find<Docs>(),
                         new_document_state(core::edit_session_from_song(builder.build()),
                                            (rig.temp.path / "Song.tnv").string(), {}, project::Project{}),
                         {});
        auto font = audio::load_soundfont("/usr/share/sounds/sf2/FluidR3_GM.sf2");
        EXPECT_TRUE(font) << font.error();
        // EXPECT_TRUE records a failed load but lets the constructor go on, so the result may only
        // be dereferenced behind this check.
        if (font) rig.audio.core.lock()->soundfont = *font;
    }
    ExportCancel& cancel() { return *rig.app.states().find<ExportCancel>(); }
    // Prepares a mix export into "out" below the temporary folder. It returns a value, which rules
    // out ASSERT; a failed preparation therefore marks the test as failed and yields an empty job.
    ExportJob job() {
        ExportRequest request;
        request.folder = (rig.temp.path / "out").string();
        request.what = "mix";
        auto job = prepare_export(*rig.app.states().find<Docs>(), rig.audio, request);
        EXPECT_TRUE(job) << job.error();
        return job ? std::move(*job) : ExportJob{};
    }
    testing::RecordingRig rig;
};

// Holds a render in its first progress report until its flag is raised.
void wait_for(const std::atomic<bool>& flag, std::atomic<int>& arrived, bool& first) {
    // Only the first report may block. The bool is a local of the rendering thread, so it needs no
    // atomic, while the counter is shared by both threads.
    if (!first) return;
    first = false;
    // Counted before the spin: the main thread cancels only once two arrivals are in, and the flag
    // rises only through that cancel. Counting after the spin would leave both sides waiting for
    // each other.
    arrived.fetch_add(1);
    while (!flag.load()) std::this_thread::yield();
}

TEST(ExportCancelConcurrency, OneCancelStopsAnExportAndABounce) {
    Rig s;
    std::atomic<int> arrived{0};
    // Starts as a failure, so an export that assigned nothing would be reported as "not run".
    base::Result<ExportResult> exported = base::fail(std::string("not run"));
    bool bounce_cancelled = false;
    std::thread exporter([&] {
        // The flag exists before the render makes its first report, so by the time this thread is
        // counted as arrived, cancel_all has a flag to raise.
        const auto flag = s.cancel().start_render();
        bool first = true;
        exported = render_export([&](const ExportProgress&) { wait_for(*flag, arrived, first); }, s.rig.audio, s.job(),
                                 *flag);
    });
    std::thread bouncer([&] {
        auto setup = render_offline(s.rig.audio);
        ASSERT_TRUE(setup) << setup.error();
        BounceTarget target{0, std::nullopt, false};
        auto job = prepare_bounce_render(std::move(*setup), target);
        ASSERT_TRUE(job) << job.error();
        const auto flag = s.cancel().start_render();
        bool first = true;
        const BounceRender render =
            render_bounce(std::move(*job), s.rig.audio, *flag, [&](double) { wait_for(*flag, arrived, first); });
        bounce_cancelled = !render.samples && render.samples.error() == "cancelled";
    });
    while (arrived.load() < 2) std::this_thread::yield();
    // Both renders are now held inside their first report, each on its own flag. The joins return
    // only if this one call raises both flags.
    s.cancel().cancel_all();
    exporter.join();
    bouncer.join();
    ASSERT_TRUE(exported) << exported.error();
    // The two jobs report a cancel differently: the export succeeds with cancelled set and no
    // files, the bounce fails with the error "cancelled".
    EXPECT_TRUE(exported->cancelled);
    EXPECT_TRUE(exported->files.empty());
    EXPECT_TRUE(bounce_cancelled);
    // A render started after the cancel has a flag of its own.
    EXPECT_FALSE(s.cancel().start_render()->load());
}

TEST(ExportCancelConcurrency, TwoExportsIntoOneFolderOverwriteNothing) {
    Rig s;
    std::atomic<bool> never{false};
    base::Result<ExportResult> a = base::fail(std::string("not run"));
    base::Result<ExportResult> b = base::fail(std::string("not run"));
    // s.job() is evaluated inside the lambda, so preparing the exports can overlap as well as
    // rendering them.
    std::thread first([&] { a = render_export({}, s.rig.audio, s.job(), never); });
    std::thread second([&] { b = render_export({}, s.rig.audio, s.job(), never); });
    first.join();
    second.join();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->files.size(), 1u);
    ASSERT_EQ(b->files.size(), 1u);
    // A set, because either thread may win the plain name. Two equal paths would collapse into one
    // element and fail the comparison.
    const std::set<std::string> paths{a->files[0].path, b->files[0].path};
    const fs::path out = s.rig.temp.path / "out";
    EXPECT_EQ(paths, (std::set<std::string>{(out / "Song - Mix.wav").string(), (out / "Song - Mix (2).wav").string()}));
    std::size_t entries = 0;
    // Adds 1 for a regular file and 0 for anything else, so a leftover working file beside the two
    // results would raise the count to 3.
    for (const auto& entry : fs::directory_iterator(out)) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace ortle::desktop::export_cancel_concurrency_test
