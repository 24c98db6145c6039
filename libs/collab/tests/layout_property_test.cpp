#include <gtest/gtest.h>

#include "convergence.hpp"
#include "ortle/collab/apply.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/collab/undo.hpp"
#include "ortle/core/song/queries.hpp"
#include "sequencer.hpp"
#include "song_builder.hpp"

#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// Random interleavings of two and three participants' layout edits as the tab editor makes them
// (notes shifted right or left on one track or on all, spaces inserted or deleted with the bar
// lines, bar lines shifted, whole bars inserted and deleted by the time editor), notes, and
// tracks added, renamed and removed, through the in-memory sequencer, with and without refusals
// and shared undo. After every step, whether a local edit, a change applied, rebased,
// acknowledged, refused or undone, every participant's local and confirmed songs keep their
// shape (every track ends at the last bar line and every bar holds at least one space) and their
// shared track lists hold one entry with a distinct id per song track; a copy with nothing
// pending is the confirmed one. Once the traffic drains, all copies agree, track by track.
//
// COLLAB_LAYOUT_SEEDS=N runs N seeds of each kind (default 300, each a short round).

namespace layout_property_test {

using namespace ortle;
using namespace ortle::collab;
using core::Edit;

namespace {

constexpr std::uint32_t kBar = 16;
// The random actions of one round before its traffic drains: many short rounds meet more first
// encounters (an edit rebased over a track just added, an undo over it) than a few long ones.
constexpr std::size_t kSteps = 40;

using collab::testing::Ack;
using collab::testing::Message;
using collab::testing::Participant;
using collab::testing::Refused;

struct Kind {
    const char* name;
    std::size_t peers;
    bool refusals;
    bool undo;
};

// What is wrong with the shape of a song, or nothing.
std::optional<std::string> shape_fault(const core::Song& song) {
    const std::uint32_t end = core::song_space_count(song);
    for (std::size_t t = 0; t < song.tracks.size(); ++t)
        if (song.tracks[t].space_count != end)
            return "track " + std::to_string(t + 1) + " holds " + std::to_string(song.tracks[t].space_count) +
                   " spaces under bar lines to " + std::to_string(end);
    const std::vector<core::BarLine> lines = core::bar_line_map(song);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i + 1].space <= lines[i].space) return "an empty bar at " + std::to_string(lines[i].space);
    return std::nullopt;
}

// The shared track list of a project value as "id name, …".
std::string tracks_text(const json::Value& project) {
    std::string out;
    const json::Value* tracks = project.get("tracks");
    if (!tracks || !tracks->as_array()) return "no tracks";
    for (const json::Value& track : *tracks->as_array()) {
        const json::Value* id = track.get("id");
        const json::Value* setup = track.get("setup");
        const json::Value* name = setup ? setup->get("name") : nullptr;
        if (!out.empty()) out += ", ";
        out += id && id->as_string() ? *id->as_string() : "?";
        if (name && name->as_string()) out += " " + *name->as_string();
    }
    return out;
}

// What is wrong with the shared track list beside the song, or nothing: one entry with a
// distinct id per track.
std::optional<std::string> track_list_fault(const core::Song& song, const json::Value& project) {
    auto ids = project_track_ids(project);
    if (!ids) return ids.error();
    if (ids->size() != song.tracks.size())
        return std::to_string(ids->size()) + " shared tracks for " + std::to_string(song.tracks.size()) + " in the song";
    std::set<std::string> seen;
    for (const std::string& id : *ids)
        if (!seen.insert(id).second) return "the id " + id + " twice";
    return std::nullopt;
}

class Traffic {
public:
    Traffic(std::uint64_t seed, const Kind& kind) : dice_(seed), kind_(kind) {
        for (std::size_t p = 0; p < kind.peers; ++p)
            peers_.push_back(Participant{collab::testing::test_session("u" + std::to_string(p), 2, 4), {}, {}, false});
    }

    std::vector<std::string> go(std::size_t steps) {
        for (std::size_t i = 0; i < steps && failures_.empty(); ++i) {
            act();
            check_shapes();
        }
        if (failures_.empty() &&
            !sequencer_.drain(20000, [this] { return !failures_.empty(); }, [this](std::size_t p) {
                deliver(p);
                check_shapes();
            }))
            fail("the queues did not drain");
        if (failures_.empty()) sequencer_.check_agreement([this](std::string what) { fail(std::move(what)); });
        if (failures_.empty())
            for (const Participant& peer : peers_)
                if (tracks_text(peer.session.local_project) != tracks_text(peers_.front().session.local_project))
                    fail(peer.session.me + " ends with the tracks " + tracks_text(peer.session.local_project) + ", " +
                         peers_.front().session.me + " with " + tracks_text(peers_.front().session.local_project));
        return failures_;
    }

    std::uint64_t sequenced() const { return sequencer_.sequenced; }
    std::uint64_t refused() const { return sequencer_.refused; }
    std::uint64_t undos = 0, layout_edits = 0, track_edits = 0;

private:
    std::uint64_t pick(std::uint64_t n) { return dice_.pick(n); }
    void fail(std::string what) {
        failures_.push_back("step " + std::to_string(step_) + " (" + last_ + "): " + std::move(what));
    }

    void check_shapes() {
        for (const Participant& peer : peers_) {
            const SharedSession& s = peer.session;
            if (auto fault = shape_fault(s.local.song)) fail(s.me + "'s local song: " + *fault);
            if (auto fault = shape_fault(s.confirmed.song)) fail(s.me + "'s confirmed song: " + *fault);
            if (auto fault = track_list_fault(s.local.song, s.local_project)) fail(s.me + "'s local tracks: " + *fault);
            if (auto fault = track_list_fault(s.confirmed.song, s.confirmed_project))
                fail(s.me + "'s confirmed tracks: " + *fault);
            // With nothing of its own pending, a copy shows exactly the confirmed song: a refused
            // change leaves nothing behind, names of added tracks included.
            if (s.pending.empty() && (!(s.local.song == s.confirmed.song) || !(s.local_project == s.confirmed_project)))
                fail(s.me + "'s copy differs from the confirmed one with nothing pending: " + tracks_text(s.local_project) +
                     " against " + tracks_text(s.confirmed_project));
        }
    }

    void act() {
        ++step_;
        const std::size_t index = static_cast<std::size_t>(pick(peers_.size()));
        Participant& peer = peers_[index];
        switch (pick(15)) {
            case 0: note(peer); break;
            case 12: add_track(peer); break;
            case 13: remove_track(peer); break;
            case 14: rename(peer); break;
            case 1:
            case 2: shift_notes(peer); break;
            case 3: shift_with_lines(peer); break;
            case 4: shift_lines(peer); break;
            case 5: bar(peer); break;
            case 6:
                if (kind_.undo) {
                    last_ = peer.session.me + " undoes";
                    if (shared_undo(peer.session)) ++undos;
                    break;
                }
                [[fallthrough]];
            case 7: last_ = peer.session.me + " sends"; sequencer_.send(peer); break;
            case 8:
            case 9: last_ = "the sequencer numbers"; sequencer_.sequence_one(); break;
            default: deliver(index); break;
        }
    }

    // Whether the edits were recorded.
    bool record(Participant& peer, std::vector<Edit> edits, std::string what) {
        last_ = peer.session.me + " " + what;
        // Only edits that keep the author's own song in shape are the editor's.
        core::EditSession trial = peer.session.local;
        for (const Edit& e : edits)
            if (!apply_shared_edit(trial, e)) return false;
        if (shape_fault(trial.song)) return false;
        const RecordedEdits recorded = record_local_edits(peer.session, edits);
        if (recorded.refusal) fail(peer.session.me + ": the local song refused " + what + ": " + *recorded.refusal);
        ++layout_edits;
        return !recorded.refusal;
    }

    std::uint32_t length(const Participant& peer) const { return core::song_space_count(peer.session.local.song); }
    std::uint64_t tracks(const Participant& peer) const { return peer.session.local.song.tracks.size(); }

    void note(Participant& peer) {
        const std::uint32_t end = length(peer);
        if (end == 0) return;
        const std::uint64_t space = pick(end);
        record(peer, {Edit::SetNote{pick(tracks(peer)), space, pick(6), core::NoteValue::Fret{static_cast<std::uint8_t>(1 + pick(20))}}},
               "writes a note at " + std::to_string(space));
    }

    // A track added after a random one or at the end, as the track list's add does.
    void add_track(Participant& peer) {
        if (tracks(peer) >= 6) return;
        const bool append = pick(2) == 0;
        const std::optional<std::uint64_t> after = append ? std::nullopt : std::optional(pick(tracks(peer)));
        if (record(peer, {Edit::AddTrack{core::InstrumentKind::Guitar{6}, after}},
                   append ? std::string("adds a track at the end") : "adds a track after " + std::to_string(*after)))
            ++track_edits;
    }

    void remove_track(Participant& peer) {
        if (tracks(peer) < 2) return;
        const std::uint64_t t = pick(tracks(peer));
        if (record(peer, {Edit::DeleteTrack{t}}, "removes track " + std::to_string(t))) ++track_edits;
    }

    // A rename of a track through its set-up in the shared track list, as the track set-up
    // command's change goes out.
    void rename(Participant& peer) {
        auto ids = project_track_ids(peer.session.local_project);
        if (!ids || ids->empty()) return;
        const std::string id = (*ids)[static_cast<std::size_t>(pick(ids->size()))];
        const std::string name = peer.session.me + "-" + std::to_string(++names_);
        last_ = peer.session.me + " renames " + id + " " + name;
        const ProjectOp op{ProjectOp::Set{{Step{Step::Kind::Field, "tracks"}, Step{Step::Kind::Id, id}, Step{Step::Kind::Field, "setup"}},
                                          json::Object{{"name", json::Value(name)}}}};
        if (auto queued = pending_changes(peer.session, {op}); !queued) fail(peer.session.me + ": " + queued.error());
    }

    // Shift Notes Right or Left, on the cursor's track or on all: on each track a space is
    // inserted at the cursor and the last one pushed out, or the cursor's space deleted and one
    // added at the end; the bar lines stay.
    void shift_notes(Participant& peer) {
        const std::uint32_t end = length(peer);
        if (end < 2) return;
        const std::uint32_t at = static_cast<std::uint32_t>(pick(end));
        const bool right = pick(2) == 0;
        const bool all = pick(3) == 0;
        std::vector<Edit> edits;
        const std::uint64_t cursor = pick(tracks(peer));
        for (std::uint64_t t = 0; t < tracks(peer); ++t) {
            if (!all && t != cursor) continue;
            if (right) {
                edits.push_back(Edit::InsertSpaces{{t}, at, 1});
                edits.push_back(Edit::DeleteSpaces{{t}, end, 1});
            } else {
                edits.push_back(Edit::DeleteSpaces{{t}, at, 1});
                edits.push_back(Edit::InsertSpaces{{t}, end - 1, 1});
            }
        }
        record(peer, std::move(edits),
               std::string("shifts notes ") + (right ? "right" : "left") + (all ? " on all tracks" : "") + " at " + std::to_string(at));
    }

    // Shift Notes and Bar Lines: a space inserted or deleted at the cursor on every track, the
    // bar lines after it moved with it.
    void shift_with_lines(Participant& peer) {
        const std::uint32_t end = length(peer);
        if (end < 2) return;
        const std::uint32_t at = static_cast<std::uint32_t>(pick(end));
        const bool right = pick(2) == 0;
        std::vector<Edit> edits;
        for (std::uint64_t t = 0; t < tracks(peer); ++t) {
            if (right) edits.push_back(Edit::InsertSpaces{{t}, at, 1});
            else edits.push_back(Edit::DeleteSpaces{{t}, at, 1});
        }
        edits.push_back(Edit::ShiftBarLines{at, right ? 1 : -1});
        record(peer, std::move(edits), std::string("inserts or deletes a space with the lines at ") + std::to_string(at));
    }

    // Shift Bar Lines Left: the lines after the cursor move back by one and every track loses its
    // last space.
    void shift_lines(Participant& peer) {
        const std::uint32_t end = length(peer);
        if (end < 2) return;
        const std::uint32_t at = static_cast<std::uint32_t>(pick(end));
        std::vector<Edit> edits{Edit::ShiftBarLines{at, -1}};
        for (std::uint64_t t = 0; t < tracks(peer); ++t) edits.push_back(Edit::DeleteSpaces{{t}, end - 1, 1});
        record(peer, std::move(edits), "shifts the bar lines left at " + std::to_string(at));
    }

    // The time editor's insertion of a bar before the bar at the cursor, or its deletion.
    void bar(Participant& peer) {
        const std::vector<std::uint32_t> starts = core::bar_start_spaces(peer.session.local.song);
        const std::uint32_t end = length(peer);
        if (starts.empty()) return;
        const std::size_t i = static_cast<std::size_t>(pick(starts.size()));
        const std::uint32_t u = starts[i];
        const std::uint32_t next = i + 1 < starts.size() ? starts[i + 1] : end;
        std::vector<Edit> edits;
        if (pick(2) == 0) {
            for (std::uint64_t t = 0; t < tracks(peer); ++t) edits.push_back(Edit::InsertSpaces{{t}, u, kBar});
            edits.push_back(Edit::ShiftBarLines{u, static_cast<std::int32_t>(kBar)});
            edits.push_back(Edit::AddBarLine{u + kBar});
            record(peer, std::move(edits), "inserts a bar at " + std::to_string(u));
            return;
        }
        if (starts.size() < 2) return;
        const std::uint32_t width = next - u;
        for (std::uint64_t t = 0; t < tracks(peer); ++t) edits.push_back(Edit::DeleteSpaces{{t}, u, width});
        if (next < end) edits.push_back(Edit::RemoveBarLine{next});
        else if (u != 0) edits.push_back(Edit::RemoveBarLine{u});
        edits.push_back(Edit::ShiftBarLines{u, -static_cast<std::int32_t>(width)});
        record(peer, std::move(edits), "deletes the bar at " + std::to_string(u));
    }

    void deliver(std::size_t index) {
        Participant& peer = peers_[index];
        std::optional<Message> next = sequencer_.take_message(peer);
        if (!next) return;
        SharedSession& s = peer.session;
        if (const auto* change = std::get_if<Sequenced>(&*next)) {
            last_ = s.me + " receives " + std::to_string(change->seq) + " from " + change->change.id.author;
            if (auto applied = apply_remote_change(s, *change); !applied) fail(s.me + ": " + applied.error());
        } else if (const auto* ack = std::get_if<Ack>(&*next)) {
            last_ = s.me + " is acknowledged " + std::to_string(ack->n);
            if (auto applied = confirm_pending(s, ack->n, ack->seq); !applied) fail(s.me + ": " + applied.error());
        } else if (const auto* no = std::get_if<Refused>(&*next)) {
            last_ = s.me + " is refused " + std::to_string(no->n);
            if (auto applied = refuse_pending(s, no->n); !applied) fail(s.me + ": " + applied.error());
        }
    }

    collab::testing::Dice dice_;
    Kind kind_;
    std::vector<Participant> peers_;
    collab::testing::Sequencer<Participant> sequencer_{
        peers_, dice_, {.refusal_odds = kind_.refusals ? 8u : std::numeric_limits<std::uint64_t>::max(), .refused_numbers_count = true}};
    std::vector<std::string> failures_;
    std::uint64_t step_ = 0;
    std::uint64_t names_ = 0;
    std::string last_;
};

// The two faults the property test found, each as one scripted meeting: B's bar deletion is
// pending when A's layout change is sequenced; B's rebased deletion goes out and A receives it.
TEST(LayoutProperty, ABarDeletionRebasedOverALayoutChangeKeepsTheShape) {
    struct Case {
        const char* name;
        std::uint32_t deleted;     // the start of B's bar
        std::vector<Edit> theirs;  // A's, sequenced first
        std::uint32_t end;         // the song's length once both are in
        bool deletion_kept;
    };
    const auto delete_bar = [](std::uint32_t u) {
        // The last bar's deletion removes the line at its start, as the time editor does.
        const std::uint32_t line = u + kBar < 4 * kBar ? u + kBar : u;
        return std::vector<Edit>{Edit::DeleteSpaces{{0}, u, kBar}, Edit::DeleteSpaces{{1}, u, kBar}, Edit::RemoveBarLine{line},
                                 Edit::ShiftBarLines{u, -static_cast<std::int32_t>(kBar)}};
    };
    const Case cases[] = {
        // Notes on track 1 shifted right from bar 2 on: the space pushed out at the end is one of
        // the deleted last bar's, so the deletion would take 15 spaces of track 1 and 16 of
        // track 2; it goes whole.
        {"a note shift's pushed-out space in the deleted bar", 48, {Edit::InsertSpaces{{0}, 20, 1}, Edit::DeleteSpaces{{0}, 64, 1}}, 64, false},
        // A space inserted with the lines inside the deleted bar: the deletion spares it, and its
        // closing of the lines comes in two pieces around it.
        {"a space inserted with the lines inside the deleted bar", 32,
         {Edit::InsertSpaces{{0}, 40, 1}, Edit::InsertSpaces{{1}, 40, 1}, Edit::ShiftBarLines{40, 1}}, 49, true},
    };
    for (const Case& c : cases) {
        SharedSession a = collab::testing::test_session("a", 2, 4);
        SharedSession b = collab::testing::test_session("b", 2, 4);
        ASSERT_FALSE(record_local_edits(b, delete_bar(c.deleted)).refusal) << c.name;
        ASSERT_FALSE(record_local_edits(a, c.theirs).refusal) << c.name;
        const std::optional<Change> first = next_outgoing(a);
        ASSERT_TRUE(first && confirm_pending(a, first->id.n, 1)) << c.name;
        ASSERT_TRUE(apply_remote_change(b, Sequenced{1, *first})) << c.name;
        EXPECT_EQ(shape_fault(b.local.song), std::nullopt) << c.name;
        EXPECT_EQ(b.pending.size(), c.deletion_kept ? 1u : 0u) << c.name;
        if (const std::optional<Change> second = next_outgoing(b)) {
            ASSERT_TRUE(confirm_pending(b, second->id.n, 2)) << c.name;
            ASSERT_TRUE(apply_remote_change(a, Sequenced{2, *second})) << c.name;
        }
        EXPECT_EQ(shape_fault(a.confirmed.song), std::nullopt) << c.name;
        EXPECT_EQ(core::song_space_count(a.confirmed.song), c.end) << c.name;
        EXPECT_EQ(a.confirmed.song, b.confirmed.song) << c.name;
        EXPECT_EQ(b.local.song, b.confirmed.song) << c.name;
    }
}

// A track added by one participant meets another's bar inserted or deleted by the time editor,
// in either order at the Hub, and the bar change undone afterwards: every copy keeps every
// track, the added one included, on the bar lines.
TEST(LayoutProperty, ATrackAddedMeanwhileFollowsEveryBarChange) {
    enum class First : std::uint8_t { None, TheAdd, TheBarChange };
    struct Case {
        const char* name;
        bool insert;       // a bar inserted, else deleted
        std::uint32_t at;  // the bar's start
        First first;       // which reaches the Hub first; None: no track is added
        bool undo;         // the bar change's author undoes it once both are in
        std::uint32_t end; // the song's length at the end
    };
    const auto bar_change = [](bool insert, std::uint32_t u, std::uint32_t end) {
        std::vector<Edit> edits;
        for (std::uint64_t t = 0; t < 2; ++t) {
            if (insert) edits.push_back(Edit::InsertSpaces{{t}, u, kBar});
            else edits.push_back(Edit::DeleteSpaces{{t}, u, kBar});
        }
        if (insert) {
            edits.push_back(Edit::ShiftBarLines{u, static_cast<std::int32_t>(kBar)});
            edits.push_back(Edit::AddBarLine{u + kBar});
        } else {
            edits.push_back(Edit::RemoveBarLine{u + kBar < end ? u + kBar : u});
            edits.push_back(Edit::ShiftBarLines{u, -static_cast<std::int32_t>(kBar)});
        }
        return edits;
    };
    const Case cases[] = {
        {"an own Delete Bar undone alone", false, 32, First::None, true, 128},
        {"an own Insert Bar undone alone", true, 32, First::None, true, 128},
        {"a Delete Bar after a track add that reached the Hub first", false, 32, First::TheAdd, false, 112},
        {"a Delete Bar of the last bar after a track add", false, 112, First::TheAdd, false, 112},
        {"an Insert Bar after a track add that reached the Hub first", true, 32, First::TheAdd, false, 144},
        {"a track add after a Delete Bar that reached the Hub first", false, 32, First::TheBarChange, false, 112},
        {"a track add after an Insert Bar that reached the Hub first", true, 32, First::TheBarChange, false, 144},
        {"an Insert Bar undone after another's track add", true, 32, First::TheBarChange, true, 128},
        {"a Delete Bar undone after another's track add", false, 32, First::TheBarChange, true, 128},
        {"an Insert Bar undone after a track add that came first", true, 48, First::TheAdd, true, 128},
        {"a Delete Bar undone after a track add that came first", false, 48, First::TheAdd, true, 128},
    };
    for (const Case& c : cases) {
        SharedSession a = collab::testing::test_session("a", 2, 8);
        SharedSession b = collab::testing::test_session("b", 2, 8);
        const core::Song before = a.local.song;
        std::uint64_t seq = 0;
        // The oldest pending change of `from` sequenced, acknowledged to it and applied by `to`.
        const auto sequence = [&](SharedSession& from, SharedSession& to) {
            const std::optional<Change> out = next_outgoing(from);
            ASSERT_TRUE(out) << c.name;
            ++seq;
            ASSERT_TRUE(confirm_pending(from, out->id.n, seq)) << c.name;
            const auto applied = apply_remote_change(to, Sequenced{seq, *out});
            ASSERT_TRUE(applied) << c.name << ": " << applied.error();
        };
        ASSERT_FALSE(record_local_edits(a, bar_change(c.insert, c.at, 128)).refusal) << c.name;
        if (c.first != First::None) {
            ASSERT_FALSE(record_local_edits(b, std::vector<Edit>{Edit::AddTrack{core::InstrumentKind::Guitar{6}, 0}}).refusal) << c.name;
        }
        if (c.first == First::TheAdd) {
            sequence(b, a);
            sequence(a, b);
        } else {
            sequence(a, b);
            if (c.first == First::TheBarChange) sequence(b, a);
        }
        if (c.undo) {
            const auto undone = shared_undo(a);
            ASSERT_TRUE(undone) << c.name << ": " << undone.error();
            sequence(a, b);
        }
        for (const SharedSession* s : {&a, &b}) {
            EXPECT_EQ(shape_fault(s->local.song), std::nullopt) << c.name << ", " << s->me;
            EXPECT_EQ(shape_fault(s->confirmed.song), std::nullopt) << c.name << ", " << s->me;
            EXPECT_EQ(s->local.song, s->confirmed.song) << c.name << ", " << s->me;
            EXPECT_EQ(s->confirmed.song.tracks.size(), c.first == First::None ? 2u : 3u) << c.name << ", " << s->me;
            EXPECT_EQ(core::song_space_count(s->confirmed.song), c.end) << c.name << ", " << s->me;
            EXPECT_EQ(track_list_fault(s->confirmed.song, s->confirmed_project), std::nullopt) << c.name << ", " << s->me;
        }
        if (c.first != First::None) {
            EXPECT_EQ(a.confirmed.song, b.confirmed.song) << c.name;
            EXPECT_EQ(a.confirmed_project, b.confirmed_project) << c.name;
        }
        // Undone alone, the song is as it was, bar lines and notes alike.
        if (c.undo && c.first == First::None) {
            EXPECT_EQ(a.confirmed.song, before) << c.name;
        }
    }
}

std::uint64_t seeds() {
    if (const char* text = std::getenv("COLLAB_LAYOUT_SEEDS")) {
        const long long n = std::atoll(text);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    return 300;
}

TEST(LayoutProperty, EveryTrackEndsAtTheLastBarLineAfterEveryStep) {
    const Kind kinds[] = {
        {"two, plain", 2, false, false},          {"three, plain", 3, false, false},
        {"two, refusals", 2, true, false},        {"three, refusals", 3, true, false},
        {"two, undo", 2, false, true},            {"three, refusals and undo", 3, true, true},
    };
    for (const Kind& kind : kinds) {
        std::uint64_t sequenced = 0, refused = 0, undos = 0, layout = 0, track_edits = 0;
        for (std::uint64_t seed = 1; seed <= seeds(); ++seed) {
            Traffic run(seed, kind);
            const std::vector<std::string> failures = run.go(kSteps);
            for (const std::string& failure : failures) ADD_FAILURE() << kind.name << ", seed " << seed << ": " << failure;
            sequenced += run.sequenced();
            refused += run.refused();
            undos += run.undos;
            layout += run.layout_edits;
            track_edits += run.track_edits;
        }
        // The runs exercised what they check.
        EXPECT_GT(sequenced, 5 * seeds()) << kind.name;
        EXPECT_GT(layout, 5 * seeds()) << kind.name;
        EXPECT_GT(track_edits, seeds()) << kind.name;
        EXPECT_EQ(2 * refused > seeds(), kind.refusals) << kind.name << ": " << refused << " refusals";
        if (kind.undo) {
            EXPECT_GT(2 * undos, seeds()) << kind.name;
        }
    }
}

}  // namespace

}  // namespace layout_property_test
