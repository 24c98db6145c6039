/*
 * Writes drum parts into a MIDI clip. write_drum_section cuts the asked stretch to the clip, lays
 * a BarGrid over it and makes each bar from a fixed pattern table, or from a triplet grid for
 * blues. It can move the kick onto hits that follow_hits took from a song track. The bar makers
 * place notes from their own bar line, and write_drum_section shifts them into the clip. The clip
 * is changed only at the end, so an error leaves it as it was. basic_beat_notes stands apart and
 * needs none of this.
 */
#include "ortle/project/midi/drummer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/render.hpp"

namespace ortle::project {

namespace {

// These keys follow the General MIDI percussion map.
constexpr std::uint8_t kKick = 36;
constexpr std::uint8_t kSideStick = 37;
constexpr std::uint8_t kSnare = 38;
constexpr std::uint8_t kClosedHat = 42;
constexpr std::uint8_t kLowTom = 45;
constexpr std::uint8_t kOpenHat = 46;
constexpr std::uint8_t kLowMidTom = 47;
constexpr std::uint8_t kCrash = 49;
constexpr std::uint8_t kHighTom = 50;
constexpr std::uint8_t kRide = 51;

// A style's place here is also its index in the table of pattern_steps. Blues gets an entry there
// too, but an empty one, since blues_bar makes its bars.
constexpr std::array<DrummerStyle, 8> kStyles{{
    {"rock", "Rock"},
    {"halftime", "Half-time"},
    {"shuffle", "Shuffle"},
    {"funk", "Funk"},
    {"ballad", "Ballad"},
    {"punk", "Punk"},
    {"metal", "Metal"},
    {"blues", "12/8 blues"},
}};

// The step has to stay within 0 to 15, because pattern_steps uses it as an array index.
struct DrumHit {
    std::uint32_t step = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};
using Pattern = std::vector<DrumHit>;

void hits(Pattern& p, std::uint8_t key, std::initializer_list<std::uint32_t> steps, std::uint8_t velocity) {
    for (const std::uint32_t s : steps) p.push_back({s, key, velocity});
}

void eighths(Pattern& p, std::uint8_t key) {
    // Steps 0, 4, 8 and 12 fall on the beat and get 100; the steps between get 75.
    for (std::uint32_t s = 0; s < 16; s += 2) p.push_back({s, key, static_cast<std::uint8_t>(s % 4 == 0 ? 100 : 75)});
}

void sixteenths(Pattern& p) {
    for (std::uint32_t s = 0; s < 16; ++s)
        p.push_back({s, kClosedHat, static_cast<std::uint8_t>(s % 4 == 0 ? 100 : s % 2 == 0 ? 80 : 60)});
}

// The 16-step pattern of a style (not blues) at intensity 0, 1 or 2, hits in pattern order.
Pattern make_pattern(std::string_view style, int level) {
    Pattern p;
    // Read only by punk and shuffle; the other styles name their cymbals themselves.
    const std::uint8_t cymbal = level >= 2 ? kRide : kClosedHat;
    if (style == "rock") {
        if (level < 2) {
            eighths(p, kClosedHat);
            hits(p, kKick, {0, 8}, 100);
            hits(p, kSnare, {4, 12}, 100);
            if (level == 1) hits(p, kKick, {10}, 90);
        } else {
            sixteenths(p);
            hits(p, kKick, {0, 8}, 100);
            hits(p, kSnare, {4, 12}, 100);
            hits(p, kKick, {10}, 90);
            hits(p, kKick, {6}, 85);
        }
    } else if (style == "funk") {
        sixteenths(p);
        p.push_back({0, kKick, 105});
        p.push_back({3, kKick, 90});
        p.push_back({10, kKick, 95});
        hits(p, kSnare, {4, 12}, 105);
        // At 45 these soft snares stay below the 80 that follow_kicks looks for, so a followed
        // kick may land on them.
        if (level >= 1) hits(p, kSnare, {7, 9}, 45);
        if (level >= 2) {
            hits(p, kSnare, {14}, 45);
            hits(p, kKick, {6}, 80);
            hits(p, kOpenHat, {15}, 80);
        }
    } else if (style == "punk") {
        eighths(p, cymbal);
        if (level == 0) {
            hits(p, kKick, {0, 8}, 105);
            hits(p, kSnare, {4, 12}, 105);
        } else if (level == 1) {
            hits(p, kKick, {0, 8}, 105);
            hits(p, kKick, {4, 12}, 100);
            hits(p, kSnare, {4, 12}, 105);
        } else {
            hits(p, kKick, {0, 4, 8, 12}, 105);
            hits(p, kSnare, {2, 6, 10, 14}, 105);
        }
    } else if (style == "metal") {
        hits(p, level >= 2 ? kCrash : kRide, {0, 4, 8, 12}, 95);
        hits(p, kSnare, {4, 12}, 110);
        if (level == 0) {
            hits(p, kKick, {0, 8}, 105);
            hits(p, kKick, {6, 14}, 95);
        } else {
            // Kicks on the even steps; level 2 fills in the odd ones below, for 16 kicks a bar.
            for (std::uint32_t s = 0; s < 16; s += 2) p.push_back({s, kKick, static_cast<std::uint8_t>(level >= 2 ? 105 : 100)});
            if (level >= 2)
                for (std::uint32_t s = 1; s < 16; s += 2) p.push_back({s, kKick, 95});
        }
    } else if (style == "ballad") {
        if (level == 0) {
            hits(p, kClosedHat, {0, 4, 8, 12}, 95);
            hits(p, kKick, {0}, 95);
            hits(p, kSideStick, {8}, 80);
        } else {
            eighths(p, kClosedHat);
            hits(p, kKick, {0}, 95);
            hits(p, kKick, {10}, 85);
            hits(p, kSnare, {4, 12}, 85);
            if (level >= 2) hits(p, kKick, {14}, 75);
        }
    } else if (style == "shuffle") {
        hits(p, cymbal, {0, 4, 8, 12}, 100);
        hits(p, cymbal, {3, 7, 11, 15}, 70);
        hits(p, kKick, {0, 8}, 100);
        hits(p, kSnare, {4, 12}, 100);
        if (level >= 1) hits(p, kKick, {11}, 85);
    } else if (style == "halftime") {
        if (level < 2) {
            eighths(p, kClosedHat);
            hits(p, kKick, {0}, 105);
            hits(p, kSnare, {8}, 105);
            if (level == 1) hits(p, kKick, {6}, 90);
        } else {
            sixteenths(p);
            hits(p, kKick, {0}, 105);
            hits(p, kSnare, {8}, 105);
            hits(p, kKick, {6, 10}, 90);
        }
    }
    // Empty for blues and for an unknown style.
    return p;
}

// A style's pattern split by step: per step its hits in pattern order.
using Steps = std::array<Pattern, 16>;

// The level has to be 0, 1 or 2, as it is used as an index unchecked.
const Steps& pattern_steps(std::string_view style, int level) {
    // Built once, on first use, and only read afterwards, so the returned reference stays good for
    // the whole run.
    static const auto table = [] {
        std::array<std::array<Steps, 3>, kStyles.size()> t{};
        for (std::size_t s = 0; s < kStyles.size(); ++s)
            for (int l = 0; l < 3; ++l)
                for (const DrumHit& h : make_pattern(kStyles[s].id, l)) t[s][static_cast<std::size_t>(l)][h.step].push_back(h);
        return t;
    }();
    // An unknown style would end on the last entry; write_drum_section has refused such ids before
    // it gets here.
    std::size_t s = 0;
    while (s + 1 < kStyles.size() && kStyles[s].id != style) ++s;
    return table[s][static_cast<std::size_t>(level)];
}

// Level 0 fills the last 4 steps and the other levels the last 8. sixteen_step_bar clears the same
// number of steps through its k, so the two have to change together.
Pattern fill_of(int level) {
    Pattern p;
    if (level == 0) {
        p = {{12, kSnare, 95}, {13, kSnare, 90}, {14, kHighTom, 100}, {15, kLowTom, 105}};
    } else {
        p = {{8, kSnare, 90},     {9, kSnare, 95},     {10, kSnare, 100},    {11, kSnare, 105},
             {12, kHighTom, 105}, {13, kHighTom, 100}, {14, kLowMidTom, 105}, {15, kLowTom, 110}};
    }
    return p;
}

// Orders by time, then by key. A total order is used for the time because plain < gives a sort no
// consistent order once a NaN is present.
bool note_less(const MidiNote& a, const MidiNote& b) {
    if (base::total_order_less(a.at, b.at)) return true;
    if (base::total_order_less(b.at, a.at)) return false;
    return a.key < b.key;
}

// The sort is stable, so notes with equal time and key keep the order in which they were added.
void order_notes(std::vector<MidiNote>& notes) { std::stable_sort(notes.begin(), notes.end(), note_less); }

MidiNote note(double at, std::uint8_t key, std::uint8_t velocity) { return MidiNote{at, 1.0, key, velocity}; }

// One bar of a 16-step style, the steps [lo, hi) of it (the rest would not be kept).
std::vector<MidiNote> sixteen_step_bar(std::string_view style, int level, std::uint64_t n, bool fill, std::uint64_t lo,
                                       std::uint64_t hi) {
    const Steps& steps = pattern_steps(style, level);
    const Pattern fill_hits = fill_of(level);
    const std::uint64_t k = level == 0 ? 4 : 8;
    // Eight steps are the least that hold the longer fill: below that, n - k and the fill
    // positions could wrap below zero.
    const bool filled = fill && n >= 8;
    std::vector<MidiNote> out;
    for (std::uint64_t s = lo; s < hi; ++s) {
        // A bar longer than 16 steps starts the pattern again, and a shorter one cuts it off.
        for (const DrumHit& h : steps[s % 16]) {
            // The fill replaces its steps except for kicks on the beat: with n 16 at level 1,
            // steps 8 to 15 lose all but a kick on 8 or 12.
            if (filled && s >= n - k && !(h.key == kKick && s % 4 == 0)) continue;
            out.push_back(note(static_cast<double>(s), h.key, h.velocity));
        }
    }
    if (filled)
        for (const DrumHit& h : fill_hits) out.push_back(note(static_cast<double>(n + h.step - 16), h.key, h.velocity));
    order_notes(out);
    return out;
}

// One bar of the blues grid: beats of w spaces in thirds, the beats that reach [lo, hi).
std::vector<MidiNote> blues_bar(int level, std::uint64_t n, bool fill, std::uint64_t lo, std::uint64_t hi) {
    // A bar of 24 spaces has four beats of 6; other bars have beats of 4.
    const std::uint64_t w = n == 24 ? 6 : 4;
    // Rounded up, so a bar of 18 has 5 beats, the last of them cut short by the test against n
    // further down.
    const std::uint64_t m = (n + w - 1) / w;
    const std::uint8_t cymbal = level >= 2 ? kRide : kClosedHat;
    const bool filled = fill && m >= 2;
    // The fill's first beat. In a very short bar the subtraction can wrap, but f is read only when
    // filled, which needs two beats.
    const std::uint64_t f = level == 0 ? m - 1 : m - 2;
    struct TripletHit {
        std::uint64_t beat;
        std::uint64_t third;
        std::uint8_t key;
        std::uint8_t velocity;
    };
    std::vector<TripletHit> grid;
    const std::uint64_t first = std::min(lo / w, m);
    // One beat more than hi / w, so that the beat hi falls in is made as well.
    const std::uint64_t last = std::min(m, hi / w + 1);
    for (std::uint64_t i = first; i < last; ++i) {
        grid.push_back({i, 0, cymbal, 100});
        if (level >= 1) grid.push_back({i, 1, cymbal, 70});
        grid.push_back({i, 2, cymbal, 70});
        // Beats count from 0, so the snare takes the second and fourth and the kick the others.
        if (i % 2 == 1) {
            grid.push_back({i, 0, kSnare, 100});
            if (level >= 2) grid.push_back({i, 2, kSnare, 45});
        } else {
            grid.push_back({i, 0, kKick, 100});
            if (level >= 1 && i % 4 == 2) grid.push_back({i, 2, kKick, 80});
        }
    }
    if (filled) {
        // Clears the fill's beats but leaves a kick that falls right on a beat.
        std::erase_if(grid, [&](const TripletHit& h) { return h.beat >= f && !(h.key == kKick && h.third == 0); });
        static constexpr std::array<std::uint8_t, 6> kFill{kSnare, kSnare, kSnare, kHighTom, kLowMidTom, kLowTom};
        // Level 0 plays only the last three pieces, the toms, over one beat; the other levels play
        // all six over two beats. Velocities climb by 3 from 92, up to 107 for six.
        const std::size_t from = level == 0 ? 3 : 0;
        for (std::size_t j = 0; from + j < kFill.size(); ++j)
            grid.push_back({f + j / 3, j % 3, kFill[from + j], static_cast<std::uint8_t>(92 + 3 * j)});
    }
    std::vector<MidiNote> out;
    const double wd = static_cast<double>(w);
    for (const TripletHit& h : grid) {
        // With beats of 4, the last third of beat 1 lies at 4 + 8 / 3, about 6.67.
        const double at = wd * static_cast<double>(h.beat) + wd * static_cast<double>(h.third) / 3.0;
        // The margin keeps out a hit that rounding leaves a hair before the next bar line.
        if (at < static_cast<double>(n) - 0.000001) out.push_back(note(at, h.key, h.velocity));
    }
    order_notes(out);
    return out;
}

// Moves the bar's kick onto the followed track's strong hits in [bar, bar + n).
void follow_kicks(std::vector<MidiNote>& bar_notes, const std::vector<FollowHit>& follow, double line, std::uint64_t n,
                  double limit, int level) {
    // The search needs the hits in time order, which follow_hits provides.
    const auto begin = std::partition_point(follow.begin(), follow.end(), [&](const FollowHit& h) { return h.time < line; });
    const double next = line + static_cast<double>(n);
    std::vector<FollowHit> candidates;
    for (auto it = begin; it != follow.end() && it->time < next; ++it) {
        // Made relative to the bar line, to match the times of the bar's notes.
        const double t = it->time - line;
        if (t < limit) candidates.push_back({t, it->score});
    }
    // With no hit to follow before the limit, the style's own kicks stay.
    if (candidates.empty()) return;
    // Only kicks before the limit go, so those inside a fill survive.
    std::erase_if(bar_notes, [&](const MidiNote& note) { return note.key == kKick && note.at < limit; });
    // A hit within 0.04 spaces of a multiple of 4 gains 0.5, which lets beats win over off-beats
    // of like strength. This has to come before the sort.
    for (FollowHit& c : candidates)
        if (std::fabs(c.time / 4 - std::round(c.time / 4)) < 0.01) c.score += 0.5;
    std::stable_sort(candidates.begin(), candidates.end(), [](const FollowHit& a, const FollowHit& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.time < b.time;
    });
    // Higher levels allow more kicks, set closer together.
    const std::size_t most = level == 0 ? 2 : level == 1 ? 4 : 8;
    const double gap = level == 0 ? 4.0 : level == 1 ? 2.0 : 1.0;
    std::vector<double> accepted;
    // Takes the strongest first and skips what lies too near one already taken. At level 1, with
    // hits at 0, 1 and 4 in falling strength, 0 is taken, 1 is dropped and 4 is taken.
    for (const FollowHit& c : candidates) {
        if (accepted.size() >= most) break;
        if (std::all_of(accepted.begin(), accepted.end(), [&](double t) { return std::fabs(c.time - t) >= gap - 0.01; }))
            accepted.push_back(c.time);
    }
    for (const double t : accepted) {
        // A kick that would fall on a firm snare or side stick is left out, though it has used up
        // one of the places.
        const bool snare = std::any_of(bar_notes.begin(), bar_notes.end(), [&](const MidiNote& note) {
            return (note.key == kSideStick || note.key == kSnare) && note.velocity >= 80 && std::fabs(note.at - t) < 0.01;
        });
        if (!snare) bar_notes.push_back(note(t, kKick, 100));
    }
    order_notes(bar_notes);
}

// The song's bar lines continued past its end in its last bar's length, without building them.
class BarGrid {
public:
    // The lines have to ascend and outlive the grid, which only refers to them. Without any, a
    // single line at 0 stands in.
    BarGrid(std::span<const std::uint32_t> lines, double end) : lines_(lines) {
        if (lines_.empty()) lines_ = kZero;
        const std::size_t n = lines_.size();
        last_ = lines_.back();
        // One line alone gives bars of 16. The floor of 1 keeps the division below away from 0.
        grow_ = n < 2 ? 16.0 : std::max(1.0, static_cast<double>(lines_[n - 1]) - static_cast<double>(lines_[n - 2]));
        std::uint64_t extra = 0;
        if (end > last_) {
            extra = static_cast<std::uint64_t>(std::ceil((end - last_) / grow_));
            while (extra > 0 && line(n - 1 + extra - 1) >= end) --extra;
            while (line(n - 1 + extra) < end) ++extra;
        }
        count_ = n + extra;
    }
    std::uint64_t count() const { return count_; }
    double line(std::uint64_t i) const {
        if (i < lines_.size()) return lines_[i];
        return last_ + static_cast<double>(i - (lines_.size() - 1)) * grow_;
    }
    // The first index whose line makes `pred` true (pred turns true once and stays), or count().
    template <class Pred>
    std::uint64_t first(Pred pred) const {
        // Bisects over indices, so lines past the song are worked out only when probed.
        std::uint64_t lo = 0, hi = count_;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (pred(line(mid))) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    }

private:
    static constexpr std::uint32_t kZero[1] = {0};
    std::span<const std::uint32_t> lines_;
    double last_ = 0;
    double grow_ = 16;
    std::uint64_t count_ = 0;
};

}  // namespace

std::span<const DrummerStyle> drummer_style_table() { return kStyles; }

bool is_drummer_style(std::string_view id) {
    return std::any_of(kStyles.begin(), kStyles.end(), [&](const DrummerStyle& s) { return s.id == id; });
}

// Each pair of neighbouring lines makes one bar, so fewer than two lines give no notes. Times
// count from the first line, not from 0.
std::vector<MidiNote> basic_beat_notes(std::span<const std::uint32_t> bar_lines) {
    std::vector<MidiNote> out;
    for (std::size_t b = 1; b < bar_lines.size(); ++b) {
        // Unsigned, so the lines must not descend.
        const std::uint32_t n = bar_lines[b] - bar_lines[b - 1];
        const double offset = static_cast<double>(bar_lines[b - 1]) - static_cast<double>(bar_lines[0]);
        std::vector<MidiNote> bar;
        for (std::uint32_t s = 0; s < n; s += 2)
            bar.push_back(note(s, kClosedHat, static_cast<std::uint8_t>(s % 4 == 0 ? 100 : 75)));
        // Kick and snare take turns every 4 spaces and start again with the kick in each bar.
        for (std::uint64_t i = 0; 4 * i < n; ++i) bar.push_back(note(static_cast<double>(4 * i), i % 2 == 0 ? kKick : kSnare, 100));
        order_notes(bar);
        for (MidiNote& x : bar) {
            x.at += offset;
            out.push_back(x);
        }
    }
    return out;
}

base::Result<std::vector<FollowHit>> follow_hits(const core::Song& song, std::uint64_t track) {
    if (track >= song.tracks.size()) return base::fail(core::no_track_sentence(track));
    // A track's notes render alike alone or among the others: render that one.
    core::Song alone = song;
    alone.tracks = {song.tracks[track]};
    core::RenderOptions options;
    // Keeps the notes of a chord on one tick, so that the grouping below sees them as one hit.
    options.strum_ms = 0;
    options.ignore_repeats = true;
    const core::RenderedSong rendered = core::render_song_events(alone, options);
    const core::RenderedTrack& played = rendered.tracks.front();
    if (played.drums) return base::fail("The kick follows a guitar or bass track, not drums.");
    if (played.notes.empty()) return base::fail("That track has no notes to follow.");
    std::uint8_t lowest = 255;
    std::uint8_t loudest = 0;
    for (const core::PlayedNote& n : played.notes) {
        lowest = std::min(lowest, n.key);
        loudest = std::max(loudest, n.velocity);
    }
    // Velocities are measured against the loudest note; the guard avoids a division by 0.
    const double v = loudest < 2 ? 1.0 : loudest;
    // Notes within 5 semitones of the lowest count as low.
    const unsigned low_reach = std::min(unsigned{lowest} + 5, 255u);
    std::vector<FollowHit> out;
    for (std::size_t i = 0; i < played.notes.size();) {
        const std::uint64_t tick = played.notes[i].start;
        double score = 0;
        bool low = false;
        // Joins neighbouring notes with the same start into one hit. Three unmuted notes at the
        // loudest velocity score 3, and 4 if one of them is low; a muted note counts half.
        for (; i < played.notes.size() && played.notes[i].start == tick; ++i) {
            const core::PlayedNote& n = played.notes[i];
            score += n.velocity / v * (n.muted ? 0.5 : 1.0);
            low = low || n.key <= low_reach;
        }
        // 240 ticks make one space.
        out.push_back({static_cast<double>(tick) / 240.0, score + (low ? 1.0 : 0.0)});
    }
    std::stable_sort(out.begin(), out.end(), [](const FollowHit& a, const FollowHit& b) { return a.time < b.time; });
    return out;
}

base::Result<void> write_drum_section(MidiClip& clip, std::span<const std::uint32_t> bar_lines,
                                      const DrumSection& section) {
    if (!is_drummer_style(section.style)) return base::fail(base::fill("There is no drummer style \"{}\".", section.style));
    const double s = std::max(clip.start, section.from);
    const double e = std::min(clip.start + clip.length, section.to);
    if (!(s < e)) return base::fail("That section isn't inside this clip.");
    if (e - s > kMaxDrummerSpaces) return base::fail(std::string(kDrummerStretchTooLong));

    const BarGrid grid(bar_lines, e);
    const std::uint64_t after_s = grid.first([&](double l) { return l > s; });
    const std::uint64_t a = after_s == 0 ? 0 : after_s - 1;
    std::uint64_t b = grid.first([&](double l) { return l >= e; });
    if (b == grid.count()) b = grid.count() - 1;
    // Reached when the stretch ends at or before the first bar line.
    if (b <= a) return base::fail("That section isn't inside this clip.");
    if (b - a > kMaxDrummerBars) return base::fail(std::string(kDrummerStretchTooLong));
    const std::uint64_t closing = grid.first([&](double l) { return l > e; });
    // The last bar of the stretch that closes by its end; none (past every bar) when none does.
    const std::uint64_t fill_bar = closing >= 2 && closing - 2 >= a ? closing - 2 : UINT64_MAX;

    // A higher intensity plays as 2, the last level the patterns have.
    const int level = std::min<int>(section.intensity, 2);
    const bool blues = section.style == "blues";
    std::vector<MidiNote> notes;
    notes.reserve(clip.notes.size());
    for (const MidiNote& n : clip.notes) {
        const double at = clip.start + n.at;
        // Only notes that start inside the stretch are replaced; one that begins earlier and
        // sounds into it stays.
        if (!(at >= s && at < e)) notes.push_back(n);
    }
    for (std::uint64_t i = a; i < b; ++i) {
        const double line = grid.line(i);
        const auto n = static_cast<std::uint64_t>(grid.line(i + 1) - line);
        const bool fill = section.fill && fill_bar == i;
        // Only the steps near the stretch can be kept; a margin keeps the snare test exact.
        const double lo_d = std::floor(s - line) - 1;
        const double hi_d = std::ceil(e - line) + 1;
        // Negative bounds become 0 before the cast, which is undefined for them. With s 20 in a
        // bar from 16, lo is 3.
        const std::uint64_t lo = lo_d <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(lo_d), n);
        const std::uint64_t hi = hi_d <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(hi_d), n);
        std::vector<MidiNote> bar = blues ? blues_bar(level, n, fill, lo, hi) : sixteen_step_bar(section.style, level, n, fill, lo, hi);
        if (section.follow) {
            double limit = static_cast<double>(n);
            // Keeps followed kicks out of the fill, whose width is one or two beats: 4 or 8
            // spaces, or 6 or 12 in a blues bar of 24.
            if (fill && n >= 8) limit -= blues && n == 24 ? (level == 0 ? 6 : 12) : (level == 0 ? 4 : 8);
            follow_kicks(bar, *section.follow, line, n, limit, level);
        }
        const double offset = line - clip.start;
        for (MidiNote& x : bar) {
            x.at += offset;
            const double at = clip.start + x.at;
            // Bars are made with a margin and whole fills, so the exact cut to the stretch happens
            // here.
            if (at >= s && at < e) notes.push_back(x);
        }
    }
    const double c = s - clip.start;
    // The stretch opens with a crash, so a closed hat or ride at that very moment gives way to it.
    std::erase_if(notes, [&](const MidiNote& n) { return n.at == c && (n.key == kClosedHat || n.key == kRide); });
    // Metal at level 2 can already have a crash here, which is not doubled.
    if (std::none_of(notes.begin(), notes.end(), [&](const MidiNote& n) { return n.at == c && n.key == kCrash; }))
        notes.push_back(note(c, kCrash, 110));
    order_notes(notes);
    clip.notes = std::move(notes);
    return {};
}

}  // namespace ortle::project
