// Any bytes give an assembled score or a sentence; a score keeps the limits the reader promises.
#include <cstdint>
#include <span>

#include "ortle/base/utf8.hpp"
#include "ortle/core/gp/gp5.hpp"
#include "ortle/core/gp/import.hpp"

#include "fuzz_check.hpp"

using ortle::fuzz::check;

// Passes the input to the reader uncut, empty input included, and checks the result from the whole
// inwards: texts and counts, then the bar ticks, then the marks, chords and notes that refer to
// them. A refusal with a message and a score that passes both return 0; a broken promise aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = ortle::core::read_guitar_pro_score(std::span<const std::uint8_t>(data, size));
    if (!result) {
        check(!result.error().empty());
        return 0;
    }
    const ortle::core::ImportedScore& score = result->score;
    check(ortle::base::is_valid_utf8(score.title) && ortle::base::is_valid_utf8(score.artist));
    check(!score.tracks.empty() && score.tracks.size() <= ortle::core::kGuitarProMaxTracks);
    // One tick more than there are bars, the last closing the final bar: a single bar needs two.
    check(score.bar_ticks.size() >= 2 && score.bar_ticks.size() <= ortle::core::kGp5MaxBars + 1);
    // Equal ticks fail too, so no bar has zero length.
    for (std::size_t i = 1; i < score.bar_ticks.size(); ++i) check(score.bar_ticks[i - 1] < score.bar_ticks[i]);
    // With three ticks, bars 0 and 1 pass; 2 is only the closing tick.
    for (const auto& mark : score.bar_marks) check(mark.bar + 1 < score.bar_ticks.size());
    for (const auto& chord : score.chords) check(chord.track < score.tracks.size());
    for (const auto& track : score.tracks) {
        check(ortle::base::is_valid_utf8(track.name));
        if (track.tuning) check(!track.tuning->empty() && track.tuning->size() <= ortle::core::kGp5MaxStrings);
        for (const auto& note : track.notes) {
            check(note.tick >= 0 && note.tick < 1e12);  // beats may run past their bar, never backwards
            if (!track.drums) check(note.string >= 1 && note.string <= track.tuning->size());
            if (note.lyric) check(ortle::base::is_valid_utf8(*note.lyric));
        }
    }
    return 0;
}
