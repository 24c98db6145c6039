// Random rounds of two and three people editing one song through the commands, with a small
// sequencer of the test's own in the Hub's place: notes, tracks added, renamed and removed, bars
// inserted and deleted by the time editor, undo, refusals and stale changes sent again. After
// every step each document shows the session's song, and every track added in the session has
// the id its change gives it; every command is answered, and none that names a track the page
// was given fails. Once the traffic drains, every copy holds the same song and the same set-ups
// (ids and names track by track), and every track ends at the last bar line.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "collab/link.hpp"
#include "collab_peer.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "recording_slots.hpp"
#include "song_builder.hpp"

namespace collab_rounds_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

// What the sequencer hands one participant, in order.
struct Message {
    // Change carries someone else's change; the other three answer the one change the receiving
    // peer itself has out.
    enum class Kind : std::uint8_t { Change, Ack, Refused, Stale };
    Kind kind = Kind::Change;
    // Place in the sequencer's log, counted from 1. Set for Change and Ack; zero for Refused and
    // Stale, which take no place in the log.
    std::uint64_t seq = 0;
    // The author's own number for the change, read from its id. Set for the three answers and zero
    // for Change.
    std::uint64_t n = 0;
    json::Value change;
};

struct Peer : dt::CollabPeer<dt::RecordingSlots> {
    std::string me;
    std::deque<Message> inbox;
    bool awaiting = false;  // a change was sent and its answer has not come

    Peer() { register_mixer_commands(commands); }
    void open() { open_two_guitars(); }
    std::vector<project::TrackSetup> setups() {
        return with([](OpenDocument& d) { return d.project.tracks; });
    }
    // The changes waiting in the session; none before a song is open and shared.
    std::size_t pending() {
        // The lock is held until the count is read, because the session pointer leads into the
        // locked document.
        auto guard = docs.lock();
        if (!guard->has_value()) return 0;
        const collab::SharedSession* s = shared_session_of(**guard);
        return s ? s->pending.size() : 0;
    }
};

// One way of playing the rounds. The name only labels failures; refusals lets the sequencer turn
// changes down, and undo decides whether the undo step undoes or sends instead.
struct Kind {
    const char* name;
    std::size_t peers;
    bool refusals;
    bool undo;
};

// What is wrong with the song's shape, or nothing: every track ends at the last bar line.
std::optional<std::string> off_the_lines(const core::Song& song) {
    // Each track is measured against the same end, and the first that differs is reported, counted
    // from 1. A song without tracks passes.
    const std::uint32_t end = core::song_space_count(song);
    for (std::size_t t = 0; t < song.tracks.size(); ++t)
        if (song.tracks[t].space_count != end)
            return "track " + std::to_string(t + 1) + " holds " + std::to_string(song.tracks[t].space_count) +
                   " spaces under bar lines to " + std::to_string(end);
    return std::nullopt;
}

// Writes the set-ups in track order as one line, for example "a Lead, b -" for a named and an
// unnamed track, so that a difference can be shown whole in a failure.
std::string setups_text(const std::vector<project::TrackSetup>& setups) {
    std::string out;
    for (const project::TrackSetup& s : setups) out += (out.empty() ? "" : ", ") + s.id + " " + s.name.value_or("-");
    return out;
}

// One seeded session. Commands change a peer's own document, send() moves its change to hub_,
// sequence_one() numbers or turns it down and fills the inboxes, and deliver() hands one message
// to its peer. Everything runs on the calling thread, so the order of these steps is the only
// source of interleaving.
class Round {
public:
    Round(std::uint64_t seed, const Kind& kind) : rng_(seed), kind_(kind) {
        for (std::size_t p = 0; p < kind.peers; ++p) peers_.push_back(std::make_unique<Peer>());
        Peer& a = *peers_[0];
        a.me = "u0";
        a.open();
        expect_ok(a.call("collab_attach", R"({"me":"u0","seq":0,"nextN":0})"), "u0 attaches");
        // Anything u0 has waiting after attaching is settled before the others copy its state.
        // Peers not yet open count as having nothing pending.
        drain();
        for (std::size_t p = 1; p < peers_.size(); ++p) {
            Peer& b = *peers_[p];
            b.me = "u" + std::to_string(p);
            b.open();
            // Each newcomer starts from a fresh snapshot of u0 and takes over its seq. The list of
            // later changes is empty because nothing is sequenced between the snapshot and the
            // join.
            const json::Value snap = dt::parsed(a.call("collab_snapshot"));
            expect_ok(b.call("collab_join", dt::args_of({{"me", b.me}, {"nextN", 0}, {"snapshotSeq", *snap.get("seq")},
                                                          {"snapshot", json::Object{{"song", *snap.get("song")},
                                                                                    {"project", *snap.get("project")}}},
                                                          {"changes", json::Array{}}})),
                      b.me + " joins");
        }
    }

    // Stops at the first step that fails, since later failures would mostly be its consequences.
    // The drain and the final comparison run only while nothing has failed, and a failure recorded
    // while joining means that no step is taken at all.
    std::vector<std::string> go(std::size_t steps) {
        for (std::size_t i = 0; i < steps && failures_.empty(); ++i) {
            act();
            check_each();
        }
        if (failures_.empty()) drain();
        if (failures_.empty()) check_end();
        return failures_;
    }

    std::uint64_t added = 0, sequenced = 0, refused = 0;

private:
    // A number from 0 to n - 1. Zero is answered without a draw, because n - 1 would wrap round to
    // the largest value. All choices come from the one seeded generator, so on the same build a
    // seed plays the same round again.
    std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    // Only records the failure with the step and the last action; the caller goes on, and the
    // loops in go() and drain() stop when they next look at failures_.
    void fail(const std::string& what) { failures_.push_back("step " + std::to_string(step_) + " (" + last_ + "): " + what); }
    void expect_ok(const Outcome& out, const std::string& what) {
        if (!out.ok) fail(what + " was refused: " + out.json);
    }

    // One random step by one random peer. Of 13 equally likely numbers, two write a note, one each
    // adds, removes, renames, edits a bar, undoes or sends, two let the sequencer work and the
    // last three deliver. A step that finds nothing to do leaves last_ at the action before it.
    void act() {
        ++step_;
        Peer& p = *peers_[pick(peers_.size())];
        // Counted in this peer's own copy, so the indices picked below fit what its page would
        // show, even when other copies already have more or fewer tracks.
        const std::size_t tracks = p.song().tracks.size();
        switch (pick(13)) {
            case 0:
            case 1: {
                const std::uint32_t end = core::song_space_count(p.song());
                last_ = p.me + " writes a note";
                // The fret is 1 to 12, and the space is picked below the song's end, so the note
                // falls inside the bar lines.
                expect_ok(p.call("edit", R"({"edits":[{"op":"setNote","track":)" + std::to_string(pick(tracks)) + R"(,"space":)" +
                                             std::to_string(pick(end)) + R"(,"string":0,"value":{"fret":)" +
                                             std::to_string(1 + pick(12)) + "}}]}"),
                          last_);
                break;
            }
            case 2: {
                // Keeps songs small. The limit looks at this peer's copy alone, so peers adding at
                // the same time can together pass six.
                if (tracks >= 6) break;
                const bool append = pick(2) == 0;
                last_ = p.me + " adds a track";
                // Without "after" the edit names no place for the new track; with it, the track
                // follows one that this peer has.
                const std::string after = append ? "" : R"(,"after":)" + std::to_string(pick(tracks));
                expect_ok(p.call("edit", R"({"edits":[{"op":"addTrack","kind":{"type":"guitar","strings":6})" + after + "}]}"), last_);
                ++added;
                break;
            }
            case 3: {
                // A peer does not remove the only track it sees.
                if (tracks < 2) break;
                last_ = p.me + " removes a track";
                expect_ok(p.call("edit", R"({"edits":[{"op":"deleteTrack","track":)" + std::to_string(pick(tracks)) + "}]}"), last_);
                break;
            }
            case 4: {
                // The counter makes each name new within the round, such as "u1-7", so two renames
                // of one track can't end alike by chance.
                const std::size_t t = pick(tracks);
                last_ = p.me + " renames track " + std::to_string(t + 1);
                expect_ok(p.call("set_track_setup", R"({"track":)" + std::to_string(t) + R"(,"setup":{"name":")" + p.me + "-" +
                                                        std::to_string(++names_) + R"("}})"),
                          last_);
                break;
            }
            case 5: bar(p); break;
            case 6:
                // In kinds without undo this number falls through to a send, which doubles the
                // chance of sending.
                if (kind_.undo) {
                    last_ = p.me + " undoes";
                    const Outcome undone = p.call("undo");
                    // An undo may be refused with its reason; a track id the page holds never fails.
                    if (!undone.ok && undone.json.find("No track") != std::string::npos) fail("undo: " + undone.json);
                    break;
                }
                [[fallthrough]];
            case 7: send(p); break;
            case 8:
            case 9: sequence_one(); break;
            default: deliver(p); break;
        }
    }

    // The time editor's insertion of a bar before a random bar, or the deletion of one.
    void bar(Peer& p) {
        // One copy of the song serves for the starts, the end and the edits, so they all describe
        // the same state.
        const core::Song song = p.song();
        const std::vector<std::uint32_t> starts = core::bar_start_spaces(song);
        const std::uint32_t end = core::song_space_count(song);
        // The edits below take one end for all tracks. Concurrent changes may leave a copy off the
        // lines for a while, and then the step is skipped.
        if (starts.empty() || off_the_lines(song)) return;
        const std::size_t i = pick(starts.size());
        const std::uint32_t u = starts[i];
        const std::uint32_t next = i + 1 < starts.size() ? starts[i + 1] : end;
        // The only bar is not deleted; with a single bar the step becomes an insertion.
        const bool remove = pick(2) == 0 && starts.size() > 1;
        const std::uint32_t width = remove ? next - u : 16;
        std::string edits;
        for (std::size_t t = 0; t < song.tracks.size(); ++t)
            edits += std::string(t ? "," : "") + R"({"op":")" + (remove ? "deleteSpaces" : "insertSpaces") + R"(","tracks":[)" +
                     std::to_string(t) + R"(],"at":)" + std::to_string(u) + R"(,"count":)" + std::to_string(width) + "}";
        if (remove) {
            // With bars starting at 0, 16 and 32 and an end of 48, deleting the second gives u 16,
            // next 32 and width 16: the line at 32 goes. Deleting the last gives next 48, the end
            // itself, so the line at 32 where that bar starts goes and the end line stays to be
            // shifted. The removal precedes the shift because its space is counted before any line
            // moves.
            if (next < end) edits += R"(,{"op":"removeBarLine","space":)" + std::to_string(next) + "}";
            else if (u != 0) edits += R"(,{"op":"removeBarLine","space":)" + std::to_string(u) + "}";
            edits += R"(,{"op":"shiftBarLines","at":)" + std::to_string(u) + R"(,"count":-)" + std::to_string(width) + "}";
        } else {
            // The shift comes first so that the new line is not moved along. For u 32, the lines
            // are shifted by 16 from 32 and the new line is then set at 48.
            edits += R"(,{"op":"shiftBarLines","at":)" + std::to_string(u) + R"(,"count":16})";
            edits += R"(,{"op":"addBarLine","space":)" + std::to_string(u + 16) + "}";
        }
        last_ = p.me + (remove ? " deletes the bar at " : " inserts a bar at ") + std::to_string(u);
        expect_ok(p.call("edit_time", R"({"edits":[)" + edits + R"(],"at":)" + std::to_string(u) + R"(,"length":)" +
                                          std::to_string(width) + R"(,"atSeconds":0,"seconds":1,"delete":)" +
                                          (remove ? "true" : "false") + "}"),
                  last_);
    }

    void send(Peer& p) {
        // One change per peer is out at a time; the next waits until the answer has been
        // delivered, not merely queued.
        if (p.awaiting) return;
        last_ = p.me + " sends";
        const Outcome out = p.call("collab_outgoing");
        expect_ok(out, last_);
        if (!out.ok) return;
        json::Value change = dt::parsed(out);
        // A null answer means there is nothing to send, and the peer is then not left waiting.
        if (change.is_null()) return;
        hub_.push_back({&p, std::move(change)});
        p.awaiting = true;
    }

    // The Hub takes the oldest change sent: one on an old base is stale, some are refused, the
    // rest numbered, acknowledged to the author and sent to everyone else.
    void sequence_one() {
        if (hub_.empty()) return;
        last_ = "the Hub numbers";
        auto [from, change] = std::move(hub_.front());
        hub_.pop_front();
        const std::uint64_t n = *change.get("id")->get("n")->as_u64();
        // The base must match the whole log: with five changes logged, base 5 becomes change 6 and
        // base 4 is stale. The sequencer itself therefore never has to fit a change to another.
        if (*change.get("base")->as_u64() < log_.size()) {
            from->inbox.push_back({Message::Kind::Stale, 0, n, {}});
            return;
        }
        // One change in eight, and only among those that would otherwise be accepted. Kinds
        // without refusals make no draw here.
        if (kind_.refusals && pick(8) == 0) {
            ++refused;
            from->inbox.push_back({Message::Kind::Refused, 0, n, {}});
            return;
        }
        // Logged before the messages are made, so log_.size() is already this change's number; the
        // first is 1, following the seq 0 that u0 attached with.
        log_.push_back(change);
        ++sequenced;
        // All inboxes are filled in one go and the acknowledgement uses the same queue as other
        // people's changes, so each peer meets the changes in log order, its own included.
        for (auto& peer : peers_) {
            if (peer.get() == from) peer->inbox.push_back({Message::Kind::Ack, log_.size(), n, {}});
            else peer->inbox.push_back({Message::Kind::Change, log_.size(), 0, change});
        }
    }

    void deliver(Peer& p) {
        if (p.inbox.empty()) return;
        Message m = std::move(p.inbox.front());
        p.inbox.pop_front();
        switch (m.kind) {
            case Message::Kind::Change:
                last_ = p.me + " receives " + std::to_string(m.seq);
                expect_ok(p.call("collab_receive", dt::args_of({{"seq", m.seq}, {"change", m.change}})), last_);
                break;
            case Message::Kind::Ack:
                p.awaiting = false;
                last_ = p.me + " is acknowledged " + std::to_string(m.n);
                expect_ok(p.call("collab_acked", dt::args_of({{"n", m.n}, {"seq", m.seq}})), last_);
                break;
            case Message::Kind::Refused:
                p.awaiting = false;
                last_ = p.me + " is refused " + std::to_string(m.n);
                expect_ok(p.call("collab_refused", dt::args_of({{"n", m.n}})), last_);
                break;
            // No command is called: the change stays with the session, and a later send() asks for
            // it again. The changes that made it stale were queued ahead of this message, so they
            // have been handed over by now.
            case Message::Kind::Stale: p.awaiting = false; break;
        }
    }

    // Pending changes count too, since a peer may hold edits it has not sent yet and nothing in
    // the queues would show them.
    bool busy() {
        if (!hub_.empty()) return true;
        for (auto& p : peers_)
            if (!p->inbox.empty() || p->awaiting || p->pending() > 0) return true;
        return false;
    }

    void drain() {
        for (std::size_t round = 0; busy() && failures_.empty(); ++round) {
            // A bound against changes going round for ever; 2001 passes are made before the round
            // is failed.
            if (round > 2000) {
                fail("the queues did not drain");
                return;
            }
            for (auto& p : peers_) {
                send(*p);
                sequence_one();
                deliver(*p);
            }
        }
    }

    // After every step: the document shows the session's song, its set-ups fit it with distinct
    // ids, and a track added in the session has the id its change gives it.
    void check_each() {
        for (auto& p : peers_) {
            const core::Song song = p->song();
            // Compared with the local song, not the confirmed one, because a peer sees its own
            // edits before they are acknowledged.
            if (!(song == p->session().local.song)) fail(p->me + "'s document differs from its session's song");
            const std::vector<project::TrackSetup> setups = p->setups();
            if (setups.size() != song.tracks.size()) fail(p->me + " has " + std::to_string(setups.size()) + " set-ups");
            std::set<std::string> seen;
            for (const project::TrackSetup& s : setups)
                if (!seen.insert(s.id).second) fail(p->me + " holds the set-up id " + s.id + " twice");
            // The loop stops at the shorter list, so a wrong number of set-ups is reported above
            // without reading past the end here.
            const std::vector<std::string> shared = shared_track_ids(p->session().local_project);
            for (std::size_t t = 0; t < shared.size() && t < setups.size(); ++t)
                if (is_added_track_id(shared[t]) && setups[t].id != shared[t])
                    fail(p->me + "'s track " + std::to_string(t + 1) + " is " + setups[t].id + ", shared as " + shared[t]);
        }
    }

    void check_end() {
        const Peer& first = *peers_.front();
        (void)first;
        const json::Value status = dt::parsed(peers_.front()->call("collab_status"));
        const std::vector<project::TrackSetup> setups = peers_.front()->setups();
        const core::Song song = peers_.front()->song();
        for (auto& p : peers_) {
            const json::Value mine = dt::parsed(p->call("collab_status"));
            // Having the last number shows that this peer took in the whole log.
            if (*mine.get("seq")->as_u64() != log_.size()) fail(p->me + " is not at the last change");
            if (!(*mine.get("checksum") == *status.get("checksum"))) fail(p->me + "'s checksum differs from u0's");
            const core::Song own = p->song();
            // Checked only here, since copies may be off the lines while changes are still under
            // way.
            if (auto fault = off_the_lines(own)) fail(p->me + ": " + *fault);
            if (!(own == song)) fail(p->me + "'s song differs from u0's");
            // After the drain nothing is pending, so local and confirmed songs have no reason left
            // to differ.
            if (!(own == p->session().confirmed.song)) fail(p->me + "'s song differs from its confirmed one");
            const std::vector<project::TrackSetup> theirs = p->setups();
            if (setups_text(theirs) != setups_text(setups))
                fail(p->me + " ends with " + setups_text(theirs) + ", u0 with " + setups_text(setups));
        }
    }

    std::mt19937_64 rng_;
    Kind kind_;
    // Held by pointer because hub_ keeps the address of each change's author.
    std::vector<std::unique_ptr<Peer>> peers_;
    std::deque<std::pair<Peer*, json::Value>> hub_;
    // Accepted changes in order; the size serves as the latest number.
    std::vector<json::Value> log_;
    std::vector<std::string> failures_;
    std::uint64_t step_ = 0, names_ = 0;
    std::string last_ = "the start";
};

TEST(CollabRounds, EveryCopyEndsAlikeWithEveryTrackOnTheLines) {
    const Kind kinds[] = {
        {"two, plain", 2, false, false},
        {"two, refusals and undo", 2, true, true},
        {"three, refusals", 3, true, false},
        {"three, refusals and undo", 3, true, true},
    };
    for (const Kind& kind : kinds) {
        std::uint64_t added = 0, sequenced = 0;
        // Twelve seeds of 30 steps for each kind, 48 rounds in all. A failure names kind and seed,
        // which is enough to play that round again.
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            Round round(seed, kind);
            for (const std::string& failure : round.go(30)) ADD_FAILURE() << kind.name << ", seed " << seed << ": " << failure;
            added += round.added;
            sequenced += round.sequenced;
        }
        // The rounds added tracks and sent changes.
        EXPECT_GT(added, 12u) << kind.name;
        // Guards against rounds that pass because nothing happened: on average more than one track
        // added and more than five changes accepted per round.
        EXPECT_GT(sequenced, 60u) << kind.name;
    }
}

}  // namespace collab_rounds_test
