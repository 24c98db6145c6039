#include "convergence.hpp"

#include "ortle/collab/apply.hpp"
#include "ortle/collab/undo.hpp"
#include "song_builder.hpp"

#include <deque>
#include <map>
#include <optional>
#include <random>
#include <variant>

namespace ortle::collab::testing {

using core::Edit;

json::Value project_with_tracks(std::size_t tracks) {
    json::Array list;
    for (std::size_t t = 0; t < tracks; ++t)
        list.push_back(json::Object{{"id", json::Value("t-" + std::to_string(t + 1))}, {"setup", json::Object{}}});
    return json::Object{{"tracks", std::move(list)}, {"plugins", json::Object{}}, {"view", json::Object{{"zoom", 2}}}};
}

SharedSession test_session(const std::string& me, std::size_t tracks, std::uint32_t bars) {
    return start_session(me, core::testing::guitar_song(tracks, bars), project_with_tracks(tracks), 0);
}

namespace {

// What the sequencer sends one participant.
struct Ack {
    std::uint64_t n = 0;
    std::uint64_t seq = 0;
};
struct Stale {};
struct Refused {
    std::uint64_t n = 0;
};
using Message = std::variant<Sequenced, Ack, Stale, Refused>;

struct Peer {
    SharedSession session;
    std::deque<Message> inbox;    // from the sequencer, in order
    std::deque<Change> outbox;    // to the sequencer, in order
    bool awaiting = false;        // a change was sent and its answer has not come
};

class Run {
public:
    explicit Run(const ConvergenceOptions& o) : rng_(o.seed), options_(o) {
        for (std::size_t p = 0; p < o.peers; ++p) peers_.push_back(Peer{test_session("u" + std::to_string(p), 2, 4), {}, {}, false});
    }

    ConvergenceReport go() {
        for (std::size_t step = 0; step < options_.steps && report_.failures.empty(); ++step) act();
        drain();
        if (report_.failures.empty()) final_checks();
        return std::move(report_);
    }

private:
    std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }

    void fail(std::string what) { report_.failures.push_back(std::move(what)); }

    Edit random_edit(const core::Song& song) {
        const std::uint64_t tracks = song.tracks.size();
        const std::uint64_t t = pick(tracks);
        const std::uint64_t length = tracks == 0 ? 64 : song.tracks[static_cast<std::size_t>(t)].space_count;
        const std::uint64_t s = pick(length + 2);
        switch (pick(14)) {
            case 0:
            case 1: return Edit::SetNote{t, s, pick(6), core::NoteValue::Fret{static_cast<std::uint8_t>(1 + pick(12))}};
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
            case 9: return Edit::ShiftBarLines{static_cast<std::uint32_t>(s), static_cast<std::int32_t>(pick(5)) - 2};
            case 10:
                if (pick(2) == 0) return Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt};
                return Edit::AddTrack{core::InstrumentKind::Bass{4}, pick(tracks + 1)};
            case 11:
                if (tracks > 1) return Edit::DeleteTrack{t};
                return Edit::SetNote{0, s, 0, core::NoteValue::Fret{1}};
            default: return Edit::MoveTrack{t, pick(tracks + 1)};
        }
    }

    void act() {
        Peer& peer = peers_[pick(peers_.size())];
        const std::size_t index = static_cast<std::size_t>(&peer - peers_.data());
        switch (pick(10)) {
            case 0:
            case 1: edit(peer); break;
            case 2: setup_change(peer); break;
            case 3: undo(peer); break;
            case 4: send(peer); break;
            case 5: sequence_one(); break;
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
        const Edit e = random_edit(peer.session.local.song);
        (void)record_local_edit(peer.session, e);
    }

    void setup_change(Peer& peer) {
        auto ids = project_track_ids(peer.session.local_project);
        if (!ids || ids->empty()) return;
        const std::string id = (*ids)[static_cast<std::size_t>(pick(ids->size()))];
        const Path path{{Step::Kind::Field, "tracks"}, {Step::Kind::Id, id}, {Step::Kind::Field, "setup"}};
        (void)pending_changes(peer.session,
                              {ProjectOp{ProjectOp::Set{path, json::Object{{"volume", json::Value(pick(128))}}}}});
    }

    void undo(Peer& peer) {
        const std::size_t pending_before = peer.session.pending.size();
        if (shared_undo(peer.session)) {
            ++report_.undos;
        } else if (peer.session.pending.size() != pending_before) {
            fail("a refused undo changed the pending queue");
        }
    }

    void send(Peer& peer) {
        if (peer.awaiting) return;
        if (std::optional<Change> change = next_outgoing(peer.session)) {
            peer.outbox.push_back(std::move(*change));
            peer.awaiting = true;
        }
    }

    // The sequencer takes the oldest change some participant sent.
    void sequence_one() {
        std::vector<std::size_t> senders;
        for (std::size_t p = 0; p < peers_.size(); ++p)
            if (!peers_[p].outbox.empty()) senders.push_back(p);
        if (senders.empty()) return;
        const std::size_t from = senders[static_cast<std::size_t>(pick(senders.size()))];
        Change change = std::move(peers_[from].outbox.front());
        peers_[from].outbox.pop_front();
        if (change.base < log_.size()) {
            peers_[from].inbox.push_back(Stale{});
            return;
        }
        if (pick(25) == 0) {
            ++report_.refusals;
            peers_[from].inbox.push_back(Refused{change.id.n});
            return;
        }
        const std::uint64_t seq = log_.size() + 1;
        std::uint64_t& next = next_n_[change.id.author];
        next = std::max(next, change.id.n + 1);
        const std::uint64_t n = change.id.n;
        log_.push_back(Sequenced{seq, std::move(change)});
        ++report_.sequenced;
        for (std::size_t p = 0; p < peers_.size(); ++p) {
            if (p == from) peers_[p].inbox.push_back(Ack{n, seq});
            else peers_[p].inbox.push_back(log_.back());
        }
    }

    void deliver_one(std::size_t index) {
        Peer& peer = peers_[index];
        if (peer.inbox.empty()) return;
        Message message = std::move(peer.inbox.front());
        peer.inbox.pop_front();
        SharedSession& s = peer.session;
        if (auto* sequenced = std::get_if<Sequenced>(&message)) {
            if (auto applied = apply_remote_change(s, *sequenced); !applied) fail(s.me + ": " + applied.error());
            else check_checksum(s);
        } else if (auto* ack = std::get_if<Ack>(&message)) {
            peer.awaiting = false;
            if (auto applied = confirm_pending(s, ack->n, ack->seq); !applied) fail(s.me + ": " + applied.error());
            else check_checksum(s);
        } else if (std::holds_alternative<Stale>(message)) {
            peer.awaiting = false;
        } else {
            peer.awaiting = false;
            const std::uint64_t n = std::get<Refused>(message).n;
            const std::vector<Op> ops = s.pending.empty() ? std::vector<Op>{} : s.pending.front().ops;
            const std::size_t dropped_before = s.dropped.size();
            if (auto refused = refuse_pending(s, n); !refused) {
                fail(s.me + ": " + refused.error());
            } else if (s.dropped.size() < dropped_before + ops.size() ||
                       !std::equal(ops.begin(), ops.end(), s.dropped.begin() + static_cast<std::ptrdiff_t>(dropped_before))) {
                fail(s.me + ": a refused change's ops are not in dropped");
            }
        }
    }

    // The connection drops: what was on the way is lost; the welcome replays the changes after
    // the participant's seq and announces its next number.
    void reconnect(Peer& peer) {
        ++report_.reconnects;
        peer.inbox.clear();
        peer.outbox.clear();
        peer.awaiting = false;
        SharedSession& s = peer.session;
        for (std::size_t i = static_cast<std::size_t>(s.seq); i < log_.size(); ++i) {
            if (auto applied = apply_remote_change(s, log_[i]); !applied) {
                fail(s.me + " (welcome): " + applied.error());
                return;
            }
            check_checksum(s);
        }
        set_next_n(s, next_n_[s.me]);
    }

    void check_checksum(const SharedSession& s) {
        // The shared track list stays in step with the song's tracks.
        auto ids = project_track_ids(s.confirmed_project);
        if (!ids || ids->size() != s.confirmed.song.tracks.size())
            fail(s.me + ": the shared track list is out of step with the song at seq " + std::to_string(s.seq));
        const std::uint64_t sum = session_checksum(s);
        const auto [it, fresh] = checksums_.try_emplace(s.seq, sum);
        if (!fresh && it->second != sum) fail(s.me + ": checksum differs at seq " + std::to_string(s.seq));
    }

    bool busy() const {
        for (const Peer& p : peers_)
            if (!p.inbox.empty() || !p.outbox.empty() || !p.session.pending.empty() || p.awaiting) return true;
        return false;
    }

    void drain() {
        for (std::size_t round = 0; busy() && report_.failures.empty(); ++round) {
            if (round > 100000) {
                fail("the queues did not drain");
                return;
            }
            for (std::size_t p = 0; p < peers_.size(); ++p) {
                send(peers_[p]);
                sequence_one();
                deliver_one(p);
            }
        }
    }

    void final_checks() {
        const SharedSession& first = peers_.front().session;
        for (const Peer& p : peers_) {
            const SharedSession& s = p.session;
            if (s.seq != log_.size()) fail(s.me + ": seq " + std::to_string(s.seq) + " after draining");
            if (!(s.local.song == s.confirmed.song) || !(s.local_project == s.confirmed_project))
                fail(s.me + ": local differs from confirmed after draining");
            if (!(s.confirmed.song == first.confirmed.song) || !(s.confirmed_project == first.confirmed_project))
                fail(s.me + ": confirmed differs from " + first.me);
        }
    }

    std::mt19937_64 rng_;
    ConvergenceOptions options_;
    std::vector<Peer> peers_;
    std::vector<Sequenced> log_;
    std::map<std::string, std::uint64_t> next_n_;
    std::map<std::uint64_t, std::uint64_t> checksums_;
    ConvergenceReport report_;
};

}  // namespace

ConvergenceReport run_convergence(const ConvergenceOptions& options) { return Run(options).go(); }

}  // namespace ortle::collab::testing
