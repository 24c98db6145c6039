#include "ortle/aidi/notes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/record/io.hpp"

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

void add_once(std::vector<std::string>& names, std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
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

    double operator()(double x) const {
        if (!ascending_) return core::played_to_song_position(order_, x).tick;
        const auto after = std::upper_bound(order_.begin(), order_.end(), x, [](double t, const core::PlaySegment& s) {
            return t < static_cast<double>(s.played_start);
        });
        if (after == order_.begin()) return 0;
        const core::PlaySegment& segment = *(after - 1);
        return std::min(x - static_cast<double>(segment.played_start) + static_cast<double>(segment.from),
                        static_cast<double>(segment.to));
    }

private:
    const core::PlayOrder& order_;
    bool ascending_;
};

// A compact writer for a list of notes, the records written through their own description.
// It is made for the tens of megabytes a long song gives: bytes go into a block of its own and
// reach the text a block at a time, and it keeps the text of each double it wrote, since a
// list's glide points come from a few bend shapes and its velocities and pitches from small
// sets, so most numbers recur and their digits are found once. The cache is direct-mapped and
// bounded; what it gives is what append_f64 gives.
class NoteListWriter {
public:
    [[maybe_unused]] static constexpr bool builds_value = false;

    explicit NoteListWriter(std::string& out) : out_(out), memo_(kSlots) {}
    NoteListWriter(const NoteListWriter&) = delete;
    NoteListWriter& operator=(const NoteListWriter&) = delete;
    ~NoteListWriter() { flush(); }

    void null() { before_value(); put("null", 4); }
    void boolean(bool b) { before_value(); b ? put("true", 4) : put("false", 5); }
    void u64(std::uint64_t x) {
        before_value();
        room(24);
        at_ = std::to_chars(at_, block_ + kBlock, x).ptr;
    }
    void i64(std::int64_t x) {
        before_value();
        room(24);
        at_ = std::to_chars(at_, block_ + kBlock, x).ptr;
    }
    void f32(float x) {
        before_value();
        scratch_.clear();
        json::append_f32(scratch_, x);
        put(scratch_.data(), scratch_.size());
    }
    void f64(double x) {
        before_value();
        const auto bits = std::bit_cast<std::uint64_t>(x);
        Slot& slot = memo_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits)];
        if (slot.length == 0 || slot.bits != bits) {
            scratch_.clear();
            json::append_f64(scratch_, x);
            if (scratch_.size() > sizeof slot.text) {
                put(scratch_.data(), scratch_.size());
                return;
            }
            slot.bits = bits;
            slot.length = static_cast<std::uint8_t>(scratch_.size());
            std::memcpy(slot.text, scratch_.data(), scratch_.size());
        }
        room(sizeof slot.text);
        std::memcpy(at_, slot.text, sizeof slot.text);
        at_ += slot.length;
    }
    void string(std::string_view text) {
        before_value();
        quoted(text);
    }

    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void key(std::string_view k) {
        member_break();
        quoted(k);
        put(':');
        after_key_ = true;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;
    static constexpr unsigned kSlotBits = 12;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    struct Slot {
        std::uint64_t bits = 0;
        std::uint8_t length = 0;  // 0: empty
        char text[31];
    };

    void flush() {
        out_.append(block_, static_cast<std::size_t>(at_ - block_));
        at_ = block_;
    }
    // Makes room for `n` more bytes in the block (n is at most the block's size).
    void room(std::size_t n) {
        if (static_cast<std::size_t>(block_ + kBlock - at_) < n) flush();
    }
    void put(char c) {
        room(1);
        *at_++ = c;
    }
    void put(const char* bytes, std::size_t n) {
        if (n > kBlock / 2) {
            flush();
            out_.append(bytes, n);
            return;
        }
        room(n);
        std::memcpy(at_, bytes, n);
        at_ += n;
    }
    // A string as append_string writes it; text with nothing to escape is copied whole.
    void quoted(std::string_view text) {
        bool plain = text.size() < kBlock / 4;
        for (std::size_t i = 0; plain && i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            plain = c >= 0x20 && c != '"' && c != '\\';
        }
        if (!plain) {
            flush();
            json::append_string(out_, text);
            return;
        }
        room(text.size() + 2);
        *at_++ = '"';
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
        *at_++ = '"';
    }

    void member_break() {
        if (depth_ > 0) {
            if (has_member_[depth_ - 1] != 0) put(',');
            has_member_[depth_ - 1] = 1;
        }
    }
    void before_value() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        member_break();
    }
    void open(char c) {
        before_value();
        put(c);
        if (depth_ == has_member_.size()) has_member_.push_back(0);
        else has_member_[depth_] = 0;
        ++depth_;
    }
    void close(char c) {
        --depth_;
        put(c);
    }

    std::string& out_;
    std::vector<Slot> memo_;
    std::string scratch_;
    std::vector<char> has_member_;  // per open container: has it a member yet
    std::size_t depth_ = 0;
    bool after_key_ = false;
    char block_[kBlock];
    char* at_ = block_;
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
    const bool same = k < starts_.size() && starts_[k] < tick && (k + 1 == starts_.size() || !(starts_[k + 1] < tick));
    if (!same) {
        const auto after = std::lower_bound(starts_.begin(), starts_.end(), tick);
        if (after == starts_.begin()) return 0;
        segment = static_cast<std::size_t>(after - starts_.begin()) - 1;
    }
    return before_[segment] + (tick - starts_[segment]) / per_quarter_ * 60 / bpm_[segment];
}

namespace {

// note_from_event with the song tick of a played tick given by `song_tick`.
template <class SongTick>
AiDiNote make_note(const core::SongTrack& track, const SongTick& song_tick, const TickSeconds& seconds,
                   const std::vector<core::BendCurve>& curves, const std::vector<double>& space_ticks,
                   const core::PlayedNote& event) {
    AiDiNote note;
    const std::size_t string = event.string;
    const double song_start = song_tick(static_cast<double>(event.start));
    const double song_end = song_tick(static_cast<double>(event.end) - 1.0);
    const std::size_t first = space_at(space_ticks, track.space_count, song_start);
    const std::size_t last = space_at(space_ticks, track.space_count, song_end);
    const core::BendCurve* curve =
        event.has_bend != 0 && event.bend_index < curves.size() ? &curves[event.bend_index] : nullptr;

    if (const auto name = technique_names(note_byte(track, first, 8 + string)).first; !name.empty())
        note.techniques.emplace_back(name);
    if (curve != nullptr && first < last) {
        for (std::size_t space = first + 1; space <= last; ++space) {
            if (const auto name = technique_names(note_byte(track, space, 8 + string)).later; !name.empty())
                add_once(note.techniques, name);
        }
    }
    const bool lets_ring = (track.program & 0x80) == 0;
    if (event.muted != 0) add_once(note.techniques, "dead");
    else if (lets_ring) add_once(note.techniques, "let_ring");

    std::size_t segment = 0;
    note.onset = seconds.at(static_cast<double>(event.start), segment);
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
    return make_note(track, song_tick, seconds, curves, space_ticks, event);
}

std::vector<AiDiNote> track_notes(const core::Song& song, const core::RenderedSong& events, std::size_t track_index) {
    if (track_index >= song.tracks.size() || track_index >= events.tracks.size()) return {};
    const core::SongTrack& track = song.tracks[track_index];
    if (track.drums || track.midi_channel == kChannelPercussion || track.space_count == 0) return {};
    const std::vector<double> space_ticks = core::track_space_ticks(track);
    const core::RenderedTrack& rendered = events.tracks[track_index];
    const TickSeconds seconds(events);
    const SongTicks song_tick(events.play_order);
    std::vector<AiDiNote> notes;
    notes.reserve(rendered.notes.size());
    for (const auto& event : rendered.notes)
        notes.push_back(make_note(track, song_tick, seconds, rendered.bends, space_ticks, event));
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
    out.reserve(room);
    auto w = std::make_unique<NoteListWriter>(out);  // its block is too large for the stack
    w->begin_array();
    if (std::is_sorted(notes.begin(), notes.end(), note_before)) {
        for (const auto& note : notes) json::write(*w, note);
    } else {
        std::vector<const AiDiNote*> order;
        order.reserve(notes.size());
        for (const auto& note : notes) order.push_back(&note);
        std::stable_sort(order.begin(), order.end(),
                         [](const AiDiNote* a, const AiDiNote* b) { return note_before(*a, *b); });
        for (const AiDiNote* note : order) json::write(*w, *note);
    }
    w->end_array();
    w.reset();  // the last block reaches the text
    return out;
}

}  // namespace ortle::aidi
