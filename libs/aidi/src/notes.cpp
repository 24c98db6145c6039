#include "ortle/aidi/notes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/write/number_chars.hpp"

namespace ortle::aidi {

namespace {

constexpr std::array<int, 8> kStandardOpenPitches{40, 45, 50, 55, 59, 64, 0, 0};
constexpr std::size_t kSpaceBytes = 20;
constexpr std::uint8_t kChannelPercussion = 9;

// The technique names of a letter: on the note's first space, and on a later space it is held
// through (empty: none).
struct TechniqueNames {
    std::string_view first;
    std::string_view later;
};

TechniqueNames technique_names(std::uint8_t letter) {
    switch (letter) {
        case 'h': return {"hammer", {}};
        case 'p': return {"pull", {}};
        case '/':
        case '\\': return {"slide_in", "slide_out"};
        case '^':
        case 'b':
        case 'w': return {"bend", "bend"};
        case 'r': return {"release", "release"};
        case '~': return {"vibrato", "vibrato"};
        case 't': return {"tap", {}};
        case '<': return {"harmonic", {}};
        default: return {};
    }
}

std::uint8_t note_byte(const core::SongTrack& track, std::size_t space, std::size_t offset) {
    const std::size_t at = space * kSpaceBytes + offset;
    return at < track.notes.size() ? track.notes[at] : 0;
}

// The space of song time t: the last start at most t + 0.000001, 0 when none, at most the last space.
std::size_t space_at(const std::vector<double>& starts, std::uint32_t space_count, double t) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), t + 0.000001);
    std::size_t index = after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
    return std::min<std::size_t>(index, space_count - 1);
}

// The key of a float in its total order (negative values first, -0 before +0, NaN at the ends).
std::int64_t total_order_key(double d) {
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

bool note_before(const AiDiNote& a, const AiDiNote& b) {
    const auto ka = total_order_key(a.onset);
    const auto kb = total_order_key(b.onset);
    if (ka != kb) return ka < kb;
    return a.string < b.string;
}

// The song tick of played tick x, as played_to_song_position gives it, found by search: the
// segments of a play order start one after another, so the last one starting at or before x is
// found by bisection instead of a walk from the end. An order whose starts go back is walked.
class SongTicks {
public:
    explicit SongTicks(const core::PlayOrder& order)
        : order_(order), ascending_(std::is_sorted(order.begin(), order.end(), [](const auto& a, const auto& b) {
              return a.played_start < b.played_start;
          })) {}

    // The segment of the last answer, and the one after it, are tried before a search: the ticks
    // asked for mostly move forward.
    double operator()(double x) {
        if (!ascending_) return core::played_to_song_position(order_, x).tick;
        const auto within = [&](std::size_t j) {
            return j < order_.size() && !(x < static_cast<double>(order_[j].played_start)) &&
                   (j + 1 == order_.size() || x < static_cast<double>(order_[j + 1].played_start));
        };
        if (within(hint_)) {
        } else if (within(hint_ + 1)) {
            ++hint_;
        } else {
            const auto after = std::upper_bound(order_.begin(), order_.end(), x, [](double t, const core::PlaySegment& s) {
                return t < static_cast<double>(s.played_start);
            });
            if (after == order_.begin()) return 0;
            hint_ = static_cast<std::size_t>(after - order_.begin()) - 1;
        }
        const core::PlaySegment& segment = order_[hint_];
        return std::min(x - static_cast<double>(segment.played_start) + static_cast<double>(segment.from),
                        static_cast<double>(segment.to));
    }

private:
    const core::PlayOrder& order_;
    bool ascending_;
    std::size_t hint_ = 0;
};

// The compact text of a list of notes, written straight into the text: the tens of megabytes a
// long song gives go out at a few stores a member, the keys of a note as the constant pieces
// between its values. It writes what the note's own description writes (write_note_json), member
// for member; a test holds the two to the same bytes.
//
// It keeps the text of each double it wrote, since a list's glide points come from a few bend
// shapes and its velocities and pitches from small sets, so most numbers recur and their digits
// are found once. The cache is direct-mapped and bounded; what it gives is what the JSON
// writer's layout gives.
class NoteText {
public:
    // `room` is reserved up front; the text is lengthened a step at a time within it, without
    // clearing the new bytes where the library can (they are written before they are read).
    explicit NoteText(std::string& out, std::size_t room)
        : out_(out), slots_(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot)))) {
        if (!slots_) throw std::bad_alloc();
        out_.reserve(room);
        grow(0);
    }
    NoteText(const NoteText&) = delete;
    NoteText& operator=(const NoteText&) = delete;

    // Cuts the text to what was written.
    void finish() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

    // Each part is written through a local pointer that goes back to at_ before room is made:
    // stores through a char pointer could change at_, so writing through at_ itself would make
    // the compiler read it again after every byte.
    void note(const AiDiNote& n, bool first) {
        room(kNoteRoom);
        char* o = at_;
        if (!first) *o++ = ',';
        o = piece(o, "{\"onset\":");
        o = f64(o, n.onset);
        o = piece(o, ",\"offset\":");
        o = f64(o, n.offset);
        o = piece(o, ",\"string\":");
        o = small(o, n.string);
        o = piece(o, ",\"fret\":");
        o = small(o, n.fret);
        o = piece(o, ",\"pitch\":");
        o = f64(o, n.pitch);
        o = piece(o, ",\"velocity\":");
        o = f64(o, n.velocity);
        o = piece(o, ",\"techniques\":[");
        at_ = o;
        for (std::size_t i = 0; i < n.techniques.size(); ++i) {
            if (i > 0) put(',');
            quoted(n.techniques[i]);
        }
        room(kNoteRoom);
        o = piece(at_, "],\"glide\":[");
        for (std::size_t i = 0; i < n.glide.size(); ++i) {
            if (static_cast<std::size_t>(end_ - o) < kPointRoom) {
                at_ = o;
                grow(kPointRoom);
                o = at_;
            }
            if (i > 0) *o++ = ',';
            *o++ = '[';
            o = f64(o, n.glide[i][0]);
            *o++ = ',';
            o = f64(o, n.glide[i][1]);
            *o++ = ']';
        }
        at_ = o;
        room(3);
        at_ = piece(at_, "]}");
    }

    void put(char c) {
        room(1);
        *at_++ = c;
    }

private:
    // A long song's list holds some tens of thousands of distinct doubles (its onsets recur
    // across tracks and repeats): enough slots that they seldom push one another out.
    static constexpr unsigned kSlotBits = 14;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static constexpr std::size_t kStep = std::size_t{1} << 20;  // bytes the text is lengthened by
    // A slot: the bits of the double it holds, its text and the text's length (0: the slot is
    // empty). Texts of 24 bytes, the longest a double has, are not kept.
    struct Slot {
        std::uint64_t bits;
        char text[23];
        std::uint8_t length;
    };
    static_assert(sizeof(Slot) == 32);
    // Room for the members around the lists, and for one glide point (the numbers' room).
    static constexpr std::size_t kNoteRoom = 128 + 4 * json::kNumberRoom;
    static constexpr std::size_t kPointRoom = 4 + 2 * json::kNumberRoom;

    void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
    }
    void grow(std::size_t n) {
        const auto used = at_ == nullptr ? std::size_t{0} : static_cast<std::size_t>(at_ - out_.data());
#if defined(__cpp_lib_string_resize_and_overwrite)
        out_.resize_and_overwrite(used + std::max(n, kStep), [](char*, std::size_t size) { return size; });
#else
        out_.resize(used + std::max(n, kStep));
#endif
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    // A constant piece (room made already).
    template <std::size_t N>
    static char* piece(char* o, const char (&text)[N]) {
        std::memcpy(o, text, N - 1);
        return o + (N - 1);
    }
    static char* small(char* o, std::uint8_t x) {
        if (x >= 100) *o++ = static_cast<char>('0' + x / 100);
        if (x >= 10) *o++ = static_cast<char>('0' + x / 10 % 10);
        *o++ = static_cast<char>('0' + x % 10);
        return o;
    }
    // A double (room made already). A slot is one read: its bits, text and length together.
    char* f64(char* o, double x) {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits)];
        if (slot.bits == bits && slot.length != 0) {
            std::memcpy(o, slot.text, sizeof slot.text + 1);
            return o + slot.length;
        }
        char* end = json::f64_chars(o, x);
        const auto n = static_cast<std::size_t>(end - o);
        if (n <= sizeof slot.text) {
            slot.bits = bits;
            std::memcpy(slot.text, o, n);
            slot.length = static_cast<std::uint8_t>(n);
        }
        return end;
    }
    // A string as the JSON writer writes it; text with nothing to escape is copied whole.
    void quoted(std::string_view text) {
        bool plain = true;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            plain &= c >= 0x20 && c != '"' && c != '\\';
        }
        if (plain) {
            room(text.size() + 2);
            *at_++ = '"';
            std::memcpy(at_, text.data(), text.size());
            at_ += text.size();
            *at_++ = '"';
            return;
        }
        scratch_.clear();
        json::append_string(scratch_, text);
        room(scratch_.size());
        std::memcpy(at_, scratch_.data(), scratch_.size());
        at_ += scratch_.size();
    }

    std::string& out_;
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    // Cleared pages come from the system as they are first touched.
    std::unique_ptr<Slot[], Free> slots_;
    std::string scratch_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace

double aidi_tick_seconds(const core::RenderedSong& events, double tick) {
    const auto& tempos = events.tempo_changes;
    const double per_quarter = static_cast<double>(events.ticks_per_quarter);
    double seconds = 0;
    for (std::size_t j = 0; j < tempos.size(); ++j) {
        const double start = static_cast<double>(tempos[j].tick);
        if (start >= tick) break;
        const double end = j + 1 < tempos.size() ? std::min(tick, static_cast<double>(tempos[j + 1].tick)) : tick;
        seconds += (end - start) / per_quarter * 60 / tempos[j].bpm;
    }
    return seconds;
}

TickSeconds::TickSeconds(const core::RenderedSong& events)
    : per_quarter_(static_cast<double>(events.ticks_per_quarter)) {
    const auto& tempos = events.tempo_changes;
    starts_.reserve(tempos.size());
    bpm_.reserve(tempos.size());
    before_.reserve(tempos.size());
    double seconds = 0;
    for (std::size_t j = 0; j < tempos.size(); ++j) {
        const double start = static_cast<double>(tempos[j].tick);
        if (j > 0) seconds += (start - starts_.back()) / per_quarter_ * 60 / bpm_.back();
        starts_.push_back(start);
        bpm_.push_back(tempos[j].bpm);
        before_.push_back(seconds);
    }
}

double TickSeconds::operator()(double tick) const {
    // The last segment that starts before the tick; none: no time has passed.
    const auto after = std::lower_bound(starts_.begin(), starts_.end(), tick);
    if (after == starts_.begin()) return 0;
    const auto k = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return before_[k] + (tick - starts_[k]) / per_quarter_ * 60 / bpm_[k];
}

double TickSeconds::at(double tick, std::size_t& segment) const {
    const std::size_t k = segment;
    const auto within = [&](std::size_t j) {
        return j < starts_.size() && starts_[j] < tick && (j + 1 == starts_.size() || !(starts_[j + 1] < tick));
    };
    if (within(k)) {
    } else if (within(k + 1)) {
        // The times asked for mostly move forward: the next segment is tried before a search.
        segment = k + 1;
    } else {
        const auto after = std::lower_bound(starts_.begin(), starts_.end(), tick);
        if (after == starts_.begin()) return 0;
        segment = static_cast<std::size_t>(after - starts_.begin()) - 1;
    }
    return before_[segment] + (tick - starts_[segment]) / per_quarter_ * 60 / bpm_[segment];
}

namespace {

// The space of song time t as space_at finds it, for times that mostly follow one another:
// `after` keeps the search's last answer (the first start past the time), and a time in the
// same space or a later one searches only from there. Starts that are not in order are searched
// whole every time.
class SpaceFinder {
public:
    SpaceFinder(const std::vector<double>& starts, std::uint32_t space_count)
        : starts_(starts), count_(space_count), sorted_(std::is_sorted(starts.begin(), starts.end())) {}

    std::size_t operator()(double t) {
        if (!sorted_) return space_at(starts_, count_, t);
        const double key = t + 0.000001;
        const auto begin = starts_.begin();
        const auto end = starts_.end();
        auto from = begin;
        if (after_ > 0 && after_ <= starts_.size() && !(key < starts_[after_ - 1])) {
            from = begin + static_cast<std::ptrdiff_t>(after_);
            if (from != end && key < *from) return clamp(after_);
            // One space on: the next start is the one past the time.
            if (from != end && (from + 1 == end || key < *(from + 1))) return clamp(++after_);
        }
        after_ = static_cast<std::size_t>(std::upper_bound(from, end, key) - begin);
        return clamp(after_);
    }

private:
    std::size_t clamp(std::size_t after) const {
        const std::size_t index = after == 0 ? 0 : after - 1;
        return std::min<std::size_t>(index, count_ - 1);
    }

    const std::vector<double>& starts_;
    std::uint32_t count_;
    bool sorted_;
    std::size_t after_ = 0;
};

// The names of a note's techniques in the order they are found, each once (at most one from
// the first space, four held through later spaces, and dead or let_ring).
class TechniqueList {
public:
    void add(std::string_view name) {
        for (std::size_t i = 0; i < count_; ++i)
            if (name == std::string_view(data_[i], size_[i])) return;
        if (count_ == kMost) return;
        data_[count_] = name.data();
        size_[count_] = name.size();
        ++count_;
    }
    void put_into(std::vector<std::string>& out) const {
        out.reserve(count_);
        for (std::size_t i = 0; i < count_; ++i) out.emplace_back(data_[i], size_[i]);
    }

private:
    static constexpr std::size_t kMost = 8;
    // Only the first count_ are set (a list is made for every note: nothing else is cleared).
    const char* data_[kMost];
    std::size_t size_[kMost];
    std::size_t count_ = 0;
};

// note_from_event with the song tick of a played tick given by `song_tick`, and the space of a
// song time by `space_of_start` for a note's start and `space_of_end` for its end.
template <class SongTick, class SpaceOf>
[[gnu::flatten]] AiDiNote make_note(const core::SongTrack& track, SongTick&& song_tick_start, SongTick&& song_tick_end,
                   SpaceOf&& space_of_start,
                   SpaceOf&& space_of_end, const TickSeconds& seconds, const std::vector<core::BendCurve>& curves,
                   const core::PlayedNote& event, std::size_t& onset_segment) {
    AiDiNote note;
    const std::size_t string = event.string;
    const double song_start = song_tick_start(static_cast<double>(event.start));
    const double song_end = song_tick_end(static_cast<double>(event.end) - 1.0);
    const std::size_t first = space_of_start(song_start);
    const std::size_t last = space_of_end(song_end);
    const core::BendCurve* curve =
        event.has_bend != 0 && event.bend_index < curves.size() ? &curves[event.bend_index] : nullptr;

    TechniqueList techniques;
    if (const auto name = technique_names(note_byte(track, first, 8 + string)).first; !name.empty())
        techniques.add(name);
    if (curve != nullptr && first < last) {
        for (std::size_t space = first + 1; space <= last; ++space) {
            if (const auto name = technique_names(note_byte(track, space, 8 + string)).later; !name.empty())
                techniques.add(name);
        }
    }
    const bool lets_ring = (track.program & 0x80) == 0;
    if (event.muted != 0) techniques.add("dead");
    else if (lets_ring) techniques.add("let_ring");
    techniques.put_into(note.techniques);

    // The tempo segment of the last onset is where this one's is looked for first; the note's
    // later times start from its own onset's.
    note.onset = seconds.at(static_cast<double>(event.start), onset_segment);
    std::size_t segment = onset_segment;
    if (curve != nullptr) {
        note.glide.reserve(curve->size());
        for (const auto& point : *curve)
            note.glide.push_back({seconds.at(static_cast<double>(point.tick), segment) - note.onset, point.cents / 100.0});
    }
    note.offset = seconds.at(static_cast<double>(event.end), segment);
    const std::uint8_t cell = note_byte(track, first, string);
    if (cell >= 0x80) {
        note.fret = cell & 0x7F;
    } else {
        const int open = kStandardOpenPitches[string & 7] + track.tuning[string & 7] + track.transpose;
        note.fret = static_cast<std::uint8_t>(std::clamp(static_cast<int>(event.key) - open, 0, 36));
    }
    note.pitch = event.key;
    note.velocity = event.velocity / 127.0;
    note.string = event.string;
    return note;
}

}  // namespace

AiDiNote note_from_event(const core::SongTrack& track, const core::RenderedSong& events, const TickSeconds& seconds,
                         const std::vector<core::BendCurve>& curves, const std::vector<double>& space_ticks,
                         const core::PlayedNote& event) {
    const auto song_tick = [&](double x) { return core::played_to_song_position(events.play_order, x).tick; };
    const auto space_of = [&](double t) { return space_at(space_ticks, track.space_count, t); };
    std::size_t segment = 0;
    return make_note(track, song_tick, song_tick, space_of, space_of, seconds, curves, event, segment);
}

std::vector<AiDiNote> track_notes(const core::Song& song, const core::RenderedSong& events, std::size_t track_index) {
    if (track_index >= song.tracks.size() || track_index >= events.tracks.size()) return {};
    const core::SongTrack& track = song.tracks[track_index];
    if (track.drums || track.midi_channel == kChannelPercussion || track.space_count == 0) return {};
    const std::vector<double> space_ticks = core::track_space_ticks(track);
    const core::RenderedTrack& rendered = events.tracks[track_index];
    const TickSeconds seconds(events);
    // Starts and ends each mostly follow the one before, so each has its own searches.
    SongTicks start_tick(events.play_order);
    SongTicks end_tick(events.play_order);
    std::vector<AiDiNote> notes;
    notes.reserve(rendered.notes.size());
    SpaceFinder start_space(space_ticks, track.space_count);
    SpaceFinder end_space(space_ticks, track.space_count);
    // A note's pitch curve lies apart from the others: the curve of a note a few ahead is asked
    // for while this one is made, so that its points are at hand when that note's turn comes.
    constexpr std::size_t kAhead = 4;
    std::size_t onset_segment = 0;
    const auto& played = rendered.notes;
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (i + kAhead < played.size()) {
            const core::PlayedNote& later = played[i + kAhead];
            if (later.has_bend != 0 && later.bend_index < rendered.bends.size())
                __builtin_prefetch(rendered.bends[later.bend_index].data());
        }
        notes.push_back(
            make_note(track, start_tick, end_tick, start_space, end_space, seconds, rendered.bends, played[i],
                      onset_segment));
    }
    // Rendered notes come in time order, so the list is mostly in order already.
    if (!std::is_sorted(notes.begin(), notes.end(), note_before)) std::stable_sort(notes.begin(), notes.end(), note_before);
    return notes;
}

std::vector<AiDiNote> song_track_notes(const std::vector<AiDiNote>& notes, double from, double to) {
    std::vector<AiDiNote> kept;
    for (const auto& note : notes) {
        if (!(note.onset < to && note.offset > from)) continue;
        AiDiNote copy = note;
        copy.onset -= from;
        copy.offset -= from;
        kept.push_back(std::move(copy));
    }
    return kept;
}

void write_note_json(std::string& out, const AiDiNote& note) { json::append_compact(out, note); }

std::string notes_json(const std::vector<AiDiNote>& notes) {
    // Room for the whole text up front: long lists run to tens of megabytes, and growing the
    // text step by step copies it again and again.
    std::size_t room = 2;
    for (const auto& note : notes) room += 160 + 12 * note.techniques.size() + 48 * note.glide.size();
    std::string out;
    NoteText w(out, room);
    w.put('[');
    if (std::is_sorted(notes.begin(), notes.end(), note_before)) {
        for (std::size_t i = 0; i < notes.size(); ++i) w.note(notes[i], i == 0);
    } else {
        std::vector<const AiDiNote*> order;
        order.reserve(notes.size());
        for (const auto& note : notes) order.push_back(&note);
        std::stable_sort(order.begin(), order.end(),
                         [](const AiDiNote* a, const AiDiNote* b) { return note_before(*a, *b); });
        for (std::size_t i = 0; i < order.size(); ++i) w.note(*order[i], i == 0);
    }
    w.put(']');
    w.finish();
    return out;
}

}  // namespace ortle::aidi
