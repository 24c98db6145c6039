/*
 * Finds a string and fret for MIDI notes. Notes are grouped into chords by onset, and the
 * fingering is chosen over the whole run of chords at once. The resulting shapes are matched back
 * to the notes by pitch. A chord that gets no shape has its notes fingered one at a time.
 */
#include "ortle/project/midi/notes_as_tab.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ortle/base/numbers.hpp"
#include "ortle/core/fingering/fingering.hpp"
#include "ortle/core/import/instrument_choice.hpp"

namespace ortle::project {

namespace {

constexpr double kSameOnset = 0.000001;

core::Fretboard fretboard_for(std::string_view instrument) {
    // The match is exact; any other instrument name, an empty one included, gets the default
    // board.
    if (instrument == "bass") return core::Fretboard{{28, 33, 38, 43}, {}, 24};
    return core::default_fingering_options();
}

}  // namespace

// The answer has one entry per input note, in input order; a note without a position stays empty.
std::vector<std::optional<TabPosition>> midi_notes_as_tab(std::span<const NoteIn> notes, std::string_view instrument) {
    const core::Fretboard board = fretboard_for(instrument);
    const core::FingeringOptions options = core::import_fingering_settings();

    std::vector<double> onsets;
    onsets.reserve(notes.size());
    for (const NoteIn& n : notes) onsets.push_back(n.at);
    // A plain less-than gives NaN no place in the order, which std::sort does not allow. The total
    // order gives it one.
    std::sort(onsets.begin(), onsets.end(), [](double a, double b) { return base::total_order_less(a, b); });
    // Onsets are compared with the last kept one, so close onsets do not chain: of 0, 0.0000006
    // and 0.0000012 the first and third are kept. The middle note is then within reach of both and
    // joins two chords.
    std::vector<double> kept;
    for (const double t : onsets)
        if (kept.empty() || !(std::abs(t - kept.back()) < kSameOnset)) kept.push_back(t);

    // A chord holds every note within 1e-6 of its onset, in input order. The onsets ascend, so
    // a note's chords are found by searching from the onset just below it; a note that is not a
    // number (it sorts last) is in none.
    std::vector<std::vector<std::size_t>> chords(kept.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double at = notes[i].at;
        auto it = std::lower_bound(kept.begin(), kept.end(), at - kSameOnset,
                                   [](double a, double b) { return base::total_order_less(a, b); });
        for (; it != kept.end() && *it <= at + kSameOnset; ++it)
            if (std::abs(at - *it) < kSameOnset) chords[static_cast<std::size_t>(it - kept.begin())].push_back(i);
    }
    // NaN onsets leave empty chords behind. Removing them here, before the pitch sets are built,
    // keeps chords and sets index for index alike.
    std::erase_if(chords, [](const std::vector<std::size_t>& c) { return c.empty(); });
    std::vector<std::vector<std::int16_t>> sets;
    sets.reserve(chords.size());
    for (const auto& chord : chords) {
        std::vector<std::int16_t> pitches;
        for (const std::size_t i : chord) pitches.push_back(notes[i].key);
        sets.push_back(std::move(pitches));
    }

    std::vector<std::optional<TabPosition>> answers(notes.size());
    const std::vector<std::optional<core::FretShape>> shapes = core::choose_fingering(board, sets, options);
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const auto& chord = chords[c];
        if (c < shapes.size() && shapes[c]) {
            for (const core::FretPosition& p : *shapes[c]) {
                // A shape names strings and frets, not notes, so the pitch is worked out again and
                // given to the first unanswered note with that key. Two notes of equal key thus
                // need two positions in the shape.
                const int pitch = board.open_pitches[p.string] + p.fret;
                for (const std::size_t i : chord) {
                    if (!answers[i] && notes[i].key == pitch) {
                        answers[i] = TabPosition{p.string, p.fret};
                        break;
                    }
                }
            }
            // Notes the shape left out are not tried alone; they stay empty unless another chord
            // answers them.
            continue;
        }
        for (const std::size_t i : chord) {
            // A note shared by two chords keeps the position it got first.
            if (answers[i]) continue;
            const std::int16_t pitch = notes[i].key;
            const auto alone = core::refinger_notes(board, std::span(&pitch, 1), std::nullopt, options);
            if (alone && !alone->empty()) answers[i] = TabPosition{alone->front().string, alone->front().fret};
        }
    }
    return answers;
}

}  // namespace ortle::project
