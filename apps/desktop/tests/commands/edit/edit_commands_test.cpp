// The edit path and its commands: `edit` through the dispatcher (all or none, no change no step,
// the merge rule over the other editing commands, 50 steps, the engine push and
// `document-changed`), the project follow-up and a shared session that refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "song_builder.hpp"

namespace edit_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using core::testing::SongBuilder;

namespace {

// The quotation marks inside the raw string are part of the value, because a refusal arrives as
// JSON text. The other expected replies carry them for the same reason.
const char* const kNoSong = R"("No song is open.")";

// Builds one operation as JSON text, with tracks, spaces and strings counted from 0. For example
// set_note(0, 1, 2) gives {"op":"setNote","track":0,"space":1,"string":0,"value":{"fret":2}}.
// Several operations are joined by the caller with commas.
std::string set_note(int track, int space, int fret, int string = 0) {
    return R"({"op":"setNote","track":)" + std::to_string(track) + R"(,"space":)" + std::to_string(space) +
           R"(,"string":)" + std::to_string(string) + R"(,"value":{"fret":)" + std::to_string(fret) + "}}";
}

// Wraps a comma-separated list of operations, which may be empty, into the arguments of `edit`.
// The merge text is pasted in as raw JSON, so callers pass "true" or leave it at null.
std::string edit_args(const std::string& ops, const char* merge = "null") {
    return R"({"edits":[)" + ops + R"(],"merge":)" + merge + "}";
}

// Reads a cell of the open document inside `with` and hands back a copy, so nothing refers into
// the document afterwards. A track index past the end throws from `at`.
core::NoteValue cell(DocumentFixture& f, std::size_t track, std::uint32_t space, std::uint8_t string = 0) {
    return f.with([&](OpenDocument& d) { return core::testing::cell_at(d.song().tracks.at(track), space, string); });
}

core::NoteValue fret(std::uint8_t n) { return core::NoteValue::Fret{n}; }

// A shared session whose own song takes every edit but those whose position in the stream of
// edits it is handed is listed as refused.
class RefusingSession final : public SharedSessionLink {
public:
    // The refused positions count from 0 over the whole life of the link, not per command. A test
    // that needs a fresh count makes a new link.
    RefusingSession(core::Song song, std::vector<std::size_t> refused) : song_(std::move(song)), refused_(std::move(refused)) {}
    base::Result<void> undo_own_change(OpenDocument&) override { return base::fail(std::string("not here")); }
    // Takes the next position before deciding, so a refused edit uses up a position too. With
    // position 1 refused, two edits leave `seen` at 2 and `queued` at 1. An edit the core rejects
    // is likewise seen but not queued.
    base::Result<void> record_local_edit(const core::Edit& edit) override {
        const std::size_t n = seen++;
        if (std::find(refused_.begin(), refused_.end(), n) != refused_.end())
            return base::fail(std::string("no longer there: track 9"));
        if (auto applied = core::apply_edit_to_song(song_, edit); !applied) return base::fail("invalid change: " + applied.error());
        ++queued;
        return {};
    }
    const core::Song& session_song() const override { return song_; }
    // Public so that a test can tell how many edits were offered, as against how many were taken.
    std::size_t seen = 0;
    std::size_t queued = 0;
    // Starts as a copy of the song given and changes with each edit taken, which lets a test
    // compare it with the document's song.
    core::Song song_;

private:
    std::vector<std::size_t> refused_;
};

}  // namespace

TEST(EditCommand, NothingChangedMeansNoStepNoRevisionNoEvent) {
    DocumentFixture f;
    DocumentCommands c(f);
    // Before a song is opened even an empty list is refused, so the lack of a document is reported
    // ahead of there being nothing to do.
    EXPECT_EQ(c.call("edit", edit_args("")), (Outcome{false, kNoSong}));
    f.open(small_song(), small_project());
    // Makes the one step that the merging edits below could join. The baselines are read after it,
    // so its own step, event and push are not counted against the cases.
    ASSERT_TRUE(c.call("edit", edit_args(set_note(0, 1, 2))).ok);
    const Counts before = counts(f);
    const std::size_t events = changed_events(f);
    const std::size_t pushes = song_pushes(f);

    struct Case {
        const char* name;
        std::string ops;
        bool ok;
        std::string reply;
    };
    // The tempo case puts a valid edit on each side of a refused one, since 20 is under the lower
    // limit of 30. The mute case fails on reading the note value instead. The last case sends
    // index 3 and is told "No track 4." because messages count from 1.
    const Case cases[] = {
        {"an empty list", "", true, ""},
        {"edits that cancel out", set_note(1, 3, 9) + "," + R"({"op":"setNote","track":1,"space":3,"string":0,"value":"empty"})",
         true, ""},
        {"a refused second edit", set_note(0, 2, 4) + R"(,{"op":"setTempo","bpm":20},)" + set_note(0, 3, 4), false,
         R"("Tempo must be 30–500 BPM.")"},
        {"a refused conversion", set_note(0, 2, 4) + R"(,{"op":"setNote","track":0,"space":0,"string":0,"value":"mute"})",
         false, R"("Unknown note value \"mute\".")"},
        {"a track past the last", R"({"op":"deleteTrack","track":3})", false, R"("No track 4.")"},
    };
    for (const Case& k : cases) {
        // Merging is on for each case. A change recorded by mistake could then join the first step
        // and leave the undo count as it was, which is why the change count and the stamp are
        // compared as well.
        const Outcome out = c.call("edit", edit_args(k.ops, "true"));
        EXPECT_EQ(out.ok, k.ok) << k.name << ": " << out.json;
        if (!k.ok) {
            EXPECT_EQ(out.json, k.reply) << k.name;
        }
        const Counts now = counts(f);
        EXPECT_EQ(now.undo, before.undo) << k.name;
        EXPECT_EQ(now.change, before.change) << k.name;
        EXPECT_EQ(now.stamp, before.stamp) << k.name;
        EXPECT_TRUE(now.joinable) << k.name << ": the mark stays";
        EXPECT_EQ(changed_events(f), events) << k.name;
        EXPECT_EQ(song_pushes(f), pushes) << k.name << ": the engine hears nothing";
        // Space 2 is where the two lists with a refused edit first write fret 4. An empty cell
        // shows that the valid edit ahead of the refusal was not kept.
        EXPECT_EQ(cell(f, 0, 2), core::NoteValue{}) << k.name;
    }

    // The mark survived: a merging edit now still joins the first step.
    ASSERT_TRUE(c.call("edit", edit_args(set_note(0, 5, 1), "true")).ok);
    // The undo count stays put because the edit joined, yet it is a real change, so exactly one
    // more event and one more push follow.
    EXPECT_EQ(counts(f).undo, before.undo);
    EXPECT_EQ(changed_events(f), events + 1);
    EXPECT_EQ(song_pushes(f), pushes + 1);
}

// Runs every task at once on the caller's thread, so that a call made from inside an answer runs
// before the call that answered returns.
class InlineRuntime final : public TaskRuntime {
public:
    // Running the task in place makes the order of answer, nested call and push the same on each
    // run, with no waiting or locking in the test.
    void spawn(Task task) override { task(); }
    void spawn_blocking(Task task) override { task(); }
};

// An answer that, the moment it arrives, notes the songs the engine was sent so far and the fret
// at space 1 of track 0 in the engine's copy, then runs `next` (the page's next call).
class NotingAnswer final : public AnswerSink {
public:
    // Filled in at the moment of the answer. `answered` stays false after a refusal, so checking
    // it also checks that the call succeeded.
    struct Seen {
        bool answered = false;
        std::size_t pushes = 0;
        core::NoteValue engine_cell;
    };
    // The fixture and the notes are held by reference and must outlive the answer. An empty `next`
    // ends the chain.
    NotingAnswer(DocumentFixture& f, Seen& seen, std::function<void()> next) : f_(f), seen_(seen), next_(std::move(next)) {}
    void succeed(std::string) override { note(); }
    void succeed_hinted(json::PiecedText, HintsOf) override { note(); }
    void fail(std::string) override {}

private:
    // The notes are taken before `next_` runs, because the nested call may itself cause a push and
    // would blur what the first answer saw. If the engine has had no song yet, the noted cell
    // keeps its default, empty value.
    void note() {
        seen_.answered = true;
        seen_.pushes = song_pushes(f_);
        if (const auto song = f_.audio.last_song()) seen_.engine_cell = core::testing::cell_at(song->tracks.at(0), 1, 0);
        if (next_) next_();
    }
    DocumentFixture& f_;
    Seen& seen_;
    std::function<void()> next_;
};

// The edit answers before its song is sent; the push follows on the same thread. A call the page
// makes the moment the answer arrives finds the engine holding the edit (any command but an edit
// sends the owed push before its body), and an edit right after shares the one push.
TEST(EditCommand, AnswersBeforeItsPushAndTheNextCallFindsTheSongSent) {
    struct Case {
        const char* name;
        const char* next;  // the call made inside the edit's answer
        std::string args;
        std::size_t pushes_at_next;    // new pushes when the second call has answered
        core::NoteValue cell_at_next;  // the engine's fret then
    };
    // A reading command must see fret 4, so the owed push goes out before it answers: 1 new push.
    // A second edit answers while the push is still owed: 0 new pushes and an empty cell in the
    // engine.
    const Case cases[] = {
        {"a reading command", "current_document", "{}", 1, fret(4)},
        {"another edit", "edit", edit_args(set_note(0, 1, 6)), 0, core::NoteValue{}},
    };
    for (const Case& k : cases) {
        DocumentFixture f;
        CommandSet commands(f.app);
        register_document_commands(commands);
        register_edit_commands(commands);
        InlineRuntime runtime;
        Dispatcher dispatcher(commands, runtime);
        f.open(small_song(), small_project());
        // Read after the open, so that a push made by opening the song does not count towards the
        // edit.
        const std::size_t before = song_pushes(f);

        NotingAnswer::Seen first, second;
        // Sends a call through the dispatcher with a noting answer attached. The assertions inside
        // return from this lambda alone, not from the test, so the caller must still check that
        // both answers came.
        const auto call = [&](const char* name, const std::string& args, NotingAnswer::Seen& seen,
                              std::function<void()> next) {
            auto payload = json::parse_text(args);
            ASSERT_TRUE(payload) << args;
            Invocation invocation{name, std::move(*payload), "main",
                                  Reply(std::make_unique<NotingAnswer>(f, seen, std::move(next)))};
            ASSERT_TRUE(dispatcher.dispatch(std::move(invocation)));
        };
        // The second call is started from within the first one's answer. For the edit case the
        // order is: fret 4 is written, the first answer is noted, fret 6 is written, the second
        // answer is noted, and then one push carries the song with fret 6.
        call("edit", edit_args(set_note(0, 1, 4)), first, [&] { call(k.next, k.args, second, nullptr); });

        ASSERT_TRUE(first.answered && second.answered) << k.name;
        EXPECT_EQ(first.pushes, before) << k.name << ": the edit's answer goes before its push";
        EXPECT_EQ(first.engine_cell, core::NoteValue{}) << k.name;
        EXPECT_EQ(second.pushes, before + k.pushes_at_next) << k.name;
        EXPECT_EQ(second.engine_cell, k.cell_at_next) << k.name;
        // In the reading case the nested command has already sent the push, so the first edit must
        // not send it again when control returns to it. In the edit case the single push comes
        // after both answers.
        EXPECT_EQ(song_pushes(f), before + 1) << k.name << ": one push after both calls";
        const auto song = f.audio.last_song();
        ASSERT_TRUE(song) << k.name;
        EXPECT_EQ(core::testing::cell_at(song->tracks.at(0), 1, 0), std::strcmp(k.next, "edit") == 0 ? fret(6) : fret(4))
            << k.name << ": the engine holds the last edit";
        // Nothing may stay owed at the end, or the next command would send the same song once
        // more.
        EXPECT_FALSE(f.docs.engine().push_owed()) << k.name;
    }
}

TEST(EditCommand, MergeRule) {
    struct Case {
        const char* name;
        std::string between;  // a command run between the two edits
        std::size_t steps;    // undo steps after the second, merging edit
    };
    // A save adds no step, and an undo with a redo restores the one there was, so 2 there means
    // the second edit stood apart. Edit, command and edit would count 3 if each stood alone, as
    // after a time edit; the 2 after a paste or a cut means that two of them share a step.
    const Case cases[] = {
        {"right after an edit", "", 1},
        {"after a save", "save", 2},
        {"after an undo and redo", "undo-redo", 2},
        {"after a paste", "paste", 2},
        {"after a time edit", "edit_time", 3},
        {"after a cut", "cut", 2},
    };
    for (const Case& k : cases) {
        DocumentFixture f;
        DocumentCommands c(f);
        f.open(small_song(), small_project());
        ASSERT_TRUE(c.call("edit", edit_args(set_note(0, 8, 1))).ok);
        // Saving goes through the fixture here and not through a command, unlike the other cases.
        if (k.between == "save") f.mark_saved();
        if (k.between == "undo-redo") {
            ASSERT_TRUE(c.call("undo").ok);
            ASSERT_TRUE(c.call("redo").ok);
        }
        if (k.between == "paste" || k.between == "cut") {
            const bool cut = k.between == "cut";
            // Copy and cut are the same command with a different flag. Both take spaces 16 to 32
            // of track 1, away from the cells at 8 and 9 of track 0 that the edits write.
            ASSERT_TRUE(c.call("copy", std::string(R"({"tracks":[1],"from":16,"to":32,"cut":)") + (cut ? "true}" : "false}")).ok);
            if (!cut) {
                ASSERT_TRUE(c.call("paste", R"({"track":0,"at":32})").ok);
            }
        }
        if (k.between == "edit_time") {
            ASSERT_TRUE(c.call("edit_time", R"({"edits":[{"op":"insertSpaces","tracks":[0,1,2],"at":0,"count":1}],
                "at":0,"length":1,"atSeconds":0,"seconds":0.125,"delete":false})").ok);
        }
        ASSERT_TRUE(c.call("edit", edit_args(set_note(0, 9, 2), "true")).ok) << k.name;
        EXPECT_EQ(counts(f).undo, k.steps) << k.name;
        // The undo-redo case leaves nothing to redo by itself, and a new edit must not leave
        // anything there either.
        EXPECT_EQ(counts(f).redo, 0u) << k.name;
    }

    // A newly opened document does not join, and one undo takes back both joined edits.
    DocumentFixture f;
    DocumentCommands c(f);
    f.open(small_song(), small_project());
    // Merging is asked for, but there is no earlier step to join, so the edit makes its own. The
    // next merging edit then joins it, and the single undo has to clear both space 8 and space 9.
    ASSERT_TRUE(c.call("edit", edit_args(set_note(0, 8, 1), "true")).ok);
    EXPECT_EQ(counts(f).undo, 1u);
    ASSERT_TRUE(c.call("edit", edit_args(set_note(0, 9, 2), "true")).ok);
    ASSERT_TRUE(c.call("undo").ok);
    EXPECT_EQ(cell(f, 0, 8), core::NoteValue{});
    EXPECT_EQ(cell(f, 0, 9), core::NoteValue{});
    EXPECT_EQ(counts(f).undo, 0u);
}

TEST(EditCommand, FiftyStepsAtMost) {
    DocumentFixture f;
    DocumentCommands c(f);
    f.open(small_song(), small_project());
    // Without merging each edit is a step of its own. The fret runs from 1 to 20 and starts over,
    // so it is a real note each time: space 0 gets fret 1, space 19 fret 20, space 20 fret 1
    // again.
    for (int i = 0; i < 51; ++i) ASSERT_TRUE(c.call("edit", edit_args(set_note(1, i, i % 20 + 1))).ok);
    EXPECT_EQ(counts(f).undo, 50u);
    // Fifty undos take back the edits at spaces 50 down to 1. The edit at space 0 was the 51st
    // from the end, and its step had been dropped.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(c.call("undo").ok);
    EXPECT_EQ(cell(f, 1, 0), fret(1)) << "the oldest step is gone, so the first edit stays";
    EXPECT_EQ(cell(f, 1, 1), core::NoteValue{});
}

TEST(EditPath, ASharedSessionThatRefusesStopsTheForwarding) {
    DocumentFixture f;
    project::Project p = small_project();
    // A word at space 20 shows whether the project follows the song: two spaces inserted at 0 must
    // move it to 22.
    p.tracks[0].lyrics = {{20, "w"}};
    f.open(small_song(), p);
    // The link starts from the same song as the document, so any difference later comes from the
    // edits. It refuses position 1, the second edit of the list.
    auto session = std::make_shared<RefusingSession>(small_song(), std::vector<std::size_t>{1});
    f.with([&](OpenDocument& d) { d.shared_session = session; });
    DocumentCommands c(f);
    const std::size_t events = changed_events(f);
    ::testing::internal::CaptureStderr();
    // Three edits are sent: the insertion is taken, the note at space 2 is refused, and the note
    // at space 3 must not be offered to the session.
    const Outcome out = c.call("edit", edit_args(R"({"op":"insertSpaces","tracks":[0],"at":0,"count":2},)" + set_note(1, 2, 9) +
                                                  "," + set_note(1, 3, 9)));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The command fails as a whole although its first edit stays. This differs from a refusal by
    // the core, where the document keeps nothing of the list.
    EXPECT_EQ(out, (Outcome{false, R"("The shared song didn't take that edit (no longer there: track 9).")"}));
    EXPECT_EQ(err, "Tunvale: shared edit not sent (no longer there: track 9)\n");
    EXPECT_EQ(session->queued, 1u);
    EXPECT_EQ(session->seen, 2u) << "forwarding stopped at the refusal";
    f.with([&](OpenDocument& d) {
        EXPECT_EQ(d.song(), session->song_) << "the document is in line with the session";
        EXPECT_EQ(d.project.tracks[0].lyrics[0].space, 22u) << "the follow-up ran for the edit taken";
        // The edit that was taken is kept as an ordinary undo step, even though the caller got a
        // failure.
        EXPECT_EQ(d.undo_stack.size(), 1u);
    });
    EXPECT_EQ(cell(f, 1, 4), core::NoteValue{}) << "the later edits are not in the document";
    // The document did change, so the window has to be told once despite the failed reply.
    EXPECT_EQ(changed_events(f), events + 1);
    EXPECT_EQ(f.audio.last_song(), f.with([](OpenDocument& d) { return d.song(); })) << "the engine has the session's song";

    // Refusing the first edit changes nothing at all.
    auto first = std::make_shared<RefusingSession>(session->song_, std::vector<std::size_t>{0});
    f.with([&](OpenDocument& d) { d.shared_session = first; });
    const Counts before = counts(f);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(c.call("edit", edit_args(set_note(2, 1, 1))).ok);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(counts(f).undo, before.undo);
    EXPECT_EQ(counts(f).stamp, before.stamp);

    // A session song that disagrees after forwarding replaces the document's.
    core::Song other = session->song_;
    // The title alone differs, which no edit in this test touches. The session takes the edit, but
    // the two songs still disagree afterwards, so the document adopts the session's song, title
    // included. The command still succeeds and the realignment is reported on the error stream.
    other.title = "theirs";
    auto drifting = std::make_shared<RefusingSession>(other, std::vector<std::size_t>{});
    f.with([&](OpenDocument& d) { d.shared_session = drifting; });
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(c.call("edit", edit_args(set_note(2, 1, 1))).ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Tunvale: shared song realigned with the session after an edit\n");
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.song().title; }), "theirs");
}

// A random list with one op the core refuses changes nothing and tells nobody; then one undo of
// an accepted list brings song, set-ups and arrangement back together.
TEST(EditPath, ARefusedListChangesNothing) {
    // The fixed seed makes the generator's raw numbers the same on each run, so a failing round
    // can be repeated. The failing list is also printed with each check.
    std::mt19937 rng(29);
    // Gives a number from 0 to n - 1; n must be above 0.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The tempo lies between 60 and 159 and so is within the limits, but the other operations are
    // not checked against the song as it stands. A list may therefore be refused by chance, which
    // the second half of each round allows for.
    const auto random_op = [&]() -> std::string {
        switch (pick(6)) {
            case 0: return set_note(pick(3), pick(70), pick(20) + 1, pick(6));
            case 1: return R"({"op":"insertSpaces","tracks":[)" + std::to_string(pick(3)) + R"(],"at":)" + std::to_string(pick(60)) + R"(,"count":2})";
            case 2: return R"({"op":"deleteSpaces","tracks":[)" + std::to_string(pick(3)) + R"(],"at":)" + std::to_string(pick(60)) + R"(,"count":1})";
            case 3: return R"({"op":"addTrack","kind":{"type":"bass","strings":4},"after":)" + std::to_string(pick(3)) + "}";
            case 4: return R"({"op":"moveTrack","from":)" + std::to_string(pick(3)) + R"(,"to":)" + std::to_string(pick(3)) + "}";
            default: return R"({"op":"setTempo","bpm":)" + std::to_string(60 + pick(100)) + "}";
        }
    };
    // Each round opens a fresh document but draws on from the same generator, so the lists differ
    // from round to round.
    for (int round = 0; round < 40; ++round) {
        DocumentFixture f;
        DocumentCommands c(f);
        project::Project p = small_project();
        // Words, a section and one lane per track give the project something that inserted spaces
        // or moved tracks could disturb. With a bare project a forgotten rollback there could go
        // unnoticed.
        p.tracks[1].lyrics = {{5, "a"}, {40, "b"}};
        p.arrangement.sections = {{"A", 16, {}, {}}};
        p.arrangement.lanes = {project::TabLane{"t-1"}, project::TabLane{"t-2"}, project::TabLane{"t-3"}};
        f.open(small_song(), p);
        // Fills the clipboard, so that the comparison below would also notice a refused list that
        // cleared it.
        ASSERT_TRUE(c.call("copy", R"({"tracks":[0],"from":0,"to":4,"cut":false})").ok);
        // Copies the values out into a tuple, so the earlier state stays as it was while the
        // document goes on changing. Song and project come first because the undo check picks them
        // out by position.
        const auto state = [&] {
            return f.with([](OpenDocument& d) {
                return std::tuple(d.song(), d.project, d.undo_stack.size(), d.redo_stack.size(), d.change, d.joinable,
                                  d.clipboard, document_stamp(d));
            });
        };
        const auto before = state();
        // Counts events of each kind, not just `document-changed`, since a refused list must send
        // none.
        const std::size_t events = f.emitter.events().size();
        std::string ops;
        const int n = 1 + pick(6);
        // Exactly one place in the list gets the refused tempo. With n = 4 and refused_at = 2, two
        // random operations come before it and must be undone, and one comes after it.
        const int refused_at = pick(n);
        for (int i = 0; i < n; ++i) {
            if (!ops.empty()) ops += ",";
            ops += i == refused_at ? std::string(R"({"op":"setTempo","bpm":10})") : random_op();
        }
        EXPECT_FALSE(c.call("edit", edit_args(ops)).ok) << ops;
        EXPECT_TRUE(state() == before) << ops;
        EXPECT_EQ(f.emitter.events().size(), events) << ops;

        // Without the refused op the list applies; one undo restores everything.
        std::string good;
        // These operations are newly drawn; they are not the refused list with one entry removed.
        for (int i = 0; i < n; ++i) good += (good.empty() ? "" : ",") + random_op();
        const Outcome applied = c.call("edit", edit_args(good));
        if (!applied.ok) continue;  // the random list was refused on its own
        if (counts(f).undo == 0) continue;  // it changed nothing
        ASSERT_TRUE(c.call("undo").ok);
        // Song and project alone are compared here. An undo is itself a change and leaves a step
        // to redo, so the full state is not expected to match the earlier one.
        f.with([&](OpenDocument& d) {
            EXPECT_EQ(d.song(), std::get<0>(before)) << good;
            EXPECT_EQ(d.project, std::get<1>(before)) << good;
        });
    }
}

// Every command that refuses a track index names it counted from 1, the largest index included
// (18446744073709551615 + 1 does not wrap to 0).
TEST(TrackIndexes, TheLargestIsNamedWithoutWrapping) {
    DocumentFixture f;
    DocumentCommands c(f);
    project::Project p = small_project();
    // The drummer command names a clip, so one with that id has to exist, long enough for spaces 0
    // to 16. The refusal can then be about the followed track.
    project::MidiClip drums;
    drums.id = "mc-1";
    drums.length = 32;
    p.arrangement.midi_tracks = {{.id = "m-1", .name = "Drums", .drums = true}};
    p.arrangement.midi_tracks[0].clips = {drums};
    f.open(small_song(), p);
    // This is the largest unsigned 64-bit number. It is kept as text because it does not fit the
    // int that set_note takes, and it is pasted into the JSON as a number.
    const std::string largest = "18446744073709551615";
    const std::pair<std::string_view, std::string> calls[] = {
        {"edit", edit_args(R"({"op":"setNote","track":)" + largest + R"(,"space":0,"string":0,"value":"empty"})")},
        {"edit", edit_args(R"({"op":"clearPlain","tracks":[)" + largest + R"(],"from":0,"to":4})")},
        {"copy", R"({"tracks":[)" + largest + R"(],"from":0,"to":4,"cut":false})"},
        {"copy_plain", R"({"tracks":[)" + largest + R"(],"from":0,"to":4,"cut":false})"},
        {"set_lyrics", R"({"track":)" + largest + R"(,"words":[]})"},
        {"set_chords", R"({"track":)" + largest + R"(,"chords":[]})"},
        {"set_lyrics_text", R"({"track":)" + largest + R"(,"from":0,"text":"la"})"},
        {"name_chords", R"({"track":)" + largest + "}"},
        {"drummer_fill_section",
         R"({"clip":"mc-1","from":0,"to":16,"style":"rock","intensity":1,"fill":false,"follow":)" + largest + "}"},
    };
    const Counts before = counts(f);
    // The commands must all give the same words. Adding 1 in 64 bits would wrap and name track 0,
    // so the expected number is one that no 64-bit integer can hold.
    for (const auto& [name, args] : calls)
        EXPECT_EQ(c.call(name, args), (Outcome{false, R"("No track 18446744073709551616.")"})) << name << " " << args;
    // Several of these commands would change the document if they were accepted, so the refusals
    // must leave the undo and change counts alone.
    EXPECT_EQ(counts(f).undo, before.undo);
    EXPECT_EQ(counts(f).change, before.change);
}

}  // namespace edit_commands_test
