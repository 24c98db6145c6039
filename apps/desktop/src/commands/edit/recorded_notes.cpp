/*
 * Turns timed keys into edit ops for one tab track. recorded_notes_to_tab remaps each key, snaps
 * its tick to the grid, finds the nearest space and gathers the keys into one chord per space.
 * place_chord_on_strings then gives each key of a chord a string and fret through
 * best_string_for_key and appends the ops. The fret hint runs through all the chords, so the hand
 * stays near where it was, and notes lost at either stage add to one skipped count.
 */
#include "commands/edit/recorded_notes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"

namespace ortle::desktop {

namespace {

// The highest fret a placement writes, whatever the track's own highest fret.
constexpr int kTopFret = 24;
// Velocities below this get the soft mark.
constexpr std::uint8_t kSoftVelocity = 48;

// General MIDI drum groups, the group's own key first: a drum string tuned to any of them
// stands for the others.
constexpr std::initializer_list<std::initializer_list<std::uint8_t>> kDrumGroups = {
    {36, 35},                  // kick
    {38, 40, 37},              // snare
    {42, 44, 46},              // hi-hat
    {51, 59, 53},              // ride
    {49, 57, 52, 55},          // crash
    {43, 41, 45, 47, 48, 50},  // toms
};

// The used flags have eight entries, so strings past the eighth are never considered; without the
// cap the index would run off the array.
std::size_t string_count(const core::SongTrack& track) { return std::min<std::size_t>(track.strings, 8); }

json::Value set_note(std::uint64_t track, std::uint64_t space, std::uint8_t string, std::uint8_t fret) {
    return json::Object{{"op", "setNote"},
                        {"track", track},
                        {"space", space},
                        {"string", string},
                        {"value", json::Object{{"fret", fret}}}};
}

json::Value soft_mark(std::uint64_t track, std::uint64_t space, std::uint8_t string) {
    return json::Object{{"op", "setTechnique"}, {"track", track}, {"space", space}, {"string", string}, {"technique", "("}};
}

}  // namespace

std::uint8_t remap_drum_key(std::uint8_t key) {
    switch (key) {
        case 22: return 42;
        case 26: return 46;
        case 39: return 38;
        case 58: return 43;
        default: return key;
    }
}

std::optional<StringFret> best_string_for_key(std::uint8_t key, const std::array<bool, 8>& used,
                                              const core::SongTrack& track, bool drum, std::uint32_t hint) {
    const std::size_t n = string_count(track);
    const std::vector<std::int16_t> open = core::open_pitches_played(track, 0, n);
    std::optional<StringFret> best;
    long best_score = 0;
    for (std::size_t s = 0; s < n && s < open.size(); ++s) {
        if (used[s]) continue;
        const int fret = int{key} - open[s];
        if (fret < 0 || fret > kTopFret) continue;
        // On drums the fret outweighs the string, whose index is at most 7. Elsewhere, with hint 5
        // on six strings, string 0 at fret 5 scores 0 + 5 + 2 = 7 and string 1 at fret 0 scores 10
        // + 0 + 1 = 11, so the fretted note near the hand wins over the open string.
        const long score = drum ? long{fret} * 100 + static_cast<long>(s)
                                : 2 * std::labs(static_cast<long>(hint) - fret) + fret + static_cast<long>((n - s) / 3);
        if (!best || score < best_score) {
            best = StringFret{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(fret)};
            best_score = score;
        }
    }
    return best;
}

std::uint64_t place_chord_on_strings(const core::SongTrack& track, std::uint64_t track_index, std::uint64_t space,
                                     std::vector<ChordKey> chord, std::uint32_t& hint, std::vector<json::Value>& ops) {
    const bool drum = core::is_drum_track(track);
    std::array<bool, 8> used{};
    std::stable_sort(chord.begin(), chord.end(), [](const ChordKey& a, const ChordKey& b) { return a.first > b.first; });
    std::uint64_t skipped = 0;
    for (const auto& [key, velocity] : chord) {
        std::optional<StringFret> r = best_string_for_key(key, used, track, drum, hint);
        // A fretted match stays in r as the fallback when no key of the group has an open string.
        // With a free string tuned to 38, key 40 first matches at fret 2, then becomes 38 at fret
        // 0.
        if (drum && (!r || r->fret != 0)) {
            for (const auto& group : kDrumGroups) {
                if (std::find(group.begin(), group.end(), key) == group.end()) continue;
                // The group's own key first, then the others in order.
                for (const std::uint8_t substitute : group) {
                    const auto s = best_string_for_key(substitute, used, track, drum, hint);
                    if (s && s->fret == 0) {
                        r = s;
                        break;
                    }
                }
                // No key is in two groups, so the search ends with the first group that holds it.
                break;
            }
        }
        if (!r) {
            ++skipped;
            continue;
        }
        used[r->string] = true;
        if (!drum) hint = r->fret;
        ops.push_back(set_note(track_index, space, r->string, r->fret));
        if (velocity < kSoftVelocity) ops.push_back(soft_mark(track_index, space, r->string));
    }
    return skipped;
}

base::Result<NotesAsTab> recorded_notes_to_tab(const core::Song& song, std::uint64_t track_index,
                                               std::span<const KeyEvent> notes, std::uint32_t grid,
                                               const KeyRemap& remap) {
    if (track_index >= song.tracks.size()) return base::fail(core::no_track_sentence(track_index));
    const core::SongTrack& track = song.tracks[static_cast<std::size_t>(track_index)];
    const bool drum = core::is_drum_track(track);
    const double g = grid == 0 ? 1.0 : static_cast<double>(grid);
    const std::vector<double> starts = core::track_space_ticks(track);
    const std::uint64_t spaces = track.space_count;

    NotesAsTab out;
    std::map<std::uint64_t, std::vector<ChordKey>> chords;
    for (const KeyEvent& note : notes) {
        std::uint8_t key = note.key;
        if (const auto it = remap.find(key); it != remap.end()) key = it->second;
        // Remapped before the chords are gathered, so keys 22 and 42 in one space count as the
        // same key.
        if (drum) key = remap_drum_key(key);
        // With a grid of 2, tick 700 is 1.46 steps, rounds to 1 and becomes 480.
        const double snapped = std::round(note.tick / 240.0 / g) * g * 240.0;
        // H: the first start at or after the snapped tick; I the one before it.
        const auto h = static_cast<std::uint64_t>(
            std::partition_point(starts.begin(), starts.end(), [&](double t) { return t < snapped - 0.000001; }) -
            starts.begin());
        std::uint64_t i = h == 0 ? 0 : h - 1;
        // Also catches a track with no spaces, before any start is read.
        if (i >= spaces) {
            ++out.skipped;
            continue;
        }
        if (h < spaces && std::fabs(starts[h] - snapped) < std::fabs(starts[i] - snapped)) i = h;
        // Written as a negated less-than so that a tick that isn't a number is skipped too. With a
        // grid of 1, a note exactly 240 ticks away is already too far.
        if (!(std::fabs(starts[i] - snapped) < 240.0 * g)) {
            ++out.skipped;
            continue;
        }
        std::vector<ChordKey>& chord = chords[i];
        // A repeated key in a space is dropped with its velocity and isn't counted as skipped; the
        // first one stays.
        if (std::none_of(chord.begin(), chord.end(), [&](const ChordKey& c) { return c.first == key; }))
            chord.emplace_back(key, note.velocity);
    }
    std::uint32_t hint = 0;
    // The map yields the spaces in rising order, whatever order the notes came in, which the
    // carried hint relies on.
    for (auto& [space, chord] : chords)
        out.skipped += place_chord_on_strings(track, track_index, space, std::move(chord), hint, out.ops);
    return out;
}

}  // namespace ortle::desktop
