#include "ortle/project/session/launch_writer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

namespace fs = std::filesystem;

// Positions closer than this count as the same when ranges are cleared.
constexpr double kEdge = 1e-9;
// Audio pieces shorter than this are not written.
constexpr double kShortestAudio = 0.001;

bool before(double a, double b) { return base::total_order_less(a, b); }

// What the writer needs to know of a track's clips before it changes them: whether they are in
// start order, whether every start and length is a finite number, and the longest length.
struct ClipOrder {
    bool sorted = true;
    bool regular = true;
    double longest = 0;

    template <class Clip>
    void add(const Clip* previous, const Clip& c) {
        if (previous != nullptr && before(c.start, previous->start)) sorted = false;
        regular = regular && std::isfinite(c.start) && std::isfinite(c.length);
        longest = std::fmax(longest, c.length);
    }
};

template <class Clip>
ClipOrder order_of(const std::vector<Clip>& clips) {
    ClipOrder order;
    const Clip* previous = nullptr;
    for (const Clip& c : clips) {
        order.add(previous, c);
        previous = &c;
    }
    return order;
}

// A series of new clip ids: the highest number read once from the clips of the tracks, then one
// more each time. At the top of the number range the next free number is taken, as next_free_id
// does; only a series that starts within 2^40 of the top (no run gives out that many ids) keeps
// the ids for that.
class IdSeries {
public:
    // `orders` gets the order of each track's clips, read in the same pass over them.
    template <class Track>
    IdSeries(std::string prefix, const std::vector<Track>& tracks, std::vector<ClipOrder>& orders)
        : prefix_(std::move(prefix)) {
        orders.reserve(tracks.size());
        for (const Track& t : tracks) {
            ClipOrder& order = orders.emplace_back();
            const typename decltype(t.clips)::value_type* previous = nullptr;
            for (const auto& c : t.clips) {
                if (const auto n = id_number(c.id, prefix_)) highest_ = std::max(highest_, *n);
                order.add(previous, c);
                previous = &c;
            }
        }
        keep_ = highest_ >= std::numeric_limits<std::uint64_t>::max() - (std::uint64_t{1} << 40);
        if (keep_) {
            for (const Track& t : tracks)
                for (const auto& c : t.clips) ids_.push_back(c.id);
        }
    }
    std::string next() {
        std::string id = highest_ == std::numeric_limits<std::uint64_t>::max() ? next_free_id(ids_, prefix_)
                                                                               : prefix_ + std::to_string(++highest_);
        if (keep_) ids_.push_back(id);
        return id;
    }

private:
    bool keep_ = false;

    std::string prefix_;
    std::vector<std::string> ids_;
    std::uint64_t highest_ = 0;
};

struct Span {
    std::uint32_t row = 0;
    double start = 0;
    double end = 0;
};

// The play spans of one track in the order they closed. `own` and `all` are indices of the
// events naming the track and naming no track, each ascending.
std::vector<Span> play_spans(std::span<const LaunchEvent> events, const std::vector<std::size_t>& own,
                             const std::vector<std::size_t>& all, double end) {
    std::vector<Span> spans;
    std::optional<Span> playing;
    std::size_t i = 0, j = 0;
    while (i < own.size() || j < all.size()) {
        const bool take_own = j >= all.size() || (i < own.size() && own[i] < all[j]);
        const LaunchEvent& e = events[take_own ? own[i++] : all[j++]];
        if (playing) {
            playing->end = e.ticks;
            spans.push_back(*playing);
            playing.reset();
        }
        if (take_own && e.row) playing = Span{*e.row, e.ticks, 0};
    }
    if (playing) {
        playing->end = end;
        spans.push_back(*playing);
    }
    return spans;
}

// Clears the seconds [s0, s1] of an audio track's clips: a clip over an edge keeps the part
// outside (a reversed clip reads its head from further into its take), one across the whole
// range keeps both parts, the part after under a new id.
void clear_audio_seconds(std::vector<AudioClip>& clips, double s0, double s1, IdSeries& ids) {
    std::vector<AudioClip> out;
    out.reserve(clips.size() + 1);
    for (AudioClip& c : clips) {
        const double c_end = c.start + c.length;
        if (c.start >= s1 - kEdge || c_end <= s0 + kEdge) {
            out.push_back(std::move(c));
            continue;
        }
        const auto tail_of = [&](AudioClip tail) {
            tail.start = s1;
            tail.length = c_end - s1;
            if (!c.reversed) tail.offset = c.offset + (s1 - c.start);
            tail.fade_in = std::fmin(tail.fade_in, tail.length);
            return tail;
        };
        if (c.start < s0) {
            AudioClip head = c;
            head.length = s0 - c.start;
            head.fade_out = std::fmin(head.fade_out, head.length);
            if (c.reversed) head.offset = c.offset + (c.length - head.length);
            out.push_back(std::move(head));
            if (c_end > s1) {
                AudioClip tail = tail_of(c);
                tail.id = ids.next();
                out.push_back(std::move(tail));
            }
        } else if (c_end > s1) {
            out.push_back(tail_of(c));
        }
    }
    clips = std::move(out);
}

// Clears the spaces [v, v + span] of a MIDI track's clips: a clip over an edge keeps the part
// outside, its head notes cut at the range, its tail notes moved to the tail's start; a tail
// gets a new id only when a head was left.
void clear_midi_spaces(std::vector<MidiClip>& clips, double v, double span, IdSeries& ids) {
    const double w = v + span;
    std::vector<MidiClip> out;
    out.reserve(clips.size() + 1);
    for (MidiClip& c : clips) {
        const double c_end = c.start + c.length;
        if (!(c.start < w - kEdge && c_end > v + kEdge)) {
            out.push_back(std::move(c));
            continue;
        }
        bool head_left = false;
        if (c.start < v - kEdge) {
            const double d = v - c.start;
            MidiClip head;
            head.id = c.id;
            head.start = c.start;
            head.length = d;
            head.muted = c.muted;
            for (const MidiNote& n : c.notes)
                if (n.at < d) {
                    MidiNote cut = n;
                    cut.length = std::fmin(cut.length, d - n.at);
                    head.notes.push_back(cut);
                }
            for (const MidiCc& e : c.cc)
                if (e.at < d) head.cc.push_back(e);
            out.push_back(std::move(head));
            head_left = true;
        }
        if (c_end > w + kEdge) {
            const double d2 = w - c.start;
            MidiClip tail;
            tail.id = head_left ? ids.next() : c.id;
            tail.start = w;
            tail.length = c_end - w;
            tail.muted = c.muted;
            for (const MidiNote& n : c.notes)
                if (n.at >= d2) {
                    MidiNote moved = n;
                    moved.at -= d2;
                    tail.notes.push_back(moved);
                }
            for (const MidiCc& e : c.cc)
                if (e.at >= d2) {
                    MidiCc moved = e;
                    moved.at -= d2;
                    tail.cc.push_back(moved);
                }
            out.push_back(std::move(tail));
        }
    }
    clips = std::move(out);
}

// The stable sort by start, skipped for a list already in order (most are).
template <class Clip>
void sort_in_start_order(std::vector<Clip>& clips) {
    const auto by_start = [](const Clip& a, const Clip& b) { return before(a.start, b.start); };
    if (!std::is_sorted(clips.begin(), clips.end(), by_start)) sort_clips_by_start(clips);
}

// The clips of one track while its spans are written. Every span clears its range, adds its new
// clips and puts the list back in start order (stable, so clips of one start keep the order the
// list had, new ones last). The first span does that on the list as stored; after it the list is
// in start order and a span touches only the clips near its range: the list becomes a gap buffer
// (`left` the clips before the gap, the clips after it in `rest` from `next` on, with those put
// back before them in `back`, last first), and spans that move forward through the song carry
// each clip across the gap once; the clips no span reached are moved once, when the gap closes.
// A list with a start or length that is no finite number stays on the first way.
template <class Clip>
class SpanClips {
public:
    // A list already in start order starts on the second way at once: on it both give the same.
    // `order` is what order_of gives for the clips.
    SpanClips(std::vector<Clip>& clips, const ClipOrder& order) : left_(clips) { take_order(order); }
    SpanClips(const SpanClips&) = delete;
    SpanClips& operator=(const SpanClips&) = delete;
    ~SpanClips() { close_gap(); }

    // `clear` cuts [from, to] out of the clips it is given; `added` then makes the new clips, in
    // start order.
    template <class Clear, class Added>
    void replace(double from, double to, Clear&& clear, Added&& added) {
        if (!sorted_ || !regular_ || !std::isfinite(from) || !std::isfinite(to)) {
            close_gap();
            clear(left_);
            const auto by_start = [](const Clip& a, const Clip& b) { return before(a.start, b.start); };
            const bool in_order = std::is_sorted(left_.begin(), left_.end(), by_start);
            const auto old_end = static_cast<std::ptrdiff_t>(left_.size());
            for (Clip& c : added()) left_.push_back(std::move(c));
            // A list in order and new clips in order merge into what the stable sort would give.
            if (in_order && std::is_sorted(left_.begin() + old_end, left_.end(), by_start))
                std::inplace_merge(left_.begin(), left_.begin() + old_end, left_.end(), by_start);
            else
                sort_clips_by_start(left_);
            take_order(order_of(left_));
            return;
        }
        // The gap goes where clips stop being cleared: those starting at `to` − kEdge or later.
        const double key = to - kEdge;
        if (!open_) open_gap();
        while (!left_.empty() && !before(left_.back().start, key)) {
            push_right(std::move(left_.back()));
            left_.pop_back();
        }
        while (!right_empty() && before(right_top().start, key)) take_right();
        // Clips starting this far before the range end before it, longest as they are.
        const double floor = from - longest_ - 1.0;
        const auto first = std::lower_bound(left_.begin(), left_.end(), floor,
                                            [](const Clip& c, double at) { return before(c.start, at); });
        std::vector<Clip> near(std::make_move_iterator(first), std::make_move_iterator(left_.end()));
        left_.erase(first, left_.end());
        clear(near);
        sort_in_start_order(near);
        std::vector<Clip> made = added();
        for (const Clip& c : made) longest_ = std::fmax(longest_, c.length);
        // Merged back in start order; on equal starts the cleared pieces first (they stood before
        // the gap), then the clips after the gap, then the new clips (appended last).
        std::size_t i = 0, j = 0;
        while (i < near.size() || j < made.size()) {
            int pick = i < near.size() ? 0 : -1;
            const auto start_of = [&](int which) {
                return which == 0 ? near[i].start : which == 1 ? right_top().start : made[j].start;
            };
            if (!right_empty() && (pick < 0 || before(right_top().start, start_of(pick)))) pick = 1;
            if (j < made.size() && (pick < 0 || before(made[j].start, start_of(pick)))) pick = 2;
            if (pick == 0) {
                left_.push_back(std::move(near[i++]));
            } else if (pick == 1) {
                take_right();
            } else {
                left_.push_back(std::move(made[j++]));
            }
        }
    }

private:
    void take_order(const ClipOrder& order) {
        sorted_ = order.sorted;
        regular_ = order.regular;
        longest_ = order.longest;
    }

    // The whole list moves to `rest` at no cost, and `left` fills again from its front.
    void open_gap() {
        rest_.swap(left_);
        next_ = 0;
        left_.reserve(rest_.size() + rest_.size() / 2 + 16);
        open_ = true;
    }

    void close_gap() {
        if (!open_) return;
        left_.reserve(left_.size() + back_.size() + (rest_.size() - next_));
        while (!back_.empty()) take_right();
        left_.insert(left_.end(), std::make_move_iterator(rest_.begin() + static_cast<std::ptrdiff_t>(next_)),
                     std::make_move_iterator(rest_.end()));
        rest_.clear();
        next_ = 0;
        open_ = false;
    }

    bool right_empty() const { return back_.empty() && next_ == rest_.size(); }
    const Clip& right_top() const { return back_.empty() ? rest_[next_] : back_.back(); }
    // Moves the first clip after the gap to the end of `left`.
    void take_right() {
        if (back_.empty()) {
            left_.push_back(std::move(rest_[next_++]));
        } else {
            left_.push_back(std::move(back_.back()));
            back_.pop_back();
        }
    }
    // Put back before the clips after the gap: into the slot the last clip taken from `rest`
    // left, while `back` is empty and there is one.
    void push_right(Clip&& c) {
        if (back_.empty() && next_ > 0)
            rest_[--next_] = std::move(c);
        else
            back_.push_back(std::move(c));
    }

    std::vector<Clip>& left_;
    std::vector<Clip> rest_;
    std::size_t next_ = 0;
    std::vector<Clip> back_;
    bool open_ = false;
    bool sorted_ = false;
    bool regular_ = false;
    double longest_ = 0;
};

// What one span of one slot clip plays, in ticks, after its loop count and the pass cap.
struct Passes {
    double start = 0;
    double end = 0;
    double lt = 0;  // ticks of one pass
    std::uint64_t count = 0;
};

std::optional<Passes> passes_of(const SlotClip& clip, const Span& span) {
    if (!(std::isfinite(clip.length) && clip.length > 0)) return std::nullopt;
    Passes p{span.start, span.end, std::fmax(clip.length * core::kGridSpaceTicks, 1.0), 1};
    if (clip.looping && clip.practice.loop_count)
        p.end = std::fmin(p.end, p.start + static_cast<double>(*clip.practice.loop_count) * p.lt);
    // A clip that does not loop plays one pass, and its track stays with the launcher (silent
    // once the pass ended) until the span closes: the span's whole range is cleared all the same.
    if (clip.looping) {
        const double n = std::ceil((p.end - p.start) / p.lt);
        if (n >= static_cast<double>(kMaxLaunchPasses)) {
            p.count = kMaxLaunchPasses;
            p.end = std::fmin(p.end, p.start + static_cast<double>(kMaxLaunchPasses) * p.lt);
        } else if (n > 1) {
            p.count = static_cast<std::uint64_t>(n);
        }
    }
    return p;
}

AudioTrack* audio_track(Arrangement& a, std::string_view id) {
    for (AudioTrack& t : a.audio_tracks)
        if (t.id == id) return &t;
    return nullptr;
}

MidiTrack* midi_track(Arrangement& a, std::string_view id) {
    for (MidiTrack& t : a.midi_tracks)
        if (t.id == id) return &t;
    return nullptr;
}

void write_audio(const AudioTrack& track, SpanClips<AudioClip>& clips, const AudioContent& content, const Passes& p,
                 const SongClock& clock, IdSeries& ids) {
    const Take* take = nullptr;
    for (const Take& t : track.takes)
        if (t.id == content.take) {
            take = &t;
            break;
        }
    if (take == nullptr) return;
    // The end of one pass is mostly the start of the next, and the span's edges are the first
    // start and the last end: the last two times asked for are kept and given again for the very
    // same tick (bit for bit, so -0 and 0 stay apart).
    struct Asked {
        std::uint64_t tick;
        double seconds;
    };
    Asked asked[2] = {};
    bool known[2] = {false, false};
    std::size_t next_slot = 0;
    const auto seconds_at = [&](double tick) {
        const auto bits = std::bit_cast<std::uint64_t>(tick);
        for (std::size_t i = 0; i < 2; ++i)
            if (known[i] && asked[i].tick == bits) return asked[i].seconds;
        const double seconds = clock.seconds_at(tick);
        asked[next_slot] = {bits, seconds};
        known[next_slot] = true;
        next_slot ^= 1;
        return seconds;
    };
    const double s0 = seconds_at(p.start);
    const double s1 = seconds_at(p.end);
    const double avail = std::fmax(0.0, take->length - content.offset);
    const auto passes = [&] {
        std::vector<AudioClip> made;
        made.reserve(static_cast<std::size_t>(p.count));
        for (std::uint64_t k = 0; k < p.count; ++k) {
            const double ps = p.start + static_cast<double>(k) * p.lt;
            const double a = seconds_at(ps);
            const double b = seconds_at(std::fmin(ps + p.lt, p.end));
            const double length = std::fmin(b - a, avail);
            if (!(length >= kShortestAudio)) continue;
            AudioClip clip;
            clip.id = ids.next();
            clip.take = content.take;
            clip.start = a;
            clip.offset = content.offset;
            clip.length = length;
            clip.gain_db = content.gain_db;
            made.push_back(std::move(clip));
        }
        return made;
    };
    clips.replace(s0, s1, [&](std::vector<AudioClip>& list) { clear_audio_seconds(list, s0, s1, ids); }, passes);
}

void write_midi(SpanClips<MidiClip>& clips, const SlotClip& slot, const MidiContent& content, const Passes& given,
                const SongClock& clock, IdSeries& ids) {
    Passes p = given;
    const std::uint64_t per_pass = content.notes.size() + content.cc.size();
    if (per_pass > 0 && p.count > 1 && p.count > kMaxLaunchNotes / per_pass) {
        p.count = std::max<std::uint64_t>(kMaxLaunchNotes / per_pass, 1);
        p.end = std::fmin(p.end, p.start + static_cast<double>(p.count) * p.lt);
    }
    const double v = clock.song_tick_at(p.start) / core::kGridSpaceTicks;
    const double w = clock.song_tick_at(p.end) / core::kGridSpaceTicks;
    const double l = p.lt / core::kGridSpaceTicks;
    double span = w - v;
    if (!slot.looping) span = std::fmin(span, l);
    if (!(span > 0)) return;
    MidiClip clip;
    // Room for every note of every pass, within a bound for a span cut short of its passes.
    clip.notes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(p.count * content.notes.size(), std::uint64_t{1} << 16)));
    for (std::uint64_t k = 0; k < p.count; ++k) {
        const double base = static_cast<double>(k) * l;
        for (const MidiNote& n : content.notes) {
            const double pos = base + n.at;
            if (!(pos < span)) continue;
            const double length = std::fmax(1.0 / core::kGridSpaceTicks, std::fmin(std::fmin(n.length, l - n.at), span - pos));
            clip.notes.push_back(MidiNote{pos, length, n.key, n.velocity});
        }
        for (const MidiCc& e : content.cc) {
            const double pos = base + e.at;
            if (pos < span) clip.cc.push_back(MidiCc{pos, e.controller, e.value});
        }
    }
    clip.start = v;
    clip.length = span;
    clips.replace(v, v + span, [&](std::vector<MidiClip>& list) { clear_midi_spaces(list, v, span, ids); },
                  [&] {
                      clip.id = ids.next();
                      std::vector<MidiClip> made;
                      made.push_back(std::move(clip));
                      return made;
                  });
}

}  // namespace

void write_launches_to_arrangement(Arrangement& working, std::span<const LaunchEvent> events, double end,
                                   const SongClock& clock) {
    // The launch log, and the events of each track.
    std::map<std::string, std::vector<std::size_t>> by_track;  // ascending byte order of the ids
    std::vector<std::size_t> everything;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LaunchEvent& e = events[i];
        if (e.track.empty()) {
            everything.push_back(i);
            continue;
        }
        const double at = std::isfinite(e.seconds) ? e.seconds : clock.seconds_at(e.ticks);
        working.session.launch_log.push_back(LaunchRecord{e.track, e.row, at});
        by_track[e.track].push_back(i);
    }

    std::vector<ClipOrder> audio_orders, midi_orders;
    IdSeries audio_ids("clip-", working.audio_tracks, audio_orders);
    IdSeries midi_ids("mc-", working.midi_tracks, midi_orders);

    for (const auto& [track, own] : by_track) {
        // The track's slots, found once: the session's tracks and slots stay as they are here.
        const TrackSlots* slots = nullptr;
        for (const TrackSlots& t : working.session.tracks)
            if (t.track == track) {
                slots = &t;
                break;
            }
        if (slots == nullptr) continue;
        AudioTrack* audio_target = audio_track(working, track);
        MidiTrack* midi_target = midi_track(working, track);
        std::optional<SpanClips<AudioClip>> audio_clips;
        std::optional<SpanClips<MidiClip>> midi_clips;
        if (audio_target != nullptr)
            audio_clips.emplace(audio_target->clips,
                                audio_orders[static_cast<std::size_t>(audio_target - working.audio_tracks.data())]);
        if (midi_target != nullptr)
            midi_clips.emplace(midi_target->clips,
                               midi_orders[static_cast<std::size_t>(midi_target - working.midi_tracks.data())]);
        for (const Span& span : play_spans(events, own, everything, end)) {
            if (!(span.end > span.start)) continue;
            const SlotClip* slot = nullptr;
            for (const SlotClip& c : slots->clips)
                if (c.row == span.row) {
                    slot = &c;
                    break;
                }
            if (slot == nullptr) continue;
            const std::optional<Passes> passes = passes_of(*slot, span);
            if (!passes) continue;
            if (const auto* audio = std::get_if<AudioContent>(&slot->content)) {
                if (audio_target != nullptr) write_audio(*audio_target, *audio_clips, *audio, *passes, clock, audio_ids);
            } else if (const auto* midi = std::get_if<MidiContent>(&slot->content)) {
                if (midi_target != nullptr) write_midi(*midi_clips, *slot, *midi, *passes, clock, midi_ids);
            }
        }
    }
}

double slot_import_start(const AudioTrack& track) {
    double last = 0;
    for (const AudioClip& c : track.clips) last = std::fmax(last, c.start + c.length);
    return 1.0 + last;
}

fs::path resolve_import_path(const fs::path& path, const fs::path& media_folder) {
    if (path.is_absolute()) return path;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status)) return path;
    return media_folder / path;
}

double imported_slot_length(double seconds, const SongClock& clock) {
    const double beats = (clock.spaces_at(seconds) - clock.spaces_at(0)) / 4.0;
    return 4.0 * std::fmax(1.0, std::round(beats));
}

std::string imported_slot_name(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return "Sample";
    const std::string stem = path.stem().native();
    if (stem.empty()) return "Sample";
    return base::decode_utf8_lossy(stem);
}

base::Result<void> slot_to_arrangement(Arrangement& working, std::string_view track, std::uint32_t row, double at,
                                       const SongClock& clock) {
    const SlotClip* slot = session_slot(working.session, track, row);
    if (slot == nullptr) return base::fail("That slot is empty.");
    const double p = at > 0 ? at * core::kGridSpaceTicks : 0.0;
    const double launch = clock.first_played_tick(p).value_or(p);
    const double end = launch + slot->length * core::kGridSpaceTicks;
    const std::size_t logged = working.session.launch_log.size();
    const LaunchEvent event{std::string(track), row, launch, std::numeric_limits<double>::quiet_NaN()};
    write_launches_to_arrangement(working, std::span<const LaunchEvent>(&event, 1), end, clock);
    working.session.launch_log.resize(logged);
    return {};
}

base::Result<void> arrangement_clip_to_slot(Arrangement& working, std::string_view track, std::string_view clip,
                                            std::uint32_t row, const SongClock& clock) {
    std::optional<SlotClip> slot;
    if (const AudioTrack* t = audio_track(working, track)) {
        const auto c = std::find_if(t->clips.begin(), t->clips.end(), [&](const AudioClip& x) { return x.id == clip; });
        if (c == t->clips.end()) return base::fail("No such clip.");
        const double spaces = clock.spaces_at(c->start + c->length) - clock.spaces_at(c->start);
        const double length = std::fmax(0.25, std::round(4.0 * spaces) / 4.0);
        const double bpm = clock.tempo_at(clock.ticks_at(c->start));
        slot = new_slot_clip("Clip", length, AudioContent{c->take, c->offset, c->gain_db, bpm});
    } else if (const MidiTrack* m = midi_track(working, track)) {
        const auto c = std::find_if(m->clips.begin(), m->clips.end(), [&](const MidiClip& x) { return x.id == clip; });
        if (c == m->clips.end()) return base::fail("No such clip.");
        slot = new_slot_clip(m->name, c->length, MidiContent{c->notes, c->cc});
    } else {
        return base::fail("Only audio and MIDI clips go into slots (a tab track's slots are its sections).");
    }
    ORTLE_TRY(set_slot_clip(working.session, track, row, std::move(*slot)));
    return {};
}

}  // namespace ortle::project
