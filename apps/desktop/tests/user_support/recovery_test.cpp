// Recovery snapshots on a driven clock: when a tick writes (the quiet period, the two-minute cap,
// a clock that goes back), what deletes the run's folder, the touch rule, the folder listing,
// discard's refusals, restore into a later run, and the clean exit that no late tick outlives.

#include "support/recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "app/document_names.hpp"
#include "dispatch/task_pool.hpp"
#include "document_fixture.hpp"
#include "fake_clock.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/document/history.hpp"
#include "ortle/project/container/project_file.hpp"
#include "program/program.hpp"
#include "recording_emitter.hpp"
#include "scratch_platform.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::recovery_test {
namespace {

namespace fs = std::filesystem;
using testing::DocumentFixture;
using testing::fret_edit;

// Nanoseconds in one second. Ticks and the fake clock count in integer nanoseconds, while the
// tests below speak in seconds.
constexpr std::int64_t kSecond = 1'000'000'000;

// The parent folders come first because an ofstream creates a file but not the folders above it,
// so one call can plant a whole entry.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The title goes in as it stands, with no JSON escaping, so callers must keep quotes and
// backslashes out of it.
std::string meta_json(std::string_view title, std::uint64_t saved_at) {
    return "{\"title\": \"" + std::string(title) + "\", \"originalPath\": null, \"savedAt\": " +
           std::to_string(saved_at) + ", \"app\": \"Tunvale 0.1.0\"}";
}

// A document with a recovery state over a scratch "Recovery" folder, run id "100-1".
struct RecoveryRig {
    // Must stay the first member: `dir` and `run` are built from `temp.path`, and members are
    // initialised in declaration order. It is also destroyed last, so the folder outlives the
    // state that refers to it.
    base::testing::TempFolder temp{"recovery"};
    DocumentFixture fixture;
    Recovery recovery;
    fs::path dir = temp.path / "Recovery";
    fs::path run = dir / "100-1";

    // Sets by hand the two fields that `init_recovery` fills in the real program. Nothing is
    // created on disk here, so a test can tell a folder made by a tick from one that was there
    // before.
    RecoveryRig() {
        auto fields = recovery.lock();
        fields->dir = dir;
        fields->run_id = "100-1";
    }
    void open(std::string title = "Riff", std::optional<std::string> path = "/songs/riff.kve") {
        core::Song song = core::testing::guitar_song(2, 4);
        song.title = std::move(title);
        fixture.open(std::move(song), {}, std::move(path));
    }
    // ASSERT_TRUE returns from this helper alone: a refused edit fails the test, but the caller's
    // next lines still run.
    void edit(std::uint64_t space = 0) { ASSERT_TRUE(fixture.edit({fret_edit(space, 3)})); }
    // Time is passed in, so no test here waits for it: 10 becomes 10,000,000,000 ns, and 9.999
    // falls about a millisecond short of that.
    void tick(double seconds) { autosave_snapshot(recovery, fixture.docs, static_cast<std::int64_t>(seconds * kSecond)); }
    // Asks for both files, since an entry is of use only as a pair; taking either one away makes
    // this false again.
    bool written() const { return fs::exists(run / "meta.json") && fs::exists(run / "snapshot.ortle"); }
    // Whether the tick wrote the snapshot; the files are removed afterwards so that the next
    // write shows (what the run holds, `last_saved`, stays).
    bool tick_writes(double seconds) {
        tick(seconds);
        const bool wrote = written();
        std::error_code ec;
        // Removing one file of the pair is enough to make `written()` false for the next tick. The
        // error_code overload keeps a failed removal from throwing, and after a tick that wrote
        // nothing there is simply no file to remove.
        fs::remove(run / "meta.json", ec);
        return wrote;
    }
};

// Drives the write rule with tables of ticks. A change is written once ten seconds have passed
// since the tick that saw the latest edit, or once two minutes have passed since the first
// unwritten one was seen.
TEST(Recovery, TicksWriteAfterAQuietSpellOrAtTheLatestAfterTwoMinutes) {
    struct Tick {
        double at;
        bool edit_before;
        bool writes;
    };
    struct Case {
        const char* name;
        std::vector<Tick> ticks;
    };
    std::vector<Tick> editing;  // an edit before every tick, 5 s apart: the cap writes at 120 s
    // Ticks at 0, 5, ... 115: an edit before each of them restarts the quiet spell, so it never
    // reaches ten seconds and none of the 24 may write.
    for (int s = 0; s < 120; s += 5) editing.push_back({double(s), true, false});
    // The change first seen at 0 is now 120 s old, so this tick writes although an edit came just
    // before it.
    editing.push_back({120, true, true});
    // The write at 120 starts the cap afresh: the new edit is first seen here and has to wait in
    // its turn.
    editing.push_back({125, true, false});
    // In "quiet" the tick at 15 stays silent because nothing changed after the write at 10. In
    // "clock goes back" the change is seen at 100 and the tick at 50 neither writes nor moves that
    // mark: 109 is still too early and 110 writes. Had the spell restarted at 50, the tick at 109
    // would have written.
    const std::vector<Case> cases = {
        {"quiet", {{0, true, false}, {5, false, false}, {9.999, false, false}, {10, false, true}, {15, false, false}}},
        // The quiet spell counts from the tick that first saw the change.
        {"seen late", {{3, true, false}, {8, false, false}, {12.5, false, false}, {13, false, true}}},
        {"edit restarts the spell", {{0, true, false}, {8, true, false}, {15, false, false}, {18, false, true}}},
        {"clock goes back", {{100, true, false}, {50, false, false}, {109, false, false}, {110, false, true}}},
        {"cap", editing},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that no remembered write, pending change or clock mark
        // carries over from the case before.
        RecoveryRig rig;
        rig.open();
        std::uint64_t space = 0;
        for (const Tick& t : c.ticks) {
            // A different space each time, so that an edit doesn't just set the same fret again
            // and leave the song unchanged. The longest case makes 26 edits, well below the 64 at
            // which the numbers wrap.
            if (t.edit_before) rig.edit(space++ % 64);
            EXPECT_EQ(rig.tick_writes(t.at), t.writes) << c.name << " at " << t.at;
        }
    }
}

TEST(Recovery, TheSnapshotHoldsTheSongAndItsMeta) {
    RecoveryRig rig;
    // The spaces around the title are there to be trimmed: the meta below must say "Riff".
    rig.open("  Riff  ");
    rig.edit(5);
    rig.tick(0);
    rig.tick(10);
    ASSERT_TRUE(rig.written());
    // The snapshot is a complete project file, so the ordinary project reader opens it without
    // help from the recovery code.
    auto opened = project::open_project(rig.run / "snapshot.ortle");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->song.tracks.size(), 2u);
    std::ifstream in(rig.run / "meta.json");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto meta = read_recovery_meta(text);
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->title, "Riff");
    EXPECT_EQ(meta->original_path, "/songs/riff.kve");
    EXPECT_EQ(meta->app, "Tunvale 0.1.0");
    // The saved time is wall-clock seconds, not the driven clock, which stands at 10 here.
    EXPECT_GT(meta->saved_at, 1'700'000'000u);
    // Reading the meta and writing it again gives the same bytes, so reader and writer agree on
    // names, order and layout. The next two checks pin that layout: two-space indents and no
    // newline after the closing brace.
    EXPECT_EQ(text, recovery_meta_text(*meta));
    EXPECT_EQ(text.substr(0, 20), "{\n  \"title\": \"Riff\",");
    EXPECT_EQ(text.back(), '}');
    // The name used while the meta is being written must be gone once the write is complete.
    EXPECT_FALSE(fs::exists(rig.run / "meta.json.saving"));
    // The document itself is as it was: still unsaved.
    EXPECT_EQ(document_change_probe(rig.fixture.docs).state, ChangeProbe::State::Unsaved);
}

TEST(Recovery, ANeverSavedUntitledSongIsCalledUntitled) {
    RecoveryRig rig;
    rig.open("", std::nullopt);
    rig.edit();
    rig.tick(0);
    rig.tick(10);
    // Listed under another run's id, because a run's own folder is left out of its list and
    // "100-1" would not show.
    const auto entries = list_recovery_entries(rig.dir, "other");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "Untitled");
    EXPECT_EQ(entries[0].original_path, std::nullopt);
    EXPECT_EQ(entries[0].id, "100-1");
}

TEST(Recovery, ACleanDocumentOrNoSongRemovesTheRunFolder) {
    RecoveryRig rig;
    rig.open();
    rig.edit();
    rig.tick(0);
    rig.tick(10);
    ASSERT_TRUE(rig.written());
    rig.fixture.mark_saved();
    // A clean document has nothing to recover, so the folder goes at once, with no quiet spell.
    // Left behind, it would be offered by a later run although the work is saved.
    rig.tick(15);
    EXPECT_FALSE(fs::exists(rig.run));
    // Unsaved again: written again after a quiet spell of its own.
    rig.edit(7);
    // This tick is the first to see the new edit, so the spell runs from 20 to 30. The folder must
    // not come back before there is something to put in it.
    rig.tick(20);
    EXPECT_FALSE(fs::exists(rig.run));
    rig.tick(30);
    EXPECT_TRUE(rig.written());
    // Undo back to the saved state is clean too.
    ASSERT_TRUE(undo(rig.fixture.docs));
    rig.tick(35);
    EXPECT_FALSE(fs::exists(rig.run));

    rig.edit(9);
    rig.tick(40);
    rig.tick(50);
    ASSERT_TRUE(rig.written());
    // Closes the song altogether, which is a different path from a song that is open and clean.
    rig.fixture.docs.lock()->reset();
    rig.tick(55);
    EXPECT_FALSE(fs::exists(rig.run));
    // A folder left by anything else is removed as well.
    fs::create_directories(rig.run);
    // No write was made since the removal at 55, so the tick has to look at the disk and not just
    // at what it remembers writing.
    rig.tick(60);
    EXPECT_FALSE(fs::exists(rig.run));
}

TEST(Recovery, AChangeTheHistoryCannotTakeBackIsWrittenToo) {
    RecoveryRig rig;
    rig.open();
    rig.edit();
    EXPECT_FALSE(rig.tick_writes(0));
    EXPECT_TRUE(rig.tick_writes(10));
    EXPECT_FALSE(rig.tick_writes(15));
    // A mixer move only touches the document: without the touch count in the key it would never
    // be written, and would be lost with a crash.
    touch_document(rig.fixture.docs);
    EXPECT_FALSE(rig.tick_writes(20));
    EXPECT_TRUE(rig.tick_writes(30));
    EXPECT_FALSE(rig.tick_writes(35));
}

TEST(Recovery, NoFolderSwitchesRecoveryOff) {
    RecoveryRig rig;
    rig.recovery.lock()->dir.reset();
    rig.open();
    rig.edit();
    rig.tick(0);
    rig.tick(10);
    EXPECT_FALSE(fs::exists(rig.dir));
    EXPECT_TRUE(recovery_list(rig.recovery).empty());
    // "1-2" names no entry either. Getting this sentence and not "No recovered song 1-2." shows
    // that the folder is checked before the id.
    EXPECT_EQ(recovery_discard(rig.recovery, "1-2").error(), "No recovery folder.");
    EXPECT_EQ(restore_recovery_entry(rig.recovery, rig.fixture.docs, "1-2").error(), "No recovery folder.");
}

TEST(Recovery, TheListLeavesOutThisRunAndWhatCannotBeRead) {
    RecoveryRig rig;
    // Plants one entry. Without a meta text no meta file is made; with `snapshot_file` false a
    // folder takes the snapshot's name, so the path exists but isn't a file. The text "zip" is no
    // archive, yet such entries are listed: the listing doesn't open snapshots.
    auto entry = [&](std::string id, std::optional<std::string> meta, bool snapshot_file = true) {
        const fs::path folder = rig.dir / id;
        fs::create_directories(folder);
        if (meta) write_file(folder / "meta.json", *meta);
        if (snapshot_file) write_file(folder / "snapshot.ortle", "zip");
        else fs::create_directories(folder / "snapshot.ortle");
    };
    EXPECT_TRUE(recovery_list(rig.recovery).empty());  // no folder yet
    entry("100-1", meta_json("mine", 900));              // this run's own
    EXPECT_TRUE(recovery_list(rig.recovery).empty());
    entry("10-5", meta_json("old", 10));
    entry("30-5", meta_json("newest", 30));
    entry("20-1", meta_json("tie a", 20));
    entry("20-2", meta_json("tie b", 20));
    entry("20-3", meta_json("tie c", 20));
    entry("no-meta", std::nullopt);
    entry("no-snapshot", meta_json("x", 40), false);
    fs::create_directories(rig.dir / "empty");
    entry("saved-at-text", "{\"title\": \"x\", \"savedAt\": \"40\", \"app\": \"Tunvale 0.1.0\"}");
    entry("no-app", "{\"title\": \"x\", \"savedAt\": 40}");
    entry("twice", "{\"title\": \"x\", \"title\": \"y\", \"savedAt\": 40, \"app\": \"a\"}");
    write_file(rig.dir / "plain-file", meta_json("x", 40));
    // Missing "originalPath" and other keys are fine.
    entry("sparse", "{\"title\": \"sparse\", \"savedAt\": 15, \"app\": \"Tunvale 0.2.0\", \"more\": [1]}");

    std::vector<std::string> ties;
    // The three ties share a saved time of 20 and must come in directory order. That order belongs
    // to the file system, so it is read here and not written down as 20-1, 20-2, 20-3.
    for (const auto& e : fs::directory_iterator(rig.dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("20-", 0) == 0) ties.push_back(name);
    }
    // Newest first: 30, the three at 20, then "sparse" at 15 and "10-5" at 10.
    std::vector<std::string> expected = {"30-5"};
    expected.insert(expected.end(), ties.begin(), ties.end());
    expected.push_back("sparse");
    expected.push_back("10-5");

    const auto listed = recovery_list(rig.recovery);
    std::vector<std::string> ids;
    for (const auto& e : listed) ids.push_back(e.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(listed.front(), (RecoveryEntry{"30-5", "newest", std::nullopt, 30, "Tunvale 0.1.0"}));
    // Index 4 is "sparse", after "30-5" and the three ties. It keeps the version from its own
    // meta, not that of the running program.
    EXPECT_EQ(listed[4].app, "Tunvale 0.2.0");
    EXPECT_EQ(json::write_compact(listed.front()),
              R"({"id":"30-5","title":"newest","originalPath":null,"savedAt":30,"app":"Tunvale 0.1.0"})");
}

TEST(Recovery, DiscardRefusesIdsThatNameNoEntry) {
    RecoveryRig rig;
    write_file(rig.dir / "100-1" / "meta.json", meta_json("mine", 1));
    write_file(rig.dir / "5-5" / "meta.json", meta_json("other", 1));
    write_file(rig.dir / "folder" / "meta.json" / "x", "");  // "meta.json" is a folder
    fs::create_directories(rig.dir / "bare");
    // Has a readable meta, so "../outside" would lead to a real entry if ids were joined to the
    // folder as paths; its refusal comes from the id's form.
    write_file(rig.temp.path / "outside" / "meta.json", meta_json("outside", 1));
    // The ids fail for different reasons (empty, this run's own, characters outside the id form,
    // no meta file, no folder), yet they get the same sentence with the id put in as given.
    // "5-5\n" differs from a real entry by the newline alone.
    for (const std::string id : {"", "100-1", "5.5", "5/5", "5\\5", "5 5", "..", "../outside", "bare", "folder",
                                 "gone", "5-5\n"}) {
        const auto refused = recovery_discard(rig.recovery, id);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error(), "No recovered song " + id + ".");
    }
    EXPECT_TRUE(fs::exists(rig.dir / "100-1"));
    EXPECT_TRUE(fs::exists(rig.temp.path / "outside" / "meta.json"));
    EXPECT_TRUE(fs::exists(rig.dir / "bare"));
    EXPECT_TRUE(recovery_discard(rig.recovery, "5-5"));
    EXPECT_FALSE(fs::exists(rig.dir / "5-5"));
}

TEST(Recovery, ALaterRunRestoresTheSnapshotAsAnUnsavedDocument) {
    // Stands for a run that ended without a clean exit, so its folder stays. It must live to the
    // end of the test, as its `temp` owns the folder that both runs use.
    RecoveryRig crashed;
    crashed.open("Riff", "/songs/riff.kve");
    crashed.edit(11);
    crashed.tick(0);
    crashed.tick(10);
    ASSERT_TRUE(crashed.written());
    const core::Song edited = crashed.fixture.with([](OpenDocument& d) { return d.song(); });

    // The next run shares the folder, under its own id.
    RecoveryRig next;
    {
        // The inner scope gives the lock back before the recovery calls below, which need the same
        // state. From here on `next.dir` and `next.run` still name the rig's own scratch folder,
        // which is why the test uses `own`.
        auto fields = next.recovery.lock();
        fields->dir = crashed.dir;
        fields->run_id = "200-2";
    }
    const fs::path own = crashed.dir / "200-2";
    write_file(own / "stale", "an older snapshot of this run");
    next.open("Other", "/songs/other.kve");
    const std::size_t events = next.fixture.emitter.events().size();
    // One entry, not two: "200-2" is this run's own folder and is left out.
    ASSERT_EQ(recovery_list(next.recovery).size(), 1u);

    const auto view = restore_recovery_entry(next.recovery, next.fixture.docs, "100-1");
    ASSERT_TRUE(view) << view.error();
    // Restored work exists in no saved file yet, so the document must be dirty, while its path is
    // that of the original so that a save goes back there.
    EXPECT_TRUE(view->status.dirty);
    EXPECT_EQ(view->status.path, "/songs/riff.kve");
    next.fixture.with([&](OpenDocument& d) {
        EXPECT_EQ(d.song().tracks, edited.tracks);
        EXPECT_EQ(d.song().title, "Riff");
        EXPECT_EQ(d.warnings, std::vector<std::string>{"Recovered unsaved changes to Riff \u2014 save to keep them."});
    });
    EXPECT_GT(next.fixture.emitter.events().size(), events);
    EXPECT_EQ(next.fixture.emitter.events().back().name, "document-changed");
    // The entry became this run's folder.
    EXPECT_FALSE(fs::exists(crashed.run));
    EXPECT_TRUE(fs::exists(own / "snapshot.ortle"));
    EXPECT_FALSE(fs::exists(own / "stale"));
    EXPECT_TRUE(recovery_list(next.recovery).empty());
    EXPECT_EQ(restore_recovery_entry(next.recovery, next.fixture.docs, "100-1").error(), "No recovered song 100-1.");
    // The folder "200-2" does hold a snapshot by now, but a run can't restore its own.
    EXPECT_EQ(restore_recovery_entry(next.recovery, next.fixture.docs, "200-2").error(), "No recovered song 200-2.");
}

TEST(Recovery, AnEntryThatCannotBeReadChangesNothing) {
    RecoveryRig rig;
    rig.open("Kept", "/songs/kept.kve");
    write_file(rig.dir / "1-1" / "meta.json", "{\"title\": \"x\", \"savedAt\": \"40\", \"app\": \"a\"}");
    write_file(rig.dir / "1-1" / "snapshot.ortle", "zip");
    write_file(rig.dir / "2-2" / "meta.json", meta_json("damaged", 3));
    write_file(rig.dir / "2-2" / "snapshot.ortle", "not a zip");
    write_file(rig.dir / "3-3" / "meta.json", meta_json("no snapshot", 3));
    write_file(rig.run / "meta.json", meta_json("this run", 3));
    struct Case {
        const char* id;
        const char* starts;
    };
    // Entry "1-1" has both a bad meta and a bad snapshot, and the meta's error is the one
    // reported, so the meta is read first. For "3-3" just the common opening is compared.
    for (const Case c : {Case{"1-1", "Could not read the recovered song: invalid type: string \"40\", expected u64"},
                         Case{"2-2", "Could not read the recovered song: not a Tunvale project"},
                         Case{"3-3", "Could not read the recovered song: "}}) {
        const auto refused = restore_recovery_entry(rig.recovery, rig.fixture.docs, c.id);
        ASSERT_FALSE(refused) << c.id;
        EXPECT_EQ(refused.error().substr(0, std::string_view(c.starts).size()), c.starts) << refused.error();
        // A failed restore keeps the entry, so the recovery data isn't lost with the attempt.
        EXPECT_TRUE(fs::exists(rig.dir / c.id / "meta.json"));
    }
    // A restore that succeeds replaces this run's folder, so the reading must have succeeded
    // before anything here is removed.
    EXPECT_TRUE(fs::exists(rig.run / "meta.json"));
    EXPECT_EQ(rig.fixture.with([](OpenDocument& d) { return d.song().title; }), "Kept");
}

TEST(Recovery, NoTickWritesAfterTheCleanExit) {
    RecoveryRig rig;
    rig.open();
    rig.edit();
    rig.tick(0);
    rig.tick(10);
    ASSERT_TRUE(rig.written());
    recovery_clean_exit(rig.recovery);
    EXPECT_FALSE(fs::exists(rig.run));
    EXPECT_TRUE(fs::exists(rig.dir));
    // A tick that was past its checks when the exit came removes what it wrote.
    rig.edit(3);
    // Without the exit these two ticks would see the edit at 20 and write it at 30.
    rig.tick(20);
    rig.tick(30);
    EXPECT_FALSE(fs::exists(rig.run));
    EXPECT_FALSE(rig.recovery.begin_tick());
}

TEST(Recovery, TheLoopTicksEveryFiveSecondsUntilStopped) {
    RecoveryRig rig;
    base::testing::FakeClock clock;
    rig.open();
    rig.edit();
    // The thread holds references to the rig and the clock, so it has to be joined before they go
    // out of scope.
    std::thread loop([&] { autosave_loop(rig.recovery, rig.fixture.docs, clock); });
    // The first tick comes 5 s in and sees the change; the one 10 s after it writes: never
    // before 15 s on the loop's clock.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        // Read before the check for files: as the clock can't move in between, a snapshot found
        // next was written at this time or earlier, and a write that came too soon can't hide
        // behind a later reading.
        const std::int64_t at = clock.now_ns();  // only this thread moves the clock
        if (rig.written()) {
            EXPECT_GE(at, 15 * kSecond);
            break;
        }
        // Small steps with a short real pause give the other thread time to wake and tick near the
        // right moment. Fifteen seconds take 60 steps, about an eighth of a second of real time;
        // the 60 s limit is for a slow machine.
        clock.advance(kSecond / 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(rig.written());
    // Ends the loop as well as removing the folder; the join would otherwise wait for a loop that
    // goes on.
    recovery_clean_exit(rig.recovery);
    loop.join();
    EXPECT_FALSE(fs::exists(rig.run));
}

TEST(Recovery, TheProgramsStepsFillTheStateAndRemoveTheRunFolder) {
    base::testing::TempFolder temp("recovery-program");
    testing::RecordingEmitter emitter;
    TaskPool pool(2, 2, "test");
    {
        Program program(emitter, pool, testing::scratch_platform(temp.path));
        App& app = program.app();
        init_recovery(app);
        Recovery& recovery = *app.states().find<Recovery>();
        fs::path run;
        {
            auto fields = recovery.lock();
            ASSERT_TRUE(fields->dir);
            EXPECT_EQ(*fields->dir, temp.path / "data" / "com.nadrel.tunvale" / "Recovery");
            EXPECT_TRUE(fields->run_id.ends_with("-" + std::to_string(::getpid())));
            // `stoll` stops at the dash, so this reads the seconds in front of the process id.
            EXPECT_GT(std::stoll(fields->run_id), 1'700'000'000);
            run = *fields->dir / fields->run_id;
        }
        EXPECT_FALSE(fs::exists(run));  // nothing is made at start
        // A second claim is refused, which shows that `init_recovery` has already started the one
        // loop a state may have.
        EXPECT_FALSE(recovery.claim_loop());  // the loop runs
        // Planted by hand, since no song is open and no tick would write; the exit has to remove
        // the folder whoever filled it.
        write_file(run / "meta.json", meta_json("mine", 1));
        recovery_clean_exit(app);
        EXPECT_FALSE(fs::exists(run));
    }
    pool.shut_down();
}

TEST(Recovery, RunIdsAreSecondsAndProcess) {
    EXPECT_EQ(recovery_run_id(1766250000, 4242), "1766250000-4242");
    // A clock set before 1970 gives negative seconds; they become 0, so the id doesn't start with
    // a dash.
    EXPECT_EQ(recovery_run_id(-5, 7), "0-7");
}

}  // namespace
}  // namespace ortle::desktop::recovery_test
