// Timed-note rendering: each track's spaces are walked once, turning cells and technique
// letters into held notes (with bend points and vibrato), which are then sampled into pitch
// curves and laid along the play order together with the track's channel events.

#include "ortle/core/song/render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "ortle/base/numbers.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"
#include "midi_values.hpp"
#include "render_rules.hpp"
#include "segment_lookup.hpp"

namespace ortle::core {

namespace {

// Slack, in song ticks, for comparing computed times. A change or event whose time comes out a
// hair after a space or segment start still counts as being there.
constexpr double kTolerance = 0.000001;
// Infinity leaves the other operand of std::min unchanged, so a note with this limit ends exactly
// where it is told to.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
using detail::kCurveStep;

// Empty leaves the string's sounding note alone, while Stop ends it and starts nothing.
enum class CellKind : std::uint8_t { Empty, Fret, Muted, Stop };

struct Cell {
    CellKind kind = CellKind::Empty;
    std::uint8_t fret = 0;
};

// Reduces the decoded variant to a kind and a fret. Whatever is not a fret, a muted mark or a stop
// reads as Empty.
Cell read_cell(const SongTrack& track, std::size_t space, std::size_t string) {
    const NoteValue value = decode_cell(track.notes, space, string);
    if (const auto* fret = std::get_if<NoteValue::Fret>(&value.value)) return {CellKind::Fret, fret->fret};
    if (std::holds_alternative<NoteValue::Muted>(value.value)) return {CellKind::Muted, 0};
    if (std::holds_alternative<NoteValue::Stop>(value.value)) return {CellKind::Stop, 0};
    return {};
}

// Points of one note are stored in non-descending time, which bend_value relies on when it looks
// for the pair around a tick.
struct BendPointSong {
    double time = 0;       // song tick
    double semitones = 0;  // offset from the note's key
};

// A note whose end is not known until a later space ends it.
struct HeldNote {
    // Once set it holds to the end of the note; vibrato_start means something only while this is
    // true.
    bool vibrato = false;
    double vibrato_start = 0;
    std::vector<BendPointSong> bends;
    double start = 0;
    double end = 0;
    bool muted = false;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint8_t string = 0;
};

// The note sounding on one string.
struct StringSlot {
    bool active = false;
    // An index into held_ rather than a pointer, because held_ grows while notes are sounding and
    // may move its elements. It is meaningful only while active is true.
    std::size_t note = 0;
    // Upper bound applied when the note is ended. Muted notes get a short finite one, other notes
    // kNoLimit.
    double latest_end = kNoLimit;
};

struct SongEvent {
    double time = 0;  // song tick
    ChannelEvent event;
};

struct CurveSample {
    double time = 0;  // song tick
    std::int16_t cents = 0;
};

// What every track's rendering shares.
struct SongContext {
    // All members are references, so the objects behind them must outlive the context and each
    // renderer using it.
    const RenderOptions& options;
    const std::vector<SongTempo>& tempos;
    const RealPlayOrder& order;
    const detail::SegmentLookup& lookup;
};

// With 960 ticks to the quarter note, 20 ms at 120 bpm is 0.02 * 2 * 960 = 38.4 ticks. The result
// stays fractional; whole ticks are taken only when notes and events are laid out.
double ms_to_ticks(double ms, double bpm) { return ms / 1000.0 * bpm / 60.0 * 960.0; }

using song_detail::cap_127;

using detail::is_continuing_letter;

// The fret at which a natural harmonic written on fret f sounds (semitones above the open
// string); other frets are unchanged.
std::uint8_t harmonic_fret(std::uint8_t fret) {
    switch (fret) {
        case 3: return 31;
        case 4: return 28;
        case 5: return 24;
        case 7: return 19;
        case 9: return 28;
        case 12: return 12;
        case 16: return 28;
        case 19: return 19;
        case 24: return 24;
        default: return fret;
    }
}

// Cents rounded to the nearest integer (halves away from zero) within ±2400; NaN gives 0.
// Clamping before rounding gives the same result as after, and keeps the value in range of
// the exact whole-and-fraction split.
std::int16_t round_cents(double cents) {
    // This has to come before the clamp: std::clamp lets NaN through, and converting NaN to an
    // integer is undefined.
    if (std::isnan(cents)) return 0;
    const double clamped = std::clamp(cents, -2400.0, 2400.0);
    // The cast truncates toward zero, so the fraction keeps the sign of the value: -12.5 splits
    // into -12 and -0.5, and the step below makes it -13.
    auto whole = static_cast<std::int32_t>(clamped);
    const double fraction = clamped - whole;
    if (fraction >= 0.5) ++whole;
    if (fraction <= -0.5) --whole;
    return static_cast<std::int16_t>(whole);
}

// The bend value of a note at song tick tau, in semitones; `next` is the index of the first
// bend point later than tau, kept between calls as tau grows.
double bend_value(const std::vector<BendPointSong>& bends, double tau, std::size_t& next) {
    while (next < bends.size() && !(bends[next].time > tau)) ++next;
    // Before the first point the note is at its own key; after the last point it holds that
    // point's value.
    if (bends.empty() || next == 0) return 0;
    if (next == bends.size()) return bends.back().semitones;
    const BendPointSong& a = bends[next - 1];
    const BendPointSong& b = bends[next];
    // Linear between the two points: from 0 at tick 100 to 2 at tick 200, tick 150 gives 1. Of
    // several points at one time the last is taken as `a`, so such points act as a jump.
    return a.semitones + (tau - a.time) * (b.semitones - a.semitones) / std::max(b.time - a.time, 0.000000001);
}

// The note's pitch curve sampled every 10 ticks from its start while earlier than `limit`;
// a point is kept only where the value changes.
std::vector<CurveSample> sample_curve(const HeldNote& note, double limit, const SongContext& context) {
    std::vector<CurveSample> curve;
    const RenderOptions& options = context.options;
    // The tempo where the vibrato starts is used for the rest of the note, so the oscillation is
    // measured in seconds at that one tempo even if the song's tempo changes meanwhile.
    const double vibrato_tempo = note.vibrato ? song_tempo_at(context.tempos, note.vibrato_start) : 0;
    std::size_t next = 0;
    // Only `limit` ends this loop, so it must be finite. Multiplying the step each time, rather
    // than adding to a running time, keeps rounding errors from piling up in long notes.
    for (std::uint64_t step = 0;; ++step) {
        const double tau = note.start + kCurveStep * static_cast<double>(step);
        if (!(tau < limit)) break;
        double cents = 100.0 * bend_value(note.bends, tau, next);
        if (note.vibrato && tau >= note.vibrato_start) {
            const double seconds = (tau - note.vibrato_start) * 60.0 / (vibrato_tempo * 960.0);
            // The depth grows linearly over the first 0.1 seconds: 0.05 seconds in, the swing is
            // half of vibrato_cents. The sine starts at zero too, so vibrato joins the bend value
            // without a jump.
            cents += std::sin(2.0 * std::numbers::pi * options.vibrato_hz * seconds) * std::min(seconds / 0.1, 1.0) *
                     options.vibrato_cents;
        }
        const std::int16_t value = round_cents(cents);
        // The first sample is kept even when it is 0, so the curve is empty only if the note
        // starts at or after `limit`.
        if (curve.empty() || curve.back().cents != value) curve.push_back({tau, value});
    }
    return curve;
}

// Works in two stages: play_space collects held notes and events in song ticks, then lay_notes and
// lay_events copy them to each place they are heard. `ticks` needs one entry more than the track
// has spaces, and `changes` must be sorted by time. One object serves one render call, since the
// collected lists and the change cursor are not reset.
class TrackRenderer {
public:
    TrackRenderer(const SongContext& context, const SongTrack& track, const std::vector<double>& ticks,
                  const std::vector<TrackChange>& changes)
        : context_(context),
          options_(context.options),
          track_(track),
          ticks_(ticks),
          changes_(changes),
          strings_(std::min<std::size_t>(track.strings, 8)),
          drums_(is_drum_track(track)) {}

    RenderedTrack render(std::string name, std::uint8_t channel) {
        // The opening events go in first, so that a change at tick 0 follows them in the list and
        // takes precedence.
        open_events();
        velocity_base_ = cap_127(track_.volume);
        // The top bit of the program byte, when set, means new notes cut off the other strings;
        // the low seven bits are the program number.
        lets_ring_ = (track_.program & 0x80) == 0;
        velocity_entry_ = track_.velocities.begin();
        for (std::size_t space = 0; space < track_.space_count; ++space) play_space(space);
        const double track_end = ticks_[track_.space_count];
        // Notes still sounding after the last space end with the track.
        for (std::size_t s = 0; s < slots_.size(); ++s) end_note(s, track_end);
        // A note can end at or before its start, for example when a strum delays it past the tick
        // that ends it. Erasing shifts the indices stored in slots_, so this must wait until the
        // last end_note call.
        held_.erase(std::remove_if(held_.begin(), held_.end(), [](const HeldNote& n) { return !(n.end > n.start); }),
                    held_.end());

        RenderedTrack rendered;
        rendered.name = std::move(name);
        rendered.drums = drums_;
        rendered.channel = channel;
        lay_notes(rendered);
        lay_events(rendered);
        return rendered;
    }

private:
    // The track's opening state at song tick 0.
    void open_events() {
        // The bank is always passed along, but flagged as present only when it is not zero.
        events_.push_back({0, ChannelEvent::make_program(static_cast<std::uint8_t>(track_.program & 0x7f),
                                                         track_.bank != 0, cap_127(track_.bank))});
        events_.push_back({0, ChannelEvent::make_value(ChannelEventKind::Pan, cap_127(track_.pan))});
        events_.push_back({0, ChannelEvent::make_value(ChannelEventKind::Reverb, cap_127(track_.reverb))});
        events_.push_back({0, ChannelEvent::make_value(ChannelEventKind::Chorus, cap_127(track_.chorus))});
        events_.push_back({0, ChannelEvent::make_value(ChannelEventKind::Modulation, cap_127(track_.modulation))});
        events_.push_back({0, ChannelEvent::make_pitch_bend(
                                  static_cast<std::int16_t>(std::clamp<int>(track_.pitch_bend, -2400, 2400)))});
    }

    void take_changes(double t) {
        // Takes each change due by this space, using a cursor that only moves forward, which is
        // why the changes must be sorted. Events keep the change's own time, not the time of the
        // space that picked them up.
        while (next_change_ < changes_.size() && changes_[next_change_].time <= t + kTolerance) {
            const TrackChange& change = changes_[next_change_++];
            if (const auto* instrument = std::get_if<TrackChange::Instrument>(&change.change)) {
                events_.push_back({change.time, ChannelEvent::make_program(instrument->program, instrument->has_bank,
                                                                           instrument->bank)});
                lets_ring_ = instrument->lets_ring;
            } else if (const auto* volume = std::get_if<TrackChange::Volume>(&change.change)) {
                // A volume change makes no channel event here; it becomes the velocity of later
                // notes that have no stored velocity.
                velocity_base_ = volume->value;
            } else if (const auto* stroke = std::get_if<TrackChange::Stroke>(&change.change)) {
                stroke_down_ = stroke->down;
            } else if (const auto* channel = std::get_if<TrackChange::Channel>(&change.change)) {
                events_.push_back({change.time, channel->event});
            }
            // Tempo changes are in the song's tempo list.
        }
    }

    void end_note(std::size_t s, double x) {
        StringSlot& slot = slots_[s];
        // Ending a silent string does nothing, so callers need not check first.
        if (!slot.active) return;
        HeldNote& note = held_[slot.note];
        // A muted note capped at tick 138.4 ends there even if the next cell on its string comes
        // at 480. If the string is struck again at 120, it ends at 120.
        note.end = std::min(x, slot.latest_end);
        slot.active = false;
    }

    std::uint8_t stored_velocity(std::size_t space, std::size_t s) {
        // Walks the sorted velocity map alongside the notes instead of searching it for each one.
        // Places must be asked for in ascending order, as play_space does by going through spaces
        // and then strings; an entry already passed is not found again.
        const NotePlace place{static_cast<std::uint32_t>(space), static_cast<std::uint8_t>(s)};
        while (velocity_entry_ != track_.velocities.end() && velocity_entry_->first < place) ++velocity_entry_;
        if (velocity_entry_ != track_.velocities.end() && velocity_entry_->first == place) {
            return velocity_entry_->second;
        }
        return velocity_base_;
    }

    void play_space(std::size_t space) {
        const double t = ticks_[space];
        // Changes come before the cells are read, so an instrument, volume or stroke change at
        // this space already applies to the notes starting on it.
        take_changes(t);

        std::array<Cell, 8> cells{};
        std::array<std::uint8_t, 8> letters{};
        std::array<bool, 8> continues{};
        bool any_cell = false;
        bool any_continues = false;
        bool any_new = false;
        // Each space is a record of kSpaceBytes bytes, with one technique letter per string from
        // kTechniqueOffset on.
        const std::size_t record = space * kSpaceBytes;
        // strings_ is at most eight already; the bound of the arrays is stated here as well, where
        // they are written, which GCC cannot otherwise see once the renderer is inlined.
        const std::size_t strings = std::min(strings_, cells.size());
        for (std::size_t s = 0; s < strings; ++s) {
            cells[s] = read_cell(track_, space, s);
            // A track whose note bytes fall short of its space count reads as empty there.
            letters[s] = record + kSpaceBytes <= track_.notes.size() ? track_.notes[record + kTechniqueOffset + s] : 0;
            const StringSlot& slot = slots_[s];
            const bool letter_continues = is_continuing_letter(letters[s]);
            // Decided for all strings before any note is ended, because end_note clears the active
            // flag tested here. A fret with a continuing letter on a silent string therefore
            // starts a new note. Drum and muted notes are not continued.
            continues[s] = !drums_ && slot.active && !held_[slot.note].muted &&
                           ((cells[s].kind == CellKind::Fret && letter_continues) ||
                            (cells[s].kind == CellKind::Empty && (letter_continues || letters[s] == '~')));
            any_cell = any_cell || cells[s].kind != CellKind::Empty;
            any_continues = any_continues || continues[s];
            // Stops and muted cells count as new too, so on a track that does not ring, a lone
            // Stop silences the other strings as well.
            any_new = any_new || (cells[s].kind != CellKind::Empty && !continues[s]);
        }
        // A space with nothing to play or continue leaves sounding notes running, whether or not
        // the track rings.
        if (!any_cell && !any_continues) return;

        if (!lets_ring_ && any_new) {
            for (std::size_t s = 0; s < slots_.size(); ++s) {
                // Strings beyond the track's count have continues false and no active note, so
                // going over all slots is harmless.
                if (!continues[s]) end_note(s, t);
            }
        }

        const double tempo = song_tempo_at(context_.tempos, t);
        const double strum_delay = ms_to_ticks(options_.strum_ms, tempo);
        const double slide_time = ms_to_ticks(options_.slide_ms, tempo);
        const double bend_time = ms_to_ticks(options_.bend_ms, tempo);
        const double space_length = ticks_[space + 1] - t;
        // A bend may run into the next space but lasts at most twice this space's length: with a
        // bend time of 200 ticks and a space of 60, it ends 120 ticks after t.
        const double bend_end = t + std::min(bend_time, 2 * space_length);

        for (std::size_t s = 0; s < strings; ++s) {
            if (continues[s]) continue_note(s, cells[s], letters[s], t, slide_time, bend_end);
        }

        std::array<std::size_t, 8> strum_place{};
        std::size_t strummed = 0;
        for (std::size_t s = 0; s < strings; ++s) {
            // Only newly struck frets get a place. If strings 1, 3 and 4 are struck, their places
            // are 0, 1 and 2, leaving no gap for string 2.
            if (cells[s].kind == CellKind::Fret && !continues[s]) strum_place[s] = strummed++;
        }
        // The whole strum stays within the first half of the space. Four strings in a 240-tick
        // space are at most 240 / 2 / 4 = 30 ticks apart, so the last starts at most 90 ticks in.
        // The test for fewer than two also avoids dividing by zero.
        const double spacing = (strummed < 2 || drums_)
                                   ? 0.0
                                   : std::min(strum_delay, space_length / 2 / static_cast<double>(strummed));

        for (std::size_t s = 0; s < strings; ++s) {
            const Cell cell = cells[s];
            if (cell.kind == CellKind::Empty || continues[s]) continue;
            // The old note ends on the space itself, not at the new note's strummed start. This
            // runs before the checks below, so stops and muted cells that are not rendered still
            // silence the string.
            end_note(s, t);
            if (cell.kind == CellKind::Stop) continue;
            if (cell.kind == CellKind::Muted && !options_.include_muted) continue;
            const bool muted = cell.kind == CellKind::Muted;
            // Muted cells are not in the strum order: their place counts as 0.
            const std::size_t place = muted ? 0 : strum_place[s];
            start_note(space, s, cell, letters[s], muted, place, strummed, t, spacing, tempo);
        }
    }

    void continue_note(std::size_t s, Cell cell, std::uint8_t letter, double t, double slide_time, double bend_end) {
        HeldNote& note = held_[slots_[s].note];
        if (letter == '~') {
            // A repeated '~' keeps the first start time, so the oscillation and its fade-in run on
            // without restarting.
            if (!note.vibrato) {
                note.vibrato = true;
                note.vibrato_start = t;
            }
            return;
        }
        // A new bend goes on from the last point, or from the unbent note at its start if there is
        // none.
        const double last_time = note.bends.empty() ? note.start : note.bends.back().time;
        const double last_value = note.bends.empty() ? 0.0 : note.bends.back().semitones;
        double target = 0;
        if (cell.kind == CellKind::Fret) {
            // The distance from the note's key to the written fret.
            const int written = track_.transpose + cell.fret + kStandardPitches[s] + track_.tuning[s];
            // Bend values count from the key the note was struck with, not from the previous bend:
            // key 64 and a written pitch of 66 give 2, wherever the pitch was before.
            target = static_cast<std::int16_t>(written - note.key);
        } else if (letter == '\\' || letter == 'w') {
            // Without a written fret, steps add up from the last value: with a bend_step of 1, two
            // upward letters in a row reach 2. The letter 'r' instead goes straight back to the
            // struck key.
            target = last_value - options_.bend_step;
        } else if (letter == 'r') {
            target = 0;
        } else {
            target = last_value + options_.bend_step;
        }
        double from = t;
        double to = bend_end;
        if (letter == '\\' || letter == '/') {
            // A slide ends on the space.
            const double d = std::max(std::min(slide_time, (t - last_time) / 2), 0.0);
            from = t - d;
            to = t;
        }
        // The first point holds the old value until the movement begins, the second marks where it
        // arrives. Raising both to last_time keeps the list in time order when the previous bend
        // is still under way; if both land on last_time, the pitch jumps.
        note.bends.push_back({std::max(from, last_time), last_value});
        note.bends.push_back({std::max(to, last_time), target});
    }

    void start_note(std::size_t space, std::size_t s, Cell cell, std::uint8_t letter, bool muted, std::size_t place,
                    std::size_t strummed, double t, double spacing, double tempo) {
        // A muted cell has no fret, so its key is that of the open string.
        std::uint8_t fret = muted ? 0 : cell.fret;
        if (letter == '<') fret = harmonic_fret(fret);

        double velocity = stored_velocity(space, s);
        if (letter == '(') {
            // The small addend keeps a product that falls just under a whole number from losing
            // one: 100 * 0.29 computes to slightly less than 29 and would otherwise floor to 28.
            velocity = std::floor(velocity * options_.soft_factor + 0.000000001);
        } else if (letter == 'h' || letter == 'p') {
            velocity = std::floor(velocity * options_.legato_factor + 0.000000001);
        }
        // The lower bound is 1 because a MIDI note-on with velocity 0 means note-off.
        const auto cut = std::clamp(base::saturate_cast<int>(velocity), 1, 127);

        // On a drum track the key selects the instrument, so transposing would change which drum
        // is heard.
        const int transpose = drums_ ? 0 : track_.transpose;
        const auto pitch = static_cast<std::int16_t>(track_.tuning[s] + kStandardPitches[s] + fret + transpose);
        const auto key = static_cast<std::uint8_t>(std::clamp<int>(pitch, 0, 127));

        std::int64_t q = static_cast<std::int64_t>(place);
        // An upstroke reverses the order: of three struck strings, places 0, 1 and 2 become 2, 1
        // and 0. If only muted cells are present, strummed is 0 and the lower bound keeps the
        // delay at 0 rather than negative.
        if (!stroke_down_) q = std::max<std::int64_t>(static_cast<std::int64_t>(strummed) - 1 - q, 0);
        const double start = t + static_cast<double>(q) * spacing;
        const double latest_end = muted ? start + ms_to_ticks(options_.muted_ms, tempo) : kNoLimit;

        HeldNote note;
        note.vibrato = letter == '~' && !drums_;
        note.vibrato_start = start;
        note.start = start;
        // Provisional until end_note replaces it.
        note.end = ticks_[track_.space_count];
        note.muted = muted;
        note.key = key;
        note.velocity = static_cast<std::uint8_t>(cut);
        note.string = static_cast<std::uint8_t>(s);
        held_.push_back(std::move(note));
        // The slot takes the index of the note just pushed. The string's previous note must
        // already have been ended, or its slot entry would be lost and it would keep its
        // provisional end.
        slots_[s] = {true, held_.size() - 1, latest_end};
    }

    // Every held note once for each segment that holds its start, cut at the segment's end,
    // with its own copy of its pitch curve.
    void lay_notes(RenderedTrack& rendered) {
        std::vector<std::uint32_t> found;
        // The played notes counted first, so that the list is allocated once at its size.
        std::size_t played_count = 0;
        for (const HeldNote& note : held_) {
            context_.lookup.find(note.start, found);
            played_count += found.size();
        }
        rendered.notes.reserve(played_count);
        for (const HeldNote& note : held_) {
            context_.lookup.find(note.start, found);
            // A note whose start lies in no played segment is not heard at all.
            if (found.empty()) continue;
            std::vector<CurveSample> curve;
            if (note.vibrato || !note.bends.empty()) {
                // Samples past the last segment end that holds the note are never heard.
                double limit = 0;
                for (std::uint32_t index : found) limit = std::max(limit, context_.order[index].to);
                // One sampling serves all repeats: it reaches to the latest segment end, and each
                // copy below is cut at its own.
                curve = sample_curve(note, std::min(limit, note.end), context_);
            }
            const std::uint64_t start_tick = whole_tick(note.start);
            for (std::uint32_t index : found) {
                const RealPlaySegment& segment = context_.order[index];
                const double cut_end = std::min(note.end, segment.to);
                // Moves the tick from song time to played time: a note at 1000 in a segment that
                // begins at 960 and is played at 4800 starts at 4840.
                const std::uint64_t ps =
                    whole_tick(static_cast<double>(start_tick) - segment.from + segment.played_start);
                const std::uint64_t pe =
                    whole_tick(static_cast<double>(whole_tick(cut_end)) - segment.from + segment.played_start);
                // A note may shrink to nothing once both ends are whole ticks; it is dropped
                // before a curve is stored for it.
                if (ps >= pe) continue;
                PlayedNote played;
                played.start = ps;
                played.end = pe;
                played.muted = note.muted ? 1 : 0;
                played.key = note.key;
                played.velocity = note.velocity;
                played.string = note.string;
                if (!curve.empty()) {
                    BendCurve bend;
                    bend.reserve(curve.size());
                    for (const CurveSample& sample : curve) {
                        if (!(sample.time < cut_end)) break;
                        bend.push_back({whole_tick(segment.played_start + sample.time - segment.from), sample.cents});
                    }
                    // Curves live in their own list and the note refers to its curve by index, so
                    // the sort below can reorder notes without breaking the link.
                    rendered.bends.push_back(std::move(bend));
                    played.has_bend = 1;
                    played.bend_index = static_cast<std::uint32_t>(rendered.bends.size() - 1);
                }
                rendered.notes.push_back(played);
            }
        }
        // Notes with the same start are ordered by key, and stable sorting keeps equal ones in the
        // order they were laid.
        std::stable_sort(rendered.notes.begin(), rendered.notes.end(), [](const PlayedNote& a, const PlayedNote& b) {
            return a.start != b.start ? a.start < b.start : a.key < b.key;
        });
    }

    // The events wherever their song ticks are heard, each later segment first restating the
    // state in force where it begins.
    void lay_events(RenderedTrack& rendered) {
        const RealPlayOrder& order = context_.order;
        // The event list is in ascending song tick (changes are taken in time order), so the
        // events in force at a tick are a prefix of it; per kind key the indices of its events.
        constexpr std::size_t kKinds = 6;
        // Each kind_key must be below kKinds, since it indexes this array directly. The index
        // lists come out ascending, as the binary search below requires.
        std::array<std::vector<std::uint32_t>, kKinds> by_kind;
        for (std::size_t i = 0; i < events_.size(); ++i) {
            by_kind[events_[i].event.kind_key()].push_back(static_cast<std::uint32_t>(i));
        }
        std::vector<std::uint32_t> state;
        // Starts at the second segment; nothing is restated for the first.
        for (std::size_t i = 1; i < order.size(); ++i) {
            const double at = order[i].from + kTolerance;
            const auto taken = static_cast<std::uint32_t>(
                std::partition_point(events_.begin(), events_.end(), [&](const SongEvent& e) { return e.time <= at; }) -
                events_.begin());
            state.clear();
            for (const std::vector<std::uint32_t>& indices : by_kind) {
                // The entry just before `past` is the latest event of this kind already in force:
                // with indices 1, 7 and 12 and taken at 10, it is 7. A kind with no event so far
                // adds nothing.
                const auto past = std::lower_bound(indices.begin(), indices.end(), taken);
                if (past != indices.begin()) state.push_back(*std::prev(past));
            }
            // Restores the original order across kinds, since they were gathered kind by kind.
            std::sort(state.begin(), state.end());
            const std::uint64_t tick = whole_tick(order[i].played_start);
            for (std::uint32_t index : state) rendered.events.push_back({tick, events_[index].event});
        }
        std::vector<double> times;
        for (const SongEvent& event : events_) {
            // Played times are appended, so those of the previous event must be removed first.
            times.clear();
            context_.lookup.append_played_times(event.time, times);
            for (double played : times) rendered.events.push_back({whole_tick(played), event.event});
        }
        // Restated state was pushed before the events themselves, and the stable sort keeps it
        // first on equal ticks. An event right at a segment's start therefore has the last word.
        std::stable_sort(rendered.events.begin(), rendered.events.end(),
                         [](const TimedChannelEvent& a, const TimedChannelEvent& b) { return a.tick < b.tick; });
    }

    const SongContext& context_;
    const RenderOptions& options_;
    const SongTrack& track_;
    const std::vector<double>& ticks_;
    const std::vector<TrackChange>& changes_;
    // Capped at eight, the size of the per-string arrays.
    const std::size_t strings_;
    const bool drums_;

    // Filled in ascending song tick during the walk; lay_events searches it on that basis.
    std::vector<SongEvent> events_;
    std::vector<HeldNote> held_;
    std::array<StringSlot, 8> slots_{};
    std::size_t next_change_ = 0;
    std::uint8_t velocity_base_ = 0;
    bool lets_ring_ = true;
    bool stroke_down_ = true;
    std::map<NotePlace, std::uint8_t>::const_iterator velocity_entry_;
};

// A track's effect changes timed by its space ticks, sorted by time.
std::vector<TrackChange> timed_changes(const Song& song, const SongTrack& track, const std::vector<double>& ticks) {
    std::vector<TrackChange> changes = track_effect_events(song, track, ticks);
    // Stable, so that of several changes at one time the later one in the track's order is applied
    // last and wins.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TrackChange& a, const TrackChange& b) { return a.time < b.time; });
    return changes;
}

}  // namespace

// Gathers the tempo changes of each track and passes them on. A caller that already holds them can
// use the overload below and skip that work.
std::vector<TempoChange> render_tempo_changes(const Song& song, const RenderOptions& options) {
    std::vector<std::vector<TrackChange>> tempos;
    tempos.reserve(song.tracks.size());
    for (const SongTrack& track : song.tracks) tempos.push_back(track_tempo_changes(song, track));
    return render_tempo_changes(song, options, tempos);
}

std::vector<TrackChange> track_tempo_changes(const Song& song, const SongTrack& track) {
    // The song's tempo list takes the Tempo changes alone, in the order of the track's changes
    // sorted by time.
    std::vector<TrackChange> changes = timed_changes(song, track, track_space_ticks(track));
    // Erasing keeps the remaining changes in order, so the result is still sorted by time.
    std::erase_if(changes, [](const TrackChange& c) { return !std::holds_alternative<TrackChange::Tempo>(c.change); });
    return changes;
}

std::vector<TempoChange> render_tempo_changes(const Song& song, const RenderOptions& options,
                                              const std::vector<std::vector<TrackChange>>& track_tempos) {
    const BuiltPlayOrder built = build_play_order(song, options.ignore_repeats);
    return played_tempo_changes(built.segments, song_tempo_changes(song, track_tempos));
}

namespace {

// The song rendered, each track taken from `kept` where it holds one; the tempo list from each
// track's share when `tempo_shares` is given, else from the tracks' own changes (and then no
// track is kept).
RenderedSong render_with(const Song& song, const RenderOptions& options,
                         const std::vector<std::vector<TrackChange>>* tempo_shares,
                         const std::vector<const RenderedTrack*>& kept) {
    const std::size_t track_count = song.tracks.size();
    // `kept` may be shorter than the track list; a missing or null entry means the track is
    // rendered.
    const auto is_kept = [&](std::size_t i) { return i < kept.size() && kept[i] != nullptr; };
    std::vector<std::vector<double>> ticks(track_count);
    std::vector<std::vector<TrackChange>> changes(track_count);
    for (std::size_t i = 0; i < track_count; ++i) {
        if (is_kept(i)) continue;
        ticks[i] = track_space_ticks(song.tracks[i]);
        changes[i] = timed_changes(song, song.tracks[i], ticks[i]);
    }
    // Any track may change the tempo for the whole song, so the changes of all tracks must be
    // gathered before the first one is rendered. That is why there are two loops over the tracks.
    const std::vector<SongTempo> tempos = song_tempo_changes(song, tempo_shares ? *tempo_shares : changes);
    const std::vector<SongTimeSignature> signatures = song_time_signatures(song);
    const std::vector<std::uint8_t> channels = used_midi_channels(song);
    const BuiltPlayOrder built = build_play_order(song, options.ignore_repeats);
    const detail::SegmentLookup lookup(built.segments);
    // Refers to locals of this function, so renderers built on it must not outlive this call.
    const SongContext context{options, tempos, built.segments, lookup};

    RenderedSong rendered;
    rendered.tracks.reserve(track_count);
    for (std::size_t i = 0; i < track_count; ++i) {
        if (is_kept(i)) {
            // Copied, so the caller's track is left untouched.
            rendered.tracks.push_back(*kept[i]);
            continue;
        }
        TrackRenderer renderer(context, song.tracks[i], ticks[i], changes[i]);
        rendered.tracks.push_back(renderer.render(track_label(song.tracks[i], i), channels[i]));
    }
    rendered.tempo_changes = played_tempo_changes(built.segments, tempos);
    rendered.time_signatures = played_time_signatures(built.segments, signatures);
    rendered.play_order = stored_play_order(built.segments);
    rendered.length = built.length;
    rendered.title = song.title;
    rendered.artist = song.artist;
    // Has to agree with the 960 used in ms_to_ticks and sample_curve.
    rendered.ticks_per_quarter = 960;
    return rendered;
}

}  // namespace

// With no shares and nothing kept, each track is rendered and supplies its own tempo changes.
RenderedSong render_song_events(const Song& song, RenderOptions options) {
    return render_with(song, options, nullptr, {});
}

// The shares must cover kept tracks too, because their own changes are not read here. A kept track
// is taken as it stands, so it must come from a rendering with the same options, tempos and play
// order.
RenderedSong render_song_events(const Song& song, RenderOptions options,
                                const std::vector<std::vector<TrackChange>>& tempo_shares,
                                const std::vector<const RenderedTrack*>& kept) {
    return render_with(song, options, &tempo_shares, kept);
}

}  // namespace ortle::core
