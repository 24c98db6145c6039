// Shared editing through the commands, one scripted sequence per case: what the document shows
// (and a save writes) after refusals, shared undo of whole actions, bar edits that others
// rebase over, set-ups of tracks others added, and changes renumbered on their way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/document_names.hpp"
#include "collab/link.hpp"
#include "collab_peer.hpp"
#include "commands/collab/collab_commands.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "document_commands.hpp"
#include "fake_clock.hpp"
#include "file_bytes.hpp"
#include "hub/hub_state.hpp"
#include "mixer_rig.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "recording_audio.hpp"
#include "recording_emitter.hpp"
#include "recording_slots.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace collab_intent_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// One participant with two guitars over four bars of 16 spaces, a set-up for each.
struct Peer : dt::CollabPeer<dt::RecordingSlots> {
    void open() { open_two_guitars(); }
    bool last_event_shared() const {
        const auto events = emitter.named("document-changed");
        return !events.empty() && events.back().payload.find("\"shared\":true") != std::string::npos;
    }
};

using dt::args_of;
using dt::deliver_all;
using dt::open_attached;
using dt::parsed;

std::string note(int track, int space, int string, int fret) {
    return R"({"edits":[{"op":"setNote","track":)" + std::to_string(track) + R"(,"space":)" + std::to_string(space) +
           R"(,"string":)" + std::to_string(string) + R"(,"value":{"fret":)" + std::to_string(fret) + "}}]}";
}

// The time editor's insertion of one bar before bar `bar` (counted from 0) of a song of `bars`
// bars of 16 spaces on two tracks, or its deletion of that bar, as `edit_time` arguments.
std::string bar_edit(int bar, int bars, bool remove) {
    const int u = bar * 16, end = bars * 16;
    std::string edits;
    for (int t = 0; t < 2; ++t)
        edits += std::string(t ? "," : "") + R"({"op":")" + (remove ? "deleteSpaces" : "insertSpaces") + R"(","tracks":[)" +
                 std::to_string(t) + R"(],"at":)" + std::to_string(u) + R"(,"count":16})";
    if (remove) {
        if (u + 16 < end) edits += R"(,{"op":"removeBarLine","space":)" + std::to_string(u + 16) + "}";
        else if (u != 0) edits += R"(,{"op":"removeBarLine","space":)" + std::to_string(u) + "}";
        edits += R"(,{"op":"shiftBarLines","at":)" + std::to_string(u) + R"(,"count":-16})";
    } else {
        edits += R"(,{"op":"shiftBarLines","at":)" + std::to_string(u) + R"(,"count":16})";
        edits += R"(,{"op":"addBarLine","space":)" + std::to_string(u + 16) + "}";
    }
    return R"({"edits":[)" + edits + R"(],"at":)" + std::to_string(u) + R"(,"length":16,"atSeconds":0,"seconds":1,"delete":)" +
           (remove ? "true" : "false") + "}";
}

// The spaces between consecutive bar lines, and each track's length.
std::vector<std::uint32_t> bar_lengths(const core::Song& song) {
    std::vector<std::uint32_t> out;
    const std::vector<core::BarLine> lines = core::bar_line_map(song);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) out.push_back(lines[i + 1].space - lines[i].space);
    return out;
}
std::vector<std::uint32_t> track_lengths(const core::Song& song) {
    std::vector<std::uint32_t> out;
    for (const core::SongTrack& t : song.tracks) out.push_back(t.space_count);
    return out;
}

// A's oldest pending change handed out: its number.
std::uint64_t hand_out(Peer& a) {
    const json::Value change = parsed(a.call("collab_outgoing"));
    EXPECT_FALSE(change.is_null());
    return change.is_null() ? 0 : *change.get("id")->get("n")->as_u64();
}

// A shares its song, B joins it; both are at the returned sequence number.
std::uint64_t share(Peer& a, Peer& b) {
    EXPECT_TRUE(open_attached(a));
    const std::uint64_t seq = deliver_all(a, {}, 0);  // the arrangement
    const Outcome joined = dt::join_from(b, a);
    EXPECT_TRUE(joined.ok) << joined.json;
    return seq;
}

TEST(CollabIntent, ARefusedChangeLeavesTheSongTheViewAndTheFileAtOnce) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    (void)deliver_all(a, {}, 0);
    const core::Song before = a.song();
    ASSERT_TRUE(a.call("edit", note(0, 12, 0, 3)).ok);
    ASSERT_NE(a.song(), before);
    const std::uint64_t n = hand_out(a);
    const std::size_t events = a.changed_events();

    const json::Value status = parsed(a.call("collab_refused", args_of({{"n", n}})));
    EXPECT_EQ(*status.get("pending")->as_u64(), 0u);
    EXPECT_EQ(*status.get("dropped")->as_u64(), 1u);
    // The note is gone from the document at once, and the view is told, as a shared song.
    EXPECT_EQ(a.song(), before);
    EXPECT_EQ(a.changed_events(), events + 1);
    EXPECT_TRUE(a.last_event_shared());
    // A save writes what the session holds.
    base::testing::TempFolder dir("collab_refused");
    const std::filesystem::path file = dir.path / "shared.kve";
    ASSERT_TRUE(a.call("save", args_of({{"path", file.string()}})).ok);
    auto read = core::read_kve_song(base::testing::read_file_bytes(file));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->song.tracks, a.session().confirmed.song.tracks);
    EXPECT_EQ(a.call("collab_take_dropped"), (Outcome{true, R"(["Set note, track 1, space 13, string 1"])"}));

    // The next edit is taken as it is: nothing realigned behind the user's back.
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(a.call("edit", note(1, 4, 0, 5)).ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(a.song(), a.session().local.song);
}

TEST(CollabIntent, SharedUndoTakesBackAWholeBarInsertion) {
    for (const bool confirmed : {false, true}) {
        Peer a;
        ASSERT_TRUE(open_attached(a));
        const std::uint64_t seq = deliver_all(a, {}, 0);
        const core::Song before = a.song();
        const Outcome inserted = a.call("edit_time", bar_edit(1, 4, false));
        ASSERT_TRUE(inserted.ok) << inserted.json;
        EXPECT_EQ(bar_lengths(a.song()), (std::vector<std::uint32_t>{16, 16, 16, 16, 16}));
        // The whole insertion is one change.
        EXPECT_EQ(*parsed(a.call("collab_status")).get("pending")->as_u64(), 1u) << confirmed;
        if (confirmed) deliver_all(a, {}, seq);

        const Outcome undone = a.call("undo");
        ASSERT_TRUE(undone.ok) << undone.json;
        EXPECT_EQ(bar_lengths(a.song()), (std::vector<std::uint32_t>{16, 16, 16, 16})) << confirmed;
        EXPECT_EQ(track_lengths(a.song()), (std::vector<std::uint32_t>{64, 64})) << confirmed;
        EXPECT_EQ(a.song().tracks, before.tracks) << confirmed;
        if (confirmed) {
            // The undo change goes out, and the confirmed copy ends where it began.
            deliver_all(a, {}, seq + 1);
            EXPECT_EQ(a.session().confirmed.song.tracks, before.tracks);
        } else {
            EXPECT_EQ(a.call("collab_outgoing"), (Outcome{true, "null"}));
        }
    }
}

TEST(CollabIntent, TypingThatJoinsOneUndoStepIsOneChangeWhileUnsent) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    (void)deliver_all(a, {}, 0);
    const core::Song before = a.song();
    const auto merged = [](int fret) {
        return R"({"merge":true,"edits":[{"op":"setNote","track":0,"space":2,"string":0,"value":{"fret":)" +
               std::to_string(fret) + "}}]}";
    };
    ASSERT_TRUE(a.call("edit", merged(1)).ok);
    ASSERT_TRUE(a.call("edit", merged(12)).ok);
    EXPECT_EQ(*parsed(a.call("collab_status")).get("pending")->as_u64(), 1u);
    ASSERT_TRUE(a.call("undo").ok);
    EXPECT_EQ(a.song(), before);
    // Once the step's change is on its way, a joining edit is a change of its own.
    ASSERT_TRUE(a.call("edit", merged(3)).ok);
    (void)hand_out(a);
    ASSERT_TRUE(a.call("edit", merged(4)).ok);
    EXPECT_EQ(*parsed(a.call("collab_status")).get("pending")->as_u64(), 2u);
}

TEST(CollabIntent, UndoKeepsAndSendsAnUnsentRename) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    (void)deliver_all(a, {}, 0);
    const core::Song before = a.song();
    ASSERT_TRUE(a.call("edit", note(0, 3, 0, 5)).ok);
    a.with([](OpenDocument& d) { d.project.tracks[1].name = "Rhythm"; });
    ASSERT_TRUE(a.call("undo").ok);
    EXPECT_EQ(a.song(), before);
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.tracks[1].name; }), std::optional<std::string>("Rhythm"));
    const json::Value change = parsed(a.call("collab_outgoing"));
    ASSERT_FALSE(change.is_null());
    const std::string text = json::write_compact(change);
    EXPECT_NE(text.find(R"({"id":"t-2"},{"field":"setup"})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("name":"Rhythm")"), std::string::npos) << text;
}

// A set-up change typed while a change is on its way survives the Hub's refusal of that
// change: only the refused change is taken back, and the set-up change goes out next.
TEST(CollabIntent, ARefusalKeepsAndSendsAnUnsentSetUpChange) {
    struct Case {
        const char* name;
        void (*change)(project::TrackSetup&);
        const char* sent;  // what the outgoing set-up holds
    };
    const Case cases[] = {
        {"name", [](project::TrackSetup& s) { s.name = "Rhythm"; }, R"("name":"Rhythm")"},
        {"colour", [](project::TrackSetup& s) { s.color = "#aa3300"; }, R"("color":"#aa3300")"},
        {"volume", [](project::TrackSetup& s) { s.mix.volume = 77; }, R"("volume":77)"},
        {"sound", [](project::TrackSetup& s) { s.source = project::MidiOut{"Synth", 3}; }, R"("port":"Synth")"},
    };
    for (const Case& c : cases) {
        Peer a;
        ASSERT_TRUE(open_attached(a));
        (void)deliver_all(a, {}, 0);
        const core::Song before = a.song();
        ASSERT_TRUE(a.call("edit", note(0, 3, 0, 5)).ok);
        const std::uint64_t n = hand_out(a);
        a.with([&](OpenDocument& d) { c.change(d.project.tracks[1]); });
        const project::TrackSetup changed = a.with([](OpenDocument& d) { return d.project.tracks[1]; });

        const Outcome refused = a.call("collab_refused", args_of({{"n", n}}));
        ASSERT_TRUE(refused.ok) << c.name << ": " << refused.json;
        EXPECT_EQ(a.song(), before) << c.name;
        EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.tracks[1]; }), changed) << c.name;
        // Only the note was dropped; the set-up change is what goes out next.
        EXPECT_EQ(*parsed(refused).get("dropped")->as_u64(), 1u) << c.name;
        const json::Value change = parsed(a.call("collab_outgoing"));
        ASSERT_FALSE(change.is_null()) << c.name;
        const std::string text = json::write_compact(change);
        EXPECT_NE(text.find(R"({"id":"t-2"},{"field":"setup"})"), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.sent), std::string::npos) << c.name << ": " << text;
    }
}

// Two participants edit bars of the same four-bar song at once; B's change is sequenced first
// and A's is rebased over it. Both end with the song the two edits add up to.
TEST(CollabIntent, BarEditsRebasedOverEachOtherMoveTracksAndBarLinesTogether) {
    struct Case {
        const char* name;
        std::string a;  // edit_time arguments
        std::string b;
        std::vector<std::uint32_t> bars;  // bar lengths afterwards
    };
    const std::vector<std::uint32_t> six(6, 16), five(5, 16), four(4, 16), three(3, 16), two(2, 16);
    const Case cases[] = {
        {"two insertions at one place give two bars", bar_edit(1, 4, false), bar_edit(1, 4, false), six},
        {"insertions at neighbouring bars", bar_edit(1, 4, false), bar_edit(2, 4, false), six},
        {"a deletion and an insertion at the next bar", bar_edit(1, 4, true), bar_edit(2, 4, false), four},
        {"an insertion and a deletion of the bar before", bar_edit(2, 4, false), bar_edit(1, 4, true), four},
        {"a deletion and an insertion at the same bar", bar_edit(1, 4, true), bar_edit(1, 4, false), four},
        {"the same bar deleted twice", bar_edit(1, 4, true), bar_edit(1, 4, true), three},
        {"neighbouring bars deleted", bar_edit(1, 4, true), bar_edit(2, 4, true), two},
        {"the last bar deleted and an insertion before it", bar_edit(3, 4, true), bar_edit(3, 4, false), four},
        {"bars far apart", bar_edit(0, 4, false), bar_edit(3, 4, true), four},
    };
    for (const Case& c : cases) {
        Peer a, b;
        std::uint64_t seq = share(a, b);
        const Outcome mine = a.call("edit_time", c.a);
        ASSERT_TRUE(mine.ok) << c.name << ": " << mine.json;
        const Outcome theirs = b.call("edit_time", c.b);
        ASSERT_TRUE(theirs.ok) << c.name << ": " << theirs.json;
        seq = deliver_all(b, {&a}, seq);
        seq = deliver_all(a, {&b}, seq);
        const core::Song song = a.song();
        EXPECT_EQ(song, b.song()) << c.name;
        EXPECT_EQ(song, a.session().confirmed.song) << c.name;
        EXPECT_EQ(bar_lengths(song), c.bars) << c.name;
        const std::uint32_t end = 16 * static_cast<std::uint32_t>(c.bars.size());
        EXPECT_EQ(track_lengths(song), (std::vector<std::uint32_t>{end, end})) << c.name;
    }
}

TEST(CollabIntent, UndoNeverTakesBackAnotherParticipantsNote) {
    Peer a, b;
    std::uint64_t seq = share(a, b);
    ASSERT_TRUE(a.call("edit", note(0, 5, 2, 3)).ok);
    seq = deliver_all(a, {&b}, seq);
    ASSERT_TRUE(b.call("edit", note(0, 5, 2, 7)).ok);  // the same cell, after A's note
    seq = deliver_all(b, {&a}, seq);
    ASSERT_TRUE(a.call("undo").ok);
    seq = deliver_all(a, {&b}, seq);
    const core::NoteValue seven{core::NoteValue::Fret{7}};
    EXPECT_EQ(core::testing::cell_at(a.song().tracks[0], 5, 2), seven);
    EXPECT_EQ(core::testing::cell_at(b.song().tracks[0], 5, 2), seven);
    // What A's undo could not take back is reported, not done.
    EXPECT_EQ(a.call("collab_take_dropped"), (Outcome{true, R"(["Set note, track 1, space 6, string 3"])"}));
}

TEST(CollabIntent, ATracksNameIsChangedOnlyByChangesThatChangeIt) {
    Peer a, b;
    std::uint64_t seq = share(a, b);
    ASSERT_TRUE(a.call("edit", R"({"edits":[{"op":"addTrack","kind":{"type":"bass","strings":4}}]})").ok);
    seq = deliver_all(a, {&b}, seq);
    a.with([](OpenDocument& d) { d.project.tracks[2].name = "Bass"; });
    seq = deliver_all(a, {&b}, seq);
    // B's default set-up of the new track was never B's change: nothing of B's goes out.
    EXPECT_EQ(b.call("collab_outgoing"), (Outcome{true, "null"}));
    seq = deliver_all(b, {&a}, seq);
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.tracks[2].name; }), std::optional<std::string>("Bass"));
    EXPECT_EQ(b.with([](OpenDocument& d) { return d.project.tracks[2].name; }), std::optional<std::string>("Bass"));
}

// The set-up ids and names of the document's tracks, in order.
std::vector<std::string> setup_ids(Peer& p) {
    return p.with([](OpenDocument& d) {
        std::vector<std::string> ids;
        for (const project::TrackSetup& s : d.project.tracks) ids.push_back(s.id);
        return ids;
    });
}
std::vector<std::optional<std::string>> setup_names(Peer& p) {
    return p.with([](OpenDocument& d) {
        std::vector<std::optional<std::string>> names;
        for (const project::TrackSetup& s : d.project.tracks) names.push_back(s.name);
        return names;
    });
}

// Two participants add a track at once, in either order of sequencing, and then rename the
// tracks: every copy gives each track the same set-up id, no id twice, and a late joiner takes
// the names as they are without sending anything back.
TEST(CollabIntent, TracksAddedAtOnceHaveOneSetUpIdInEveryCopy) {
    constexpr const char* kAdd = R"({"edits":[{"op":"addTrack","kind":{"type":"bass","strings":4}}]})";
    for (const bool a_first : {true, false}) {
        Peer a, b;
        std::uint64_t seq = share(a, b);
        ASSERT_TRUE(a.call("edit", kAdd).ok);
        ASSERT_TRUE(b.call("edit", kAdd).ok);
        // One set-up of the new track was typed before anything went out.
        a.with([](OpenDocument& d) { d.project.tracks[2].name = "Bass A"; });
        if (a_first) {
            seq = deliver_all(a, {&b}, seq);
            seq = deliver_all(b, {&a}, seq);
        } else {
            seq = deliver_all(b, {&a}, seq);
            seq = deliver_all(a, {&b}, seq);
        }
        seq = deliver_all(a, {&b}, seq);
        ASSERT_EQ(a.song().tracks.size(), 4u) << a_first;
        ASSERT_EQ(setup_ids(a), setup_ids(b)) << a_first;
        // Renames of both new tracks, each by the other participant.
        a.with([](OpenDocument& d) { d.project.tracks[3].name = "Low"; });
        b.with([](OpenDocument& d) { d.project.tracks[2].name = "High"; });
        seq = deliver_all(a, {&b}, seq);
        seq = deliver_all(b, {&a}, seq);
        seq = deliver_all(a, {&b}, seq);

        const std::vector<std::string> ids = setup_ids(a);
        EXPECT_EQ(ids, setup_ids(b)) << a_first;
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << a_first;
        // The new tracks' set-ups are named by the ids their sequenced changes gave them.
        const std::vector<std::string> shared = shared_track_ids(a.session().confirmed_project);
        ASSERT_EQ(shared.size(), 4u) << a_first;
        EXPECT_EQ(ids[2], shared[2]) << a_first;
        EXPECT_EQ(ids[3], shared[3]) << a_first;
        // Tab lanes name set-ups this copy holds.
        for (Peer* p : {&a, &b}) {
            for (const project::Lane& lane : p->with([](OpenDocument& d) { return d.project.arrangement.lanes; })) {
                if (const auto* tab = std::get_if<project::TabLane>(&lane)) {
                    EXPECT_NE(std::find(ids.begin(), ids.end(), tab->id), ids.end()) << a_first << ": lane of " << tab->id;
                }
            }
        }
        const std::vector<std::optional<std::string>> names = setup_names(a);
        EXPECT_EQ(names[2], std::optional<std::string>("High")) << a_first;
        EXPECT_EQ(names[3], std::optional<std::string>("Low")) << a_first;
        EXPECT_EQ(setup_names(b), names) << a_first;
        EXPECT_EQ(a.session().confirmed_project, b.session().confirmed_project) << a_first;

        // A late joiner holds the same set-ups and has nothing of its own to send.
        Peer c;
        c.open();
        const Outcome joined = dt::join_from(c, a, "c");
        ASSERT_TRUE(joined.ok) << joined.json;
        EXPECT_EQ(setup_ids(c), ids) << a_first;
        EXPECT_EQ(setup_names(c), names) << a_first;
        EXPECT_EQ(c.call("collab_outgoing"), (Outcome{true, "null"})) << a_first;
    }
}

// Three participants add tracks at once and rename them while the Hub refuses one add and one
// rename of an added track: every copy ends with the same set-up on every track, id and name,
// each id once, and each added track named by the id its sequenced change gave it.
TEST(CollabIntent, AddsAndRefusalsAmongThreeLeaveOneSetUpPerTrackInEveryCopy) {
    constexpr const char* kAppend = R"({"edits":[{"op":"addTrack","kind":{"type":"bass","strings":4}}]})";
    constexpr const char* kAfterFirst = R"({"edits":[{"op":"addTrack","kind":{"type":"guitar","strings":6},"after":0}]})";
    Peer a, b, c;
    std::uint64_t seq = share(a, b);
    c.open();
    ASSERT_TRUE(dt::join_from(c, a, "c").ok);
    const auto refuse_next = [](Peer& p) {
        const std::uint64_t n = hand_out(p);
        const Outcome refused = p.call("collab_refused", args_of({{"n", n}}));
        EXPECT_TRUE(refused.ok) << refused.json;
    };
    // Each copy names a track added in the session by the id its change gives it, at once.
    const auto expect_added_ids = [](Peer& p, const char* when) {
        const std::vector<std::string> shared = shared_track_ids(p.session().local_project);
        const std::vector<std::string> ids = setup_ids(p);
        ASSERT_EQ(ids.size(), shared.size()) << when;
        for (std::size_t t = 0; t < shared.size(); ++t) {
            if (is_added_track_id(shared[t])) {
                EXPECT_EQ(ids[t], shared[t]) << when << ", track " << t;
            }
        }
    };
    ASSERT_TRUE(a.call("edit", kAppend).ok);
    ASSERT_TRUE(b.call("edit", kAfterFirst).ok);
    ASSERT_TRUE(c.call("edit", kAppend).ok);
    for (Peer* p : {&a, &b, &c}) expect_added_ids(*p, "each add in its author's copy");
    // B's add is refused; A's goes in first, then C's.
    refuse_next(b);
    seq = deliver_all(a, {&b, &c}, seq);
    seq = deliver_all(c, {&a, &b}, seq);
    ASSERT_EQ(a.song().tracks.size(), 4u);
    ASSERT_EQ(setup_ids(a), setup_ids(b));
    ASSERT_EQ(setup_ids(a), setup_ids(c));
    // A renames C's track and C its own; C's rename is refused, A's goes in. B adds a track again.
    a.with([](OpenDocument& d) { d.project.tracks[3].name = "Low"; });
    c.with([](OpenDocument& d) { d.project.tracks[3].name = "Mine"; });
    refuse_next(c);
    // C's copy shows at once what the others show: its track's default set-up.
    EXPECT_EQ(setup_names(c)[3], std::nullopt);
    EXPECT_EQ(setup_ids(c), setup_ids(b));
    ASSERT_TRUE(b.call("edit", kAfterFirst).ok);
    expect_added_ids(b, "B's second add");
    seq = deliver_all(a, {&b, &c}, seq);
    seq = deliver_all(b, {&a, &c}, seq);
    seq = deliver_all(c, {&a, &b}, seq);
    seq = deliver_all(a, {&b, &c}, seq);

    const std::vector<std::string> ids = setup_ids(a);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (Peer* p : {&a, &b, &c}) expect_added_ids(*p, "at the end");
    EXPECT_EQ(setup_names(a)[4], std::optional<std::string>("Low"));
    for (Peer* p : {&b, &c}) {
        EXPECT_EQ(setup_ids(*p), ids);
        EXPECT_EQ(setup_names(*p), setup_names(a));
        EXPECT_EQ(p->session().confirmed_project, a.session().confirmed_project);
        EXPECT_EQ(p->song(), a.song());
    }
}

// The set-up id of track k as the view of a command's answer shows it to the page.
std::string view_track_id(const Outcome& answer, std::size_t k) {
    const json::Value view = parsed(answer);
    const json::Value* song = view.get("song");
    const json::Value* tracks = song ? song->get("tracks") : nullptr;
    const json::Array* list = tracks ? tracks->as_array() : nullptr;
    if (!list || k >= list->size()) return "";
    const json::Value* id = (*list)[k].get("id");
    return id && id->as_string() ? *id->as_string() : "";
}

// One participant with the whole program's commands over a real Audio state (the mixer's
// commands need it), on the same song as Peer.
struct FullPeer : dt::MixerRig {
    void open() {
        project::Project project;
        project.tracks = {project::TrackSetup{.id = "t-1"}, project::TrackSetup{.id = "t-2"}};
        dt::MixerRig::open(core::testing::guitar_song(2, 4), std::move(project));
    }
    template <class F>
    decltype(auto) with(F&& f) {
        auto guard = docs().lock();
        return f(**guard);
    }
    collab::SharedSession& session() {
        return with([](OpenDocument& d) -> collab::SharedSession& { return *shared_session_of(d); });
    }
    std::vector<std::string> ids() {
        return with([](OpenDocument& d) {
            std::vector<std::string> out;
            for (const project::TrackSetup& s : d.project.tracks) out.push_back(s.id);
            return out;
        });
    }
};

// The commands the page sends for a track through the id its view gave it: a rename, a mute, a
// routing and an audio track linked to it. Each must find the track.
void use_track(FullPeer& p, const std::string& id, std::size_t index, const std::string& name, const std::string& when) {
    const Outcome renamed = p.call("set_track_setup", R"({"track":)" + std::to_string(index) + R"(,"setup":{"name":")" + name + R"("}})");
    ASSERT_TRUE(renamed.ok) << when << ": " << renamed.json;
    EXPECT_EQ(view_track_id(renamed, index), id) << when;
    const Outcome muted = p.call("set_track_mix", R"({"track":")" + id + R"(","change":{"mute":true}})");
    EXPECT_TRUE(muted.ok) << when << ": " << muted.json;
    const Outcome routed = p.call("set_routing", R"({"track":")" + id + R"(","routing":{"output":"hw:2","sends":[]}})");
    EXPECT_TRUE(routed.ok) << when << ": " << routed.json;
    const Outcome linked = p.call("add_audio_track", R"({"name":"DI )" + name + R"(","linkedTrack":")" + id + R"("})");
    EXPECT_TRUE(linked.ok) << when << ": " << linked.json;
}

// A track added in a shared song has its final set-up id in the author's copy from the answer
// that adds it on: commands through that id find it before and after the change is confirmed,
// and the other copy gives the track the same id.
TEST(CollabIntent, AnAddedTrackKeepsTheIdThePageWasGiven) {
    for (const bool two : {false, true}) {
        FullPeer a, b;
        a.open();
        ASSERT_TRUE(a.call("collab_attach", R"({"me":"a","seq":0,"nextN":0})").ok);
        std::uint64_t seq = deliver_all(a, {}, 0);
        if (two) {
            b.open();
            const Outcome joined = dt::join_from(b, a);
            ASSERT_TRUE(joined.ok) << joined.json;
        }
        const std::vector<FullPeer*> others = two ? std::vector<FullPeer*>{&b} : std::vector<FullPeer*>{};
        const Outcome added = a.call("edit", R"({"edits":[{"op":"addTrack","kind":{"type":"bass","strings":4}}]})");
        ASSERT_TRUE(added.ok) << added.json;
        const std::string id = view_track_id(added, 2);
        // The id the change gives the track, already in the author's view.
        ASSERT_EQ(shared_track_ids(a.session().local_project).size(), 3u);
        EXPECT_EQ(id, shared_track_ids(a.session().local_project)[2]) << two;
        EXPECT_TRUE(is_added_track_id(id)) << id;
        use_track(a, id, 2, "Bass", "before the add is confirmed");
        seq = deliver_all(a, others, seq);
        EXPECT_EQ(a.ids()[2], id) << two;
        use_track(a, id, 2, "Low", "after the add is confirmed");
        seq = deliver_all(a, others, seq);
        // Nothing changed the id behind the page's back.
        EXPECT_EQ(view_track_id(a.call("current_document"), 2), id) << two;
        if (two) {
            EXPECT_EQ(b.ids()[2], id);
            EXPECT_EQ(view_track_id(b.call("current_document"), 2), id);
            use_track(b, id, 2, "Bass B", "in the other copy");
            seq = deliver_all(b, {&a}, seq);
            seq = deliver_all(a, {&b}, seq);
            EXPECT_EQ(a.ids(), b.ids());
            EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.tracks; }),
                      b.with([](OpenDocument& d) { return d.project.tracks; }));
            EXPECT_EQ(a.session().confirmed_project, b.session().confirmed_project);
        }
    }
}

// A rename of a track added in the session that the Hub refuses leaves the author's copy with
// the set-up every other copy shows, as a refused change leaves everything else.
TEST(CollabIntent, ARefusedRenameOfAnAddedTrackIsTakenBackInItsAuthorsCopy) {
    FullPeer a, b;
    a.open();
    ASSERT_TRUE(a.call("collab_attach", R"({"me":"a","seq":0,"nextN":0})").ok);
    std::uint64_t seq = deliver_all(a, {}, 0);
    b.open();
    ASSERT_TRUE(dt::join_from(b, a).ok);
    ASSERT_TRUE(a.call("edit", R"({"edits":[{"op":"addTrack","kind":{"type":"bass","strings":4}}]})").ok);
    seq = deliver_all(a, {&b}, seq);
    const std::vector<project::TrackSetup> setups = b.with([](OpenDocument& d) { return d.project.tracks; });
    ASSERT_EQ(a.with([](OpenDocument& d) { return d.project.tracks; }), setups);
    const Outcome renamed = a.call("set_track_setup", R"({"track":2,"setup":{"name":"Bass"}})");
    ASSERT_TRUE(renamed.ok) << renamed.json;
    const json::Value change = parsed(a.call("collab_outgoing"));
    ASSERT_FALSE(change.is_null());
    const std::size_t events = a.changed_events();
    ASSERT_TRUE(a.call("collab_refused", args_of({{"n", *change.get("id")->get("n")->as_u64()}})).ok);
    // The author's copy is told, and shows what every other copy shows.
    EXPECT_EQ(a.changed_events(), events + 1);
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.tracks; }), setups);
    EXPECT_EQ(a.with([](OpenDocument& d) { return d.project.tracks[2].name; }), std::nullopt);
    // Nothing of the refused rename goes out again.
    EXPECT_EQ(a.call("collab_outgoing"), (Outcome{true, "null"}));
    seq = deliver_all(b, {&a}, seq);
    EXPECT_EQ(a.session().confirmed_project, b.session().confirmed_project);
}

TEST(CollabIntent, AChangeRenumberedOnItsWayIsStillConfirmed) {
    Peer a;
    ASSERT_TRUE(open_attached(a));
    std::uint64_t seq = deliver_all(a, {}, 0);
    ASSERT_TRUE(a.call("edit", note(0, 3, 0, 5)).ok);
    // Sent while a welcome is handled, then renumbered by the number the welcome announces.
    const std::uint64_t n = hand_out(a);
    ASSERT_TRUE(a.call("collab_next_n", args_of({{"n", n + 1}})).ok);
    EXPECT_NE(a.session().pending.front().id.n, n);
    // The Hub answers the number it was sent with: the change is confirmed, nothing stalls.
    const Outcome acked = a.call("collab_acked", args_of({{"n", n}, {"seq", seq + 1}}));
    ASSERT_TRUE(acked.ok) << acked.json;
    EXPECT_EQ(*parsed(acked).get("pending")->as_u64(), 0u);
    EXPECT_EQ(a.call("collab_outgoing"), (Outcome{true, "null"}));
    ++seq;
    // An echo of a renumbered change under its former number is known as one's own too.
    ASSERT_TRUE(a.call("edit", note(0, 4, 0, 6)).ok);
    const json::Value change = parsed(a.call("collab_outgoing"));
    const std::uint64_t m = *change.get("id")->get("n")->as_u64();
    ASSERT_TRUE(a.call("collab_next_n", args_of({{"n", m + 1}})).ok);
    ASSERT_TRUE(a.call("collab_receive", args_of({{"seq", seq + 1}, {"change", change}})).ok);
    EXPECT_EQ(*parsed(a.call("collab_status")).get("pending")->as_u64(), 0u);
    EXPECT_EQ(a.song(), a.session().confirmed.song);
}

}  // namespace

}  // namespace collab_intent_test
