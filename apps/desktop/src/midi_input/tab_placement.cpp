/*
 * Decides on which string and fret a MIDI key goes, and builds the edit ops for it. Recorded notes
 * are first snapped to the grid and grouped into one chord per space; those chords and the ones
 * from step entry then go through the same placement. Within a chord each string is used once, and
 * the hand position is handed on from note to note and from chord to chord. Notes that find no
 * place are counted as skipped and do not fail the call.
 */
#include "midi_input/tab_placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/drum_keys.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"

namespace ortle::desktop {

namespace ej = core::editjson;

namespace {

constexpr int kHighestUsableFret = 24;
constexpr double kPlaceEpsilon = 0.000001;

// The General MIDI kit pieces, the first key of each the piece itself.
constexpr std::array<std::uint8_t, 2> kKick = {36, 35};
constexpr std::array<std::uint8_t, 3> kSnare = {38, 40, 37};
constexpr std::array<std::uint8_t, 3> kHiHat = {42, 44, 46};
constexpr std::array<std::uint8_t, 3> kRide = {51, 59, 53};
constexpr std::array<std::uint8_t, 4> kCrash = {49, 57, 52, 55};
constexpr std::array<std::uint8_t, 6> kToms = {43, 41, 45, 47, 48, 50};
// No key stands in two groups, so the order of the groups does not matter; the order inside a
// group is the order in which substitutes are tried.
constexpr std::array<std::span<const std::uint8_t>, 6> kDrumGroups = {kKick, kSnare, kHiHat, kRide, kCrash, kToms};

std::span<const std::uint8_t> drum_group_of(std::uint8_t key) {
    for (std::span<const std::uint8_t> group : kDrumGroups)
        if (std::find(group.begin(), group.end(), key) != group.end()) return group;
    return {};
}

std::uint8_t string_count(const core::SongTrack& track) {
    return static_cast<std::uint8_t>(std::min<unsigned>(track.strings, core::kMaxStrings));
}

// Halves away from zero, as std::round does.
double nearest_whole(double x) { return std::round(x); }

}  // namespace

std::uint8_t remap_drum_key(std::uint8_t key) { return core::remap_drum_key(key); }

// The user's map is looked up once, without chaining, and its result then goes through the drum
// mapping on a drum track.
std::uint8_t remapped_key(std::uint8_t key, const KeyRemap* remap, bool drum) {
    if (remap) {
        if (const auto to = remap->find(key); to != remap->end()) key = to->second;
    }
    return drum ? remap_drum_key(key) : key;
}

// Picks the free string with the lowest score, or none when the key is out of reach on all of
// them. Bit j of `free` stands for string j.
std::optional<StringFret> best_string_for_key(std::uint8_t key, std::uint8_t free, const core::SongTrack& track,
                                              bool drum, std::uint32_t hint) {
    const std::uint8_t n = string_count(track);
    const std::vector<std::int16_t> open = core::open_pitches_played(track, 0, n);
    std::optional<StringFret> best;
    long best_score = 0;
    for (std::uint8_t j = 0; j < n && j < open.size(); ++j) {
        if ((free & (1u << j)) == 0) continue;
        const int fret = int{key} - int{open[j]};
        if (fret < 0 || fret > kHighestUsableFret) continue;
        // On a drum track the lowest fret wins, then the lowest string number. Elsewhere distance
        // from the hand weighs double: with hint 5, key 64 scores 5 at fret 5 on string 4 of 6
        // (open 59) and 10 on open string 5, so fret 5 wins. With hint 0 they score 15 and 0, and
        // the open string wins.
        const long score = drum ? long{fret} * 100 + j
                                : 2 * std::labs(long{hint} - fret) + fret + (long{n} - j) / 3;
        if (!best || score < best_score) {
            best = StringFret{j, static_cast<std::uint8_t>(fret)};
            best_score = score;
        }
    }
    return best;
}

std::uint64_t place_chord_on_strings(const core::SongTrack& track, std::uint64_t track_index, std::uint64_t space,
                                     std::vector<ChordNote> chord, std::uint32_t& hint,
                                     std::vector<core::editjson::EditJson>& ops) {
    const bool drum = core::is_drum_track(track);
    // One bit per string: 6 strings give 63.
    std::uint8_t free = static_cast<std::uint8_t>((1u << string_count(track)) - 1);
    // The highest key chooses its string first, and the lower ones take what is left.
    std::stable_sort(chord.begin(), chord.end(), [](const ChordNote& a, const ChordNote& b) { return a.key > b.key; });
    std::uint64_t skipped = 0;
    for (const ChordNote& note : chord) {
        std::optional<StringFret> place = best_string_for_key(note.key, free, track, drum, hint);
        // A drum note should land on an open string. Key 40 on a kit with a string at 38 and none
        // at 40 would be fret 2, so its group is tried and 38 fits open. If no substitute does,
        // the fretted place found before is kept.
        if (drum && (!place || place->fret != 0)) {
            const std::span<const std::uint8_t> group = drum_group_of(note.key);
            for (std::uint8_t substitute : group) {
                const std::optional<StringFret> open = best_string_for_key(substitute, free, track, drum, hint);
                if (open && open->fret == 0) {
                    place = open;
                    break;
                }
            }
        }
        if (!place) {
            ++skipped;
            continue;
        }
        free = static_cast<std::uint8_t>(free & ~(1u << place->string));
        // Being a reference, the hint also reaches the caller, whose next chord starts from this
        // hand position.
        if (!drum) hint = place->fret;
        ops.emplace_back(ej::SetNote{track_index, space, place->string, ej::NoteJson(core::FretJson{place->fret})});
        // The soft mark follows the op that sets its note.
        if (note.velocity < kSoftBelow)
            ops.emplace_back(ej::SetTechnique{track_index, space, place->string, std::string("(")});
    }
    return skipped;
}

base::Result<TabNotes> recorded_notes_to_tab(const core::Song& song, std::uint64_t track_index,
                                             std::span<const TimedNote> notes, std::uint32_t grid,
                                             const KeyRemap* remap) {
    if (track_index >= song.tracks.size()) return base::fail(core::no_track_sentence(track_index));
    const core::SongTrack& track = song.tracks[track_index];
    const bool drum = core::is_drum_track(track);
    const double g = grid == 0 ? 1.0 : double(grid);
    const std::vector<double> starts = core::track_space_ticks(track);
    const std::uint64_t spaces = track.space_count;

    TabNotes out;
    // Ordered by space, so that the hand position moves through the song in playing order.
    std::map<std::uint64_t, std::vector<ChordNote>> chords;
    for (const TimedNote& note : notes) {
        const std::uint8_t key = remapped_key(note.key, remap, drum);
        // With a grid of 4, a note at 5.8 spaces gives 1.45, rounds to 1 and snaps to space 4; one
        // at 6 gives 1.5 and snaps to 8.
        const double snapped = nearest_whole(note.time / core::kGridSpaceTicks / g) * g * core::kGridSpaceTicks;
        const std::uint64_t h = static_cast<std::uint64_t>(
            std::lower_bound(starts.begin(), starts.end(), snapped - kPlaceEpsilon) - starts.begin());
        // The candidates are the space at or after the snapped time and the one before it. The
        // nearer wins, and a tie goes to the earlier.
        std::uint64_t i = h == 0 ? 0 : h - 1;
        if (i >= spaces) {
            ++out.skipped;
            continue;
        }
        if (h < spaces && std::abs(starts[h] - snapped) < std::abs(starts[i] - snapped)) i = h;
        // A note a full grid step or more from its nearest space is skipped. Written as a
        // negation, the test also turns away a NaN time.
        if (!(std::abs(starts[i] - snapped) < core::kGridSpaceTicks * g)) {
            ++out.skipped;
            continue;
        }
        std::vector<ChordNote>& chord = chords[i];
        // A key repeated in one space is dropped without counting as skipped.
        if (std::none_of(chord.begin(), chord.end(), [&](const ChordNote& c) { return c.key == key; }))
            chord.push_back(ChordNote{key, note.velocity});
    }
    std::uint32_t hint = 0;
    for (auto& [space, chord] : chords)
        out.skipped += place_chord_on_strings(track, track_index, space, std::move(chord), hint, out.ops);
    return out;
}

// The soft marks are ops too, so the length of the list would be too high a count of notes.
std::uint64_t count_set_notes(std::span<const core::editjson::EditJson> ops) {
    return static_cast<std::uint64_t>(
        std::count_if(ops.begin(), ops.end(), [](const ej::EditJson& op) { return std::holds_alternative<ej::SetNote>(op); }));
}

}  // namespace ortle::desktop
