/*
 * Runs the collab commands on one or two peers in the same process, with the test itself in the
 * Hub's place. Attaching turns an open song into a shared session; its edits wait there as pending
 * changes, `collab_outgoing` hands them out, and `collab_acked` or `collab_refused` settles them.
 * Another peer joins from a snapshot and takes later changes through `collab_receive`. Sequence
 * numbers must follow each other without a gap, so the tests carry the last one from step to step.
 * Fake plug-in slots and a clock moved by hand make it visible which plug-in states are asked for,
 * delivered or kept.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/document_names.hpp"
#include "bridge/message.hpp"
#include "collab/link.hpp"
#include "collab_peer.hpp"
#include "commands/collab/collab_commands.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/repeated_arguments.hpp"
#include "dispatch/task_pool.hpp"
#include "document_commands.hpp"
#include "fake_clock.hpp"
#include "hub/hub_state.hpp"
#include "ortle/collab/messages.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/document/plugin_state_outcomes.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"
#include "recording_audio.hpp"
#include "recording_emitter.hpp"
#include "recording_slots.hpp"
#include "test_program.hpp"

namespace collab_commands_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// Error replies are JSON strings, so an expected text goes through the same writer to get its
// quotes and escapes.
std::string quoted(const std::string& text) { return json::write_compact(json::Value(text)); }

// The reply has one text for each entry at the same position, so null, an object that is no change
// and an array are answered with "A large change" and not skipped. The good change holds the same
// note twice and still gives a single text. Positions are shown counted from one: track 0, space
// 12, string 3 reads as track 1, space 13, string 4.
TEST(CollabCommands, DescribeAnswersOneTextPerChangeWithoutAnOpenSong) {
    dt::TestProgram t;
    const std::string note =
        R"({"kind":"tab","op":{"edit":{"SetNote":{"track":0,"space":12,"string":3,"value":"Empty"}},"tracks":[]}})";
    const std::string change = R"({"id":{"author":"a","n":1},"base":0,"ops":[)" + note + "," + note + "]}";
    const Outcome answer = t.call("collab_describe", R"({"changes":[null,)" + change + R"(,{"id":1},[]]})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"(["A large change","Set note, track 1, space 13, string 4","A large change","A large change"])");
    EXPECT_EQ(t.call("collab_describe", R"({"changes":[]})"), (Outcome{true, "[]"}));
    // Describing only reads its argument, so no event of any kind may be sent.
    EXPECT_TRUE(t.events().events().empty());
}

// Three ways to get the argument wrong have two kinds of answer: a map and null are wrong types,
// while an absent key is reported as missing. Null therefore does not count as absent here.
TEST(CollabCommands, DescribeRefusesAnArgumentThatIsNoArray) {
    dt::TestProgram t;
    EXPECT_EQ(t.call("collab_describe", R"({"changes":{}})"),
              (Outcome{false, quoted("invalid args `changes` for command `collab_describe`: invalid type: map, expected a sequence")}));
    EXPECT_EQ(t.call("collab_describe", R"({"changes":null})"),
              (Outcome{false, quoted("invalid args `changes` for command `collab_describe`: invalid type: null, expected a sequence")}));
    EXPECT_EQ(t.call("collab_describe", "{}"),
              (Outcome{false, quoted("invalid args `changes` for command `collab_describe`: command collab_describe missing required key changes")}));
}

// Looks the names up in the command table of the assembled program and calls none of them, so no
// song is needed. A renamed command fails under its old name.
TEST(CollabCommands, AllThirteenAreRegistered) {
    dt::TestProgram t;
    for (const char* name : {"collab_describe", "collab_take_dropped", "collab_join", "collab_attach", "collab_detach",
                             "collab_status", "collab_snapshot", "collab_receive", "collab_acked", "collab_refused",
                             "collab_next_n", "collab_outgoing", "collab_sync_audio"})
        EXPECT_TRUE(t.program().commands().find(name)) << name;
}

// Plug-in slots in which a test starts plug-ins, gives the states they report, and names the
// slots whose plug-in refuses a state or whose host goes down on one.
class Slots final : public PluginSlots, public PluginStateOutcomes {
public:
    // What the plug-ins are said to report; a test fills it, and it may hold keys that no slot of
    // the project uses.
    project::PluginStates reported;
    // Decide how a slot answers a state. `crashing` is looked at first, and a key that is not in
    // `running` is refused like one in `refusing`. The transparent comparison lets a string_view
    // be looked up without building a string.
    std::set<std::string, std::less<>> running, refusing, crashing;
    // `sent` holds the states a running plug-in took, `remembered` those kept for its next start.
    // Together they show where each incoming state ended up.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> sent, remembered;
    // Counts how often the plug-ins were asked for their states, which is how the waiting time
    // between two requests is tested.
    int gathered = 0;

    bool update_plugin_refs(project::Project&) override { return false; }
    void hand_over_saved_states(const project::PluginStates&) override {}
    void release_unused_slots(const std::set<std::string>&) override {}
    // Sets `last_crashed_` anew on every call, also on success, so the flag speaks of the latest
    // attempt only. A crash and a plain refusal both return an error; the difference can be
    // learned only through `host_failed_on_state`.
    base::Result<void> set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) override {
        last_crashed_ = crashing.count(key) != 0;
        if (last_crashed_) return base::fail(std::string("The plug-in host stopped."));
        if (!running.count(key) || refusing.count(key)) return base::fail(std::string("refused"));
        sent[std::string(key)] = {state.begin(), state.end()};
        return {};
    }
    project::PluginStates plugin_states() override {
        ++gathered;
        return reported;
    }
    base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view) override { return base::fail(std::string("none")); }
    void remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) override {
        remembered[std::string(key)] = std::move(state);
    }
    void set_known_plugins(std::vector<KnownPlugin>) override {}
    void set_shipped_plugins(std::vector<ShippedPluginEntry>) override {}
    // Ignores the key and answers for the last call of `set_plugin_state`, so the question has to
    // come directly after the attempt, before another slot is tried.
    bool host_failed_on_state(std::string_view) const override { return last_crashed_; }

private:
    bool last_crashed_ = false;
};

// One participant with the fake plug-in slots above.
struct Peer : dt::CollabPeer<Slots> {
    // The defaults give a small song with no path, as if it had not been saved; tests that care
    // about the file pass a path.
    void open(core::Song song = dt::small_song(), project::Project project = dt::small_project(),
              std::optional<std::string> path = {}) {
        install(std::move(song), std::move(project), std::move(path));
    }
    // The call as a page posts it: its message read by the bridge, then dispatched as the shell does.
    Outcome page_call(std::string_view name, std::string_view args) {
        // The same token goes into the message and to the reader, which compares the two. The
        // reader also reports keys given more than once, and that list has to be handed on with
        // the arguments, since the parsed arguments alone do not carry it into the call.
        constexpr std::string_view token = "0123456789abcdef0123456789abcdef";
        const std::string text = R"({"v":1,"token":")" + std::string(token) + R"(","kind":"command","name":")" +
                                 std::string(name) + R"(","args":)" + std::string(args) + "}";
        auto message = bridge::read_page_message(text, token);
        EXPECT_TRUE(message) << (message ? "" : message.error());
        // EXPECT_TRUE does not leave the function, so this return keeps a message that could not
        // be read from being used below.
        if (!message) return {};
        return call_checked_and_wait(dispatcher, message->name, std::move(message->args), message->repeated);
    }
    // Builds an edit for string 0 of a track. All positions count from zero, so `set_note(0, 12,
    // 3)` is described elsewhere as track 1, space 13, string 1.
    std::string set_note(int track, int space, int fret) {
        return R"({"edits":[{"op":"setNote","track":)" + std::to_string(track) + R"(,"space":)" + std::to_string(space) +
               R"(,"string":0,"value":{"fret":)" + std::to_string(fret) + "}}]}";
    }
};

using dt::args_of;
using dt::deliver_all;
using dt::open_attached;
using dt::parsed;

// A's whole outgoing queue sequenced from `seq` on and acknowledged; the last number.
std::uint64_t ack_all(Peer& a, std::uint64_t seq) { return deliver_all(a, {}, seq); }

// B joins from A's confirmed state.
void join_from(Peer& b, Peer& a, const std::string& me = "b", std::uint64_t next_n = 0) {
    // Calls the shared helper of the same name and demands success. ASSERT leaves only this
    // function, so after a failed join the calling test still runs on, with the failure already
    // recorded.
    const Outcome joined = dt::join_from(b, a, me, next_n);
    ASSERT_TRUE(joined.ok) << joined.json;
}

// The commands are tried twice, first with no song and then with an open song that is not shared,
// and each state has its own refusal. Detaching changes sides between the two: without a song it
// is an error, with an unshared song it succeeds and does nothing.
TEST(CollabCommands, FrameRefusesWithoutASongAndWithoutASharedSong) {
    Peer p;
    const Outcome no_song{false, quoted("No song is open.")};
    for (const char* name : {"collab_take_dropped", "collab_detach", "collab_status", "collab_snapshot", "collab_outgoing"})
        EXPECT_EQ(p.call(name), no_song) << name;
    // Attaching belongs only to the first round, since in the second it would be the very call
    // that shares the song.
    EXPECT_EQ(p.call("collab_attach", R"({"me":"a","seq":0,"nextN":0})"), no_song);
    EXPECT_EQ(p.call("collab_acked", R"({"n":0,"seq":1})"), no_song);

    p.open();
    // Counted after opening, so the comparisons below show that neither the refusals nor the empty
    // detach announced a change.
    const std::size_t events = p.changed_events();
    const Outcome not_shared{false, quoted("This song is not shared.")};
    for (const char* name : {"collab_take_dropped", "collab_status", "collab_snapshot", "collab_outgoing"})
        EXPECT_EQ(p.call(name), not_shared) << name;
    EXPECT_EQ(p.call("collab_acked", R"({"n":0,"seq":1})"), not_shared);
    EXPECT_EQ(p.call("collab_refused", R"({"n":0})"), not_shared);
    EXPECT_EQ(p.call("collab_next_n", R"({"n":3})"), not_shared);
    EXPECT_EQ(p.call("collab_receive", R"({"seq":1,"change":{"id":{"author":"x","n":0},"base":0,"ops":[]}})"), not_shared);
    // Detaching a song that is not shared is no error and changes nothing.
    EXPECT_EQ(p.call("collab_detach"), (Outcome{true, "null"}));
    EXPECT_EQ(p.changed_events(), events);
    // A change that cannot be read is refused before anything else.
    const Outcome text = p.call("collab_receive", R"({"seq":1,"change":"hello"})");
    EXPECT_FALSE(text.ok);
    // Searching backwards from position 0 finds the text only at the very start, which makes this
    // a test of the beginning. The rest is the reader's own reason and is left open.
    EXPECT_EQ(text.json.rfind("\"A change from the Hub could not be read: ", 0), 0u) << text.json;
    EXPECT_EQ(p.changed_events(), events);
}

// The calls go through `page_call`, because repeated keys are found while the message text is
// read. The refusal names two things: the top-level argument in which the repeat lies, and the
// repeated key itself. A second `n` inside the change's id is thus an error in `change` about the
// field `n`.
TEST(CollabCommands, AKeyGivenTwiceInTheArgumentsIsRefusedByName) {
    Peer p;
    ASSERT_TRUE(open_attached(p));
    const core::Song song = p.with([](OpenDocument& d) { return d.song(); });
    const std::string id = R"({"author":"x","n":0})";
    const std::string change = R"({"id":)" + id + R"(,"base":0,"ops":[]})";
    struct Case {
        const char* command;
        std::string args;
        std::optional<std::string> refusal;  // none: taken as if the call were plain
    };
    // The rows put the repeat at different depths: at the top level, in a nested id, in an
    // operation, in a snapshot and in one element of a list. The last row has `n` in two separate
    // objects and must get through.
    const Case cases[] = {
        {"collab_receive", R"({"seq":1,"change":{"id":{"author":"x","n":0,"n":1},"base":0,"ops":[]}})",
         "invalid args `change` for command `collab_receive`: duplicate field `n`"},
        {"collab_receive", R"({"seq":1,"change":{"id":)" + id + R"(,"base":0,"ops":[],"base":0}})",
         "invalid args `change` for command `collab_receive`: duplicate field `base`"},
        {"collab_receive", R"({"seq":1,"seq":2,"change":)" + change + "}",
         "invalid args `seq` for command `collab_receive`: duplicate field `seq`"},
        {"collab_receive",
         R"({"seq":1,"change":{"id":)" + id +
             R"(,"base":0,"ops":[{"kind":"project","op":{"op":"set","path":[{"field":"a"}],"value":1,"value":2}}]}})",
         "invalid args `change` for command `collab_receive`: duplicate field `value`"},
        {"collab_join",
         R"({"me":"b","nextN":0,"snapshotSeq":0,"snapshot":{"song":"","project":{},"song":""},"changes":[]})",
         "invalid args `snapshot` for command `collab_join`: duplicate field `song`"},
        {"collab_join",
         R"({"me":"b","nextN":0,"snapshotSeq":0,"snapshot":{"song":"","project":{}},"changes":[{"seq":1,"seq":1,"change":)" +
             change + "}]}",
         "invalid args `changes` for command `collab_join`: duplicate field `seq`"},
        {"collab_acked", R"({"n":0,"seq":1,"n":0})", "invalid args `n` for command `collab_acked`: duplicate field `n`"},
        {"collab_next_n", R"({"n":{"x":1,"x":1}})", "invalid args `n` for command `collab_next_n`: duplicate field `x`"},
        {"collab_describe", R"({"changes":[)" + change + R"(,{"id":)" + id + R"(,"id":)" + id + "}]}",
         "invalid args `changes` for command `collab_describe`: duplicate field `id`"},
        // A key that the command does not take is refused too, under its own name; one key in two
        // objects is no repeat.
        {"collab_refused", R"({"n":9,"note":1,"note":2})",
         "invalid args `note` for command `collab_refused`: duplicate field `note`"},
        {"collab_receive", R"({"seq":1,"change":)" + change + R"(,"n":1,"n":2})",
         "invalid args `n` for command `collab_receive`: duplicate field `n`"},
        {"collab_receive", R"({"seq":1,"change":{"id":{"author":"x","n":0},"base":0,"ops":[],"x":{"n":1}}})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const Outcome answer = p.page_call(c.command, c.args);
        if (c.refusal) {
            EXPECT_EQ(answer, (Outcome{false, quoted(*c.refusal)}));
        } else {
            // Answered as the same call without the repeat: by the command's body.
            EXPECT_EQ(answer.json.find("duplicate field"), std::string::npos) << answer.json;
        }
    }
    // Nothing was received or applied on the way.
    EXPECT_EQ(p.with([](OpenDocument& d) { return d.song(); }), song);
    EXPECT_EQ(*parsed(p.call("collab_status")).get("seq")->as_u64(), 1u) << "only the plain receive is taken";
}

// Attaches at sequence number 7 with change number 4, two values that cannot be confused, and
// follows them through the status, the snapshot and the first change sent. After that it attaches
// a second time and detaches.
TEST(CollabCommands, AttachSharesTheSongAsItStandsAndDetachEnds) {
    Peer p;
    p.open();
    const std::size_t events = p.changed_events();
    json::Value status = parsed(p.call("collab_attach", R"({"me":"a","seq":7,"nextN":4})"));
    EXPECT_EQ(*status.get("seq")->as_u64(), 7u);
    // Nothing is pending yet although the arrangement still has to be sent: that change is made
    // only when the next outgoing one is asked for.
    EXPECT_EQ(*status.get("pending")->as_u64(), 0u);
    EXPECT_EQ(*status.get("dropped")->as_u64(), 0u);
    // Sharing counts as one change of the document, so exactly one event is expected, and its
    // payload carries the new shared flag to the page.
    ASSERT_EQ(p.changed_events(), events + 1);
    EXPECT_NE(p.emitter.named("document-changed").back().payload.find("\"shared\":true"), std::string::npos);

    json::Value snap = parsed(p.call("collab_snapshot"));
    const json::Value& project = *snap.get("project");
    // The plug-in states are there as an empty object, while the arrangement has no key at all. A
    // reader of the snapshot has to cope with both.
    EXPECT_EQ(*project.get("plugins"), json::Value(json::Object{}));
    EXPECT_EQ(project.get("arrangement"), nullptr);
    const json::Array& tracks = *project.get("tracks")->as_array();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(*tracks[2].get("id")->as_string(), "t-3");
    // A set-up with nothing but its id is what an untouched track has, so the id is the only value
    // here that differs from a default one.
    EXPECT_EQ(*tracks[0].get("setup"), json::to_value(project::TrackSetup{.id = "t-1"}));
    // Snapshot and status describe the same confirmed state, so a peer can compare the checksum it
    // got with the one it computes.
    EXPECT_EQ(*snap.get("checksum"), *status.get("checksum"));

    // The first outgoing change brings the arrangement, numbered from nextN on.
    json::Value change = parsed(p.call("collab_outgoing"));
    // The change takes the number given as nextN and names as its base the sequence number from
    // attaching. The number after it would be 5.
    EXPECT_EQ(*change.get("id")->get("n")->as_u64(), 4u);
    EXPECT_EQ(*change.get("base")->as_u64(), 7u);
    EXPECT_NE(json::write_compact(change).find(R"("path":[{"field":"arrangement"}])"), std::string::npos)
        << json::write_compact(change);

    // Attaching again starts over.
    status = parsed(p.call("collab_attach", R"({"me":"a","seq":9,"nextN":0})"));
    // The change handed out above was never acknowledged. The new session drops it and starts from
    // the given number 9, with nothing pending from the old one.
    EXPECT_EQ(*status.get("pending")->as_u64(), 0u);
    EXPECT_EQ(*status.get("seq")->as_u64(), 9u);

    EXPECT_EQ(p.call("collab_detach"), (Outcome{true, "null"}));
    EXPECT_NE(p.emitter.named("document-changed").back().payload.find("\"shared\":false"), std::string::npos);
    EXPECT_EQ(p.call("collab_status"), (Outcome{false, quoted("This song is not shared.")}));
}

// B begins with a song, a path and an edit of its own, so the test shows both that joining
// replaces all of this and that a later edit of A arrives.
TEST(CollabCommands, EditsTravelAndBothCopiesAgree) {
    Peer a, b;
    ASSERT_TRUE(open_attached(a));
    // `seq` keeps the last number given out. The later delivery goes on from it; starting again at
    // 0 would repeat a number that the session has already used.
    const std::uint64_t seq = ack_all(a, 0);  // the arrangement
    b.open(dt::small_song(), dt::small_project(), "/songs/mine.kve");
    ASSERT_TRUE(b.call("edit", b.set_note(1, 2, 9)).ok);  // B's own song, replaced by the join
    join_from(b, a);
    // The joined song is no longer tied to /songs/mine.kve and counts as unsaved, although B has
    // made no edit in it.
    EXPECT_TRUE(b.with([](OpenDocument& d) { return is_dirty(d) && !d.path; }));

    ASSERT_TRUE(a.call("edit", a.set_note(0, 3, 5)).ok);
    // A larger number means that at least one change was delivered, so the comparison below is
    // about an edit that travelled and not about two equal starting songs.
    EXPECT_GT(deliver_all(a, {&b}, seq), seq);
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.song(); }), b.with([](OpenDocument& d) { return d.song(); }));
    // The songs are compared in full, and after that the checksums, each of which comes from the
    // peer's own session.
    EXPECT_EQ(*parsed(a.call("collab_status")).get("checksum"), *parsed(b.call("collab_status")).get("checksum"));
    // A received change leaves no undo or redo behind.
    EXPECT_TRUE(b.with([](OpenDocument& d) { return d.undo_stack.empty() && d.redo_stack.empty(); }));
    // Undo in a shared song covers only the user's own edits. A's edit has arrived in B's song,
    // but there is nothing of B's to take back.
    EXPECT_EQ(b.call("undo"), (Outcome{false, quoted("Nothing of yours to undo.")}));
    EXPECT_EQ(b.call("redo"), (Outcome{false, quoted("Redo is not available in a shared song yet.")}));
}

TEST(CollabCommands, ReceivingEmptiesTheHistoryAndMovesTheStamp) {
    Peer a, b;
    ASSERT_TRUE(open_attached(a));
    join_from(b, a);
    // B's edit is made on the third track and not sent, while A later edits the first one. The two
    // do not conflict, so both must be visible at the end.
    ASSERT_TRUE(b.call("edit", b.set_note(2, 1, 1)).ok);
    EXPECT_FALSE(b.with([](OpenDocument& d) { return d.undo_stack.empty(); }));
    // The stamp identifies the state of the document. It must move on a received change, or
    // something that compares stamps would take the song for unchanged.
    const std::string stamp = b.with([](OpenDocument& d) { return document_stamp(d); });
    const std::size_t events = b.changed_events();

    ASSERT_TRUE(a.call("edit", a.set_note(0, 5, 7)).ok);
    deliver_all(a, {&b}, 0);  // A's arrangement, then the edit
    EXPECT_TRUE(b.with([](OpenDocument& d) { return d.undo_stack.empty() && d.redo_stack.empty(); }));
    EXPECT_NE(b.with([](OpenDocument& d) { return document_stamp(d); }), stamp);
    EXPECT_GT(b.changed_events(), events);
    // B's own edit is still there, pending, on top of A's.
    EXPECT_GE(*parsed(b.call("collab_status")).get("pending")->as_u64(), 1u);
    // The third track in the document is the same as in the session's song, so B's pending edit
    // was put back on top of the received ones in both places.
    EXPECT_EQ(b.with([](OpenDocument& d) { return d.song().tracks.at(2) == d.shared_session->session_song().tracks.at(2); }), true);

    // A sequence number that does not follow is the session's refusal, the document left alone.
    const Outcome gap = b.call("collab_receive", R"({"seq":9,"change":{"id":{"author":"a","n":50},"base":0,"ops":[]}})");
    EXPECT_FALSE(gap.ok);
    EXPECT_NE(gap.json.find("expected change"), std::string::npos) << gap.json;
}

// The edit is undone while it is still pending, and the whole song has to equal the copy taken
// before it. Redo stays refused even directly after an undo.
TEST(CollabCommands, SharedUndoTakesBackOwnEditsOnly) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    const core::Song before = a.with([](OpenDocument& d) { return d.song(); });
    ASSERT_TRUE(a.call("edit", a.set_note(0, 3, 5)).ok);
    ASSERT_NE(a.with([](OpenDocument& d) { return d.song(); }), before);
    ASSERT_TRUE(a.call("undo").ok);
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.song(); }), before);
    EXPECT_EQ(a.call("redo"), (Outcome{false, quoted("Redo is not available in a shared song yet.")}));
}

TEST(CollabCommands, SharedUndoOfAnAddedTrackTakesItsSetUpAlong) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    (void)ack_all(a, 0);
    // The set-up is changed directly in the project, with no command and no recorded step. It
    // still goes out, because an outgoing change is built from how the project differs from the
    // shared one.
    a.with([](OpenDocument& d) { d.project.tracks[2].capo = 3; });
    (void)ack_all(a, 1);  // the set-up change goes out and is confirmed
    // The new bass goes in behind the first track, so the tracks after it move down by one, and
    // their set-ups have to move with them.
    ASSERT_TRUE(a.call("edit", R"({"edits":[{"op":"addTrack","kind":{"type":"bass","strings":4},"after":0}]})").ok);
    // Reads the number of tracks in the song and the capo of every set-up under one access. The
    // two lists belong together by position, so a set-up left over or missing would show in the
    // pair.
    const auto setups = [&] {
        return a.with([](OpenDocument& d) {
            std::vector<std::uint8_t> capos;
            for (const project::TrackSetup& s : d.project.tracks) capos.push_back(s.capo);
            return std::pair(d.song().tracks.size(), capos);
        });
    };
    // The capo 3 was at position 2 and is now at 3. The new track's set-up has capo 0.
    EXPECT_EQ(setups(), std::pair(std::size_t{4}, std::vector<std::uint8_t>{0, 0, 0, 3}));
    const Outcome undone = a.call("undo");  // not sent yet: withdrawn
    ASSERT_TRUE(undone.ok) << undone.json;
    // With the track its set-up has gone too. If only the song had been taken back, there would be
    // four capos here, with the 3 beside no track.
    EXPECT_EQ(setups(), std::pair(std::size_t{3}, std::vector<std::uint8_t>{0, 0, 3}));
    // The session keeps its own copy of the project. Its ids must be back to three as well, or the
    // next comparison would send a set-up for a track that does not exist.
    EXPECT_EQ(shared_track_ids(a.session().local_project), (std::vector<std::string>{"t-1", "t-2", "t-3"}));
}

// Each case puts one value in place of the first track's shared set-up and then applies the
// set-ups. Capo 5 in the object and at the end of the array tells the two apart from the starting
// 0: the array holds a readable set-up and must still be passed over.
TEST(CollabCommands, OnlyASetUpObjectOfTheSharedProjectReplacesTheTrackSetUp) {
    struct Case {
        const char* name;
        json::Value setup;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"an object", json::Object{{"id", "t-1"}, {"capo", 5}}, true},
        {"the array form, which the set-up reader would take", json::Array{"t-1", nullptr, nullptr, json::Object{},
                                                                           json::Object{{"type", "builtIn"}},
                                                                           json::Array{}, json::Array{}, json::Object{},
                                                                           5},
         false},
        {"a number", json::Value(5), false},
        {"an object that does not read", json::Object{{"id", "t-1"}, {"capo", 300}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer a;
        ASSERT_TRUE(open_attached(a));
        const std::uint8_t capo = a.with([&](OpenDocument& d) {
            collab::SharedSession& session = *shared_session_of(d);
            // Writes into the session's local project directly, with no change received, so the
            // test covers only the step from there into the document.
            json::Object* track = session.local_project.as_object()->find("tracks")->as_array()->at(0).as_object();
            track->insert("setup", c.setup);
            apply_shared_track_setups(d, session);
            return d.project.tracks[0].capo;
        });
        // A value that is not taken leaves the old set-up in place, which shows as the capo of 0
        // from before.
        EXPECT_EQ(capo, c.taken ? 5 : 0);
    }
}

// A newcomer may get a snapshot that is older than the last change. B has to apply the snapshot
// and then the listed changes in order to reach A's state.
TEST(CollabCommands, JoinTakesTheChangesAfterTheSnapshot) {
    Peer a, b;
    ASSERT_TRUE(open_attached(a));
    // Taken before the edit, at sequence number 0, so neither the arrangement nor the note is in
    // it; both reach B only through the list.
    const json::Value snap = parsed(a.call("collab_snapshot"));
    ASSERT_TRUE(a.call("edit", a.set_note(0, 3, 5)).ok);
    json::Array changes;
    // Plays the Hub: it asks for the next change, gives it the next number, acknowledges it to A
    // and notes the pair in the form that joining takes. A null reply means that nothing is left
    // to send.
    for (std::uint64_t seq = 1;; ++seq) {
        json::Value change = parsed(a.call("collab_outgoing"));
        if (change.is_null()) break;
        ASSERT_TRUE(a.call("collab_acked", args_of({{"n", *change.get("id")->get("n")}, {"seq", seq}})).ok);
        changes.push_back(json::Object{{"seq", seq}, {"change", change}});
    }
    ASSERT_EQ(changes.size(), 2u);  // the arrangement and the edit
    const Outcome joined = b.call(
        "collab_join", args_of({{"me", "b"}, {"nextN", 0}, {"snapshotSeq", 0},
                                {"snapshot", json::Object{{"song", *snap.get("song")}, {"project", *snap.get("project")}}},
                                {"changes", changes}}));
    ASSERT_TRUE(joined.ok) << joined.json;
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.song(); }), b.with([](OpenDocument& d) { return d.song(); }));
    const json::Value sa = parsed(a.call("collab_status")), sb = parsed(b.call("collab_status"));
    // The two changes got the numbers 1 and 2, so after joining B stands at 2 and can receive
    // number 3 next.
    EXPECT_EQ(*sb.get("seq"), json::Value(2));
    EXPECT_EQ(*sa.get("checksum"), *sb.get("checksum"));
    // Joining is no edit of the user's, so there is no undo step, but the result has not been
    // saved in any file.
    EXPECT_TRUE(b.with([](OpenDocument& d) { return is_dirty(d) && d.undo_stack.empty(); }));
}

TEST(CollabCommands, JoinThatFailsLeavesTheOpenSongAsItWas) {
    Peer a, b;
    ASSERT_TRUE(open_attached(a));
    b.open(dt::small_song(), dt::small_project(), "/songs/mine.kve");
    ASSERT_TRUE(b.call("edit", b.set_note(1, 2, 9)).ok);
    // Gathers what a join that stops halfway could disturb: the document's identity, its path, the
    // number of undo steps and the song.
    const auto state = [&] {
        return b.with([](OpenDocument& d) { return std::tuple(d.doc_id, d.path, d.undo_stack.size(), d.song()); });
    };
    const auto was = state();
    const std::size_t events = b.changed_events();

    // The first text is not Base64 at all. The second, further down, is valid Base64 whose bytes
    // are no song, so it passes the first check and fails in the song reader.
    const Outcome not_base64 = b.call(
        "collab_join", R"({"me":"b","nextN":0,"snapshotSeq":0,"snapshot":{"song":"%%%%","project":{}},"changes":[]})");
    EXPECT_EQ(not_base64, (Outcome{false, quoted("The shared song could not be read: The text is not Base64.")}));
    const Outcome not_a_song = b.call(
        "collab_join", R"({"me":"b","nextN":0,"snapshotSeq":0,"snapshot":{"song":"aGVsbG8=","project":{}},"changes":[]})");
    EXPECT_FALSE(not_a_song.ok);
    EXPECT_EQ(not_a_song.json.rfind("\"The shared song could not be read: ", 0), 0u) << not_a_song.json;

    // A change after the snapshot that does not follow its number ends the join.
    json::Value snap = parsed(a.call("collab_snapshot"));
    // The snapshot stands at 0, so the next number has to be 1 and not 5. Here the snapshot itself
    // is good, which makes it the harder case: B's song may be replaced only after the changes
    // have passed too.
    const json::Value stray = json::Object{{"seq", 5}, {"change", json::Object{{"id", json::Object{{"author", "a"}, {"n", 0}}},
                                                                              {"base", 0}, {"ops", json::Array{}}}}};
    const Outcome gap = b.call(
        "collab_join", args_of({{"me", "b"}, {"nextN", 0}, {"snapshotSeq", 0},
                                {"snapshot", json::Object{{"song", *snap.get("song")}, {"project", *snap.get("project")}}},
                                {"changes", json::Array{stray}}}));
    EXPECT_FALSE(gap.ok);
    // One comparison after all three failures is enough, since each of them would leave a trace in
    // the state or in the number of events.
    EXPECT_EQ(state(), was);
    EXPECT_EQ(b.changed_events(), events);
}

// The length and the fill value together mark a state, so a test can tell which one arrived in
// which slot.
std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t fill) { return std::vector<std::uint8_t>(n, fill); }

// Five plug-ins on three tracks. The effect id fx-1 appears on each track, so states are kept
// under the second name, such as "t-2.fx-1", which is different for every plug-in.
project::Project plugin_project() {
    project::Project p = dt::small_project();
    p.tracks[0].effects = {dt::plugin_effect("fx-1", "t-1.fx-1"), dt::plugin_effect("fx-2", "t-1.fx-2")};
    p.tracks[1].effects = {dt::plugin_effect("fx-1", "t-2.fx-1")};
    p.tracks[2].effects = {dt::plugin_effect("fx-1", "t-3.fx-1"), dt::plugin_effect("fx-2", "t-3.fx-2")};
    return p;
}

// The size limit is tried at its edge: 163840 bytes are shared and 163841 are not. The waiting
// time is tried at 1 s and at 1.5 s, with a clock that moves only when the test moves it.
TEST(CollabCommands, OutgoingSharesPluginStatesUpToTheLimitAndAskesAtMostEvery1500ms) {
    Peer a;
    a.open(dt::small_song(), plugin_project());
    ASSERT_TRUE(a.call("collab_attach", R"({"me":"a","seq":0,"nextN":0})").ok);
    // Besides the two sizes there is a small state for a slot that no track of the project uses;
    // its size is fine, so only the unknown slot keeps it out.
    a.slots.reported = {{"t-1.fx-1", bytes_of(163840, 1)}, {"t-1.fx-2", bytes_of(163841, 2)},
                        {"elsewhere", bytes_of(4, 3)}};
    (void)ack_all(a, 0);  // the states, then the arrangement
    // Emptying the queue takes more than one outgoing call, but the clock stood still, so the
    // plug-ins were asked once.
    EXPECT_EQ(a.slots.gathered, 1);
    const json::Value snap = parsed(a.call("collab_snapshot"));
    const json::Value& plugins = *snap.get("project")->get("plugins");
    ASSERT_TRUE(plugins.is_object());
    ASSERT_NE(plugins.get("t-1.fx-1"), nullptr);
    EXPECT_EQ(*plugins.get("t-1.fx-1")->as_string(), base64_text(bytes_of(163840, 1)));
    EXPECT_EQ(plugins.get("t-1.fx-2"), nullptr);  // one byte over the limit
    EXPECT_EQ(plugins.get("elsewhere"), nullptr);  // no slot of this project
    // The gathered state goes into the document's own project as raw bytes, while the shared
    // project holds it as Base64 text.
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.plugin_states.at("t-1.fx-1"); }), bytes_of(163840, 1));

    // A second call a second later does not ask the plug-ins again; 1.5 s after the first it does.
    a.slots.reported["t-2.fx-1"] = bytes_of(10, 4);
    // The clock counts nanoseconds, so this is one second. The new state is already reported by
    // then, and the null reply proves that nobody asked for it.
    a.clock.advance(1'000'000'000);
    EXPECT_EQ(a.call("collab_outgoing"), (Outcome{true, "null"}));
    EXPECT_EQ(a.slots.gathered, 1);
    // 1 s and 0.5 s make exactly the 1.5 s, so the limit itself is already long enough.
    a.clock.advance(500'000'000);
    json::Value change = parsed(a.call("collab_outgoing"));
    EXPECT_EQ(a.slots.gathered, 2);
    EXPECT_NE(json::write_compact(change).find(R"({"field":"t-2.fx-1"})"), std::string::npos) << json::write_compact(change);
}

// B gets six states in a single change, and each ends differently. The test looks at three places
// afterwards: what a plug-in took, what was remembered for a later start and what is kept in the
// project.
TEST(CollabCommands, IncomingPluginStatesAreCheckedBeforeAnyPlugInSeesThem) {
    Peer a, b;
    a.open(dt::small_song(), plugin_project());
    ASSERT_TRUE(a.call("collab_attach", R"({"me":"a","seq":0,"nextN":0})").ok);
    std::uint64_t seq = ack_all(a, 0);
    b.open();
    // B's own project has no plug-ins; the slots named below come with the shared project, so they
    // can be set up only after the join.
    join_from(b, a);
    b.slots.running = {"t-1.fx-1", "t-1.fx-2", "t-2.fx-1"};
    b.slots.refusing = {"t-1.fx-2"};
    b.slots.crashing = {"t-2.fx-1"};

    // A peer's change with a state for each case: a slot the project does not use, a text
    // longer than any shared state, text that is no Base64, one taken, one refused (kept for the
    // plug-in's next start) and one that brings the host down (neither kept nor saved).
    const std::string over(kMaxSharedPluginStateText + 4, 'A');
    const json::Value plugins = json::Object{{"t-9.fx-1", base64_text(bytes_of(3, 9))},
                                             {"t-1.fx-1", base64_text(bytes_of(5, 1))},
                                             {"t-1.fx-2", base64_text(bytes_of(6, 2))},
                                             {"t-2.fx-1", base64_text(bytes_of(7, 3))},
                                             {"t-3.fx-1", over},
                                             {"t-3.fx-2", "not base64!"}};
    // One operation sets the whole `plugins` field, so good and bad states arrive together and
    // have to be judged one by one.
    const json::Value op = json::Object{{"kind", "project"},
                                        {"op", json::Object{{"op", "set"},
                                                            {"path", json::Array{json::Object{{"field", "plugins"}}}},
                                                            {"value", plugins}}}};
    // The author c is neither of the two peers. The change is based on the last confirmed number
    // and gets the one after it, as the Hub would number it.
    const json::Value change = json::Object{{"id", json::Object{{"author", "c"}, {"n", 0}}}, {"base", seq}, {"ops", json::Array{op}}};
    const Outcome got = b.call("collab_receive", args_of({{"seq", seq + 1}, {"change", change}}));
    // Bad states do not make the change fail. It is part of the shared order, and refusing it
    // would leave B behind the others.
    ASSERT_TRUE(got.ok) << got.json;

    // The state of five bytes is the only one a plug-in took. The slot that crashes leaves nothing
    // in this map, because it fails before anything is stored.
    EXPECT_EQ(b.slots.sent, (std::map<std::string, std::vector<std::uint8_t>, std::less<>>{{"t-1.fx-1", bytes_of(5, 1)}}));
    EXPECT_EQ(b.slots.remembered, (std::map<std::string, std::vector<std::uint8_t>, std::less<>>{{"t-1.fx-2", bytes_of(6, 2)}}));
    const project::PluginStates kept = b.with([](OpenDocument& d) { return d.project.plugin_states; });
    // The project keeps the state that was taken and the one the plug-in refused. The one that
    // crashed the host is left out, so saving and opening the song does not bring it back.
    EXPECT_EQ(kept.count("t-1.fx-1"), 1u);
    EXPECT_EQ(kept.count("t-1.fx-2"), 1u);
    EXPECT_EQ(kept.count("t-2.fx-1"), 0u);
    EXPECT_EQ(kept.count("t-9.fx-1"), 0u);
    EXPECT_EQ(kept.count("t-3.fx-1"), 0u);
    EXPECT_EQ(kept.count("t-3.fx-2"), 0u);
}

TEST(CollabCommands, RefusedEditsAreListedOnceAsDropped) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    (void)ack_all(a, 0);
    ASSERT_TRUE(a.call("edit", a.set_note(0, 12, 3)).ok);
    json::Value change = parsed(a.call("collab_outgoing"));
    // A refusal names the change by its author's number, so it has to be read from the change that
    // was handed out.
    const std::uint64_t n = *change.get("id")->get("n")->as_u64();
    json::Value status = parsed(a.call("collab_refused", args_of({{"n", n}})));
    EXPECT_EQ(*status.get("dropped")->as_u64(), 1u);
    // Taking the list also empties it: the first call returns the text of the lost edit and the
    // second an empty list, so the user is told once.
    EXPECT_EQ(a.call("collab_take_dropped"), (Outcome{true, R"(["Set note, track 1, space 13, string 1"])"}));
    EXPECT_EQ(a.call("collab_take_dropped"), (Outcome{true, "[]"}));
}

TEST(CollabCommands, AJoinAfterAReconnectListsTheEditsThatNeverReachedTheHub) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    // The arrangement is sent and confirmed first, so exactly the two edits below are pending.
    const std::uint64_t seq = ack_all(a, 0);
    ASSERT_TRUE(a.call("edit", a.set_note(0, 12, 3)).ok);
    ASSERT_TRUE(a.call("edit", a.set_note(1, 4, 2)).ok);
    ASSERT_EQ(*parsed(a.call("collab_status")).get("pending")->as_u64(), 2u);
    // The Hub saw the first of the two (its next number for A is one above it), not the second.
    const std::uint64_t first_n = a.session().pending.front().id.n;
    // A's own confirmed state serves as the Hub's snapshot, at the last confirmed number and with
    // no changes after it.
    json::Value snap = parsed(a.call("collab_snapshot"));
    const Outcome joined = a.call(
        "collab_join", args_of({{"me", "a"}, {"nextN", first_n + 1}, {"snapshotSeq", seq},
                                {"snapshot", json::Object{{"song", *snap.get("song")}, {"project", *snap.get("project")}}},
                                {"changes", json::Array{}}}));
    ASSERT_TRUE(joined.ok) << joined.json;
    // Only the second edit is listed. It was made at track 1, space 4, which is shown as track 2,
    // space 5.
    EXPECT_EQ(a.call("collab_take_dropped"), (Outcome{true, R"(["Set note, track 2, space 5, string 1"])"}));
}

TEST(CollabCommands, AnArrangementThatDoesNotReadIsReportedAndSharedAgain) {
    Peer a, b;
    ASSERT_TRUE(open_attached(a));
    const std::uint64_t seq = ack_all(a, 0);
    join_from(b, a);
    // The copy is made before the bad change, to prove below that B's arrangement is neither
    // emptied nor replaced in part.
    const project::Arrangement arrangement = b.with([](OpenDocument& d) { return d.project.arrangement; });

    // The operation is well formed and can be applied to the shared project as JSON. Only reading
    // the result as an arrangement fails, because `audioTracks` is a number and not a list.
    const json::Value op = json::Object{
        {"kind", "project"},
        {"op", json::Object{{"op", "set"},
                            {"path", json::Array{json::Object{{"field", "arrangement"}}}},
                            {"value", json::Object{{"audioTracks", 5}}}}}};
    const json::Value change = json::Object{{"id", json::Object{{"author", "c"}, {"n", 0}}}, {"base", seq}, {"ops", json::Array{op}}};
    const Outcome got = b.call("collab_receive", args_of({{"seq", seq + 1}, {"change", change}}));
    // The change is still taken, so B stays in step with the numbering; the trouble is told in the
    // reply and not as an error.
    ASSERT_TRUE(got.ok) << got.json;
    EXPECT_NE(got.json.find("The arrangement from the shared song could not be read (invalid type: integer `5`"),
              std::string::npos)
        << got.json.substr(0, 2000);
    EXPECT_EQ(b.with([](OpenDocument& d) { return d.project.arrangement; }), arrangement);
    // The next outgoing change puts a readable arrangement back for everyone.
    json::Value back = parsed(b.call("collab_outgoing"));
    // The shared project now differs from B's arrangement, so the next comparison produces a
    // change that sets the whole field again, with `audioTracks` as a list.
    EXPECT_NE(json::write_compact(back).find(R"("path":[{"field":"arrangement"}],"value":{"audioTracks":[])"),
              std::string::npos)
        << json::write_compact(back).substr(0, 400);
}

}  // namespace

}  // namespace collab_commands_test
