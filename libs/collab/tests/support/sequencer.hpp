#pragma once
// Test support for shared sessions: an in-memory sequencer that numbers the participants'
// changes as the Hub does, with the queues between it and each participant, seeded random
// choices, refusals, stale changes and reconnects. The property tests drive it with their own
// random actions and check what the participants end with.

#include "ortle/collab/session.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace ortle::collab::testing {

// What the sequencer sends one participant besides the changes of others.
struct Ack {
    std::uint64_t n = 0;
    std::uint64_t seq = 0;
};
struct Stale {};
struct Refused {
    std::uint64_t n = 0;
};
using Message = std::variant<Sequenced, Ack, Stale, Refused>;

// One participant's session and its connection to the sequencer.
struct Participant {
    SharedSession session;
    std::deque<Message> inbox;   // from the sequencer, in order
    std::deque<Change> outbox;   // to the sequencer, in order
    bool awaiting = false;       // a change was sent and its answer has not come
};

// Seeded choices: pick(n) is uniform in [0, n), and 0 for n == 0.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : rng_(seed) {}
    std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }

private:
    std::mt19937_64 rng_;
};

struct SequencerOptions {
    std::uint64_t refusal_odds = 25;     // one sequenced change in this many is refused
    bool refused_numbers_count = false;  // whether a refused number counts in the next number announced
};

// The sequencer over `peers` (each a Participant with the harness's own bookkeeping), using
// `dice` for its choices so that a run is the same for the same seed.
template <class Peer>
class Sequencer {
public:
    Sequencer(std::vector<Peer>& peers, Dice& dice, SequencerOptions options) : peers_(peers), dice_(dice), options_(options) {}

    // The participant sends its next outgoing change, unless one is still awaiting its answer.
    void send(Peer& peer) {
        if (peer.awaiting) return;
        if (std::optional<Change> change = next_outgoing(peer.session)) {
            peer.outbox.push_back(std::move(*change));
            peer.awaiting = true;
        }
    }

    // The sequencer takes the oldest change some participant sent: a change on an old base is
    // stale; otherwise it is refused now and then, or numbered, acknowledged to its author and
    // sent to everyone else.
    void sequence_one() {
        std::vector<std::size_t> senders;
        for (std::size_t p = 0; p < peers_.size(); ++p)
            if (!peers_[p].outbox.empty()) senders.push_back(p);
        if (senders.empty()) return;
        const std::size_t from = senders[static_cast<std::size_t>(dice_.pick(senders.size()))];
        Change change = std::move(peers_[from].outbox.front());
        peers_[from].outbox.pop_front();
        if (change.base < log_.size()) {
            peers_[from].inbox.push_back(Stale{});
            return;
        }
        if (options_.refused_numbers_count) count_number(change);
        if (dice_.pick(options_.refusal_odds) == 0) {
            ++refused;
            peers_[from].inbox.push_back(Refused{change.id.n});
            return;
        }
        if (!options_.refused_numbers_count) count_number(change);
        const std::uint64_t n = change.id.n;
        log_.push_back(Sequenced{log_.size() + 1, std::move(change)});
        ++sequenced;
        for (std::size_t p = 0; p < peers_.size(); ++p) {
            if (p == from) peers_[p].inbox.push_back(Ack{n, log_.size()});
            else peers_[p].inbox.push_back(log_.back());
        }
    }

    // The oldest message for the participant, taken off its inbox; an answer to its own change
    // ends its wait.
    std::optional<Message> take_message(Peer& peer) {
        if (peer.inbox.empty()) return std::nullopt;
        Message message = std::move(peer.inbox.front());
        peer.inbox.pop_front();
        if (!std::holds_alternative<Sequenced>(message)) peer.awaiting = false;
        return message;
    }

    // The connection drops: what was on the way is lost; the welcome replays the changes after
    // the participant's seq, calling `after_each` after each one. The first change that fails
    // to apply stops the replay with its error. The harness then announces the next number.
    std::optional<std::string> reconnect(Peer& peer, const std::function<void()>& after_each = {}) {
        ++reconnects;
        peer.inbox.clear();
        peer.outbox.clear();
        peer.awaiting = false;
        SharedSession& s = peer.session;
        for (std::size_t i = static_cast<std::size_t>(s.seq); i < log_.size(); ++i) {
            if (auto applied = apply_remote_change(s, log_[i]); !applied) return applied.error();
            if (after_each) after_each();
        }
        return std::nullopt;
    }

    // The next number the welcome announces to participant `me`.
    std::uint64_t next_n_of(const std::string& me) const {
        const auto it = next_n_.find(me);
        return it == next_n_.end() ? 0 : it->second;
    }

    bool busy() const {
        for (const Peer& p : peers_)
            if (!p.inbox.empty() || !p.outbox.empty() || !p.session.pending.empty() || p.awaiting) return true;
        return false;
    }

    // Every participant in turn sends, the sequencer takes a change and `deliver(p)` hands the
    // participant a message, until nothing is on its way or pending, or `failed()` holds. False
    // when the queues were still busy after `rounds` rounds.
    bool drain(std::size_t rounds, const std::function<bool()>& failed, const std::function<void(std::size_t)>& deliver) {
        for (std::size_t round = 0; busy() && !failed(); ++round) {
            if (round > rounds) return false;
            for (std::size_t p = 0; p < peers_.size(); ++p) {
                send(peers_[p]);
                sequence_one();
                deliver(p);
            }
        }
        return true;
    }

    // Once drained: every participant is at the last sequence number, its local copy equals its
    // confirmed one, and the confirmed copies are all alike. Calls `fail` for each that is not.
    void check_agreement(const std::function<void(std::string)>& fail) const {
        const SharedSession& first = peers_.front().session;
        for (const Peer& p : peers_) {
            const SharedSession& s = p.session;
            if (s.seq != log_.size()) fail(s.me + ": seq " + std::to_string(s.seq) + " of " + std::to_string(log_.size()) + " after draining");
            if (!(s.local.song == s.confirmed.song) || !(s.local_project == s.confirmed_project))
                fail(s.me + ": local differs from confirmed after draining");
            if (!(s.confirmed.song == first.confirmed.song) || !(s.confirmed_project == first.confirmed_project))
                fail(s.me + ": confirmed differs from " + first.me);
        }
    }

    const std::vector<Sequenced>& log() const { return log_; }

    std::uint64_t sequenced = 0;   // changes numbered
    std::uint64_t refused = 0;     // changes refused
    std::uint64_t reconnects = 0;

private:
    // The Hub's next number for the author is past this change's.
    void count_number(const Change& change) {
        std::uint64_t& next = next_n_[change.id.author];
        next = std::max(next, change.id.n + 1);
    }

    std::vector<Peer>& peers_;
    Dice& dice_;
    SequencerOptions options_;
    std::vector<Sequenced> log_;
    std::map<std::string, std::uint64_t> next_n_;
};

}  // namespace ortle::collab::testing
