/*
 * Builds the starting project and session for the tests and runs seeded simulations of several
 * participants who edit one song through an in-memory sequencer. Each step picks a peer and an
 * action: edit, undo, send, let the sequencer take a change, deliver a message or reconnect.
 * Messages reach a session one at a time, and its confirmed state is compared with what other
 * peers had at the same sequence number. The first failure ends the run; otherwise the queues are
 * drained and all copies must agree.
 */
#include "convergence.hpp"

#include "sequencer.hpp"

#include "ortle/collab/apply.hpp"
#include "ortle/collab/undo.hpp"
#include "song_builder.hpp"

#include <map>
#include <optional>
#include <variant>

namespace ortle::collab::testing {

using core::Edit;

// Ids count from 1 while song tracks count from 0, so track 0 is t-1.
json::Value project_with_tracks(std::size_t tracks) {
    json::Array list;
    for (std::size_t t = 0; t < tracks; ++t)
        list.push_back(json::Object{{"id", json::Value("t-" + std::to_string(t + 1))}, {"setup", json::Object{}}});
    return json::Object{{"tracks", std::move(list)}, {"plugins", json::Object{}}, {"view", json::Object{{"zoom", 2}}}};
}

SharedSession test_session(const std::string& me, std::size_t tracks, std::uint32_t bars) {
    // Song and project get the same track count, since the track list has to match the song's
    // tracks from the start.
    return start_session(me, core::testing::guitar_song(tracks, bars), project_with_tracks(tracks), 0);
}

namespace {

using Peer = Participant;

// The sequencer holds references to this object's peers_ and dice_, so a copied Run would still
// work on the first one's peers. go() moves the report out, so a Run serves for one call.
class Run {
public:
    explicit Run(const ConvergenceOptions& o) : dice_(o.seed), options_(o) {
        for (std::size_t p = 0; p < o.peers; ++p) peers_.push_back(Peer{test_session("u" + std::to_string(p), 2, 4), {}, {}, false});
    }

    ConvergenceReport go() {
        for (std::size_t step = 0; step < options_.steps && report_.failures.empty(); ++step) act();
        drain();
        // Agreement is checked only after a run without failures: one that stopped early may still
        // have changes on their way, and its copies would differ for that reason alone.
        if (report_.failures.empty()) sequencer_.check_agreement([this](std::string what) { fail(std::move(what)); });
        report_.sequenced = sequencer_.sequenced;
        report_.refusals = sequencer_.refused;
        report_.reconnects = sequencer_.reconnects;
        return std::move(report_);
    }

private:
    std::uint64_t pick(std::uint64_t n) { return dice_.pick(n); }

    void fail(std::string what) { report_.failures.push_back(std::move(what)); }

    Edit random_edit(const core::Song& song) {
        const std::uint64_t tracks = song.tracks.size();
        const std::uint64_t t = pick(tracks);
        // With no tracks there is nothing to index, so a length of 64 is assumed.
        const std::uint64_t length = tracks == 0 ? 64 : song.tracks[static_cast<std::size_t>(t)].space_count;
        // The position can be the track's length or one past it: for 64 spaces, 0 to 65. Some
        // edits therefore touch or cross the end and may be refused.
        const std::uint64_t s = pick(length + 2);
        switch (pick(14)) {
            case 0:
            case 1: return Edit::SetNote{t, s, pick(6), core::NoteValue::Fret{static_cast<std::uint8_t>(1 + pick(12))}};
            // The two track picks can be equal, so the list may name one track twice; with a
            // single track it always does.
            case 2: return Edit::Clear{{t, pick(tracks)}, s, s + 1 + pick(8), false};
            case 3: return Edit::InsertSpaces{{t}, s, 1 + pick(4)};
            case 4: return Edit::DeleteSpaces{{t, pick(tracks)}, s, 1 + pick(4)};
            case 5: {
                std::vector<core::Clip> clip{core::Clip{6, std::vector<std::uint8_t>(2 * core::kSpaceBytes, 0x83), {}}};
                if (pick(2) == 0) clip.push_back(core::Clip{6, std::vector<std::uint8_t>(3 * core::kSpaceBytes, 0x84), {}});
                return Edit::Paste{t, s, std::move(clip)};
            }
            case 6: return Edit::SetTimeRegion{t, s, s + 3, 3, 2};
            case 7: return Edit::RemoveTimeRegion{t, s, pick(2) == 0};
            case 8: return Edit::AddBarLine{static_cast<std::uint32_t>(s)};
            // The shift runs from -2 to 2. The cast has to come before the subtraction, as an
            // unsigned 0 minus 2 would wrap to a huge number.
            case 9: return Edit::ShiftBarLines{static_cast<std::uint32_t>(s), static_cast<std::int32_t>(pick(5)) - 2};
            case 10:
                if (pick(2) == 0) return Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt};
                return Edit::AddTrack{core::InstrumentKind::Bass{4}, pick(tracks + 1)};
            case 11:
                // A peer doesn't delete the last track of its local song; it sets a note instead.
                if (tracks > 1) return Edit::DeleteTrack{t};
                return Edit::SetNote{0, s, 0, core::NoteValue::Fret{1}};
            default: return Edit::MoveTrack{t, pick(tracks + 1)};
        }
    }

    void act() {
        Peer& peer = peers_[pick(peers_.size())];
        // The index comes from the element's address, which works because peers_ doesn't grow
        // after the constructor.
        const std::size_t index = static_cast<std::size_t>(&peer - peers_.data());
        // Out of 40 picks on average, 8 are edits, 4 each are setup changes, undos, sends and
        // sequencer turns, 1 is a reconnect and 15 are deliveries.
        switch (pick(10)) {
            case 0:
            case 1: edit(peer); break;
            case 2: setup_change(peer); break;
            case 3: undo(peer); break;
            case 4: sequencer_.send(peer); break;
            case 5: sequencer_.sequence_one(); break;
            case 9:
                if (pick(4) == 0) {
                    reconnect(peer);
                    break;
                }
                [[fallthrough]];
            default: deliver_one(index); break;
        }
    }

    void edit(Peer& peer) {
        // The edit is made against the local song, pending changes included, as a user would see
        // it. A refusal is a normal outcome here and is ignored.
        const Edit e = random_edit(peer.session.local.song);
        (void)record_local_edit(peer.session, e);
    }

    void setup_change(Peer& peer) {
        auto ids = project_track_ids(peer.session.local_project);
        if (!ids || ids->empty()) return;
        const std::string id = (*ids)[static_cast<std::size_t>(pick(ids->size()))];
        // The path names the track by id and not by position, so it still finds the track after
        // others are added, moved or deleted.
        const Path path{{Step::Kind::Field, "tracks"}, {Step::Kind::Id, id}, {Step::Kind::Field, "setup"}};
        (void)pending_changes(peer.session,
                              {ProjectOp{ProjectOp::Set{path, json::Object{{"volume", json::Value(pick(128))}}}}});
    }

    void undo(Peer& peer) {
        const std::size_t pending_before = peer.session.pending.size();
        // An undo may be refused, but then it must not have queued or removed anything; only the
        // queue's length is compared.
        if (shared_undo(peer.session)) {
            ++report_.undos;
        } else if (peer.session.pending.size() != pending_before) {
            fail("a refused undo changed the pending queue");
        }
    }

    void deliver_one(std::size_t index) {
        Peer& peer = peers_[index];
        // A stale answer needs no branch below: taking it off the inbox ends the wait, and the
        // change is still pending for a later send. The changes that made it stale were put in the
        // inbox before the answer, so the session has applied them by then and sends on a newer
        // base.
        std::optional<Message> next = sequencer_.take_message(peer);
        if (!next) return;
        Message& message = *next;
        SharedSession& s = peer.session;
        if (auto* sequenced = std::get_if<Sequenced>(&message)) {
            if (auto applied = apply_remote_change(s, *sequenced); !applied) fail(s.me + ": " + applied.error());
            else check_checksum(s);
        } else if (auto* ack = std::get_if<Ack>(&message)) {
            if (auto applied = confirm_pending(s, ack->n, ack->seq); !applied) fail(s.me + ": " + applied.error());
            else check_checksum(s);
        } else if (std::holds_alternative<Refused>(message)) {
            const std::uint64_t n = std::get<Refused>(message).n;
            // The ops are copied first because the refusal takes the change off the queue.
            const std::vector<Op> ops = s.pending.empty() ? std::vector<Op>{} : s.pending.front().ops;
            const std::size_t dropped_before = s.dropped.size();
            // More ops may follow the refused ones in dropped, so only the stretch from the old
            // end is compared: with 3 dropped before and 2 ops refused, entries 3 and 4. The size
            // test comes first so that the comparison can't run past the end.
            if (auto refused = refuse_pending(s, n); !refused) {
                fail(s.me + ": " + refused.error());
            } else if (s.dropped.size() < dropped_before + ops.size() ||
                       !std::equal(ops.begin(), ops.end(), s.dropped.begin() + static_cast<std::ptrdiff_t>(dropped_before))) {
                fail(s.me + ": a refused change's ops are not in dropped");
            }
        }
    }

    // A reconnect, with the checksum checked after each replayed change; the welcome then
    // announces the participant's next number.
    void reconnect(Peer& peer) {
        SharedSession& s = peer.session;
        if (auto error = sequencer_.reconnect(peer, [&] { check_checksum(s); })) {
            fail(s.me + " (welcome): " + *error);
            return;
        }
        // This has to follow the replay. The replay may hold the peer's own change whose
        // acknowledgement was lost, and it is recognised by its id; renumbering the queue earlier
        // would hide the match.
        set_next_n(s, sequencer_.next_n_of(s.me));
    }

    void check_checksum(const SharedSession& s) {
        // The shared track list stays in step with the song's tracks.
        auto ids = project_track_ids(s.confirmed_project);
        if (!ids || ids->size() != s.confirmed.song.tracks.size())
            fail(s.me + ": the shared track list is out of step with the song at seq " + std::to_string(s.seq));
        const std::uint64_t sum = session_checksum(s);
        // The first peer to reach a sequence number stores its checksum, and each later arrival,
        // replays included, must match it.
        const auto [it, fresh] = checksums_.try_emplace(s.seq, sum);
        if (!fresh && it->second != sum) fail(s.me + ": checksum differs at seq " + std::to_string(s.seq));
    }

    void drain() {
        // Delivery goes through deliver_one, so the same checks hold while draining. A drain cut
        // short by a failure returns true and adds no second message.
        if (!sequencer_.drain(100000, [this] { return !report_.failures.empty(); }, [this](std::size_t p) { deliver_one(p); }))
            fail("the queues did not drain");
    }

    Dice dice_;
    ConvergenceOptions options_;
    std::vector<Peer> peers_;
    // One change in 25 on average is refused. A refused number doesn't count, so the number
    // announced on reconnect can be lower than one the peer has already used.
    Sequencer<Peer> sequencer_{peers_, dice_, SequencerOptions{.refusal_odds = 25, .refused_numbers_count = false}};
    std::map<std::uint64_t, std::uint64_t> checksums_;
    ConvergenceReport report_;
};

}  // namespace

ConvergenceReport run_convergence(const ConvergenceOptions& options) { return Run(options).go(); }

}  // namespace ortle::collab::testing
