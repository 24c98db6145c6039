#pragma once
// The tables a clip-operation batch keeps while it runs: where the clips of each track lie (an
// index by id, the gaps of clips taken out and the clips put on since), and the placed and answer
// lists of clip references with the marks of dropped ones.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/numbers.hpp"
#include "ortle/project/clips/clip_ops.hpp"

namespace ortle::project::detail {

// Equal ids; numbered ids mostly differ in their last digit, which is looked at first.
inline bool same_id(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

template <class Clip>
std::optional<std::size_t> clip_index(const std::vector<Clip>& clips, const std::string& id) {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (same_id(clips[i].id, id)) return i;
    return std::nullopt;
}

// Clips in order of start, in the total order of floats.
template <class Clip>
bool clip_before(const Clip& x, const Clip& y) {
    return base::total_order_less(x.start, y.start);
}

// The hash of an id for the batch's tables, taken eight bytes at a time (ids are short) and
// mixed at the end so that the low bits depend on every byte.
inline std::uint32_t hash_of(std::string_view id) {
    std::uint64_t h = id.size() * 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= id.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, id.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    const std::size_t rest = id.size() - i;
    if (rest > 0) {
        // The last one to seven bytes: two four-byte reads that may overlap, or single bytes.
        std::uint64_t w = 0;
        if (rest >= 4) {
            std::uint32_t lo = 0;
            std::uint32_t hi = 0;
            std::memcpy(&lo, id.data() + i, 4);
            std::memcpy(&hi, id.data() + id.size() - 4, 4);
            w = lo | (static_cast<std::uint64_t>(hi) << 32);
        } else {
            for (std::size_t k = i; k < id.size(); ++k)
                w |= static_cast<std::uint64_t>(static_cast<unsigned char>(id[k])) << (8 * (k - i));
        }
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// Where the clips of one kind's tracks lie while a batch runs. A track's clips are indexed by id
// the first time the batch looks for one there. From then on a clip taken out of the track leaves
// a gap that keeps every other clip in its place, and a clip put on it waits in a list of its
// own; positions past the track's clips count on into that list. The gaps are closed, and the
// waiting clips put after the others, in one pass when the batch needs the plain list again
// (before a range clear or a join, and after the operations), which leaves the list that erasing
// and appending each clip at once would have left. A track that holds an id twice keeps no
// index and is searched, erased from and appended to as a plain list; its first clip with the id
// is the one found, as the index finds the only one.
template <class Track>
class ClipSlots {
public:
    using Clip = typename decltype(Track::clips)::value_type;

    // `appends`: about how many clips the batch may put on one track, to size the indexes.
    ClipSlots(std::vector<Track>& tracks, std::size_t appends)
        : tracks_(tracks), slots_(tracks.size()), appends_(std::min<std::size_t>(appends, kMaxPositions)) {}

    // The position of the first clip with the id on the track, if any.
    std::optional<std::size_t> find(std::size_t track, const std::string& id) {
        Slot& s = built(track);
        if (s.state == State::Plain) return clip_index(tracks_[track].clips, id);
        return lookup(s, tracks_[track].clips, id, hash_of(id));
    }

    // The clip at a position; the positions run to `count`.
    Clip& at(std::size_t track, std::size_t at) { return clip_at(slots_[track], tracks_[track].clips, at); }
    std::size_t count(std::size_t track) const {
        const Slot& s = slots_[track];
        return tracks_[track].clips.size() + (s.state == State::Indexed ? s.waiting.size() : 0);
    }

    // Whether the position holds a clip (and not the gap of one taken out).
    bool live(std::size_t track, std::size_t at) const {
        const Slot& s = slots_[track];
        return s.state != State::Indexed || !s.gone[at];
    }

    // Per position of an indexed track: whether it is the gap of a clip taken out.
    const std::vector<char>& gaps(std::size_t track) const { return slots_[track].gone; }

    // Whether the track is searched through its index, so that its ids are unique.
    bool indexed(std::size_t track) { return built(track).state == State::Indexed; }

    // Takes the clip at a position found by `find` out of the track.
    void remove(std::size_t track, std::size_t at) {
        Slot& s = slots_[track];
        auto& clips = tracks_[track].clips;
        if (s.state != State::Indexed) {
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
        s.gone[at] = 1;
        ++s.gaps;
    }

    // Puts a clip at the end of the track.
    void append(std::size_t track, Clip clip) {
        Slot& s = slots_[track];
        auto& clips = tracks_[track].clips;
        if (s.state != State::Indexed) {
            clips.push_back(std::move(clip));
            return;
        }
        const std::uint32_t h = hash_of(clip.id);
        const bool twice = lookup(s, clips, clip.id, h).has_value();
        if (s.waiting.empty()) s.waiting.reserve(appends_);
        s.waiting.push_back(std::move(clip));
        s.gone.push_back(0);
        if (twice || count(track) > kMaxPositions) {
            settle(track);
            slots_[track].state = State::Plain;
            return;
        }
        enter(s, h, static_cast<std::uint32_t>(clips.size() + s.waiting.size() - 1));
    }

    // Closes the gaps of the track, puts the waiting clips after the others and forgets the
    // index, before the list is changed as a whole.
    void settle(std::size_t track) {
        Slot& s = slots_[track];
        if (s.state == State::Indexed && (s.gaps > 0 || !s.waiting.empty())) {
            auto& clips = tracks_[track].clips;
            const std::size_t base = clips.size();
            std::size_t kept = 0;
            for (std::size_t i = 0; i < base; ++i) {
                if (s.gone[i]) continue;
                if (kept != i) clips[kept] = std::move(clips[i]);
                ++kept;
            }
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(kept), clips.end());
            for (std::size_t k = 0; k < s.waiting.size(); ++k)
                if (!s.gone[base + k]) clips.push_back(std::move(s.waiting[k]));
        }
        s = Slot{};
    }

    // Settles the track and sorts its clips by start, stably, in the total order of floats. When
    // the clips that stayed are in order, the waiting ones are sorted alone and merged in, the
    // clips that stayed first among equal starts: the order a stable sort of the settled list
    // gives. The merge runs in place when each waiting clip finds a free place (a gap, or one
    // already moved from) before the next clip that stayed, so that only clips whose place
    // changes are moved; else it fills a new list.
    void settle_sorted(std::size_t track) {
        Slot& s = slots_[track];
        auto& clips = tracks_[track].clips;
        if (s.state == State::Indexed && !s.waiting.empty()) {
            const std::size_t base = clips.size();
            std::vector<std::size_t> waiting;  // live waiting clips, in order of start
            waiting.reserve(s.waiting.size());
            for (std::size_t k = 0; k < s.waiting.size(); ++k)
                if (!s.gone[base + k]) waiting.push_back(k);
            const auto by_start = [&](std::size_t x, std::size_t y) { return clip_before(s.waiting[x], s.waiting[y]); };
            if (!std::is_sorted(waiting.begin(), waiting.end(), by_start))
                std::stable_sort(waiting.begin(), waiting.end(), by_start);
            // One pass over the clips that stayed: whether they are in order, and whether every
            // waiting clip would land on a free place.
            bool in_order = true;
            bool in_place = true;
            const Clip* last = nullptr;
            std::size_t w = 0;
            std::size_t next = 0;
            for (std::size_t r = 0; r < base && in_order; ++r) {
                if (s.gone[r]) continue;
                if (last && clip_before(clips[r], *last)) in_order = false;
                last = &clips[r];
                for (; next < waiting.size() && clip_before(s.waiting[waiting[next]], clips[r]); ++next, ++w)
                    if (w >= r) in_place = false;
                ++w;
            }
            if (in_order && in_place) {
                w = 0;
                next = 0;
                for (std::size_t r = 0; r < base; ++r) {
                    if (s.gone[r]) continue;
                    for (; next < waiting.size() && clip_before(s.waiting[waiting[next]], clips[r]); ++next)
                        clips[w++] = std::move(s.waiting[waiting[next]]);
                    if (w != r) clips[w] = std::move(clips[r]);
                    ++w;
                }
                for (; next < waiting.size() && w < base; ++next) clips[w++] = std::move(s.waiting[waiting[next]]);
                clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(w), clips.end());
                for (; next < waiting.size(); ++next) clips.push_back(std::move(s.waiting[waiting[next]]));
                s = Slot{};
                return;
            }
            if (in_order) {
                std::vector<Clip> merged;
                merged.reserve(base + waiting.size());
                next = 0;
                for (std::size_t r = 0; r < base; ++r) {
                    if (s.gone[r]) continue;
                    for (; next < waiting.size() && clip_before(s.waiting[waiting[next]], clips[r]); ++next)
                        merged.push_back(std::move(s.waiting[waiting[next]]));
                    merged.push_back(std::move(clips[r]));
                }
                for (; next < waiting.size(); ++next) merged.push_back(std::move(s.waiting[waiting[next]]));
                clips = std::move(merged);
                s = Slot{};
                return;
            }
        }
        settle(track);
        const auto run_end = std::is_sorted_until(clips.begin(), clips.end(), clip_before<Clip>);
        if (run_end == clips.end()) return;
        std::stable_sort(run_end, clips.end(), clip_before<Clip>);
        std::inplace_merge(clips.begin(), run_end, clips.end(), clip_before<Clip>);
    }

    void settle_all() {
        for (std::size_t t = 0; t < slots_.size(); ++t) settle(t);
    }

private:
    enum class State { Unbuilt, Indexed, Plain };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    // Tracks with more clips than this are searched as plain lists.
    static constexpr std::size_t kMaxPositions = std::size_t{1} << 30;
    // One place of the open-addressed table: the hash of a clip's id and the clip's position.
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t at = kEmpty;
    };
    struct Slot {
        State state = State::Unbuilt;
        std::vector<Entry> table;  // a power of two long, at most three quarters full
        std::size_t entries = 0;
        std::vector<char> gone;     // per position: the clip was taken out
        std::size_t gaps = 0;
        std::vector<Clip> waiting;  // clips put on the track, in order
    };

    static Clip& clip_at(Slot& s, std::vector<Clip>& clips, std::size_t at) {
        return at < clips.size() ? clips[at] : s.waiting[at - clips.size()];
    }
    static const Clip& clip_at(const Slot& s, const std::vector<Clip>& clips, std::size_t at) {
        return at < clips.size() ? clips[at] : s.waiting[at - clips.size()];
    }

    // The table holds positions only; ids are compared in the clips themselves, and the entries
    // of clips taken out stay behind, passed over, until the table grows.
    static std::optional<std::size_t> lookup(const Slot& s, const std::vector<Clip>& clips, const std::string& id,
                                             std::uint32_t h) {
        const std::size_t mask = s.table.size() - 1;
        for (std::size_t i = h & mask; s.table[i].at != kEmpty; i = (i + 1) & mask) {
            const Entry& e = s.table[i];
            if (e.hash == h && !s.gone[e.at] && clip_at(s, clips, e.at).id == id) return e.at;
        }
        return std::nullopt;
    }

    static void enter(Slot& s, std::uint32_t h, std::uint32_t at) {
        if (4 * (s.entries + 1) > 3 * s.table.size()) {
            std::vector<Entry> old = std::move(s.table);
            s.table.assign(old.size() * 2, Entry{});
            s.entries = 0;
            for (const Entry& e : old)
                if (e.at != kEmpty && !s.gone[e.at]) place_entry(s, e);
        }
        place_entry(s, Entry{h, at});
    }

    static void place_entry(Slot& s, const Entry& e) {
        const std::size_t mask = s.table.size() - 1;
        std::size_t i = e.hash & mask;
        while (s.table[i].at != kEmpty) i = (i + 1) & mask;
        s.table[i] = e;
        ++s.entries;
    }

    Slot& built(std::size_t track) {
        Slot& s = slots_[track];
        if (s.state != State::Unbuilt) return s;
        const auto& clips = tracks_[track].clips;
        if (clips.size() > kMaxPositions) {
            s.state = State::Plain;
            return s;
        }
        std::size_t size = 16;
        while (3 * size < 4 * (clips.size() + appends_ + 1)) size *= 2;
        s.table.assign(size, Entry{});
        s.entries = 0;
        s.gone.assign(clips.size(), 0);
        s.gaps = 0;
        const std::size_t mask = s.table.size() - 1;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const std::string& id = clips[i].id;
            const std::uint32_t h = hash_of(id);
            std::size_t k = h & mask;
            for (; s.table[k].at != kEmpty; k = (k + 1) & mask) {
                if (s.table[k].hash == h && clips[s.table[k].at].id == id) {
                    s = Slot{};
                    s.state = State::Plain;
                    return s;
                }
            }
            s.table[k] = Entry{h, static_cast<std::uint32_t>(i)};
        }
        s.entries = clips.size();
        s.state = State::Indexed;
        return s;
    }

    std::vector<Track>& tracks_;
    std::vector<Slot> slots_;
    std::size_t appends_;
};

// The placed and answer lists. Dropping the references to a clip only marks, for its id, how long
// both lists then were: its references before the mark count as gone. The lists are taken out
// once, at the end of the operations, through `take_placed` and `take_answer`, which leave those
// out. The marks are found through an open-addressed table of their indexes.
class RefLists {
public:
    // `ops`: how many operations the batch has, to size the lists.
    explicit RefLists(std::size_t ops) {
        placed_.reserve(ops);
        answer_.reserve(ops);
    }

    // A moved or copied clip: its earlier references dropped, then put at the end of both lists.
    void place(ClipRef ref) {
        drop(ref.clip);
        mark_of(ref.clip);
        placed_.push_back(ref);
        answer_.push_back(std::move(ref));
    }
    void add_answer(ClipRef ref) {
        mark_of(ref.clip);
        answer_.push_back(std::move(ref));
    }
    void drop(const std::string& clip) {
        const auto found = find(clip, hash_of(clip));
        if (!found) return;
        marks_[*found].placed = placed_.size();
        marks_[*found].answer = answer_.size();
        dropped_ = true;
    }
    std::vector<ClipRef> take_placed() { return kept(placed_, &Mark::placed); }
    std::vector<ClipRef> take_answer() { return kept(answer_, &Mark::answer); }

private:
    struct Mark {
        std::string clip;
        std::uint32_t hash = 0;
        std::size_t placed = 0;
        std::size_t answer = 0;
    };

    std::optional<std::size_t> find(const std::string& clip, std::uint32_t h) const {
        if (table_.empty()) return std::nullopt;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = h & mask; table_[i] != 0; i = (i + 1) & mask) {
            const Mark& m = marks_[table_[i] - 1];
            if (m.hash == h && m.clip == clip) return table_[i] - 1;
        }
        return std::nullopt;
    }

    // The mark of the id, made (with nothing dropped) when the id is new.
    std::size_t mark_of(const std::string& clip) {
        const std::uint32_t h = hash_of(clip);
        if (const auto found = find(clip, h)) return *found;
        if (4 * (marks_.size() + 1) > 3 * table_.size()) {
            table_.assign(std::max<std::size_t>(16, 2 * table_.size()), 0);
            for (std::size_t m = 0; m < marks_.size(); ++m) enter(m);
        }
        marks_.push_back(Mark{clip, h, 0, 0});
        enter(marks_.size() - 1);
        return marks_.size() - 1;
    }

    void enter(std::size_t m) {
        const std::size_t mask = table_.size() - 1;
        std::size_t i = marks_[m].hash & mask;
        while (table_[i] != 0) i = (i + 1) & mask;
        table_[i] = m + 1;
    }

    std::vector<ClipRef> kept(std::vector<ClipRef>& refs, std::size_t Mark::* from) const {
        if (!dropped_) return std::move(refs);
        std::vector<ClipRef> out;
        for (std::size_t i = 0; i < refs.size(); ++i)
            if (i >= marks_[*find(refs[i].clip, hash_of(refs[i].clip))].*from) out.push_back(std::move(refs[i]));
        return out;
    }

    std::vector<ClipRef> placed_;
    std::vector<ClipRef> answer_;
    std::vector<Mark> marks_;         // one per clip id named in either list
    std::vector<std::size_t> table_;  // mark index + 1, or 0; a power of two long
    bool dropped_ = false;
};

}  // namespace ortle::project::detail
