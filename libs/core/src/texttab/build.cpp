/*
 * Turns parsed text tab into a saved song by sending edits to one session. The tracks first vote
 * on the length of each bar, and the running sum of those lengths becomes a list of bar starts
 * that the bar lines, notes and repeat signs are all placed by. That list has one entry more than
 * there are bars, so its last entry is the song's end. Tracks are then built in order, each with
 * its instrument first, its tuplets next and its notes after them, because the tuplets decide
 * which spaces the notes can land on. A failed edit mostly ends the import, while a refused tuplet
 * costs a warning and a refused repeat sign is dropped.
 */
#include "ortle/core/texttab/build.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/bar_line_batch.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace ortle::core {
namespace {

// In ticks. The comparison is strict, so a start exactly this far from the wanted tick doesn't
// match.
constexpr double kMatchTolerance = 1.0;
// In spaces, one a sixteenth. A song whose bars all have this length keeps the session's own bar
// lines.
constexpr std::uint32_t kTabDefaultBar = 16;
constexpr std::uint16_t kTabMinTempo = 30;
constexpr std::uint16_t kTabMaxTempo = 500;
constexpr std::array<std::int16_t, 6> kStandardDrumKit = {36, 38, 42, 46, 49, 51};
constexpr std::int8_t kDrumChannel = 9;
constexpr std::uint8_t kTabHighestFretThreshold = 25;

// The sixteenths a slot lasts: `into` in the time of `count` slots.
double slot_length(const SlotRatio& ratio) {
    // A 3:2 slot lasts 2/3 of a sixteenth, so three of them fill two. A count of zero, which a
    // label such as "0:2" can give, is taken as 1 to avoid dividing by zero.
    return static_cast<double>(ratio.into) / static_cast<double>(std::max<std::uint8_t>(ratio.count, 1));
}

bool is_plain(const SlotRatio& ratio) { return ratio == SlotRatio{}; }

std::uint64_t round_spaces(double value) { return base::round_to<std::uint64_t>(value); }

// A bar's length in spaces: its slots' lengths added up and rounded.
std::uint64_t bar_length(const ParsedBar& bar) {
    // The sum is rounded once, at the end: three 3:2 slots make 2 spaces, where rounding each slot
    // by itself would make 3.
    double sum = 0;
    for (const SlotRatio& ratio : bar.ratios) sum += slot_length(ratio);
    // Slots beyond the ratios (none are made so) count as plain sixteenths.
    if (bar.slot_count > bar.ratios.size()) sum += static_cast<double>(bar.slot_count - bar.ratios.size());
    return round_spaces(sum);
}

SlotRatio ratio_of(const ParsedBar& bar, std::uint64_t slot) {
    return slot < bar.ratios.size() ? bar.ratios[slot] : SlotRatio{};
}

// A signed 16-bit decimal integer with an optional sign.
std::optional<std::int16_t> parse_i16(std::string_view word) {
    const bool negative = word.starts_with('-');
    if (negative) word.remove_prefix(1);
    // The minus is already taken off here, so this keeps "-+5" from being read as a number.
    if (negative && word.starts_with('+')) return std::nullopt;
    const auto magnitude = base::parse_u32(word);
    if (!magnitude) return std::nullopt;
    // Widened to 64 bits before the sign is put back, since negating an unsigned 32-bit value
    // would wrap instead of going below zero.
    return base::checked_cast<std::int16_t>(negative ? -std::int64_t{*magnitude} : std::int64_t{*magnitude});
}

// The words as MIDI numbers when every one is such an integer.
std::optional<std::vector<std::int16_t>> midi_numbers(std::span<const std::string> words) {
    // One word that is no number rejects the whole list. An empty list of words gives an empty
    // list of keys, not a refusal.
    std::vector<std::int16_t> keys;
    for (const std::string& word : words) {
        const auto key = parse_i16(word);
        if (!key) return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}

// The usual MIDI key of the lowest string, from which tuning_from_string_names picks an octave.
// The bass flag matters for five and six strings alone.
std::int16_t start_key(std::size_t strings, bool bass) {
    switch (strings) {
        case 4: return 28;
        case 5: return bass ? 23 : 45;
        case 6: return bass ? 23 : 40;
        case 7: return 35;
        case 8: return 30;
        default: return 40;
    }
}

// The name a track gets in the track names: the piece after the first " - ".
std::string short_track_name(std::string_view name) {
    // "Song - Lead - Take" gives "Lead". A name without the separator is kept whole, and white
    // space is trimmed either way.
    const std::size_t dash = name.find(" - ");
    if (dash == std::string_view::npos) return std::string(base::trim_white_space(name));
    std::string_view rest = name.substr(dash + 3);
    const std::size_t next = rest.find(" - ");
    if (next != std::string_view::npos) rest = rest.substr(0, next);
    return std::string(base::trim_white_space(rest));
}

// The instrument and tuning chosen for a track.
struct TrackChoice {
    InstrumentKind kind;
    // MIDI keys from the lowest string to the highest, the reverse of the order in which tab lines
    // are written.
    std::vector<std::int16_t> tuning;
    bool drum_channel = false;
    bool standard_kit = false;  // a drum track without MIDI numbers
};

// Picks the kind from the number of lines in the first system, then the tuning from the best
// source there is: MIDI numbers in the heading, MIDI numbers as line labels, note names, and last
// a default. The track must have at least one system, which build_text_tab_song checks before any
// track is built.
TrackChoice choose_instrument(const ParsedTabTrack& track) {
    const ParsedSystem& first = track.systems.front();
    const std::size_t n = first.labels.size();
    std::optional<std::vector<std::int16_t>> numbers;
    // Heading words count only when there is one for each line. They already run from low to high,
    // so they are used as they stand.
    if (track.tuning_words && track.tuning_words->size() == n) numbers = midi_numbers(*track.tuning_words);
    if (!numbers) {
        numbers = midi_numbers(first.labels);
        // Labels are read from the top line down, which is high to low, so they are turned round
        // to fit the tuning's order.
        if (numbers) std::reverse(numbers->begin(), numbers->end());
    }
    TrackChoice choice;
    if (track.is_drum) {
        // Six lines become the drum kind itself. Any other number becomes a guitar kind that is
        // put on the drum channel instead.
        choice.drum_channel = n != 6;
        choice.standard_kit = !numbers;
        if (n == 6) {
            choice.kind = InstrumentKind::Drums{};
            choice.tuning = numbers ? *numbers : std::vector<std::int16_t>(kStandardDrumKit.begin(), kStandardDrumKit.end());
        } else {
            choice.kind = InstrumentKind::Guitar{static_cast<std::uint8_t>(std::clamp<std::size_t>(n, 4, 8))};
            if (numbers) {
                choice.tuning = *numbers;
            } else {
                // Unnumbered lines get keys two apart from 35 up: four lines give 35, 37, 39 and
                // 41.
                for (std::size_t i = 0; i < n; ++i) choice.tuning.push_back(static_cast<std::int16_t>(35 + 2 * i));
            }
        }
        return choice;
    }
    if (n == 7 || n == 8) {
        choice.kind = InstrumentKind::Guitar{static_cast<std::uint8_t>(n)};
    } else if (n == 5) {
        // Five lines with neither MIDI numbers nor a bass heading are taken for a banjo.
        if (numbers || track.is_bass) {
            choice.kind = InstrumentKind::Bass{5};
        } else {
            choice.kind = InstrumentKind::Banjo{};
        }
    } else if (n == 4) {
        choice.kind = InstrumentKind::Bass{4};
    } else {
        choice.kind = InstrumentKind::Guitar{6};
    }
    if (numbers) {
        choice.tuning = *numbers;
        return choice;
    }
    std::vector<std::string> names;
    if (track.tuning_words && track.tuning_words->size() == n) {
        // tuning_from_string_names wants the names from high to low, as labels come, so the
        // heading's low-to-high words are reversed.
        names.assign(track.tuning_words->rbegin(), track.tuning_words->rend());
    } else {
        names = first.labels;
    }
    const auto from_names = tuning_from_string_names(names, track.is_bass);
    // One unreadable name is enough to fall back to the default tuning for this number of lines.
    choice.tuning = from_names ? *from_names : default_string_tuning(n);
    return choice;
}

// The song's bar lengths: per bar index the length most tracks give (the longest on a tie).
base::Result<std::vector<std::uint64_t>> song_bar_lengths(const std::vector<std::vector<std::uint64_t>>& track_lengths) {
    // The longest track sets the number of bars. Tracks that end sooner have no vote on the bars
    // after their end.
    std::size_t bars = 0;
    for (const auto& lengths : track_lengths) bars = std::max(bars, lengths.size());
    std::vector<std::uint64_t> out;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bars; ++i) {
        // Lengths of 16, 16 and 12 give 16 by two votes to one; 12 against 16 also gives 16, by
        // the tie rule.
        std::map<std::uint64_t, std::size_t> votes;
        for (const auto& lengths : track_lengths)
            if (i < lengths.size()) ++votes[lengths[i]];
        std::uint64_t best = 0;
        std::size_t best_votes = 0;
        for (const auto& [length, count] : votes) {
            if (count >= best_votes) {  // ascending lengths: a tie goes to the longer
                best = length;
                best_votes = count;
            }
        }
        // A bar whose slots round to nothing still takes one space, so bar starts strictly rise
        // and no two bars share a line.
        best = std::max<std::uint64_t>(best, 1);
        total += best;
        if (total > kImportMaxSpaces) {
            return base::fail(
                "This tab is longer than 64,000 sixteenth notes (4,000 bars of 4/4), so it is probably damaged; it "
                "can't be brought in.");
        }
        out.push_back(best);
    }
    return out;
}

// The first space of the tick list whose start lies within the tolerance of the tick, not the
// end entry.
std::optional<std::uint64_t> space_at_tick(const std::vector<double>& ticks, double tick) {
    // Finds the first start later than tick minus the tolerance; the next check then rejects it if
    // it lies too far beyond the tick.
    const auto it = std::upper_bound(ticks.begin(), ticks.end(), tick - kMatchTolerance);
    if (it == ticks.end() || std::abs(*it - tick) >= kMatchTolerance) return std::nullopt;
    const auto index = static_cast<std::uint64_t>(it - ticks.begin());
    // The list's last entry is the end of the track, where no space begins.
    if (index + 1 >= ticks.size()) return std::nullopt;
    return index;
}

// A repeat sign carried from the first track, on the bar of that index among all its bars.
struct CarriedMark {
    // Counted over all systems of the track, while a RepeatMark counts within its own system.
    std::uint64_t bar = 0;
    bool open = false;
    bool close = false;
};

// One track's bars, systems flattened.
std::vector<const ParsedBar*> track_bars(const ParsedTabTrack& track) {
    // The pointers reach into the parsed track, so it must outlive them and its systems and bars
    // must not be moved or resized meanwhile.
    std::vector<const ParsedBar*> bars;
    for (const ParsedSystem& system : track.systems)
        for (const ParsedBar& bar : system.bars) bars.push_back(&bar);
    return bars;
}

base::Result<void> apply(EditSession& session, const Edit& edit) { return apply_import_edit(session, edit); }

// Builds song track k from parsed track k (step 7 of the building).
base::Result<void> build_track(EditSession& session, std::size_t k, const ParsedTabTrack& track,
                               const std::vector<const ParsedBar*>& bars, const std::vector<std::uint64_t>& starts,
                               ImportedSong& out, std::vector<std::string>& warnings) {
    // The steps below depend on their order: the track must exist before its properties, tuplets
    // must be in place before space ticks are read, and notes need those ticks.
    const TrackChoice choice = choose_instrument(track);
    if (track.is_drum && choice.standard_kit) {
        warnings.push_back(base::fill(
            "{}: the drum lines weren't labelled with MIDI note numbers, so the notes went onto a standard kit.",
            track.name));
    }
    if (auto r = apply(session, Edit::AddTrack{choice.kind, std::nullopt}); !r) return r;
    // The new session comes with a track of its own. It is removed only after the first parsed
    // track is added, so the song is never without a track, and from then on song track k is
    // parsed track k.
    if (k == 0) {
        if (auto r = apply(session, Edit::DeleteTrack{0}); !r) return r;
    }
    TrackProps props;
    props.tuning = choice.tuning;
    props.instrument_kind = choice.kind;
    if (choice.drum_channel) props.midi_channel = kDrumChannel;
    std::uint8_t highest = 0;
    for (const ParsedBar* bar : bars)
        for (const ParsedNote& note : bar->notes)
            if (!note.dead) highest = std::max(highest, note.fret);
    // Set only from the threshold up, so a track reaching fret 24 keeps the default. Dead notes
    // don't count, as they have no fret.
    if (highest >= kTabHighestFretThreshold) props.highest_fret = highest;
    if (auto r = apply(session, Edit::SetTrackProps{k, props}); !r) return r;
    out.track_names.push_back(short_track_name(track.name));

    // Slot positions in spaces, one list per bar that the song has.
    const std::size_t song_bars = starts.size() - 1;
    // A track with fewer bars than the song fills only its own.
    const std::size_t used = std::min(bars.size(), song_bars);
    std::vector<std::vector<double>> positions(used);
    double x = 0;
    for (std::size_t b = 0; b < used; ++b) {
        const ParsedBar& bar = *bars[b];
        const double start = static_cast<double>(starts[b]);
        const std::uint64_t span = starts[b + 1] - starts[b];
        const bool plain = std::all_of(bar.ratios.begin(), bar.ratios.end(), is_plain);
        std::vector<double>& at = positions[b];
        at.reserve(bar.slot_count);
        // The common case: as many slots as spaces, so each slot has its own space.
        if (plain && bar.slot_count == span) {
            for (std::uint64_t j = 0; j < bar.slot_count; ++j) at.push_back(start + static_cast<double>(j));
            x = start + static_cast<double>(bar.slot_count);
        } else if (plain) {
            // The slots are spread over the bar and rounded down to whole spaces. With 20 slots in
            // 16 spaces, slot 5 lands on 5 * 16 / 20 = 4 and slot 6 also on 4, so neighbours can
            // share a space.
            for (std::uint64_t j = 0; j < bar.slot_count; ++j)
                at.push_back(start + static_cast<double>(j * span / bar.slot_count));
            x = static_cast<double>(starts[b + 1]);
        } else {
            // A bar with tuplets carries on from where the bar before ended, fractions included,
            // rather than from its own start. A plain bar puts x back on a whole space.
            for (std::uint64_t j = 0; j < bar.slot_count; ++j) {
                at.push_back(x);
                x += slot_length(ratio_of(bar, j));
            }
        }
    }

    // Runs of slots with one tuplet ratio become time regions, applied from the last.
    struct Region {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        SlotRatio ratio;
    };
    std::vector<Region> regions;
    SlotRatio current;  // (1, 1) outside a run
    double run_from = 0;
    double run_to = 0;
    // Ends the open run, if there is one. Edges are rounded to whole spaces here and not while the
    // run grows, so thirds of a space don't pile up errors.
    const auto close_run = [&] {
        if (!is_plain(current)) regions.push_back(Region{round_spaces(run_from), round_spaces(run_to), current});
        current = SlotRatio{};
    };
    for (std::size_t b = 0; b < used; ++b) {
        for (std::uint64_t j = 0; j < bars[b]->slot_count; ++j) {
            const SlotRatio ratio = ratio_of(*bars[b], j);
            // An equal ratio extends the run, even across a bar line. Three 3:2 slots from space 4
            // sit at 4, 4.67 and 5.33 and end at 6, which gives one region from 4 to 6.
            if (!is_plain(current) && current == ratio) {
                run_to = positions[b][j] + slot_length(ratio);
                continue;
            }
            close_run();
            if (is_plain(ratio)) continue;
            current = ratio;
            run_from = positions[b][j];
            run_to = positions[b][j] + slot_length(ratio);
        }
    }
    close_run();
    // Regions are given by space index, and a 3:2 region has three spaces where two were. Going
    // from the last to the first keeps the indices of those still to come valid.
    for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
        const Edit::SetTimeRegion edit{k, region->from, region->to, region->ratio.count, region->ratio.into};
        // A refused tuplet doesn't end the import. Its spaces stay as they were, and a note in it
        // is kept only if its slot still meets the start of a space.
        if (!apply_edit_counted(session, edit)) {
            warnings.push_back(base::fill("{}: a {}:{} tuplet at 16th {} couldn't be made.", track.name,
                                          unsigned{region->ratio.count}, unsigned{region->ratio.into}, region->from));
        }
    }

    // Notes onto the spaces whose start ticks match their slots.
    const std::vector<double> ticks = track_space_ticks(session.song.tracks[k]);
    const std::size_t strings = choice.tuning.size();
    for (std::size_t b = 0; b < used; ++b) {
        for (const ParsedNote& note : bars[b]->notes) {
            // Notes on a line that the tuning has no string for are left out, as are notes of a
            // slot without a position.
            if (note.slot >= positions[b].size() || note.line >= strings) continue;
            // Slot positions are in sixteenths, so they are scaled to ticks before being compared
            // with the track's real space starts.
            const auto space = space_at_tick(ticks, positions[b][note.slot] * kGridSpaceTicks);
            if (!space) continue;
            const std::uint64_t string = strings - 1 - note.line;
            NoteValue value = note.dead ? NoteValue{NoteValue::Muted{}} : NoteValue{NoteValue::Fret{note.fret}};
            if (auto r = apply(session, Edit::SetNote{k, *space, string, value}); !r) return r;
            // The technique is set on a note, so the note goes in first.
            if (note.technique != 0) {
                if (auto r = apply(session, Edit::SetTechnique{k, *space, string, note.technique}); !r) return r;
            }
        }
    }
    return {};
}

}  // namespace

// Keys run from low to high. Any number of strings not listed gets the six-string tuning, so the
// result may be longer or shorter than asked for.
std::vector<std::int16_t> default_string_tuning(std::size_t strings) {
    switch (strings) {
        case 4: return {28, 33, 38, 43};
        case 5: return {23, 28, 33, 38, 43};
        case 7: return {35, 40, 45, 50, 55, 59, 64};
        case 8: return {30, 35, 40, 45, 50, 55, 59, 64};
        default: return {40, 45, 50, 55, 59, 64};
    }
}

// Gives 0 for C up to 11 for B. The letter may be of either case, a flat must be a small "b", and
// whatever follows the second character is ignored.
std::optional<std::uint8_t> note_name_pitch_class(std::string_view name) {
    if (name.empty()) return std::nullopt;
    static constexpr std::array<int, 7> kLetterClasses = {9, 11, 0, 2, 4, 5, 7};  // A to G
    char letter = name.front();
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int pitch = kLetterClasses[static_cast<std::size_t>(letter - 'A')];
    if (name.size() > 1 && name[1] == '#') ++pitch;
    if (name.size() > 1 && name[1] == 'b') --pitch;
    // Adding 12 keeps "Cb" from going negative: 0 - 1 + 12 = 11. "B#" wraps the other way, from 12
    // to 0.
    return static_cast<std::uint8_t>((pitch + 12) % 12);
}

// Takes names from high to low and returns keys from low to high. Names carry no octave, so the
// lowest string is put near its usual key and each further string at the first matching key above
// the one before.
std::optional<std::vector<std::int16_t>> tuning_from_string_names(std::span<const std::string> names, bool bass) {
    if (names.empty()) return std::vector<std::int16_t>{};
    std::vector<std::uint8_t> classes;
    for (const std::string& name : names) {
        const auto pitch_class = note_name_pitch_class(name);
        if (!pitch_class) return std::nullopt;
        classes.push_back(*pitch_class);
    }
    std::vector<std::int16_t> keys;
    const int low = start_key(names.size(), bass) - 6;
    // Picks the one key of that pitch class among the twelve from low up. For six strings low is
    // 34, so an E (class 4) gives 34 + 6 = 40. The second modulo is needed because the remainder
    // of a negative number is negative.
    int key = low + ((classes.back() - low) % 12 + 12) % 12;
    keys.push_back(static_cast<std::int16_t>(key));
    // Starts at the last name but one and goes up to the first; with a single name it doesn't run.
    for (std::size_t i = classes.size() - 1; i-- > 0;) {
        // The next key is 1 to 12 above the last: A after 40 gives 45, and a repeated name gives a
        // full octave, never the same key.
        key = key + 1 + ((classes[i] - key - 1) % 12 + 12) % 12;
        keys.push_back(static_cast<std::int16_t>(key));
    }
    return keys;
}

base::Result<ImportedSong> build_text_tab_song(TextTabParse parse) {
    // choose_instrument and the repeat signs read the first system or track without asking, so an
    // empty one has to be refused here.
    if (parse.tracks.empty() || std::any_of(parse.tracks.begin(), parse.tracks.end(), [](const ParsedTabTrack& track) {
            return track.systems.empty();
        })) {
        return base::fail(std::string(kNoTabFound));
    }
    std::vector<std::vector<const ParsedBar*>> bars;
    std::vector<std::vector<std::uint64_t>> track_lengths;
    for (const ParsedTabTrack& track : parse.tracks) {
        bars.push_back(track_bars(track));
        std::vector<std::uint64_t> lengths;
        for (const ParsedBar* bar : bars.back()) lengths.push_back(bar_length(*bar));
        track_lengths.push_back(std::move(lengths));
    }
    ORTLE_TAKE(lengths, song_bar_lengths(track_lengths));
    // Lengths of 16, 12 and 16 give starts of 0, 16, 28 and 44.
    std::vector<std::uint64_t> starts{0};
    for (const std::uint64_t length : lengths) starts.push_back(starts.back() + length);
    const std::uint64_t total = starts.back();

    // Rounded up to whole default bars: 44 spaces need 3. A parse without a single bar still gets
    // one.
    const auto song_bars = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (total + kTabDefaultBar - 1) / kTabDefaultBar));
    EditSession session = new_import_session(song_bars, kTabDefaultBar);
    if (std::any_of(lengths.begin(), lengths.end(), [](std::uint64_t l) { return l != kTabDefaultBar; })) {
        if (auto r = apply(session, Edit::RecreateBarLines{0}); !r) return base::fail(std::move(r).error());
        std::vector<std::uint32_t> inside;
        inside.reserve(starts.size());
        for (const std::uint64_t start : starts) {
            // Only lines strictly between the song's two ends are added.
            if (start > 0 && start < total) inside.push_back(static_cast<std::uint32_t>(start));
        }
        ORTLE_TRY(add_import_bar_lines(session, inside));
    }

    SongInfo info;
    if (parse.title) info.title = song_file_text(*parse.title);
    if (parse.artist) info.artist = song_file_text(*parse.artist);
    if (auto r = apply(session, Edit::SetSongInfo{info}); !r) return base::fail(std::move(r).error());
    if (parse.tempo) {
        // A tempo outside the range is moved to its nearer end, so 20 becomes 30; one that wasn't
        // given leaves the session's own.
        const std::uint16_t bpm = std::clamp(*parse.tempo, kTabMinTempo, kTabMaxTempo);
        if (auto r = apply(session, Edit::SetTempo{bpm}); !r) return base::fail(std::move(r).error());
    }

    std::vector<std::string> warnings = std::move(parse.warnings);
    // Counts bars longer than the voted length, whose slots can't each have a space. Shorter bars
    // aren't reported.
    std::uint64_t over_long = 0;
    for (const auto& track : track_lengths)
        for (std::size_t i = 0; i < track.size() && i < lengths.size(); ++i)
            if (track[i] > lengths[i]) ++over_long;
    if (over_long > 0) {
        warnings.push_back(base::fill(
            "{} track bar(s) have more columns than the bar (tuplets: text doesn't show where they are), so their "
            "notes were placed on the nearest 16ths.",
            over_long));
    }

    ImportedSong out;
    // Tracks must be built in order, because each is added to the session under its own index.
    for (std::size_t k = 0; k < parse.tracks.size(); ++k) {
        ORTLE_TRY(build_track(session, k, parse.tracks[k], bars[k], starts, out, warnings));
    }

    // Repeat signs of the first track; one that the song refuses is left out without a word.
    std::vector<CarriedMark> marks;
    std::uint64_t bar_offset = 0;
    for (const ParsedSystem& system : parse.tracks.front().systems) {
        for (const RepeatMark& mark : system.repeat_marks)
            marks.push_back(CarriedMark{bar_offset + mark.bar, mark.open, mark.close});
        // Added after the system's marks are read, so bar 1 of a system that follows one of four
        // bars becomes bar 5.
        bar_offset += system.bars.size();
    }
    // The marks go onto the lines one by one, each seeing those before it; the song's bar list
    // is written once.
    BarLineBatch batch(session.song);
    for (const CarriedMark& mark : marks) {
        // Both the bar's start and the next one are looked up below, so a mark without a bar after
        // its index in the list is skipped.
        if (mark.bar + 1 >= starts.size()) continue;
        if (mark.open) {
            const auto space = static_cast<std::uint32_t>(starts[mark.bar]);
            const auto line = batch.line_at(space);
            Edit::SetBarLine edit{space, false, true, std::nullopt};
            // One line can close the bar before and open this one. The edit sets both sides, so a
            // closing sign already there is passed along with its count, or it would be lost.
            if (line && line->close_repeat) edit.close_repeat = line->repeat_count;
            (void)batch.apply(edit);
        }
        if (mark.close) {
            // A closing sign belongs to the line at the end of its bar, which is the start of the
            // next; an opening sign already on it is kept.
            const auto space = static_cast<std::uint32_t>(starts[mark.bar + 1]);
            const auto line = batch.line_at(space);
            Edit::SetBarLine edit{space, false, line && line->open_repeat, std::uint8_t{1}};
            (void)batch.apply(edit);
        }
    }
    // Has to come before the song is saved, since until then the signs are only in the batch.
    apply_bar_line_batch(session, batch);

    ORTLE_TAKE(bytes, save_session_song(session));
    out.song_bytes = std::move(bytes);
    out.warnings = std::move(warnings);
    return out;
}

base::Result<ImportedSong> read_text_tab(std::string_view text) {
    ORTLE_TAKE(parse, parse_text_tab(text));
    return build_text_tab_song(std::move(parse));
}

base::Result<ImportedSong> text_tab_file_to_song(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A byte order mark is valid UTF-8 and would otherwise stay in front of the first line, where
    // a header such as "Tempo:" would no longer be recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Valid text is read where it stands, rather than copied whole.
    if (base::is_valid_utf8(text)) return read_text_tab(text);
    // Invalid bytes don't refuse the file. The decoded copy is a temporary that lives until
    // read_text_tab has returned.
    return read_text_tab(base::decode_utf8_lossy(text));
}

}  // namespace ortle::core
