// The GPIF reader must never crash, hang or overflow on any text: it returns a score or one
// sentence, and the score it returns keeps the promises the song conversion relies on.
#include <cstdint>
#include <string_view>

#include "ortle/core/gp/gpif.hpp"

#include "fuzz_check.hpp"

using ortle::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = ortle::core::read_gpif(text);
    if (!result) {
        check(!result.error().empty());
        return 0;
    }
    const ortle::core::ImportedScore& score = result->score;
    check(score.tracks.size() <= ortle::core::kGuitarProMaxTracks);
    check(!score.bar_ticks.empty());
    for (std::size_t i = 1; i < score.bar_ticks.size(); ++i) check(score.bar_ticks[i - 1] <= score.bar_ticks[i]);
    for (const auto& mark : score.bar_marks) check(mark.bar + 1 < score.bar_ticks.size());
    for (const auto& track : score.tracks) {
        check(!track.drums || !track.tuning);
        check(track.capo <= 24);
        for (const auto& note : track.notes) {
            check(!note.has_velocity || note.velocity <= 127);
            if (track.tuning && note.has_position)
                check(ortle::core::score_tuning_index(track.tuning->size(), note.string).has_value());
        }
    }
    return 0;
}
