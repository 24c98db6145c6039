#include "ortle/project/clips/clip_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/midi/midi_join.hpp"

namespace ortle::project {

namespace {

// Audio splits keep this much room on both sides of the cut; MIDI splits the clip tolerance.
constexpr double kAudioSplitRoom = 0.0001;

// The most clips or references a batch reserves room for ahead; more grow as they come.
constexpr std::size_t kSizeHint = 1024;

constexpr std::string_view kAudio = "audio";
constexpr std::string_view kMidi = "midi";

struct TakeCopy {
    std::string take;
    std::size_t target = 0;
    std::string new_take;
};

struct MidiPlace {
    std::size_t track = 0;
    std::size_t clip = 0;
};

base::Result<std::size_t> find_audio_track(const std::vector<AudioTrack>& tracks, const std::string& id) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == id) return i;
    return base::fail(base::fill("No audio track {}.", id));
}

base::Result<std::size_t> find_midi_track(const std::vector<MidiTrack>& tracks, const std::string& id) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == id) return i;
    return base::fail(base::fill("No MIDI track {}.", id));
}

// Equal ids; numbered ids mostly differ in their last digit, which is looked at first.
bool same_id(const std::string& a, const std::string& b) {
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

base::Result<void> no_clip(const std::string& id) { return base::fail(base::fill("No clip {}.", id)); }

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
    if (i < id.size()) {
        std::uint64_t w = 0;
        for (std::size_t k = i; k < id.size(); ++k)
            w |= static_cast<std::uint64_t>(static_cast<unsigned char>(id[k])) << (8 * (k - i));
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

// The state of one batch: the ids in use (only ever growing), the placed and answer lists, the
// takes copied to other tracks, the tracks whose clips the batch touched, and where the clips of
// each track lie.
struct Batch {
    // `ops`: the number of operations, which sizes the lists and indexes (up to a bound).
    Batch(Arrangement& arrangement, std::size_t ops)
        : a(arrangement), refs(std::min(ops, kSizeHint)), audio(a.audio_tracks, std::min(ops, kSizeHint)),
          midi(a.midi_tracks, std::min(ops, kSizeHint)) {}

    Arrangement& a;
    // The ids in use, gathered when the batch first adds or removes an id: until then its
    // operations have only moved clips, which leaves the tracks with the ids they started with.
    std::vector<std::string>& audio_ids() {
        if (!audio_ids_) audio_ids_ = ids_of(audio, a.audio_tracks.size());
        return *audio_ids_;
    }
    std::vector<std::string>& midi_ids() {
        if (!midi_ids_) midi_ids_ = ids_of(midi, a.midi_tracks.size());
        return *midi_ids_;
    }
    RefLists refs;
    std::vector<TakeCopy> take_copies;
    std::vector<bool> audio_touched = std::vector<bool>(a.audio_tracks.size(), false);
    std::vector<bool> midi_touched = std::vector<bool>(a.midi_tracks.size(), false);
    ClipSlots<AudioTrack> audio;
    ClipSlots<MidiTrack> midi;

private:
    template <class Track>
    static std::vector<std::string> ids_of(ClipSlots<Track>& slots, std::size_t tracks) {
        std::vector<std::string> ids;
        for (std::size_t t = 0; t < tracks; ++t)
            for (std::size_t i = 0; i < slots.count(t); ++i)
                if (slots.live(t, i)) ids.push_back(slots.at(t, i).id);
        return ids;
    }
    std::optional<std::vector<std::string>> audio_ids_;
    std::optional<std::vector<std::string>> midi_ids_;
};

// The first MIDI clip with the id, in track order.
base::Result<MidiPlace> find_midi_clip(Batch& b, const std::string& id) {
    for (std::size_t t = 0; t < b.a.midi_tracks.size(); ++t)
        if (const auto at = b.midi.find(t, id)) return MidiPlace{t, *at};
    return base::fail(base::fill("No MIDI clip {}.", id));
}


// A start that is given: refused when not finite, 0 when negative.
base::Result<std::optional<double>> new_start(const std::optional<double>& start) {
    if (!start) return std::optional<double>();
    if (!std::isfinite(*start)) return base::fail("A clip needs a start.");
    return std::optional<double>(*start < 0 ? 0.0 : *start);
}

base::Result<void> too_short() { return base::fail("A clip can't be shorter than nothing."); }

// The take id the clip plays on the target track: its own when the target has it, else the
// copy this batch already made there, else a new copy of the source track's take.
base::Result<std::string> take_on_target(Batch& b, std::size_t source, std::size_t target, const std::string& take) {
    AudioTrack& to = b.a.audio_tracks[target];
    if (source == target || std::any_of(to.takes.begin(), to.takes.end(), [&](const Take& t) { return t.id == take; }))
        return take;
    for (const TakeCopy& copy : b.take_copies)
        if (copy.take == take && copy.target == target) return copy.new_take;
    const AudioTrack& from = b.a.audio_tracks[source];
    const auto found = std::find_if(from.takes.begin(), from.takes.end(), [&](const Take& t) { return t.id == take; });
    if (found == from.takes.end()) return base::fail(base::fill("The recording {} is missing.", take));
    Take copy = *found;
    copy.id = next_take_id("take-", b.a.audio_tracks);
    b.take_copies.push_back(TakeCopy{take, target, copy.id});
    std::string id = copy.id;
    b.a.audio_tracks[target].takes.push_back(std::move(copy));
    return id;
}

base::Result<void> run(Batch& b, const clip_op::Audio& op) {
    auto& tracks = b.a.audio_tracks;
    const auto source = find_audio_track(tracks, op.track);
    if (!source) return base::fail(source.error());
    std::size_t target = *source;
    if (op.to_track) {
        const auto found = find_audio_track(tracks, *op.to_track);
        if (!found) return base::fail(found.error());
        target = *found;
    }
    const auto index = b.audio.find(*source, op.clip);
    if (!index) return no_clip(op.clip);
    AudioClip clip = b.audio.at(*source, *index);

    const auto start = new_start(op.start);
    if (!start) return base::fail(start.error());
    if (*start) {
        if (!op.keep_music) {
            clip.start = **start;
        } else {
            const double shift = clip.start - **start;
            clip.start = **start;
            clip.length += shift;
            if (!clip.reversed) clip.offset -= shift;
        }
    }
    if (op.length) {
        const double grow = *op.length - clip.length;
        clip.length = *op.length;
        if (clip.reversed) clip.offset -= grow;
    }
    if (!(clip.length > kClipEpsilon)) return too_short();
    clip.fade_in = std::min(std::max(clip.length, 0.0), std::max(clip.fade_in, 0.0));
    clip.fade_out = std::min(std::max(clip.length - clip.fade_in, 0.0), std::max(clip.fade_out, 0.0));

    auto take = take_on_target(b, *source, target, clip.take);
    if (!take) return base::fail(take.error());
    clip.take = std::move(*take);

    if (op.copy) {
        clip.id = next_audio_clip_id(b.audio_ids());
    } else {
        b.audio.remove(*source, *index);
        b.audio_touched[*source] = true;
    }
    b.audio_touched[target] = true;
    ClipRef ref{std::string(kAudio), tracks[target].id, clip.id};
    b.audio.append(target, std::move(clip));
    b.refs.place(std::move(ref));
    return {};
}

base::Result<void> run(Batch& b, const clip_op::Midi& op) {
    auto& tracks = b.a.midi_tracks;
    const auto at = find_midi_clip(b, op.clip);
    if (!at) return base::fail(at.error());
    std::size_t target = at->track;
    if (op.to_track) {
        const auto found = find_midi_track(tracks, *op.to_track);
        if (!found) return base::fail(found.error());
        target = *found;
    }
    MidiClip clip = b.midi.at(at->track, at->clip);

    const auto start = new_start(op.start);
    if (!start) return base::fail(start.error());
    if (*start) {
        if (!op.keep_music) {
            clip.start = **start;
        } else {
            const double shift = clip.start - **start;
            clip.start = **start;
            clip.length += shift;
            for (MidiNote& n : clip.notes) n.at += shift;
            for (MidiCc& c : clip.cc) c.at += shift;
            std::erase_if(clip.notes, [](const MidiNote& n) { return n.at < -kClipEpsilon; });
            std::erase_if(clip.cc, [](const MidiCc& c) { return c.at < -kClipEpsilon; });
        }
    }
    if (op.length) clip.length = *op.length;
    if (!(clip.length > kClipEpsilon)) return too_short();
    const double end = clip.length - kClipEpsilon;
    std::erase_if(clip.notes, [&](const MidiNote& n) { return !(n.at < end); });
    std::erase_if(clip.cc, [&](const MidiCc& c) { return !(c.at < end); });
    for (MidiNote& n : clip.notes)
        if (n.at < 0) n.at = 0;

    if (op.copy) {
        clip.id = next_midi_clip_id(b.midi_ids());
    } else {
        b.midi.remove(at->track, at->clip);
        b.midi_touched[at->track] = true;
    }
    b.midi_touched[target] = true;
    ClipRef ref{std::string(kMidi), tracks[target].id, clip.id};
    b.midi.append(target, std::move(clip));
    b.refs.place(std::move(ref));
    return {};
}

base::Result<void> run(Batch& b, const clip_op::SplitAudio& op) {
    const auto track = find_audio_track(b.a.audio_tracks, op.track);
    if (!track) return base::fail(track.error());
    const auto index = b.audio.find(*track, op.clip);
    if (!index) return no_clip(op.clip);
    const AudioClip whole = b.audio.at(*track, *index);
    const double d = op.at - whole.start;
    if (!(d > kAudioSplitRoom && d < whole.length - kAudioSplitRoom)) return {};
    std::string id = next_audio_clip_id(b.audio_ids());
    b.audio.at(*track, *index) = audio_clip_piece(whole, 0.0, d, whole.id);
    b.audio.append(*track, audio_clip_piece(whole, d, whole.length, id));
    b.audio_touched[*track] = true;
    b.refs.add_answer(ClipRef{std::string(kAudio), op.track, whole.id});
    b.refs.add_answer(ClipRef{std::string(kAudio), op.track, std::move(id)});
    return {};
}

base::Result<void> run(Batch& b, const clip_op::SplitMidi& op) {
    const auto at = find_midi_clip(b, op.clip);
    if (!at) return base::fail(at.error());
    MidiTrack& t = b.a.midi_tracks[at->track];
    const MidiClip whole = b.midi.at(at->track, at->clip);
    const double d = op.at - whole.start;
    if (!(d > kClipEpsilon && d < whole.length - kClipEpsilon)) return {};
    std::string id = next_midi_clip_id(b.midi_ids());
    MidiClip before = midi_clip_piece(whole, 0.0, d, whole.id);
    for (MidiNote& n : before.notes) n.length = std::min(n.length, d - n.at);
    b.midi.at(at->track, at->clip) = std::move(before);
    b.midi.append(at->track, midi_clip_piece(whole, d, whole.length, id));
    b.midi_touched[at->track] = true;
    b.refs.add_answer(ClipRef{std::string(kMidi), t.id, whole.id});
    b.refs.add_answer(ClipRef{std::string(kMidi), t.id, std::move(id)});
    return {};
}

base::Result<void> run(Batch& b, const clip_op::DeleteAudio& op) {
    const auto track = find_audio_track(b.a.audio_tracks, op.track);
    if (!track) return base::fail(track.error());
    // Without an index the track may hold the id more than once: every such clip goes.
    const auto index = b.audio.find(*track, op.clip);
    if (!index) return no_clip(op.clip);
    b.audio_ids();
    b.audio.remove(*track, *index);
    while (const auto again = b.audio.find(*track, op.clip)) b.audio.remove(*track, *again);
    b.audio_touched[*track] = true;
    b.refs.drop(op.clip);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::DeleteMidi& op) {
    const auto at = find_midi_clip(b, op.clip);
    if (!at) return base::fail(at.error());
    b.midi_ids();
    b.midi.remove(at->track, at->clip);
    b.midi_touched[at->track] = true;
    b.refs.drop(op.clip);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::JoinMidi& op) {
    // The join works on the plain lists of every MIDI track, and takes clips away.
    b.midi_ids();
    b.midi.settle_all();
    auto joined = join_midi_clip_list(b.a, op.clips);
    if (!joined) return base::fail(joined.error());
    const auto at = find_midi_clip(b, *joined);
    if (!at) return base::fail(at.error());
    b.midi_touched[at->track] = true;
    b.refs.add_answer(ClipRef{std::string(kMidi), b.a.midi_tracks[at->track].id, std::move(*joined)});
    return {};
}

const std::unordered_set<std::string> kNoExempt;

base::Result<void> run(Batch& b, const clip_op::ClearAudio& op) {
    const auto track = find_audio_track(b.a.audio_tracks, op.track);
    if (!track) return base::fail(track.error());
    if (op.from < op.to) {
        b.audio.settle(*track);
        clear_audio_range(b.a.audio_tracks[*track], op.from, op.to, kNoExempt, b.audio_ids());
        b.audio_touched[*track] = true;
    }
    return {};
}

base::Result<void> run(Batch& b, const clip_op::ClearMidi& op) {
    const auto track = find_midi_track(b.a.midi_tracks, op.track);
    if (!track) return base::fail(track.error());
    if (op.from < op.to) {
        b.midi.settle(*track);
        clear_midi_range(b.a.midi_tracks[*track], op.from, op.to, kNoExempt, b.midi_ids());
        b.midi_touched[*track] = true;
    }
    return {};
}

// Whether some clip of the track that `skip` does not pass over lies across one of `ranges` (as a
// range clear would cut it); none when a position is NaN and the answer is left to the clears.
template <class Track, class Skip>
std::optional<bool> any_cut(ClipSlots<Track>& slots, std::size_t track,
                            const std::vector<std::pair<double, double>>& ranges, Skip skip) {
    // The starts of the clips looked at, and the latest end among those up to each one; when the
    // clips come in order of start no sort is needed.
    std::vector<double> starts;
    std::vector<double> latest;
    starts.reserve(slots.count(track));
    latest.reserve(slots.count(track));
    bool in_order = true;
    for (std::size_t i = 0; i < slots.count(track); ++i) {
        if (skip(i)) continue;
        const auto& c = slots.at(track, i);
        const double end = c.start + c.length;
        if (std::isnan(c.start) || std::isnan(end)) return std::nullopt;
        if (!starts.empty() && c.start < starts.back()) in_order = false;
        starts.push_back(c.start);
        latest.push_back(latest.empty() ? end : std::max(latest.back(), end));
    }
    if (!in_order) {
        std::vector<std::pair<double, double>> spans;
        spans.reserve(starts.size());
        for (std::size_t i = 0; i < slots.count(track); ++i) {
            if (skip(i)) continue;
            const auto& c = slots.at(track, i);
            spans.emplace_back(c.start, c.start + c.length);
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            starts[i] = spans[i].first;
            latest[i] = i == 0 ? spans[i].second : std::max(latest[i - 1], spans[i].second);
        }
    }
    for (const std::pair<double, double>& range : ranges) {
        const double from = range.first;
        const double to = range.second;
        if (std::isnan(from) || std::isnan(to)) return std::nullopt;
        const auto before_end =
            std::partition_point(starts.begin(), starts.end(), [&](double start) { return start < to - kClipEpsilon; });
        const auto n = static_cast<std::size_t>(before_end - starts.begin());
        if (n > 0 && latest[n - 1] > from + kClipEpsilon) return true;
    }
    return false;
}

std::unordered_set<std::string> exempt_ids(const std::vector<ClipRef>& placed) {
    std::unordered_set<std::string> exempt;
    exempt.reserve(placed.size());
    for (const ClipRef& r : placed) exempt.insert(r.clip);
    return exempt;
}

// The placed clips of one kind still there: per track their song-time ranges and positions, and
// per placed reference the track it names (none for a reference of the other kind).
struct PlacedOnTracks {
    std::vector<std::vector<std::pair<double, double>>> ranges;
    std::vector<std::vector<std::size_t>> positions;
    std::vector<std::optional<std::size_t>> home;
};

// False when a placed reference names a track that is not there (the cuts then report it).
template <class Track, class FindTrack>
bool gather_placed(ClipSlots<Track>& slots, const std::vector<Track>& tracks, const std::vector<ClipRef>& placed,
                   std::string_view kind, FindTrack find_track, PlacedOnTracks& on) {
    on.ranges.assign(tracks.size(), {});
    on.positions.assign(tracks.size(), {});
    on.home.assign(placed.size(), std::nullopt);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const ClipRef& r = placed[k];
        if ((r.kind == kAudio) != (kind == kAudio)) continue;
        const auto track = find_track(tracks, r.track);
        if (!track) return false;
        on.home[k] = *track;
        if (const auto i = slots.find(*track, r.clip)) {
            const auto& c = slots.at(*track, *i);
            on.ranges[*track].emplace_back(c.start, c.start + c.length);
            on.positions[*track].push_back(*i);
        }
    }
    return true;
}

// Whether the placed clips surely cut nothing on the tracks of one kind, read before the gaps are
// closed. On an indexed track the exempt clips are the placed clips found there by their ids (a
// placed clip's own track already looked it up); on another track each clip's id is looked for
// among the exempt ones.
template <class Track>
bool cut_nothing(ClipSlots<Track>& slots, const std::vector<Track>& tracks, const PlacedOnTracks& on,
                 const std::vector<ClipRef>& placed, std::optional<std::unordered_set<std::string>>& exempt) {
    for (std::size_t t = 0; t < on.ranges.size(); ++t) {
        if (on.ranges[t].empty()) continue;
        std::optional<bool> cut;
        if (slots.indexed(t)) {
            std::vector<char> skip = slots.gaps(t);
            for (const std::size_t i : on.positions[t]) skip[i] = 1;
            for (std::size_t k = 0; k < placed.size(); ++k)
                if (on.home[k] != t)
                    if (const auto i = slots.find(t, placed[k].clip)) skip[*i] = 1;
            cut = any_cut(slots, t, on.ranges[t], [&](std::size_t i) { return skip[i] != 0; });
        } else {
            if (!exempt) exempt = exempt_ids(placed);
            const auto& clips = tracks[t].clips;
            cut = any_cut(slots, t, on.ranges[t], [&](std::size_t i) { return exempt->count(clips[i].id) != 0; });
        }
        if (!cut || *cut) return false;
    }
    return true;
}

// Whether the placed clips surely cut nothing at all; then the cuts would only sort the tracks,
// which the batch does next anyway. False also when that cannot be told without them.
bool placed_cut_nothing(Batch& b, const std::vector<ClipRef>& placed,
                        std::optional<std::unordered_set<std::string>>& exempt) {
    PlacedOnTracks audio;
    PlacedOnTracks midi;
    return gather_placed(b.audio, b.a.audio_tracks, placed, kAudio, find_audio_track, audio) &&
           gather_placed(b.midi, b.a.midi_tracks, placed, kMidi, find_midi_track, midi) &&
           cut_nothing(b.audio, b.a.audio_tracks, audio, placed, exempt) &&
           cut_nothing(b.midi, b.a.midi_tracks, midi, placed, exempt);
}

// Every placed clip cuts what it covers on its track, the placed clips exempt, on tracks whose
// gaps are closed.
base::Result<void> place_clips(Batch& b, const std::vector<ClipRef>& placed,
                               std::optional<std::unordered_set<std::string>>& exempt) {
    if (!exempt) exempt = exempt_ids(placed);
    for (const ClipRef& r : placed) {
        if (r.kind == kAudio) {
            const auto track = find_audio_track(b.a.audio_tracks, r.track);
            if (!track) return base::fail(track.error());
            AudioTrack& t = b.a.audio_tracks[*track];
            const auto index = clip_index(t.clips, r.clip);
            if (!index) continue;
            const double start = t.clips[*index].start;
            const double end = start + t.clips[*index].length;
            clear_audio_range(t, start, end, *exempt, b.audio_ids());
            b.audio_touched[*track] = true;
        } else {
            const auto track = find_midi_track(b.a.midi_tracks, r.track);
            if (!track) return base::fail(track.error());
            MidiTrack& t = b.a.midi_tracks[*track];
            const auto index = clip_index(t.clips, r.clip);
            if (!index) continue;
            const double start = t.clips[*index].start;
            const double end = start + t.clips[*index].length;
            clear_midi_range(t, start, end, *exempt, b.midi_ids());
            b.midi_touched[*track] = true;
        }
    }
    return {};
}

// Sorts the clips by start, stably, in the total order of floats. The clips the operations put
// at the end mostly follow a sorted run: sorting them alone and merging them into the run (the
// run first among equal starts) gives the order that a stable sort of the whole list gives.
template <class Clip>
void sort_if_needed(std::vector<Clip>& clips) {
    const auto before = [](const Clip& x, const Clip& y) { return clip_before(x, y); };
    const auto run_end = std::is_sorted_until(clips.begin(), clips.end(), before);
    if (run_end == clips.end()) return;
    std::stable_sort(run_end, clips.end(), before);
    std::inplace_merge(clips.begin(), run_end, clips.end(), before);
}

// The clip check of the touched tracks only: a track the batch left alone does not refuse it.
base::Result<void> check_touched(Batch& b) {
    Arrangement alone;
    std::vector<std::size_t> audio;
    std::vector<std::size_t> midi;
    for (std::size_t i = 0; i < b.audio_touched.size(); ++i)
        if (b.audio_touched[i]) audio.push_back(i);
    for (std::size_t i = 0; i < b.midi_touched.size(); ++i)
        if (b.midi_touched[i]) midi.push_back(i);
    // The tracks are moved out for the check and back after it.
    for (const std::size_t i : audio) alone.audio_tracks.push_back(std::move(b.a.audio_tracks[i]));
    for (const std::size_t i : midi) alone.midi_tracks.push_back(std::move(b.a.midi_tracks[i]));
    const std::vector<std::string> problems = check_clips(alone);
    for (std::size_t k = 0; k < audio.size(); ++k) b.a.audio_tracks[audio[k]] = std::move(alone.audio_tracks[k]);
    for (std::size_t k = 0; k < midi.size(); ++k) b.a.midi_tracks[midi[k]] = std::move(alone.midi_tracks[k]);
    if (problems.empty()) return {};
    const auto any = [&](std::string_view word) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.find(word) != std::string::npos; });
    };
    if (any("overlap")) return base::fail("Those clips would land on each other.");
    if (any("outside take")) return base::fail("An audio clip can't reach past the end of its recording.");
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : " ") + p;
    return base::fail(std::move(text));
}

// Whether a track of the kind with that id holds a clip with that id; the clips of a track that
// is not indexed are gathered once in a set.
template <class Track, class FindTrack>
bool holds(ClipSlots<Track>* slots, const std::vector<Track>& tracks, FindTrack find_track,
           std::vector<std::optional<std::unordered_set<std::string_view>>>& sets, const ClipRef& r) {
    const auto track = find_track(tracks, r.track);
    if (!track) return false;
    if (slots && slots->indexed(*track)) return slots->find(*track, r.clip).has_value();
    auto& ids = sets[*track];
    if (!ids) {
        ids.emplace();
        ids->reserve(tracks[*track].clips.size());
        for (std::size_t i = 0; i < tracks[*track].clips.size(); ++i)
            if (!slots || slots->live(*track, i)) ids->insert(tracks[*track].clips[i].id);
    }
    return ids->count(r.clip) != 0;
}

// Drops the references to clips that are gone: through the indexes while the operations' gaps are
// still open, else (`with_slots` off) from each track's ids gathered once.
void drop_gone_refs(Batch& b, std::vector<ClipRef>& refs, bool with_slots) {
    std::vector<std::optional<std::unordered_set<std::string_view>>> audio(b.a.audio_tracks.size());
    std::vector<std::optional<std::unordered_set<std::string_view>>> midi(b.a.midi_tracks.size());
    ClipSlots<AudioTrack>* audio_slots = with_slots ? &b.audio : nullptr;
    ClipSlots<MidiTrack>* midi_slots = with_slots ? &b.midi : nullptr;
    std::erase_if(refs, [&](const ClipRef& r) {
        if (r.kind == kAudio) return !holds(audio_slots, b.a.audio_tracks, find_audio_track, audio, r);
        return !holds(midi_slots, b.a.midi_tracks, find_midi_track, midi, r);
    });
}

}  // namespace

bool clip_ref_exists(const Arrangement& arrangement, const ClipRef& ref) {
    if (ref.kind == kAudio) {
        const auto track = find_audio_track(arrangement.audio_tracks, ref.track);
        return track && clip_index(arrangement.audio_tracks[*track].clips, ref.clip).has_value();
    }
    const auto track = find_midi_track(arrangement.midi_tracks, ref.track);
    return track && clip_index(arrangement.midi_tracks[*track].clips, ref.clip).has_value();
}

base::Result<std::vector<ClipRef>> apply_clip_ops(Arrangement& arrangement, const std::vector<ClipOp>& ops) {
    Batch b(arrangement, ops.size());
    for (const ClipOp& op : ops) {
        auto done = std::visit([&](const auto& o) { return run(b, o); }, op);
        if (!done) {
            b.audio.settle_all();
            b.midi.settle_all();
            return base::fail(std::move(done).error());
        }
    }
    std::vector<ClipRef> placed = b.refs.take_placed();
    std::vector<ClipRef> answer = b.refs.take_answer();
    std::optional<std::unordered_set<std::string>> exempt;
    if (placed_cut_nothing(b, placed, exempt)) {
        // The clips stay those the operations left: the answer is looked up while the indexes
        // hold, and each track is sorted as its gaps are closed.
        drop_gone_refs(b, answer, true);
        for (std::size_t t = 0; t < arrangement.audio_tracks.size(); ++t)
            b.audio.settle_sorted(t);
        for (std::size_t t = 0; t < arrangement.midi_tracks.size(); ++t) b.midi.settle_sorted(t);
        if (auto checked = check_touched(b); !checked) return base::fail(std::move(checked).error());
        return answer;
    }
    b.audio.settle_all();
    b.midi.settle_all();
    if (auto placed_ok = place_clips(b, placed, exempt); !placed_ok) return base::fail(std::move(placed_ok).error());
    for (AudioTrack& t : arrangement.audio_tracks) sort_if_needed(t.clips);
    for (MidiTrack& t : arrangement.midi_tracks) sort_if_needed(t.clips);
    if (auto checked = check_touched(b); !checked) return base::fail(std::move(checked).error());
    drop_gone_refs(b, answer, false);
    return answer;
}

}  // namespace ortle::project
