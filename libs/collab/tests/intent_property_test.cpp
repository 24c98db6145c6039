#include <gtest/gtest.h>

#include "convergence.hpp"
#include "ortle/collab/apply.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/collab/undo.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"
#include "sequencer.hpp"
#include "song_builder.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// Random interleavings of two and three participants' batches (notes, whole-bar insertions and
// deletions as the time editor makes them, set-up changes), refusals, undos and reconnects
// through an in-memory sequencer that numbers every change as the Hub does (and counts refused
// numbers in the next number it announces). After the traffic drains, every participant holds
// the same song and shared project value, the bar lines fit the tracks bar for bar, and each
// participant's own notes that nobody else's change touched are in it, in the bars they were
// written in.
//
// Every bar carries its identity: track 1 holds, at the bar's first space, a marker of two
// frets on strings 4 and 5 that the bar's inserter writes in the same batch. Participant p
// writes notes only on string p of track 0, so that no two participants' notes conflict; what
// can take a note away is a deletion of its bar, an undo of the insertion that made the bar, a
// refusal, or its own participant's undo.

using namespace ortle;
using namespace ortle::collab;
using core::Edit;

namespace {

constexpr std::uint32_t kBar = 16;
constexpr std::uint64_t kMarkerTrack = 1;

struct Note {
    std::uint64_t bar = 0;  // the bar's identity
    std::uint64_t offset = 0;
    std::uint8_t fret = 0;
};

// What a participant's change meant: the notes it wrote.
struct Action {
    std::vector<Note> notes;
};

using collab::testing::Ack;
using collab::testing::Message;
using collab::testing::Refused;

// A participant, with what each of its changes meant and which of them it undid.
struct Peer : collab::testing::Participant {
    std::map<std::uint64_t, Action> actions;  // by the change's current number
    std::set<std::uint64_t> undone;           // numbers of own confirmed changes undone
};

std::uint64_t marker_of(const core::Song& song, std::uint32_t start) {
    if (song.tracks.size() <= kMarkerTrack || start >= song.tracks[kMarkerTrack].space_count) return 0;
    const auto fret = [&](std::uint8_t string) -> std::optional<std::uint64_t> {
        const core::NoteValue v = core::testing::cell_at(song.tracks[kMarkerTrack], start, string);
        if (const auto* f = std::get_if<core::NoteValue::Fret>(&v.value)) return f->fret;
        return std::nullopt;
    };
    const auto high = fret(4), low = fret(5);
    if (!high || !low) return 0;
    return *high * 25 + *low + 1;
}

std::vector<Edit> marker_edits(std::uint32_t start, std::uint64_t id) {
    const std::uint64_t code = id - 1;
    return {Edit::SetNote{kMarkerTrack, start, 4, core::NoteValue::Fret{static_cast<std::uint8_t>(code / 25)}},
            Edit::SetNote{kMarkerTrack, start, 5, core::NoteValue::Fret{static_cast<std::uint8_t>(code % 25)}}};
}

core::Song marked_song(std::uint32_t bars, std::uint64_t& next_id) {
    core::Song song = core::testing::guitar_song(2, bars);
    for (std::uint32_t b = 0; b < bars; ++b)
        for (const Edit& e : marker_edits(b * kBar, next_id++)) EXPECT_TRUE(core::apply_edit_to_song(song, e));
    return song;
}

class Traffic {
public:
    Traffic(std::uint64_t seed, std::size_t peers) : dice_(seed) {
        const core::Song song = marked_song(4, next_marker_);
        for (std::size_t p = 0; p < peers; ++p)
            peers_.push_back(Peer{{start_session("u" + std::to_string(p), song, collab::testing::project_with_tracks(2), 0), {}, {}, false}, {}, {}});
    }

    std::vector<std::string> go(std::size_t steps) {
        for (std::size_t i = 0; i < steps && failures_.empty(); ++i) act();
        drain();
        if (failures_.empty()) check();
        return failures_;
    }

    std::uint64_t sequenced() const { return sequencer_.sequenced; }
    std::uint64_t refused() const { return sequencer_.refused; }
    std::uint64_t reconnects() const { return sequencer_.reconnects; }
    std::uint64_t undos = 0, bar_edits = 0;

private:
    std::uint64_t pick(std::uint64_t n) { return dice_.pick(n); }
    void fail(std::string what) { failures_.push_back(std::move(what)); }

    void act() {
        const std::size_t index = static_cast<std::size_t>(pick(peers_.size()));
        Peer& peer = peers_[index];
        switch (pick(12)) {
            case 0:
            case 1: note(peer); break;
            case 2: insert_bar(peer); break;
            case 3: delete_bar(peer); break;
            case 4: setup(peer); break;
            case 5: undo(peer); break;
            case 6: sequencer_.send(peer); break;
            case 7:
            case 8: sequencer_.sequence_one(); break;
            case 9:
                if (pick(5) == 0) {
                    reconnect(peer);
                    break;
                }
                [[fallthrough]];
            default: deliver(index); break;
        }
    }

    // Records a batch and what it meant, under the number of the change it went into.
    void record(Peer& peer, const std::vector<Edit>& edits, Action action) {
        const std::uint64_t n = peer.session.next_n;
        const RecordedEdits recorded = record_local_edits(peer.session, edits);
        if (recorded.refusal) {
            fail(peer.session.me + ": a batch of the local song was refused: " + *recorded.refusal);
            return;
        }
        peer.actions[n] = std::move(action);
    }

    std::uint32_t bars(const Peer& peer) const { return core::song_space_count(peer.session.local.song) / kBar; }

    void note(Peer& peer) {
        const std::uint32_t bar = static_cast<std::uint32_t>(pick(bars(peer)));
        const std::uint64_t offset = pick(kBar);
        const auto fret = static_cast<std::uint8_t>(1 + pick(24));
        const std::uint64_t string = static_cast<std::uint64_t>(&peer - peers_.data());
        const std::uint64_t id = marker_of(peer.session.local.song, bar * kBar);
        if (id == 0) {
            fail(peer.session.me + ": a bar without its marker");
            return;
        }
        record(peer, {Edit::SetNote{0, bar * kBar + offset, string, core::NoteValue::Fret{fret}}},
               Action{{Note{id, offset, fret}}});
    }

    // The time editor's insertion of one bar before bar i, with the new bar's marker.
    void insert_bar(Peer& peer) {
        const std::uint32_t u = static_cast<std::uint32_t>(pick(bars(peer))) * kBar;
        std::vector<Edit> edits{Edit::InsertSpaces{{0}, u, kBar}, Edit::InsertSpaces{{1}, u, kBar},
                                Edit::ShiftBarLines{u, static_cast<std::int32_t>(kBar)}, Edit::AddBarLine{u + kBar}};
        for (Edit& e : marker_edits(u, next_marker_++)) edits.push_back(std::move(e));
        ++bar_edits;
        record(peer, edits, {});
    }

    // The time editor's deletion of bar i.
    void delete_bar(Peer& peer) {
        const std::uint32_t count = bars(peer);
        if (count < 2) return;
        const std::uint32_t u = static_cast<std::uint32_t>(pick(count)) * kBar;
        const std::uint32_t end = count * kBar;
        std::vector<Edit> edits{Edit::DeleteSpaces{{0}, u, kBar}, Edit::DeleteSpaces{{1}, u, kBar}};
        if (u + kBar < end) edits.push_back(Edit::RemoveBarLine{u + kBar});
        else if (u != 0) edits.push_back(Edit::RemoveBarLine{u});
        edits.push_back(Edit::ShiftBarLines{u, -static_cast<std::int32_t>(kBar)});
        ++bar_edits;
        record(peer, edits, {});
    }

    void setup(Peer& peer) {
        const Path path{{Step::Kind::Field, "tracks"}, {Step::Kind::Id, "t-" + std::to_string(1 + pick(2))}, {Step::Kind::Field, "setup"}};
        (void)pending_changes(peer.session, {ProjectOp{ProjectOp::Set{path, json::Object{{"volume", json::Value(pick(128))}}}}});
    }

    void undo(Peer& peer) {
        if (!shared_undo(peer.session)) return;
        ++undos;
        for (const OwnChange& own : peer.session.history)
            if (own.undone) peer.undone.insert(own.id.n);
    }

    void deliver(std::size_t index) {
        Peer& peer = peers_[index];
        std::optional<Message> next = sequencer_.take_message(peer);
        if (!next) return;
        const Message& message = *next;
        SharedSession& s = peer.session;
        if (const auto* change = std::get_if<Sequenced>(&message)) {
            if (auto applied = apply_remote_change(s, *change); !applied) fail(s.me + ": " + applied.error());
        } else if (const auto* ack = std::get_if<Ack>(&message)) {
            if (auto applied = confirm_pending(s, ack->n, ack->seq); !applied) fail(s.me + ": " + applied.error());
        } else if (const auto* no = std::get_if<Refused>(&message)) {
            if (auto applied = refuse_pending(s, no->n); !applied) fail(s.me + ": " + applied.error());
        }
    }

    // The connection drops: what was on the way is lost, the welcome replays the changes after
    // the participant's seq and announces its next number. Half the time the client sends its
    // first pending change while the welcome is still being handled, before the renumbering.
    void reconnect(Peer& peer) {
        SharedSession& s = peer.session;
        if (auto error = sequencer_.reconnect(peer)) {
            fail(s.me + " (welcome): " + *error);
            return;
        }
        if (pick(2) == 0) sequencer_.send(peer);
        std::vector<std::uint64_t> before;
        for (const Change& c : s.pending) before.push_back(c.id.n);
        set_next_n(s, sequencer_.next_n_of(s.me));
        // The actions follow their changes' new numbers.
        std::map<std::uint64_t, Action> moved;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const auto it = peer.actions.find(before[i]);
            if (it != peer.actions.end() && before[i] != s.pending[i].id.n) {
                moved[s.pending[i].id.n] = std::move(it->second);
                peer.actions.erase(it);
            }
        }
        for (auto& [n, action] : moved) peer.actions[n] = std::move(action);
        // What the Hub knows by the former number is still that action.
        for (const auto& [former, current] : s.former_numbers)
            if (peer.actions.contains(current)) former_[{s.me, former}] = current;
    }

    void drain() {
        if (!sequencer_.drain(20000, [this] { return !failures_.empty(); }, [this](std::size_t p) { deliver(p); }))
            fail("the queues did not drain");
    }

    void check() {
        sequencer_.check_agreement([this](std::string what) { fail(std::move(what)); });
        const SharedSession& first = peers_.front().session;
        const core::Song& song = first.confirmed.song;
        // Bar lines fit the tracks, bar for bar, and every bar has its marker once.
        const std::vector<core::BarLine> lines = core::bar_line_map(song);
        const std::uint32_t end = core::song_space_count(song);
        for (const core::SongTrack& track : song.tracks)
            if (track.space_count != end)
                fail("a track of " + std::to_string(track.space_count) + " spaces under bar lines to " + std::to_string(end));
        std::map<std::uint64_t, std::uint32_t> bar_at;  // marker -> bar start
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i + 1].space - lines[i].space != kBar)
                fail("a bar of " + std::to_string(lines[i + 1].space - lines[i].space) + " spaces at " + std::to_string(lines[i].space));
            const std::uint64_t id = marker_of(song, lines[i].space);
            if (id == 0) fail("the bar at " + std::to_string(lines[i].space) + " has no marker");
            else if (!bar_at.emplace(id, lines[i].space).second) fail("two bars with one marker");
        }
        if (!failures_.empty()) return;
        // Each participant's notes that are in force: the last of its sequenced, not undone
        // writes to a cell, wherever the bar it was written in still stands.
        std::set<std::pair<std::string, std::uint64_t>> sequenced_ids;
        for (const Sequenced& s : sequencer_.log()) {
            const auto alias = former_.find({s.change.id.author, s.change.id.n});
            sequenced_ids.insert({s.change.id.author, alias != former_.end() ? alias->second : s.change.id.n});
        }
        for (std::size_t p = 0; p < peers_.size(); ++p) {
            const Peer& peer = peers_[p];
            std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint8_t> expected;
            for (const auto& [n, action] : peer.actions) {
                if (!sequenced_ids.contains({peer.session.me, n}) || peer.undone.contains(n)) continue;
                for (const Note& note : action.notes) expected[{note.bar, note.offset}] = note.fret;
            }
            for (const auto& [place, fret] : expected) {
                const auto bar = bar_at.find(place.first);
                if (bar == bar_at.end()) continue;
                const core::NoteValue got = core::testing::cell_at(song.tracks[0], bar->second + static_cast<std::uint32_t>(place.second),
                                                                   static_cast<std::uint8_t>(p));
                if (!(got == core::NoteValue{core::NoteValue::Fret{fret}}))
                    fail(peer.session.me + "'s note " + std::to_string(fret) + " in bar " + std::to_string(place.first) +
                         " at " + std::to_string(place.second) + " is missing");
            }
        }
    }

    collab::testing::Dice dice_;
    std::uint64_t next_marker_ = 1;
    std::vector<Peer> peers_;
    // The Hub counts refused numbers too in the next number it announces.
    collab::testing::Sequencer<Peer> sequencer_{peers_, dice_, {.refusal_odds = 20, .refused_numbers_count = true}};
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> former_;
    std::vector<std::string> failures_;
};

std::uint64_t seeds() {
    if (const char* text = std::getenv("COLLAB_SEEDS")) {
        const long long n = std::atoll(text);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    return 60;
}

TEST(IntentProperty, EveryoneEndsWithTheSongTheirEditsAddUpTo) {
    std::uint64_t sequenced = 0, refused = 0, undos = 0, bar_edits = 0, reconnects = 0;
    for (std::uint64_t seed = 1; seed <= seeds(); ++seed) {
        for (const std::size_t peers : {2u, 3u}) {
            Traffic run(seed, peers);
            for (const std::string& failure : run.go(250)) ADD_FAILURE() << "seed " << seed << ", " << peers << " peers: " << failure;
            sequenced += run.sequenced();
            refused += run.refused();
            undos += run.undos;
            bar_edits += run.bar_edits;
            reconnects += run.reconnects();
        }
    }
    // The runs exercised what they check.
    EXPECT_GT(sequenced, 1000u);
    EXPECT_GT(refused, 20u);
    EXPECT_GT(undos, 50u);
    EXPECT_GT(bar_edits, 200u);
    EXPECT_GT(reconnects, 20u);
}

}  // namespace
