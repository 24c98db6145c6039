/*
 * Builds a label such as "Guitar · Bass" from a song's tracks, naming each kind once in a fixed
 * order; a song without tracks gives an empty string.
 */
#include "ortle/tabarea/instrument_summary.hpp"

namespace ortle::tabarea {

std::string instrument_summary(const core::Song& song) {
    bool guitar = false, bass = false, drums = false;
    for (const core::SongTrack& track : song.tracks) {
        const int program = track.program & 0x7F;  // bit 7 is a playing flag, not part of the program
        // The drums flag wins over the program. Program 0xA1 masks to 33 and counts as bass;
        // whatever is outside 32 to 39 counts as guitar.
        if (track.drums)
            drums = true;
        else if (program >= 32 && program <= 39)
            bass = true;
        else
            guitar = true;
    }
    std::string out;
    const auto add = [&](bool present, const char* word) {
        if (!present) return;
        if (!out.empty()) out += " \u00B7 ";
        out += word;
    };
    add(guitar, "Guitar");
    add(bass, "Bass");
    add(drums, "Drums");
    return out;
}

}  // namespace ortle::tabarea
