// Any bytes (plain MusicXML text or a compressed archive) give a score or one sentence, and a
// score keeps the promises the conversion relies on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "ortle/core/musicxml/reader.hpp"

#include "fuzz_check.hpp"

using namespace ortle::core;
using ortle::fuzz::check;

// Reads the input once and walks the resulting score from its bar grid through its tracks and
// notes to its tempos, checking indices, MIDI ranges and tick limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = read_musicxml_file(std::span<const std::uint8_t>(data, size));
    if (!result) {
        check(!result.error().empty());
        return 0;
    }
    const ImportedScore& score = result->score;
    check(!score.tracks.empty() && score.tracks.size() <= kMusicXmlMaxTracks);
    // The emptiness test must precede front() and back(), which need an element. Equal neighbours
    // count as sorted, so a bar of zero length passes.
    check(!score.bar_ticks.empty() && std::is_sorted(score.bar_ticks.begin(), score.bar_ticks.end()));
    check(score.bar_ticks.front() == 0 && score.bar_ticks.back() <= kMusicXmlMaxTick);
    // With 5 entries in bar_ticks a mark may name bars 0 to 3, so bar_ticks[bar + 1] exists for
    // it.
    for (const ScoreBarMark& mark : score.bar_marks) check(mark.bar + 1 < score.bar_ticks.size());
    for (const ScoreTrack& track : score.tracks) {
        if (track.tuning)
            for (auto key : *track.tuning) check(key >= 0 && key <= 127);
        check(track.capo <= 24 && track.program <= 127);
        for (const ScoreNote& note : track.notes) {
            check(note.pitch >= 0 && note.pitch <= 127);
            check(!std::isnan(note.tick) && note.tick <= kMusicXmlMaxTick);
            // The velocity is held to 1..127 only when has_velocity is set.
            check(!note.has_velocity || (note.velocity >= 1 && note.velocity <= 127));
        }
    }
    for (const ScoreTempo& tempo : score.tempos) check(!std::isnan(tempo.tick) && tempo.tick <= kMusicXmlMaxTick);
    return 0;
}
